// The WAV writer's replace of an existing target, held at each of its steps: a source renamed
// onto the target there, then another save's sweep of leftovers or a crash while the exchange
// is under way, must leave the source in the folder under some name, whatever later saves do;
// and a save that says the source is never overwritten has left it at the target.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/SourceSafeReplace.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd {
namespace {

enum class Act { Sweep, Crash };

struct Plan {
  std::string source;
  bool rename = false;  // the source is renamed onto the target at `renameAt`
  ReplaceStep renameAt = ReplaceStep::Checked;
  Act act = Act::Sweep;  // then, at `actAt`, another save sweeps or this one dies
  ReplaceStep actAt = ReplaceStep::Exchanged;
};

Plan plan;

void atStep(ReplaceStep step, const std::string& target, const std::string&) {
  if (plan.rename && step == plan.renameAt) std::rename(plan.source.c_str(), target.c_str());
  if (step != plan.actAt) return;
  if (plan.act == Act::Crash) _exit(0);
  removeStalePartFiles(target);
}

// Sets the hook for one save and takes it away again, whatever the save does.
struct Hooked {
  Hooked() { setReplaceStepHook(atStep); }
  ~Hooked() { setReplaceStepHook(nullptr); }
};

std::string contentOf(const std::string& path) {
  const std::vector<unsigned char> b = test::readBytes(path);
  return std::string(b.begin(), b.end());
}

// Whether some file of the folder holds `content`, under whatever name.
bool somewhereIn(const std::string& dir, const std::string& content) {
  for (const std::string& name : test::namesContaining(dir, "")) {
    if (name != "." && name != ".." && contentOf(dir + "/" + name) == content) return true;
  }
  return false;
}

TEST(AudioFileWriterExchange, ASourceRenamedOntoTheTargetSurvivesASweepOrACrashAtEveryStep) {
  AudioBuffer audio;
  audio.sampleRate = 48000.0;
  audio.channels = 1;
  audio.left.assign(64, 0.25f);
  using S = ReplaceStep;
  const struct {
    const char* what;
    bool rename;
    S renameAt;
    Act act;
    S actAt;
  } cases[] = {
      {"renamed after the first look, swept once aside", true, S::Checked, Act::Sweep, S::MovedAside},
      {"renamed after the first look, swept mid-exchange", true, S::Checked, Act::Sweep, S::Exchanged},
      {"renamed once aside, swept mid-exchange", true, S::MovedAside, Act::Sweep, S::Exchanged},
      {"renamed over the new file mid-exchange, swept", true, S::Exchanged, Act::Sweep, S::Exchanged},
      {"renamed after the first look, crashed once aside", true, S::Checked, Act::Crash, S::MovedAside},
      {"renamed after the first look, crashed mid-exchange", true, S::Checked, Act::Crash, S::Exchanged},
      {"renamed once aside, crashed mid-exchange", true, S::MovedAside, Act::Crash, S::Exchanged},
      {"not renamed, crashed mid-exchange", false, S::Checked, Act::Crash, S::Exchanged},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = test::makeTempFolder("exchange" + std::to_string(index++));
    const std::string source = dir + "/take.wav";
    const std::string target = dir + "/out.wav";
    ASSERT_TRUE(test::writeText(source, "the recording"));
    ASSERT_TRUE(test::writeText(target, "an older output"));  // so the replace exchanges
    const FileIdentity identity = fileIdentityOf(source);
    plan = Plan{source, c.rename, c.renameAt, c.act, c.actAt};

    if (c.act == Act::Crash) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        Hooked hooked;
        std::string error;
        writeWavFile(target, audio, 16, error, identity);
        _exit(3);  // the crash never came
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not stop at its step";
    } else {
      Hooked hooked;
      std::string error;
      const bool saved = writeWavFile(target, audio, 16, error, identity);
      if (!saved) {
        EXPECT_EQ(error, zuzo::texts::kSourceNeverOverwritten);
        EXPECT_EQ(contentOf(target), "the recording");
      }
      EXPECT_TRUE(test::namesContaining(dir, ".tesk-part").empty());
      EXPECT_TRUE(test::namesContaining(dir, ".tesk-swap").empty());
    }
    EXPECT_TRUE(somewhereIn(dir, "the recording"));

    // Later saves of the same run, to the same name, each sweeping what they find.
    for (int again = 0; again < 2; ++again) {
      std::string error;
      if (!writeWavFile(target, audio, 16, error, identity)) {
        EXPECT_EQ(error, zuzo::texts::kSourceNeverOverwritten);
        EXPECT_EQ(contentOf(target), "the recording");
      }
      EXPECT_TRUE(somewhereIn(dir, "the recording")) << "after a later save";
    }
  }
}

}  // namespace
}  // namespace zd
