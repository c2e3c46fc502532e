#include "fit/ToneLoop.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "fit/tone/IntentToneCurve.hpp"
#include "fit/Scorecard.hpp"
#include "fit/tone/ToneLoopCheck.hpp"
#include "fit/ToneLoopRules.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

double secondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// A fit's breath search, run beside the loop; its trim waits for the fit's block to be kept.
struct BreathLater {
  BreathSearch search;
  BreathTrim found;
  std::atomic<bool> dropped{false};  // the loop kept another fit: the trials end at once
};

// The pipeline and the check on the real take. Each fit's breath search runs beside the
// check and the next fit, which read neither its result nor what it reads; the passes after
// the first start from the first pass's opening stages, which give every pass the same.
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
    BreathLater& breath = *breaths_.emplace_back(std::make_unique<BreathLater>());
    // Isolated, so that a thread of the fit waiting for its split work never takes up a
    // breath search of an earlier fit started beside it.
    oneapi::tbb::this_task_arena::isolate([&] {
      fitChain(block, take_, samples_, static_cast<std::int64_t>(count_), genre_, reference_, rate_, tempo_,
               makeupCarry, toneOffsets, &output, &intent_, nullptr, stop_, &opening_, &breath.search);
    });
    if (stopped()) return false;
    if (breath.search.take != nullptr) {
      beside_.start([this, &breath] { breath.found = runBreathSearch(breath.search, stop_, &breath.dropped); });
    }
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

  void kept(int fit) override {
    keptFit_ = fit;
    for (std::size_t i = 0; i < breaths_.size(); ++i) {
      if (static_cast<int>(i) != fit) breaths_[i]->dropped.store(true);
    }
  }

  // Waits for the kept fit's breath search and writes its trim into out, the kept block.
  void finish(chain::Settings& out) {
    beside_.wait();
    if (keptFit_ >= 0 && keptFit_ < static_cast<int>(breaths_.size())) {
      const BreathLater& breath = *breaths_[static_cast<std::size_t>(keptFit_)];
      if (breath.search.take != nullptr) applyBreathTrim(breath.found, out);
    }
  }

  // A loop that ends without a kept block drops the searches still running; beside_, the
  // last member, waits for them before what they read goes.
  ~PipelineRunner() override {
    for (const auto& breath : breaths_) breath->dropped.store(true);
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
  FitOpening opening_;
  int keptFit_ = -1;
  std::vector<std::unique_ptr<BreathLater>> breaths_;  // one a fit, in the loop's order
  prep::WorkBeside beside_;  // the last member, so it waits for the searches before they lose what they use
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
  PipelineRunner* keptBy = &plain;
  std::optional<PipelineRunner> intended;
  float curveValues[kThirdOctavePoints];
  if (!isNeutralIntent(intent)) {
    // The intent's fit replaces the whole kept block, its breath trim too: the plain passes'
    // searches are not wanted.
    plain.kept(-1);
    const float* curve = intentToneCurve(intent, curveValues) ? curveValues : nullptr;
    keptBy = &intended.emplace(take, samples, count, genre, reference, sampleRate, tempo, *intent, curve, stop, times);
    if (!runIntentPass(out, kept, start, *keptBy)) return out;
  }
  dumpModel(kept);
  // The scorecard writes fields of its own while the kept fit's breath search ends.
  const auto begin = std::chrono::steady_clock::now();
  scoreFit(take, samples, count, kept, genre, reference, sampleRate, out);
  if (times != nullptr) times->scorecardSeconds = secondsSince(begin);
  keptBy->finish(out);
  return out;
}

}  // namespace zd::fit
