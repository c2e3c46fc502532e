#include "fit/ToneLoop.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fit/tone/IntentToneCurve.hpp"
#include "fit/Scorecard.hpp"
#include "fit/tone/ToneLoopCheck.hpp"
#include "fit/ToneLoopRules.hpp"

namespace zd::fit {
namespace {

double secondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The pipeline and the check on the real take.
class PipelineRunner final : public ToneLoopRunner {
 public:
  PipelineRunner(const analysis::TakeAnalysis& take, const float* samples, std::uint64_t count, int genre,
                 const ReferenceProfile* reference, double rate, double tempo, const IntentOffsets& intent,
                 const float* intentCurve, const std::atomic<bool>* stop, ToneLoopTimes* times)
      : take_(take), samples_(samples), count_(count), genre_(genre), reference_(reference), rate_(rate),
        tempo_(tempo), intent_(intent), intentCurve_(intentCurve), stop_(stop), times_(times) {}

  bool fit(chain::Settings& block, float makeupCarry, const float* toneOffsets, std::vector<float>& output) override {
    if (stopped()) return false;
    const auto begin = std::chrono::steady_clock::now();
    fitChain(block, take_, samples_, static_cast<std::int64_t>(count_), genre_, reference_, rate_, tempo_, makeupCarry,
             toneOffsets, &output, &intent_, nullptr, stop_);
    if (stopped()) return false;
    if (times_ != nullptr && times_->fits < ToneLoopTimes::kMaxPasses) {
      times_->fitSeconds[times_->fits] = secondsSince(begin);
    }
    return true;
  }

  float check(chain::Settings& block, const std::vector<float>& output,
              float (&corrections)[kThirdOctavePoints]) override {
    const auto begin = std::chrono::steady_clock::now();
    const float miss = checkToneLoop(take_, output, genre_, reference_, block, corrections, rate_, intentCurve_);
    if (times_ != nullptr && times_->fits < ToneLoopTimes::kMaxPasses) {
      times_->checkSeconds[times_->fits++] = secondsSince(begin);
    }
    return miss;
  }

 private:
  bool stopped() const noexcept { return stop_ != nullptr && stop_->load(); }

  const analysis::TakeAnalysis& take_;
  const float* samples_;
  std::uint64_t count_;
  int genre_;
  const ReferenceProfile* reference_;
  double rate_;
  double tempo_;
  IntentOffsets intent_;
  const float* intentCurve_;
  const std::atomic<bool>* stop_;
  ToneLoopTimes* times_;
};

// ZD_DUMP_MODEL names a file that receives the kept output as raw 32-bit floats, for
// listening to what the fit heard.
void dumpModel(const std::vector<float>& output) {
  const char* path = std::getenv("ZD_DUMP_MODEL");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return;
  if (!output.empty()) std::fwrite(output.data(), sizeof(float), output.size(), file);
  std::fclose(file);
}

}  // namespace

chain::Settings& fitWithToneLoop(chain::Settings& out, const analysis::TakeAnalysis& take, const float* samples,
                                 std::uint64_t count, int genre, const ReferenceProfile* reference, double sampleRate,
                                 double tempo, int passes, const IntentOffsets* intent,
                                 const std::atomic<bool>* stop, ToneLoopTimes* times) {
  // The passes fit the take as if no intent were given, and the intent then moves the kept
  // pass's fit from the very offsets and carry it had. Passes run with the intent landed
  // anywhere within the check's dead band of the target (up to 2.5 dB): the intent fit and the
  // plain one kept different passes, and a 1 dB intent point came out 2 dB or nothing.
  PipelineRunner plain(take, samples, count, genre, reference, sampleRate, tempo, IntentOffsets{}, nullptr, stop,
                       times);
  std::vector<float> kept;
  ToneLoopStart start;
  if (!runToneLoop(out, kept, passes, plain, &start)) return out;
  if (!isNeutralIntent(intent)) {
    float curveValues[kThirdOctavePoints];
    const float* curve = intentToneCurve(intent, curveValues) ? curveValues : nullptr;
    PipelineRunner intended(take, samples, count, genre, reference, sampleRate, tempo, *intent, curve, stop, times);
    if (!runIntentPass(out, kept, start, intended)) return out;
  }
  dumpModel(kept);
  const auto begin = std::chrono::steady_clock::now();
  scoreFit(take, samples, count, kept, genre, reference, sampleRate, out);
  if (times != nullptr) times->scorecardSeconds = secondsSince(begin);
  return out;
}

}  // namespace zd::fit
