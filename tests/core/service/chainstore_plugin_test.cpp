// The chain store inside the plug-in object: the service thread's autosave, the forced save
// at destruction, the names it chooses and claims, and the files it leaves. Each test works
// in a data folder of its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/AppSettings.hpp"
#include "core/ParamIndex.hpp"
#include "core/PluginTestAccess.hpp"
#include "core/state/StateKeys.hpp"
#include "core/TestPlugins.hpp"
#include "support/EnvironmentScope.hpp"
#include "support/TestSupport.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;

namespace {

// Points the data folder at a new empty folder for as long as `env` lives and gives it back.
std::string freshDataFolder(zd::test::EnvironmentScope& env, const char* stem) {
  const std::string folder = zd::test::makeTempFolder(stem);
  env.set("TESK_DATA_DIR", folder);
  return folder;
}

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

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

std::string hexOf(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// '#' in the pattern stands for one decimal digit; every other character for itself.
bool matchesPattern(const std::string& s, const std::string& pattern) {
  if (s.size() != pattern.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (pattern[i] == '#' ? (s[i] < '0' || s[i] > '9') : s[i] != pattern[i]) return false;
  }
  return true;
}

void setAutosave(bool on) {
  std::lock_guard<std::mutex> lock(zd::appSettingsMutex());
  zd::loadAppSettings();
  zd::appSettings().autosave = on;
}

}  // namespace

// The plug-in as the host runs it: activated, one parameter changed, then left alone.
TEST(ChainstorePlugin, OneChangeLeavesATimeNamedFileAfterTheQuietWait) {
  zd::test::EnvironmentScope env;
  const std::string data = freshDataFolder(env, "autosave");
  const std::string chains = data + "/chains";
  auto plugin = makeTestPlugin(false);
  ASSERT_TRUE(plugin->serviceRunning());
  plugin->activate();
  const auto changed = std::chrono::steady_clock::now();
  plugin->setParameterValue(zd::param::kStyle, 3.0f);

  // The store notes its saved time right after the rename.
  zd::test::waitUntil([&] { return !plugin->chainStoreView().savedTime.empty(); });
  const auto waited = std::chrono::steady_clock::now() - changed;
  const std::vector<std::string> files = filesIn(chains);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_TRUE(matchesPattern(files[0], "TESK ####-##-## ##-##-##.teskchain")) << files[0];

  const std::string text = readFile(chains + "/" + files[0]);
  const std::vector<std::string> l = lines(text);
  ASSERT_GT(l.size(), 6u);
  EXPECT_EQ(text.substr(0, 13), "TESK chain 1\n");
  EXPECT_EQ(l[1], "name=" + files[0].substr(0, files[0].size() - 10));
  EXPECT_TRUE(matchesPattern(l[2], "saved=####-##-## ##:##:##")) << l[2];
  EXPECT_EQ(l[3], "plugin=2.6.8");
  EXPECT_EQ(l[4], "source=time");
  EXPECT_EQ(l[5], "[parameters]");
  ASSERT_EQ(l[6 + 426], "[state]");
  EXPECT_EQ(l[6], "style=3");  // the changed parameter, first after the left-out bypass
  for (size_t i = 6; i < 6 + 426; ++i) {
    for (const char* left : {"bypass=", "compare=", "spec_delta=", "tracking="}) {
      EXPECT_NE(l[i].rfind(left, 0), 0u) << l[i];
    }
  }
  // The seven keys with text, in order; nothing was measured, so "master" is left out.
  std::vector<std::string> keys;
  for (size_t i = 6 + 427; i < l.size(); ++i) keys.push_back(l[i].substr(0, l[i].find('=')));
  EXPECT_EQ(keys, (std::vector<std::string>{"sets", "reference", "model", "levels", "zuzo", "suite"}));
  EXPECT_EQ(l[6 + 427 + 4], "zuzo=" + plugin->getState("zuzo"));

  const ZandrelPlugin::ChainStoreView view = plugin->chainStoreView();
  EXPECT_EQ(view.path, chains + "/" + files[0]);
  EXPECT_EQ(view.nameSource, 3);
  EXPECT_EQ("saved=" + view.savedTime, l[2]);
  EXPECT_TRUE(view.error.empty());
  EXPECT_EQ(plugin->getState("chain"), "1|time|" + hexOf(view.name));
}

TEST(ChainstorePlugin, DestructionForcesTheLastSave) {
  zd::test::EnvironmentScope env;
  const std::string data = freshDataFolder(env, "forced");
  auto plugin = makeTestPlugin(false);
  plugin->activate();
  plugin->setParameterValue(zd::param::kTarget, 1.0f);
  plugin.reset();
  EXPECT_EQ(filesIn(data + "/chains").size(), 1u);

  // Never activated, or nothing changed: nothing is written, also at destruction.
  const std::string quiet = freshDataFolder(env, "forced-quiet");
  auto idle = makeTestPlugin(false);
  idle->setParameterValue(zd::param::kTarget, 1.0f);
  idle.reset();
  auto unchanged = makeTestPlugin(false);
  unchanged->activate();
  unchanged.reset();
  EXPECT_TRUE(filesIn(quiet + "/chains").empty());
}

TEST(ChainstorePlugin, AutosaveOffWritesNothingAlsoAtDestruction) {
  zd::test::EnvironmentScope env;
  const std::string data = freshDataFolder(env, "autosave-off");
  {
    std::ofstream(data + "/settings.txt") << "TESK settings 1\nautosave=0\n";
  }
  {
    std::lock_guard<std::mutex> lock(zd::appSettingsMutex());
    const bool loadedBefore = zd::appSettings().loaded;
    zd::loadAppSettings();
    if (!loadedBefore) {
      EXPECT_FALSE(zd::appSettings().autosave);  // read from the file
    }
  }
  setAutosave(false);  // in case an earlier test of this process loaded the settings
  auto plugin = makeTestPlugin(false);
  plugin->activate();
  plugin->setParameterValue(zd::param::kStyle, 2.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  plugin.reset();
  setAutosave(true);
  EXPECT_TRUE(filesIn(data + "/chains").empty());
}

// Names come from the restored key, the take or the time; whatever the restored text says,
// the file lands in the chains folder under a safe, unique name.
TEST(ChainstorePlugin, NamesAreChosenSanitisedAndClaimed) {
  zd::test::EnvironmentScope env;
  const std::string data = freshDataFolder(env, "names");
  const std::string chains = data + "/chains";
  auto a = makeTestPlugin(true);
  auto b = makeTestPlugin(true);
  for (ZandrelPlugin* p : {a.get(), b.get()}) {
    p->activate();
    p->setParameterValue(zd::param::kStyle, 2.0f);
  }

  struct Row {
    std::string restored;  // the name inside a "1|user|..." text
    const char* file;
  };
  const Row rows[] = {
      {"../../evil", "_.._evil.teskchain"},
      {"..", "chain.teskchain"},
      {"a/b:c", "a_b_c.teskchain"},
      {"  ..hello.. ", "hello.teskchain"},
      {"aux.mix", "_aux.mix.teskchain"},
  };
  float style = 2.0f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.restored);
    style = style == 4.0f ? 0.0f : style + 1.0f;  // a change, so that a write is due
    a->setParameterValue(zd::param::kStyle, style);
    a->setState("chain", ("1|user|" + hexOf(row.restored)).c_str());
    Access::autosaveChain(*a, true);
    EXPECT_EQ(a->chainStoreView().path, chains + "/" + row.file);
    EXPECT_EQ(a->chainStoreView().nameSource, 4);
    EXPECT_EQ(readFile(chains + "/" + row.file).substr(0, 13), "TESK chain 1\n");
  }
  std::vector<std::string> everything = filesIn(data);
  EXPECT_EQ(everything, std::vector<std::string>{"chains"});  // nothing beside the folder

  // Two instances, one name: the second gets the suffix; the source keyword follows.
  a->setParameterValue(4, 50.0f);
  a->setState("chain", ("1|user|" + hexOf("Lead")).c_str());
  b->setState("chain", ("1|file|" + hexOf("Lead")).c_str());
  Access::autosaveChain(*a, true);
  Access::autosaveChain(*b, true);
  EXPECT_EQ(a->chainStoreView().name, "Lead");
  EXPECT_EQ(b->chainStoreView().name.substr(0, 4), "TESK");  // a restored file name is not kept
  b->setState("chain", ("1|user|" + hexOf("Lead")).c_str());
  b->setParameterValue(4, 60.0f);
  Access::autosaveChain(*b, true);
  EXPECT_EQ(b->chainStoreView().name, "Lead (2)");
  EXPECT_EQ(lines(readFile(chains + "/Lead (2).teskchain"))[1], "name=Lead (2)");
  EXPECT_EQ(lines(readFile(chains + "/Lead (2).teskchain"))[4], "source=user");
}

TEST(ChainstorePlugin, ATimeNameIsKeptOnLaterWrites) {
  zd::test::EnvironmentScope env;
  freshDataFolder(env, "time-name");
  auto plugin = makeTestPlugin(true);
  plugin->activate();
  plugin->setParameterValue(zd::param::kStyle, 2.0f);
  Access::autosaveChain(*plugin, true);
  const std::string first = plugin->chainStoreView().name;
  ASSERT_EQ(first.substr(0, 5), "TESK ");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a later time stamp
  plugin->setParameterValue(zd::param::kStyle, 3.0f);
  Access::autosaveChain(*plugin, true);
  EXPECT_EQ(plugin->chainStoreView().name, first);

  // An empty "chain" restore drops the name; the next write chooses a new time name.
  plugin->setState("chain", "");
  EXPECT_EQ(plugin->getState("chain"), "");
  plugin->setParameterValue(zd::param::kStyle, 4.0f);
  Access::autosaveChain(*plugin, true);
  EXPECT_NE(plugin->chainStoreView().name, first);
  EXPECT_EQ(plugin->chainStoreView().nameSource, 3);
}

TEST(ChainstorePlugin, SameTextIsNotRewrittenAndAFailedWriteIsRecorded) {
  zd::test::EnvironmentScope env;
  const std::string data = freshDataFolder(env, "rewrite");
  const std::string path = data + "/chains/Same.teskchain";
  auto first = makeTestPlugin(true);
  first->activate();
  first->setState("chain", ("1|user|" + hexOf("Same")).c_str());
  first->setParameterValue(zd::param::kStyle, 2.0f);
  Access::autosaveChain(*first, true);
  const std::string written = readFile(path);
  ASSERT_FALSE(written.empty());
  first.reset();

  // Another instance with the same setting finds the file on disk and leaves it alone,
  // although its saved= line would now read a later time.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto second = makeTestPlugin(true);
  second->activate();
  second->setState("chain", ("1|user|" + hexOf("Same")).c_str());
  second->setParameterValue(zd::param::kStyle, 2.0f);
  Access::autosaveChain(*second, true);
  EXPECT_EQ(readFile(path), written);
  // A change and its undo: a new fingerprint, the same text, still no write.
  second->setParameterValue(zd::param::kStyle, 3.0f);
  second->setParameterValue(zd::param::kStyle, 2.0f);
  Access::autosaveChain(*second, true);
  EXPECT_EQ(readFile(path), written);
  EXPECT_TRUE(second->chainStoreView().savedTime.empty());

  // A deleted file is written again.
  ASSERT_EQ(unlink(path.c_str()), 0);
  second->setParameterValue(zd::param::kStyle, 3.0f);
  second->setParameterValue(zd::param::kStyle, 2.0f);
  Access::autosaveChain(*second, true);
  EXPECT_EQ(lines(readFile(path)).size(), lines(written).size());
  EXPECT_FALSE(second->chainStoreView().savedTime.empty());

  // A folder in the file's place makes the write fail: the error names the path, and a
  // later successful write clears it.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  second->setParameterValue(zd::param::kStyle, 1.0f);
  Access::autosaveChain(*second, true);
  EXPECT_EQ(second->chainStoreView().error, "could not write " + path);
  ASSERT_EQ(rmdir(path.c_str()), 0);
  second->setParameterValue(zd::param::kStyle, 4.0f);
  Access::autosaveChain(*second, true);
  EXPECT_TRUE(second->chainStoreView().error.empty());
  EXPECT_NE(readFile(path).find("\nstyle=4\n"), std::string::npos);
}
