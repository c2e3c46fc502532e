#include "zuzo/runner/RunnerSteps.hpp"

#include <utility>

#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"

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

// The steps the application runs: the session record with the real take analysis and
// preparation. Two sessions, so that a take can wait aside while the next one is loaded;
// neither ever moves, so a block keeps reading the source of the one it was made from.
class DefaultSteps final : public RunnerSteps {
 public:
  bool analyzeTake(AudioBuffer& take, std::string& message, const Progress& progress) override {
    return zd::prep::analyzeTake(session(), take, message, progress);
  }

  bool prepareTake(const Settings& settings, Result& result, const Progress& progress) override {
    if (!zd::prep::prepareTake(session(), settings, result, progress)) return false;
    if (session().bringSourceBack()) return true;
    session().releaseAudio();  // the source could not be read back: nothing is left to play
    return false;
  }

  bool loaded() const noexcept override { return sessions[current].loaded; }
  const AudioBuffer* source() const noexcept override { return &sessions[current].source; }
  void releaseAudio() noexcept override { session().releaseAudio(); }
  void setSourceResident(bool resident) noexcept override { session().sourceResident = resident; }

  void setTakeAside() noexcept override {
    dropTakeAside();
    current = 1 - current;
    holdingAside = true;
  }
  void restoreTakeAside() noexcept override {
    if (!holdingAside) return;
    session().releaseAudio();
    current = 1 - current;
    holdingAside = false;
  }
  void dropTakeAside() noexcept override {
    if (holdingAside) sessions[1 - current].releaseAudio();
    holdingAside = false;
  }

 private:
  Session& session() noexcept { return sessions[current]; }

  Session sessions[2];
  int current = 0;
  bool holdingAside = false;  // sessions[1 - current] holds a take set aside
};

}  // namespace

std::unique_ptr<RunnerSteps> makeDefaultRunnerSteps() { return std::make_unique<DefaultSteps>(); }

}  // namespace zd::prep
