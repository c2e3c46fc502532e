#include "dsp/loudness/LoudnessMeter.hpp"

#include <cmath>
#include <numbers>

#include "dsp/filters/BesselI0.hpp"

namespace zd {
namespace {

// Four float lanes; lane p holds phase p + 1 (lane 3 is padding), so the
// three phase sums run side by side, each in its own order n = 0..11.
typedef float Lanes __attribute__((vector_size(16)));

struct SharedTable {
  LoudnessMeter::TruePeakTable table;
  Lanes byTap[12];
};

// Built on first use; the function-local static is the one-time, thread-safe
// initialisation (its fast path is a single acquire load, cheap enough for
// the per-sample call).
const SharedTable& sharedTable() noexcept {
  static const SharedTable shared = [] {
    SharedTable s;
    LoudnessMeter::buildTable(s.table);
    for (int n = 0; n < 12; ++n) s.byTap[n] = Lanes{s.table.taps[0][n], s.table.taps[1][n], s.table.taps[2][n], 0.0f};
    return s;
  }();
  return shared;
}

// The larger of a and b; a NaN in b is passed over (as fmax does for a
// running maximum) without a library call.
inline float maxOf(float a, float b) noexcept { return b > a ? b : a; }

float blockLufs(double power) noexcept {
  return static_cast<float>(10.0 * std::log10(std::fmax(1e-30, power)) - 0.691);
}

void enter(double* energy, std::uint32_t* count, std::uint64_t& total, float lufs, double power) noexcept {
  const int b = loudnessBin(lufs);
  if (b < 0) return;
  energy[b] += power;
  count[b] += 1;
  total += 1;
}

}  // namespace

int loudnessBin(float lufs) noexcept {
  const float b = std::floor(10.0f * lufs + 700.0f);
  if (!(b >= 0.0f)) return -1;
  if (b > 799.0f) return 799;
  return static_cast<int>(b);
}

void LoudnessMeter::buildTable(TruePeakTable& table) noexcept {
  constexpr double pi = std::numbers::pi;
  const double i0Beta = besselI0(7.0);
  for (int p = 1; p <= 3; ++p) {
    double taps[12];
    double sum = 0.0;
    for (int n = 0; n < 12; ++n) {
      const double x = p - 24 + 4 * n;  // quarter-sample steps, never 0
      const double arg = pi * x / 4.0;
      const double r = x / 24.0;
      taps[n] = std::sin(arg) / arg * besselI0(7.0 * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / i0Beta;
      sum += taps[n];
    }
    for (int n = 0; n < 12; ++n) table.taps[p - 1][n] = static_cast<float>(taps[n] / sum);
  }
}

float LoudnessMeter::truePeak(TruePeakRing& ring, float sample) noexcept {
  const Lanes* taps = sharedTable().byTap;
  const int i = ring.index;
  ring.values[i] = sample;
  Lanes q = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int n = 0; n < 12; ++n) q += taps[n] * ring.values[(i - n) & 15];
  ring.index = (i + 1) & 15;
  const float centre = std::fabs(ring.values[(i - 6) & 15]);
  return maxOf(maxOf(centre, std::fabs(q[0])), maxOf(std::fabs(q[1]), std::fabs(q[2])));
}

void LoudnessMeter::prepare(double fs) noexcept {
  (void)sharedTable();
  sampleRate = fs;
  const long long length = std::llround(0.1 * fs);
  blockLength = length <= 16 ? 16 : static_cast<int>(length);
  kLeft.prepare(fs);
  kRight.prepare(fs);

  blockSamples = 0;
  blockCount = 0;
  ringIndex = 0;
  blockEnergy = 0.0;
  for (double& r : ring) r = 0.0;
  tpLeft = {};
  tpRight = {};
  for (int b = 0; b < kBins; ++b) {
    momentaryEnergy[b] = 0.0;
    momentaryCount[b] = 0;
    shortTermEnergy[b] = 0.0;
    shortTermCount[b] = 0;
  }
  momentaryTotal = 0;
  shortTermTotal = 0;
  momentary = shortTerm = momentaryMax = shortTermMax = -70.0f;
  truePeakMax = samplePeakMax = lastBlockTruePeak = blockTruePeak = 0.0f;
  sumLeft = sumRight = 0.0;
  totalSamples = 0;
}

std::int64_t LoudnessMeter::feed(const float* left, const float* right, std::int64_t frames) noexcept {
  for (std::int64_t i = 0; i < frames; ++i) {
    const float xl = left[i];
    const float xr = right != nullptr ? right[i] : xl;
    const double yl = kLeft.process(xl);
    const double yr = kRight.process(xr);
    blockEnergy += yl * yl + yr * yr;

    const float tl = truePeak(tpLeft, xl);
    const float tr = truePeak(tpRight, xr);
    const float tp = maxOf(tl, tr);
    truePeakMax = maxOf(truePeakMax, tp);
    blockTruePeak = maxOf(blockTruePeak, tp);

    samplePeakMax = maxOf(samplePeakMax, maxOf(std::fabs(xl), std::fabs(xr)));
    sumLeft += xl;
    sumRight += xr;
    if (++blockSamples == blockLength) endBlock();
  }
  totalSamples += frames;
  return frames;
}

std::int64_t LoudnessMeter::feedLoudness(const float* left, const float* right, std::int64_t frames) noexcept {
  if (right == nullptr || right == left) {
    // One channel counted twice: its weighting once, and the right filter left where the same
    // samples would have taken it, so the bits are those of two equal channels either way.
    for (std::int64_t i = 0; i < frames; ++i) {
      const double y = kLeft.process(left[i]);
      blockEnergy += y * y + y * y;
      if (++blockSamples == blockLength) endBlock();
    }
    kRight = kLeft;
    totalSamples += frames;
    return frames;
  }
  for (std::int64_t i = 0; i < frames; ++i) {
    const float xl = left[i];
    const float xr = right != nullptr ? right[i] : xl;
    const double yl = kLeft.process(xl);
    const double yr = kRight.process(xr);
    blockEnergy += yl * yl + yr * yr;
    if (++blockSamples == blockLength) endBlock();
  }
  totalSamples += frames;
  return frames;
}

void LoudnessMeter::endBlock() noexcept {
  ring[ringIndex] = blockEnergy / blockLength;
  blockEnergy = 0.0;
  blockSamples = 0;
  lastBlockTruePeak = blockTruePeak;
  blockTruePeak = 0.0f;
  ringIndex = (ringIndex + 1) % kRingBlocks;
  blockCount += 1;

  if (blockCount >= 4) {
    double sum = 0.0;
    for (int d = 1; d <= 4; ++d) sum += ring[(ringIndex - d + kRingBlocks) % kRingBlocks];
    const double power = sum / 4.0;
    momentary = blockLufs(power);
    momentaryMax = maxOf(momentaryMax, momentary);
    enter(momentaryEnergy, momentaryCount, momentaryTotal, momentary, power);
  }
  if (blockCount >= kRingBlocks) {
    double sum = 0.0;
    for (double r : ring) sum += r;
    const double power = sum * (1.0 / kRingBlocks);
    shortTerm = blockLufs(power);
    shortTermMax = maxOf(shortTermMax, shortTerm);
    enter(shortTermEnergy, shortTermCount, shortTermTotal, shortTerm, power);
  }
}

}  // namespace zd
