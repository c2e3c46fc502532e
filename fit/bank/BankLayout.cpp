/*
 * Writes the starting layout of the low and the high bank into the settings: fixed centre
 * frequencies and widths, with both sides of each band off. The high bank's records follow from
 * kFirstHighBankBand on.
 */
#include "fit/bank/BankLayout.hpp"

#include <algorithm>

namespace zd::fit {
namespace {

constexpr float kLowHz[chain::idx::kLowBankBandCount] = {180, 250, 355, 500, 710, 1000};
constexpr float kHighHz[chain::idx::kHighBankBandCount] = {2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500};
constexpr float kLowQ = 1.5f;
constexpr float kHighQ = 3.0f;
constexpr float kTopHighQ = 1.4f;  // the widest band, on the air
// Fields 2..7: both sides off (range 0) at a threshold no level reaches.
constexpr float kRestingFields[6] = {40.0f, 0.0f, 0.6f, 40.0f, 0.0f, 0.8f};

void writeBand(chain::Settings& settings, int band, float hz, float q) noexcept {
  float* record = settings.bankBand(band);
  record[chain::idx::kBankFrequency] = hz;
  record[chain::idx::kBankQ] = q;
  std::copy(kRestingFields, kRestingFields + 6, record + chain::idx::kBankVowelThreshold);
}

}  // namespace

void layoutBanks(chain::Settings& settings, double sampleRate) noexcept {
  namespace idx = chain::idx;
  for (int b = 0; b < idx::kLowBankBandCount; ++b) writeBand(settings, b, kLowHz[b], kLowQ);
  // At 22050 Hz the cap is 9261 Hz, so the 10000 and 12500 Hz bands both land there. That lies
  // above the 0.4 share where fitBandSides stops, so capped bands stay off.
  const auto top = static_cast<float>(0.42 * sampleRate);
  for (int b = 0; b < idx::kHighBankBandCount; ++b) {
    const float q = b == idx::kHighBankBandCount - 1 ? kTopHighQ : kHighQ;
    writeBand(settings, idx::kFirstHighBankBand + b, std::min(kHighHz[b], top), q);
  }
}

}  // namespace zd::fit
