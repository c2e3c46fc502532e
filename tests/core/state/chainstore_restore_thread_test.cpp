// The service thread writes chain files while the main thread restores and reads state.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/state/FloatText.hpp"
#include "core/PluginTestAccess.hpp"
#include "core/state/StateKeys.hpp"
#include "core/TestPlugins.hpp"
#include "core/ZandrelPlugin.hpp"
#include "support/EnvironmentScope.hpp"
#include "support/TestSupport.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;

namespace {

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

std::string firstLines(const std::string& path, int n) {
  std::ifstream in(path);
  std::string out, line;
  for (int i = 0; i < n && std::getline(in, line); ++i) out += line + "\n";
  return out;
}

std::string chainText(const char* name) {
  return zd::state::encodeChainName(name, zd::kChainSourceUser);
}

// One round of restores of every key, each text a little different from the last.
void restoreEverything(ZandrelPlugin& p, int round) {
  std::vector<zd::chain::Settings> slots(10);
  slots[static_cast<size_t>(round % 10)][0] = 1.0f;
  slots[0][50] = static_cast<float>(round);
  p.setState("sets", zd::state::encodeSets(slots.data()).c_str());
  zd::fit::ReferenceProfile reference;
  reference[3] = static_cast<float>(round);
  p.setState("reference", zd::state::encodeReference(reference).c_str());
  p.setState("model", zd::state::encodeVoiceModel(zd::analysis::VoiceModel()).c_str());
  p.setState("levels", zd::state::encodeLevels({{1, 0, round, 2, 77u, 1.5f}}).c_str());
  zd::prep::Settings vora;
  vora.level = 0.5f + 0.01f * static_cast<float>(round % 50);
  p.setState("zuzo", zd::state::encodeVoraSettings(vora).c_str());
  float editor[24] = {static_cast<float>(round % 90)};
  p.setState("suite", zd::state::encodeSuite(zd::suite::LearnedLevels(), editor, 24, {}).c_str());
  p.setState("master", round % 2 == 0 ? "" : "3:3f8000003f80000000000000");
  p.setState("chain", chainText(round % 2 == 0 ? "Take A" : "Take B").c_str());
  p.setParameterValue(3, static_cast<float>(round % 150));
}

void readEverything(const ZandrelPlugin& p) {
  for (const char* key : {"sets", "reference", "model", "levels", "zuzo", "suite", "master", "chain"}) {
    volatile size_t n = p.getState(key).size();
    (void)n;
  }
  ZandrelPlugin::StatusSnapshot snapshot;
  p.statusSnapshot(snapshot);
}

}  // namespace

TEST(ChainstoreThreads, ServiceWritesWhileTheMainThreadRestores) {
  const std::string data = zd::test::makeTempFolder("threads");
  const zd::test::EnvironmentScope env("TESK_DATA_DIR", data);
  const std::string chains = data + "/chains";

  auto a = makeTestPlugin(false);
  auto b = makeTestPlugin(false);
  a->activate();
  b->activate();

  // Changes of every kind on both instances, while both service threads check and build.
  for (int round = 0; round < 40; ++round) {
    restoreEverything(*a, round);
    restoreEverything(*b, round + 1);
    readEverything(*a);
  }

  // Then only name restores, which do not count as changes: the quiet wait runs out and the
  // writes happen while these restores and reads go on.
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++round) {
    a->setState("chain", chainText(round % 2 == 0 ? "Lead" : "Double").c_str());
    b->setState("chain", chainText("Lead").c_str());
    readEverything(*a);
    readEverything(*b);
    if (!a->chainStoreView().savedTime.empty() && !b->chainStoreView().savedTime.empty()) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const ZandrelPlugin::ChainStoreView va = a->chainStoreView();
  const ZandrelPlugin::ChainStoreView vb = b->chainStoreView();
  ASSERT_FALSE(va.savedTime.empty());
  ASSERT_FALSE(vb.savedTime.empty());
  // The names may be fresh restores not claimed yet; the paths come from claimed names, and
  // two instances of one process never hold one file.
  EXPECT_NE(va.path, vb.path);
  EXPECT_TRUE(va.error.empty() && vb.error.empty());

  a.reset();
  b.reset();
  const std::vector<std::string> files = filesIn(chains);
  EXPECT_GE(files.size(), 2u);
  std::set<std::string> seen;
  for (const std::string& f : files) {
    ASSERT_EQ(f.rfind(".teskchain"), f.size() - 10) << f;  // no temporary file left behind
    const std::string head = firstLines(chains + "/" + f, 2);
    EXPECT_EQ(head, "TESK chain 1\nname=" + f.substr(0, f.size() - 10) + "\n") << f;
    seen.insert(f);
  }
  EXPECT_EQ(seen.size(), files.size());
}

// Forced writes one after another while a second thread keeps restoring two names in turn:
// every file carries the name it is stored under, never a restore that came in between.
TEST(ChainstoreThreads, ANameRestoredDuringAWriteNeverReachesTheFile) {
  using Access = DISTRHO::ZandrelPluginTestAccess;
  const std::string data = zd::test::makeTempFolder("threads-name");
  const zd::test::EnvironmentScope env("TESK_DATA_DIR", data);
  const std::string chains = data + "/chains";

  // Dummy instances run no service thread: this thread is the only writer.
  auto writer = makeTestPlugin(true);
  auto other = makeTestPlugin(true);  // holds "Lead", so the writer's "Lead" is "Lead (2)"
  writer->activate();
  other->activate();
  other->setParameterValue(3, 10.0f);
  other->setState("chain", chainText("Lead").c_str());
  Access::autosaveChain(*other, true);
  ASSERT_EQ(other->chainStoreView().path, chains + "/Lead.teskchain");

  writer->setState("chain", chainText("Double").c_str());
  std::atomic<bool> stop{false};
  std::thread restorer([&] {
    const std::string names[2] = {chainText("Lead"), chainText("Double")};
    for (unsigned i = 0; !stop.load(); ++i) writer->setState("chain", names[i % 2].c_str());
  });
  for (int round = 0; round < 300; ++round) {
    writer->setParameterValue(3, static_cast<float>(round % 150));  // a change makes a write due
    Access::autosaveChain(*writer, true);
    const ZandrelPlugin::ChainStoreView view = writer->chainStoreView();
    const std::string file = view.path.substr(view.path.rfind('/') + 1);
    EXPECT_TRUE(file == "Lead (2).teskchain" || file == "Double.teskchain") << file;
    EXPECT_EQ(firstLines(view.path, 2), "TESK chain 1\nname=" + file.substr(0, file.size() - 10) + "\n")
        << "round " << round;
    if (::testing::Test::HasFailure()) break;
  }
  stop.store(true);
  restorer.join();
  EXPECT_EQ(firstLines(chains + "/Lead.teskchain", 2), "TESK chain 1\nname=Lead\n");
}
