#pragma once
// The default chain settings block as one constexpr {index, value} list.
// Every index not in the list is 0. The default block has the chain off, so
// it leaves the signal untouched; every optional stage is idle in it too.
#include <array>

#include "chain/SettingsLayout.hpp"

namespace zd::chain {

struct DefaultValue {
  int index;
  float value;
};

namespace defaults_detail {
using namespace idx;

// Scalar defaults, one row per group of related fields.
inline constexpr DefaultValue kScalars[] = {
    {kCleanupThreshold, -60.0f}, {kCleanupRatio, 2.0f}, {kCleanupRange, 6.0f},
    {kRiderTarget, -20.0f}, {kRiderRange, 6.0f}, {kRiderGate, -45.0f}, {kRiderSpeed, 300.0f},
    {kPlosiveFrequency, 150.0f}, {kPlosiveThreshold, 40.0f},
    {kComp1Ratio, 4.0f}, {kComp1Knee, 6.0f}, {kComp1Attack, 1.0f}, {kComp1Release, 70.0f}, {kComp1Amount, 1.0f},
    {kComp2Ratio, 3.0f}, {kComp2Knee, 8.0f}, {kComp2Attack, 12.0f}, {kComp2Release, 80.0f}, {kComp2SlowRelease, 900.0f},
    {kDeEsser1Frequency, 6500.0f}, {kDeEsser1Split, 4500.0f}, {kDeEsser1Ratio, 5.0f}, {kDeEsser1Range, 10.0f},
    {kSaturationDrive, 1.0f}, {kSaturationTone, 3200.0f},
    {kPlateSize, 1.0f}, {kPlateDecay, 1.5f}, {kPlatePreDelay, 25.0f}, {kPlateLowCut, 300.0f}, {kPlateHighCut, 8000.0f},
    {kPlateDamping, 0.35f}, {kPlateSend, -100.0f}, {kPlateDuckDepth, 4.0f}, {kEchoTimeLeft, 1.0f}, {kEchoTimeRight, 1.0f},
    {kEchoFeedback, 0.2f}, {kEchoInputBalance, 0.5f}, {kEchoLowCut, 300.0f}, {kEchoHighCut, 5000.0f},
    {kEchoSend, -100.0f}, {kEchoDuckDepth, 6.0f}, {kAdtSend, -100.0f}, {kAdtWidth, 1.0f},
    {kTempo, 90.0f}, {kFxExcerptLoudness, -18.0f}, {kPlateReturnLoudness, -40.0f}, {kEchoReturnLoudness, -40.0f},
    {kComp1WantedReduction, 6.0f}, {kComp1MakeupPerDb, 0.5f}, {kComp2MeanReduction, 3.0f}, {kComp2MakeupPerDb, 0.8f},
    {kDeEssExcessTarget, 13.0f},
    {kInputActiveLoudness, -20.0f},
    {kDynBand1Frequency, 320.0f}, {kDynBand1Q, 1.2f}, {kDynBand1Threshold, -5.0f},
    {kDynBand2Frequency, 3500.0f}, {kDynBand2Q, 1.4f}, {kDynBand2Threshold, -16.5f},
    {kDeEsser2Frequency, 9000.0f}, {kDeEsser2Split, 6750.0f}, {kDeEsser2Threshold, -6.0f},
    {kDynBand1FittedThreshold, -5.0f}, {kDynBand2FittedThreshold, -16.5f}, {kDeEsser2FittedThreshold, -6.0f},
    {kEssOverVoiceBefore, -99.0f}, {kEssOverVoiceAfter, -99.0f},
    {kResonanceF0, 150.0f}, {kResonanceMargin, 5.0f}, {kResonanceLow, 150.0f}, {kResonanceHigh, 16000.0f},
    {kResonanceThreshold, 0.5f},
    {kNoiseFloor, -70.0f}, {kRoomDecay, 0.5f}, {kBreathCeiling, -40.0f}, {kBreathFlatness, 0.2f},
    {kRoomTail, -99.0f}, {scoreTake(kScoreEss), -99.0f}, {scoreOutput(kScoreEss), -99.0f},
    {scoreTake(kScorePop), -99.0f}, {scoreOutput(kScorePop), -99.0f},
    {scoreTake(kScoreLoudness), -99.0f}, {scoreOutput(kScoreLoudness), -99.0f},
    {kToneHoldGate, -45.0f}, {kToneHoldUnevenness, -99.0f},
};

// Every one of the eleven EQ band records, field by field (off, a bell at 1 kHz).
inline constexpr float kEqBandRecord[kRecordStride] = {0.0f, 0.0f, 1000.0f, 0.0f, 0.7f, 24.0f, 0.0f, 0.0f};
// Every one of the fourteen bank band records, field by field.
inline constexpr float kBankBandRecord[kRecordStride] = {1000.0f, 2.0f, 40.0f, 0.0f, 0.6f, 40.0f, 0.0f, 0.8f};

inline constexpr int kScalarCount = static_cast<int>(sizeof kScalars / sizeof kScalars[0]);
inline constexpr int kCount = kScalarCount + kRecordStride * (kEqBandCount + kBankBandCount);

// Scalars and both record kinds merged into one list in index order.
constexpr std::array<DefaultValue, kCount> build() {
  std::array<DefaultValue, kCount> out{};
  int n = 0;
  for (int band = 0; band < kEqBandCount; ++band)
    for (int f = 0; f < kRecordStride; ++f) out[n++] = {eqField(band, f), kEqBandRecord[f]};
  for (int band = 0; band < kBankBandCount; ++band)
    for (int f = 0; f < kRecordStride; ++f) out[n++] = {bankField(band, f), kBankBandRecord[f]};
  for (const DefaultValue& d : kScalars) out[n++] = d;
  for (int i = 1; i < kCount; ++i)  // insertion sort: fine at compile time
    for (int j = i; j > 0 && out[j - 1].index > out[j].index; --j) {
      const DefaultValue t = out[j];
      out[j] = out[j - 1];
      out[j - 1] = t;
    }
  return out;
}

template <std::size_t N>
constexpr bool strictlyIncreasingInside(const std::array<DefaultValue, N>& list) {
  int previous = -1;
  for (const DefaultValue& d : list) {
    if (d.index <= previous || d.index >= kSettingsSize) return false;
    previous = d.index;
  }
  return true;
}

template <std::size_t N>
constexpr int nonZeroCount(const std::array<DefaultValue, N>& list) {
  int n = 0;
  for (const DefaultValue& d : list) n += d.value != 0.0f ? 1 : 0;
  return n;
}
}  // namespace defaults_detail

inline constexpr auto kDefaultValues = defaults_detail::build();

static_assert(defaults_detail::strictlyIncreasingInside(kDefaultValues),
              "each default names a distinct index inside the block");
static_assert(kDefaultValues.size() == 285 && defaults_detail::nonZeroCount(kDefaultValues) == 202,
              "the default block assigns 285 indices, 202 of them non-zero");

}  // namespace zd::chain
