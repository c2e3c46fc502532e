#include "zuzo/RunnerSteps.hpp"

#include <utility>

namespace zd::prep {

std::thread RunnerSteps::startWorker(std::function<void()> body) { return std::thread(std::move(body)); }

bool RunnerSteps::describeLead(const AudioBuffer& lead, AlignProfile& profile, LeadStats& stats,
                               const Progress& progress) {
  return zd::prep::describeLead(lead, profile, stats, progress);
}

bool RunnerSteps::alignTake(const AlignProfile& lead, const LeadStats& leadStats, const AudioBuffer& take,
                            AudioBuffer& aligned, AlignStats& stats, std::string& message, float largestShiftSeconds,
                            const Progress& progress) {
  return alignTakeToLead(lead, leadStats, take, aligned, stats, message, largestShiftSeconds, progress);
}

namespace {

// The session as far as it exists today: the loaded take's source audio. The analysis
// keeps the decoded take as it is, and there is no preparation yet, so every preparation
// ends in the runner's "Processing failed." while the take stays loaded for the next try.
class DefaultSteps final : public RunnerSteps {
 public:
  bool analyzeTake(AudioBuffer& take, std::string&, const Progress& progress) override {
    isLoaded = false;
    sourceTake = std::move(take);
    take.clear();
    if (!progress.report(1.0f)) return false;
    isLoaded = sourceTake.channels > 0;
    return isLoaded;
  }

  bool prepareTake(const Settings&, Result&, const Progress&) override { return false; }

  bool loaded() const noexcept override { return isLoaded; }
  const AudioBuffer* source() const noexcept override { return &sourceTake; }

  void releaseAudio() noexcept override {
    isLoaded = false;
    sourceTake.clear();
  }

 private:
  AudioBuffer sourceTake;
  bool isLoaded = false;
};

}  // namespace

std::unique_ptr<RunnerSteps> makeDefaultRunnerSteps() { return std::make_unique<DefaultSteps>(); }

}  // namespace zd::prep
