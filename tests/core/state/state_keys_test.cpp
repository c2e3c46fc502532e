// The plug-in state keys: what each restore installs, ignores or repairs, what getState
// writes back, and that no text can break a restore.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/state/FloatText.hpp"
#include "core/state/LearnedLevelsRepair.hpp"
#include "core/ParamRows.hpp"
#include "core/Parameters.hpp"
#include "core/PluginTestAccess.hpp"
#include "core/state/StateKeys.hpp"
#include "core/TestPlugins.hpp"
#include "core/Texts.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;
namespace st = zd::state;

namespace {

std::string floats(const std::vector<float>& v) { return zd::encodeFloats(v.data(), static_cast<int>(v.size())); }

// The buffer is sized for the decoder's largest accepted count and then shrunk to the number of
// values read, so the size of the result tells how many words were valid.
std::vector<float> decoded(const std::string& text, int max = 100000) {
  std::vector<float> v(static_cast<size_t>(max));
  v.resize(static_cast<size_t>(zd::decodeFloats(text.c_str(), v.data(), max)));
  return v;
}

// The bytes are taken as unsigned char: with a signed char, 0xc3 would be negative and c >> 4
// would index before the digit table.
std::string hexOf(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A learned-level block that every repair rule accepts, with no value at its default.
zd::suite::LearnedLevels validLevels() {
  // Several entries depend on each other. v[15] is the sum of the hundred bins 16..115, each 1,
  // and the run 180..209 rises by 1 from -40 to -11. Changing one of these alone can make the
  // repair alter the block and upset the tests that expect it back untouched.
  zd::suite::LearnedLevels b;
  float* v = b.values;
  v[0] = 500;
  v[1] = -20;
  v[2] = -25;
  v[3] = -60;
  for (int i = 4; i <= 9; ++i) v[i] = static_cast<float>(i - 3);
  v[10] = -50;
  v[11] = -30;
  v[12] = -35;
  v[13] = 5;
  v[14] = 0.5f;
  for (int i = 16; i <= 115; ++i) v[i] = 1;
  v[15] = 100;
  for (int i = 116; i <= 123; ++i) v[i] = -50;
  for (int i = 124; i <= 139; ++i) v[i] = -10;
  v[140] = 6000;
  v[141] = -10;
  v[142] = -20;
  v[143] = -30;
  for (int i = 144; i <= 159; ++i) v[i] = 5;
  v[160] = 100;
  v[161] = 200;
  for (int i = 162; i <= 178; ++i) v[i] = 10;
  v[179] = 1000;
  for (int i = 180; i <= 209; ++i) v[i] = static_cast<float>(-40 + (i - 180));
  v[210] = 50;
  v[211] = 100;
  v[212] = 500;
  return b;
}

// A suite text: [1, 213, levels, e, editor..., l, snapshot...].
std::string suiteText(const zd::suite::LearnedLevels& levels, const std::vector<float>& editor,
                      const std::vector<float>& snapshot) {
  // Word positions that the tests below compute by hand: levels at 2..214, the editor count at 215
  // and the editor values from 216. With 24 editor values the snapshot count is at 240.
  std::vector<float> v = {1.0f, 213.0f};
  v.insert(v.end(), levels.values, levels.values + 213);
  v.push_back(static_cast<float>(editor.size()));
  v.insert(v.end(), editor.begin(), editor.end());
  v.push_back(static_cast<float>(snapshot.size()));
  v.insert(v.end(), snapshot.begin(), snapshot.end());
  return floats(v);
}

// Writes n records of seven floats. The 32-bit hash travels as two 16-bit halves because a float
// holds whole numbers exactly only up to 24 bits: halves 1 and 2 give 0x00010002.
std::string levelsText(int n, float offset, float hashHigh, float hashLow) {
  std::vector<float> v = {1.0f, static_cast<float>(n)};
  for (int r = 0; r < n; ++r) {
    const float rec[7] = {static_cast<float>(r % 5), static_cast<float>(r % 2), 3, 4, hashHigh, hashLow, offset};
    v.insert(v.end(), rec, rec + 7);
  }
  return floats(v);
}

// Builds the same records as levelsText, but with the hash and offset as they should be after the
// restore has limited them.
std::string expectedLevels(int n, float offset, uint32_t hash) {
  std::vector<zd::fit::LevelMatch> m;
  for (int r = 0; r < n; ++r) m.push_back({r % 5, r % 2, 3, 4, hash, offset});
  return st::encodeLevels(m);
}

}  // namespace

// What getState answers after one restore on a fresh instance, and which counters moved.
TEST(StateKeys, RestoreTable) {
  const std::string defaultsReference = st::encodeReference(zd::fit::ReferenceProfile());
  zd::fit::ReferenceProfile oneValue;
  oneValue[0] = 1.0f;
  // One byte over the longest accepted name; dropping its first character gives the 200-byte case.
  const std::string longName(201, 'a');

  zd::suite::LearnedLevels levels = validLevels();
  const std::vector<float> editor = {3, -1, 100, 7.5f, -2, 101};
  std::vector<float> editorStored = {3, -1, 100, 8, 0, 0};  // rounded; outside -1..100 is 0
  // getState writes 24 editor values however few were sent, so the six are padded with 0.
  editorStored.resize(24, 0.0f);
  const std::vector<float> unknownLayout(300, 1.0f);
  const std::vector<float> noValues;

  struct Row {
    const char* what;
    const char* key;
    std::string value;
    std::string expected;  // getState(key) afterwards
    int changes;           // paramChangeCounter delta
    int learned;           // learnedCounter delta
  };
  // Some rows worked out. "16:" is three characters, so cutting levels at 3 + 8 * 15 removes the
  // second record's offset and only the first survives. Hash halves 70000 and -5 are held to 65535
  // and 0, giving 0xFFFF0000. In the zuzo range row -1 becomes 0, -40 becomes -30 and 2 becomes
  // 1.5; in the six-word row the fifth word 2 also becomes 1.5 and the missing seventh is 0.75.
  const Row rows[] = {
      {"user name", "chain", "1|user|4d79", "1|user|4d79", 0, 0},
      {"unknown keyword is a time name", "chain", "1|none|4d79", "1|time|4d79", 0, 0},
      {"wrong version", "chain", "2|user|4d79", "", 0, 0},
      {"one '|' only", "chain", "1|4d79", "", 0, 0},
      {"version must be exactly 1", "chain", "11|user|4d79", "", 0, 0},
      {"a digit that is not hex", "chain", "1|user|4g", "", 0, 0},
      {"a pair needs two hex digits", "chain", "1|user| 4", "", 0, 0},
      {"a single trailing digit is dropped", "chain", "1|user|4d7", "1|user|4d", 0, 0},
      {"no bytes", "chain", "1|user|4", "", 0, 0},
      {"upper-case digits, high bytes", "chain", "1|file|FF80", "1|file|ff80", 0, 0},
      {"201 bytes", "chain", "1|user|" + hexOf(longName), "", 0, 0},
      {"200 bytes", "chain", "1|user|" + hexOf(longName.substr(1)), "1|user|" + hexOf(longName.substr(1)), 0, 0},
      {"40 level records keep 32, offsets held to 24 dB", "levels", levelsText(40, 30.0f, 1.0f, 2.0f),
       expectedLevels(32, 24.0f, 0x00010002u), 1, 1},
      {"hash halves held to 16 bits", "levels", levelsText(2, -30.0f, 70000.0f, -5.0f),
       expectedLevels(2, -24.0f, 0xFFFF0000u), 1, 1},
      {"a record cut short is left out", "levels", levelsText(2, 1.0f, 0.0f, 0.0f).substr(0, 3 + 8 * 15),
       expectedLevels(1, 1.0f, 0u), 1, 1},
      {"levels of another version", "levels", floats({2.0f, 0.0f}), st::encodeLevels({}), 1, 0},
      {"reference: one upper-case word over the defaults", "reference", "3:3F800000",
       st::encodeReference(oneValue), 1, 1},
      {"reference: no number at all gives the defaults", "reference", "zz", defaultsReference, 1, 1},
      {"suite: an unknown snapshot layout leaves it empty", "suite", suiteText(levels, editor, unknownLayout),
       st::encodeSuite(levels, editorStored.data(), 24, noValues), 1, 0},
      {"suite of another version", "suite", floats({2.0f, 0.0f}),
       st::encodeSuite(zd::suite::LearnedLevels(), std::vector<float>(24, 0.0f).data(), 24, noValues), 1, 0},
      {"zuzo: six words keep the de-breath default", "zuzo", "6:3f8000003f0000003e8000003f80000040000000c1a00000",
       "7:3f8000003f0000003e8000003f8000003fc00000c1a000003f400000", 1, 0},
      {"zuzo: every control held to its range", "zuzo", "7:3f800000bf8000003f8000003f8000003f800000c220000040000000",
       "7:3f800000000000003f8000003f8000003f800000c1f000003fc00000", 1, 0},
      {"zuzo of another version", "zuzo", "7:400000003f0000003f0000003f0000003f000000c1a000003f000000",
       "7:3f8000003f8000003f8000003f8000003f800000c19000003f400000", 1, 0},
      {"zuzo with five words", "zuzo", "5:3f8000003f0000003f0000003f0000003f000000",
       "7:3f8000003f8000003f8000003f8000003f800000c19000003f400000", 1, 0},
      {"master: nothing published, empty stays empty", "master", "", "", 0, 0},
      {"master without its chain-settings block", "master", floats({1.0f, 1.0f, 1.0f}), "", 1, 0},
      {"a key that is none of the eight only counts", "nope", "x", "", 1, 0},
      {"an empty value for another key changes nothing", "sets", "", st::encodeSets(std::vector<zd::chain::Settings>(10).data()), 0, 0},
  };

  // Each row gets a new instance, so neither stored state nor counters carry over from the row
  // before.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto plugin = makeTestPlugin();
    // Read before the restore so that the row states a difference, whatever the counters start at.
    // The two move separately: a text of another version can count as a change without counting as
    // learned data.
    const int changes = static_cast<int>(plugin->parameterChangeCount());
    const int learned = Access::learnedCounter(*plugin);
    plugin->setState(row.key, row.value.c_str());
    EXPECT_EQ(plugin->getState(row.key), row.expected);
    EXPECT_EQ(static_cast<int>(plugin->parameterChangeCount()) - changes, row.changes);
    EXPECT_EQ(Access::learnedCounter(*plugin) - learned, row.learned);
  }
}

// A malformed text and a null pointer both leave the earlier name in place; the empty text is the
// one form here that clears it. None of these calls counts as a parameter change.
TEST(StateKeys, ChainRestoreKeepsTheNameOnABadTextAndClearsOnEmpty) {
  auto plugin = makeTestPlugin();
  plugin->setState("chain", "1|user|4d79");
  plugin->setState("chain", "1|user|4g");
  plugin->setState("chain", nullptr);
  EXPECT_EQ(plugin->getState("chain"), "1|user|4d79");
  EXPECT_EQ(plugin->chainStoreView().name, "My");
  EXPECT_EQ(plugin->chainStoreView().nameSource, 4);

  plugin->setState("chain", "");
  EXPECT_EQ(plugin->getState("chain"), "");
  EXPECT_EQ(plugin->chainStoreView().nameSource, 0);
  EXPECT_EQ(plugin->parameterChangeCount(), 0u);

  // Source 0 (nothing chose the name yet) is written as "none".
  EXPECT_EQ(st::encodeChainName("A", 0), "1|none|41");
  EXPECT_EQ(st::encodeChainName("", 4), "");
  // Keyword to source and back. A word with a source of its own must return unchanged, while the
  // rest give source 0, written as "none". "User" is among them to show that case matters.
  for (const char* kw : {"file", "track", "time", "user", "none", "User", ""}) {
    const int source = zd::chainNameSourceFromKeyword(kw);
    EXPECT_STREQ(zd::chainNameSourceKeyword(source), source == 0 ? "none" : kw);
  }
}

// The text is version 2, a block length and ten slots of that length, where value 0 of a slot is
// its switch. The steps share one instance and each relies on what the previous restore left
// behind.
TEST(StateKeys, SetsOfThisFormatFillEverySlotAndOlderOnesEmptyThem) {
  auto plugin = makeTestPlugin();
  std::vector<zd::chain::Settings> slots(10);
  std::vector<float> text = {2.0f, 683.0f};
  for (int s = 0; s < 10; ++s) {
    slots[s][0] = 1.0f;
    // The value names its own place: slot 8, index 5 holds 8005, so a shifted or swapped slot is
    // recognisable.
    for (int i = 1; i < 683; ++i) slots[s][i] = static_cast<float>(s * 1000 + i);
    text.insert(text.end(), slots[s].values, slots[s].values + 683);
  }
  plugin->setState("sets", floats(text).c_str());
  EXPECT_EQ(plugin->getState("sets"), floats(text));
  EXPECT_EQ(Access::listenPhase(*plugin).load(), 4);  // a filled slot makes the chain ready

  // Too short for the last slot: that one is empty, the others restored.
  text.resize(text.size() - 1);
  plugin->setState("sets", floats(text).c_str());
  // The last slot has 682 of its 683 values. It is switched off as a whole instead of being
  // installed partly filled.
  EXPECT_EQ(Access::learnedSlot(*plugin, 9)[0], 0.0f);
  EXPECT_EQ(Access::learnedSlot(*plugin, 8)[5], 8005.0f);

  // Block lengths outside 1..1024 change nothing.
  const int learned = Access::learnedCounter(*plugin);
  plugin->setState("sets", floats({2.0f, 1025.0f, 1.0f}).c_str());
  plugin->setState("sets", floats({2.0f, 0.0f, 1.0f}).c_str());
  plugin->setState("sets", floats({2.0f}).c_str());
  EXPECT_EQ(Access::learnedCounter(*plugin), learned);
  EXPECT_EQ(Access::learnedSlot(*plugin, 8)[5], 8005.0f);

  // An older format: every slot emptied (only its switch), the user told, the chain not ready.
  plugin->setState("sets", floats({1.0f, 683.0f}).c_str());
  for (int s = 0; s < 10; ++s) EXPECT_EQ(Access::learnedSlot(*plugin, s)[0], 0.0f);
  // Emptying turns off the switch and leaves the other values, so value 0 has to be looked at
  // before anything else in a slot is used.
  EXPECT_EQ(Access::learnedSlot(*plugin, 8)[5], 8005.0f);
  EXPECT_EQ(Access::learnedCounter(*plugin), learned + 1);
  EXPECT_EQ(Access::listenPhase(*plugin).load(), 0);
  EXPECT_EQ(Access::statusText(*plugin), zd::core::texts::kOlderSetsFormat);
  EXPECT_STREQ(zd::core::texts::kOlderSetsFormat,
               "TESK was updated: press LISTEN & MIX once to rebuild this vocal's chain.");
}

// Covers how a snapshot shorter than the current 368 rows is completed, and what a cut text still
// delivers. The plugin restored in the middle keeps its snapshot for the last step.
TEST(StateKeys, SuiteSnapshotLayoutsAndEditorValues) {
  // 330 values: the module rows after them take their defaults; every value normalised.
  std::vector<float> snapshot(330);
  // Mixes NaN with values far beyond any range. Index 0 would be NaN as well, but the next line
  // replaces it with a huge negative value so that the lower end is tried too.
  for (int i = 0; i < 330; ++i) snapshot[static_cast<size_t>(i)] = i % 3 == 0 ? NAN : 1e9f;
  snapshot[0] = -1e9f;
  std::string text = suiteText(validLevels(), {1, 2}, snapshot);
  // decodeFloats turns a NaN word into 0, so build the expected rows from 0 as well.
  st::SuiteRestore restore;
  ASSERT_TRUE(st::decodeSuite(text.c_str(), restore));
  ASSERT_TRUE(restore.snapshotRead);
  ASSERT_EQ(restore.snapshot.size(), 368u);
  for (int i = 0; i < 368; ++i) {
    // Snapshot entry 0 is parameter 62, so the 368 rows cover parameters 62 to 429.
    const uint32_t index = 62 + static_cast<uint32_t>(i);
    const float sent = i == 0 ? -1e9f : (i % 3 == 0 ? 0.0f : 1e9f);
    // The expected value is normalised from what the decoder delivers, not from what was sent:
    // entry 3 was NaN, arrives as 0 and is then normalised as 0.
    const float want = i < 330 ? zd::normalizeParameterValue(index, sent) : zd::parameterDefault(index);
    EXPECT_EQ(restore.snapshot[static_cast<size_t>(i)], want) << i;
  }
  EXPECT_EQ(restore.editorCount, 2);

  auto plugin = makeTestPlugin();
  plugin->setState("suite", text.c_str());
  const std::vector<float> back = decoded(plugin->getState("suite"));
  // Two editor values were sent, yet 24 are stored, and the 330 snapshot values come back as 368:
  // 2 + 213 + 1 + 24 + 1 + 368 = 609.
  ASSERT_EQ(back.size(), 2u + 213 + 1 + 24 + 1 + 368);
  EXPECT_EQ(back[2 + 213 + 1], 1.0f);
  EXPECT_EQ(back[2 + 213 + 2], 2.0f);
  EXPECT_EQ(back[2 + 213 + 25], 368.0f);

  // A snapshot length claiming more values than the text holds is cut to what is there.
  std::vector<float> cut(400, 0.0f);
  text = suiteText(validLevels(), {}, cut);
  ASSERT_EQ(text.substr(0, 4), "617:");
  // Keeps 217 words up to and including the snapshot length, then 340 values, while that length
  // still says 400. The leading 4 is the size of "617:".
  text.resize(4 + 8 * (2 + 213 + 1 + 1 + 340));
  ASSERT_TRUE(st::decodeSuite(text.c_str(), restore));
  EXPECT_TRUE(restore.snapshotRead);
  EXPECT_EQ(restore.snapshot.size(), 368u);  // 340 values were read

  // No snapshot length in the text: the stored snapshot stays, the editor value is taken.
  text = suiteText(validLevels(), {5}, {});
  ASSERT_EQ(text.substr(0, 4), "218:");
  // Of 218 words the last is the snapshot length. Keeping 217 removes just that, so the text ends
  // with the editor value 5.
  text.resize(4 + 8 * 217);
  plugin->setState("suite", text.c_str());
  const std::vector<float> kept = decoded(plugin->getState("suite"));
  ASSERT_EQ(kept.size(), 609u);
  EXPECT_EQ(kept[2 + 213 + 1], 5.0f);
  // Parameter 429 is the last row. Its default comes from completing the 330-value snapshot
  // restored earlier, which shows that this snapshot was kept.
  EXPECT_EQ(kept.back(), zd::parameterDefault(429));
}

// An empty text counts as a change only while there is something to clear: publishing makes the
// counter 1, the first clear 2, and the second clear leaves it at 2.
TEST(StateKeys, MasterRestorePublishesThenEmptyClearsOnce) {
  st::MasterRecords records;
  records.measurement[0] = 1.0f;
  records.measurement[2] = 30.0f;
  records.measurement[300] = 200.0f;
  records.measurement[4] = -11.5f;
  records.measurement.sanitize();
  records.settings[0] = 1.0f;
  records.settings.sanitize();
  records.vocalInMix = {1, 3, -20.0f, 1, -4.5f, 2.25f};
  // Makes sure the repair did not reject the measurement; otherwise the comparisons below would
  // run on an emptied record.
  ASSERT_EQ(records.measurement[0], 1.0f);
  const std::string text = st::encodeMaster(records);
  // Version, 303 measurement values with their length, 94 settings values with theirs, and the
  // vocal-in-mix block of six with its own: 1 + 304 + 95 + 7 = 407.
  EXPECT_EQ(decoded(text).size(), 407u);

  auto plugin = makeTestPlugin();
  plugin->setState("master", text.c_str());
  EXPECT_EQ(plugin->getState("master"), text);
  EXPECT_EQ(Access::masterPublished(*plugin), 1);
  EXPECT_EQ(plugin->parameterChangeCount(), 1u);

  plugin->setState("master", "");
  EXPECT_EQ(plugin->getState("master"), "");
  EXPECT_EQ(plugin->parameterChangeCount(), 2u);
  plugin->setState("master", "");
  EXPECT_EQ(plugin->parameterChangeCount(), 2u);

  // The vocal-in-mix block is optional and its values are held to their ranges.
  std::vector<float> v = decoded(text);
  // Index 400, the length word of the vocal-in-mix block; its six values follow from tail + 1.
  const size_t tail = 2 + 303 + 1 + 94;
  v[tail + 2] = 250.0f;  // instances
  v[tail + 3] = 40.0f;   // loudest LUFS
  v[tail + 5] = -99.0f;  // median difference
  st::MasterRecords back;
  ASSERT_TRUE(st::decodeMaster(floats(v).c_str(), back));
  EXPECT_EQ(back.vocalInMix.instancesHeard, 99);
  EXPECT_EQ(back.vocalInMix.vocalLevel, 10.0f);
  EXPECT_EQ(back.vocalInMix.medianGain, -60.0f);
  // Cuts off the block together with its length. The same record is decoded into again and still
  // holds level 10, so -70 and 0 show that a missing block resets these fields instead of leaving
  // old ones.
  v.resize(tail);
  ASSERT_TRUE(st::decodeMaster(floats(v).c_str(), back));
  EXPECT_EQ(back.vocalInMix.vocalLevel, -70.0f);
  EXPECT_EQ(back.vocalInMix.heard, 0);
}

// Every key carries non-default data through one restore and back, bit for bit.
TEST(StateKeys, EveryKeyRoundTrips) {
  // The fixed seed gives the same generator output on each run, so a failure can be repeated.
  std::mt19937 random(22);
  std::uniform_real_distribution<float> any(-50.0f, 50.0f);

  std::vector<zd::chain::Settings> slots(10);
  for (int s = 0; s < 10; ++s) {
    for (float& x : slots[s].values) x = any(random);
    // Value 0 is the slot's switch, so the random number there is replaced by exactly 1 or 0.
    slots[s][0] = s % 2 == 0 ? 1.0f : 0.0f;
  }
  zd::fit::ReferenceProfile reference;
  for (float& x : reference.values) x = any(random);
  zd::analysis::VoiceModel model;
  for (float& x : model.values) x = any(random);
  std::vector<zd::fit::LevelMatch> matches = {{1, 0, 12, 250, 0xDEADBEEFu, -3.25f}, {4, 1, 0, 7, 0x00000001u, 24.0f}};
  float editor[24];
  // Runs from -1 to 91 in whole numbers, inside the stored range of -1 to 100, so the restore has
  // nothing to round or drop.
  for (int i = 0; i < 24; ++i) editor[i] = static_cast<float>(i * 4 - 1);
  std::vector<float> snapshot(368);
  for (int i = 0; i < 368; ++i) {
    zd::ParamRange range;
    zd::parameterRange(zd::kModuleParamFirst + static_cast<uint32_t>(i), range);
    // Uses the two ends of each row's range. A range check that excluded its own limits would
    // break the round trip.
    snapshot[static_cast<size_t>(i)] = i % 2 == 0 ? range.max : range.min;
  }
  st::MasterRecords master;
  master.measurement[0] = 1.0f;
  master.measurement[2] = 12.0f;
  master.measurement[300] = 40.0f;
  master.measurement[7] = 6.5f;
  // Repaired before encoding, as the text read back must equal the text sent; a value corrected
  // later would look like a round-trip failure.
  master.measurement.sanitize();
  master.settings[0] = 1.0f;
  master.settings[5] = 0.5f;
  master.settings.sanitize();
  master.vocalInMix = {1, 2, -18.0f, 0, 1.5f, -3.0f};

  const std::pair<const char*, std::string> texts[] = {
      {"sets", st::encodeSets(slots.data())},
      {"reference", st::encodeReference(reference)},
      {"model", st::encodeVoiceModel(model)},
      {"levels", st::encodeLevels(matches)},
      {"suite", st::encodeSuite(validLevels(), editor, 24, snapshot)},
      {"master", st::encodeMaster(master)},
      {"chain", st::encodeChainName("Lead \xc3\xa9 take", 1)},
      {"zuzo", "7:3f8000003f0000003e8000003fc0000000000000c1a000003f000000"},
  };

  auto plugin = makeTestPlugin();
  // One instance takes all eight keys in turn, and each answer is read straight after its own
  // restore.
  for (const auto& [key, text] : texts) {
    SCOPED_TRACE(key);
    ASSERT_FALSE(text.empty());
    plugin->setState(key, text.c_str());
    EXPECT_EQ(plugin->getState(key), text);
  }
  // Restores of the seven keys that count: one change each ("chain" does not count).
  EXPECT_EQ(plugin->parameterChangeCount(), 7u);
  EXPECT_EQ(Access::learnedSlot(*plugin, 2)[100], slots[2][100]);

  // The texts themselves, by their layout.
  EXPECT_EQ(decoded(texts[0].second).size(), 6832u);
  EXPECT_EQ(texts[1].second.substr(0, 3), "54:");
  EXPECT_EQ(texts[2].second.substr(0, 4), "112:");
  const std::vector<float> levels = decoded(texts[3].second);
  ASSERT_EQ(levels.size(), 16u);
  // The first record starts at index 2 with four numbers, so its hash halves are at 6 and 7:
  // 0xDEADBEEF is split into 57005 and 48879.
  EXPECT_EQ(levels[6], static_cast<float>(0xDEAD));
  EXPECT_EQ(levels[7], static_cast<float>(0xBEEF));
  // Source 1 is written as "file", and the two UTF-8 bytes of the accented letter pass through as
  // c3a9, byte by byte.
  EXPECT_EQ(texts[6].second, "1|file|4c65616420c3a92074616b65");
}

// Each row spoils one value of a valid block and lists what the repair may change. All 213 values
// are compared, so a repair that spreads further than listed fails as well.
TEST(StateKeys, LearnedLevelsRepairTable) {
  struct Fill {
    int first, last;
    float value;
  };
  struct Row {
    const char* what;
    int index;
    float value;
    std::vector<Fill> expected;  // the repaired block is the valid one with these fills
  };
  const float nan = NAN;
  const zd::suite::LearnedLevels base = validLevels();
  // The sum of the bins, 100, which the repair puts in place of a stored total that is too far
  // off.
  float total = 0.0f;
  for (int i = 16; i <= 115; ++i) total += base[i];
  // The total at 15 is judged against the bins. With bin 20 cleared they sum to 99, and the stored
  // 100 is close enough to stay. 104.9 is within 5 % of 100 and stays, 105.2 is not and becomes
  // 100. In the run, -41 at 185 comes after -36 at 184, a falling step that drops the run, its
  // weight and the pair at 211 and 212.
  const Row rows[] = {
      {"valid block stays", 0, 500, {}},
      {"learned time out of range resets the head", 0, -1, {{0, 0, 0}, {1, 2, -100}, {3, 3, -120}, {4, 9, 0}}},
      {"NaN level resets the head", 2, nan, {{0, 0, 0}, {1, 2, -100}, {3, 3, -120}, {4, 9, 0}}},
      {"one level of 4..9", 5, 41, {{5, 5, 0}}},
      {"b10", 10, 31, {{10, 10, -120}}},
      {"b12", 12, -131, {{12, 12, -100}}},
      {"b13", 13, 10.5f, {{13, 13, 0}}},
      {"b14", 14, 1.5f, {{14, 14, 0}}},
      {"a bad bin is cleared; a total within 5 % of the rest is kept", 20, -1, {{20, 20, 0}}},
      {"a total 5 % off is kept", 15, 104.9f, {{15, 15, 104.9f}}},
      {"a total past 5 % follows the bins", 15, 105.2f, {}},
      {"b116", 116, 0.5f, {{116, 116, -120}}},
      {"b139", 139, 21, {{139, 139, -200}}},
      {"b140", 140, 2999, {{140, 140, 0}}},
      {"b141", 141, 41, {{141, 141, -200}}},
      {"b143", 143, -91, {{143, 143, -200}}},
      {"curve value drops the curve", 150, 41, {{144, 160, 0}}},
      {"zero weight drops the curve", 160, 0, {{144, 160, 0}}},
      {"b161", 161, 49, {{161, 161, 0}}},
      {"second curve", 170, -61, {{162, 179, 0}}},
      {"second weight", 179, 1.5e8f, {{162, 179, 0}}},
      {"a falling step drops the run and its pair", 185, -41, {{180, 212, 0}}},
      {"run value out of range", 209, 26, {{180, 212, 0}}},
      {"run weight", 210, 2e6f, {{180, 212, 0}}},
      {"pair value alone", 211, 39, {{211, 212, 0}}},
      {"pair second value", 212, 1201, {{211, 212, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    zd::suite::LearnedLevels b = base;
    b[row.index] = row.value;
    // The expectation starts from the spoiled block, so a value without a fill is expected to
    // remain. The fills come last and override the spoiled value where the repair replaces it.
    zd::suite::LearnedLevels want = base;
    want[row.index] = row.value;
    for (const Fill& f : row.expected) {
      for (int i = f.first; i <= f.last; ++i) want[i] = f.value;
    }
    // The 105.2 row has no fill because its result is computed: the total becomes the sum of the
    // bins.
    if (row.index == 15 && row.expected.empty()) want[15] = total;
    zd::sanitizeLearnedLevels(b);
    for (int i = 0; i < 213; ++i) EXPECT_EQ(b[i], want[i]) << i;
  }
  // The defaults are their own repair.
  zd::suite::LearnedLevels d;
  zd::sanitizeLearnedLevels(d);
  // A byte comparison, so even a changed sign of zero in the defaults would be noticed.
  EXPECT_EQ(std::memcmp(d.values, zd::suite::LearnedLevels().values, sizeof d.values), 0);
}

// Mutated texts of every key: no restore may fail, and what is installed stays in range.
TEST(StateKeys, MutatedTextsRestoreSafely) {
  std::vector<zd::chain::Settings> slots(10);
  slots[0][0] = 1.0f;
  float editor[24] = {};
  std::vector<float> snapshot(368, 0.0f);
  st::MasterRecords master;
  master.measurement[0] = 1.0f;
  master.measurement[2] = 12.0f;
  master.measurement[300] = 40.0f;
  master.settings[0] = 1.0f;
  // Nine starting texts taken in turn, so the 600 rounds give each 66 or 67 tries. The second
  // "sets" text claims 200 values per slot and holds three, so it is already too short before any
  // edit.
  const std::pair<const char*, std::string> seeds[] = {
      {"sets", st::encodeSets(slots.data())},
      {"sets", floats({2.0f, 200.0f, 1.0f, 2.0f, 3.0f})},
      {"reference", st::encodeReference(zd::fit::ReferenceProfile())},
      {"model", st::encodeVoiceModel(zd::analysis::VoiceModel())},
      {"levels", levelsText(5, 3.0f, 1.0f, 2.0f)},
      {"zuzo", "7:3f8000003f8000003f8000003f8000003f800000c19000003f400000"},
      {"suite", st::encodeSuite(validLevels(), editor, 24, snapshot)},
      {"master", st::encodeMaster(master)},
      {"chain", "1|user|4d79204c656164"},
  };
  std::mt19937 random(1103);
  const char alphabet[] = "0123456789abcdefABCDEF:|xg7f8ff ";
  // The instance is kept for all rounds, so each damaged text lands on whatever the earlier ones
  // left installed.
  auto plugin = makeTestPlugin();
  for (int round = 0; round < 600; ++round) {
    const auto& [key, seed] = seeds[static_cast<size_t>(round) % std::size(seeds)];
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 6);
    // Stops once the text is empty, because the position is taken modulo its size and a size of 0
    // would divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
        // Removes up to 16 characters, two whole words; erase itself stops at the end of the text.
        case 1: text.erase(at, 1 + random() % 16); break;
        case 2: text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]); break;
        default: text.resize(at); break;
      }
    }
    plugin->setState(key, text.c_str());

    // Installed values stay inside the ranges the restore promises.
    const std::vector<float> levels = decoded(plugin->getState("levels"));
    // The version and record count are written even when no record is held, so levels[1] can be
    // read in any round.
    ASSERT_GE(levels.size(), 2u);
    ASSERT_LE(levels[1], 32.0f);
    // Record r starts at 2 + 7 * r. Its offset is the last of seven values, at + 6, and the upper
    // hash half is at + 4; the loop condition ensures that the whole record is there.
    for (size_t r = 0; 2 + 7 * r + 6 < levels.size(); ++r) {
      ASSERT_LE(std::fabs(levels[2 + 7 * r + 6]), 24.0f);
      ASSERT_LE(levels[2 + 7 * r + 4], 65535.0f);
    }
    const std::vector<float> suite = decoded(plugin->getState("suite"));
    // The shortest answer has an empty snapshot: levels, 24 editor values and the two counts, 241
    // words together with version and length.
    ASSERT_GE(suite.size(), 2u + 213 + 1 + 24 + 1);
    zd::suite::LearnedLevels installed;
    std::memcpy(installed.values, suite.data() + 2, sizeof installed.values);
    zd::suite::LearnedLevels repaired = installed;
    zd::sanitizeLearnedLevels(repaired);
    // Repairing the installed levels again must change no byte. This tests every repair rule at
    // once without repeating their limits here.
    ASSERT_EQ(std::memcmp(installed.values, repaired.values, sizeof installed.values), 0) << text;
    for (int i = 0; i < 24; ++i) {
      const float x = suite[2 + 213 + 1 + static_cast<size_t>(i)];
      ASSERT_TRUE(x >= -1.0f && x <= 100.0f && x == std::round(x)) << x;
    }
    const std::string chain = plugin->getState("chain");
    std::string name;
    int source = 0;
    // Whatever name is stored must be written in a form that the decoder accepts, or a saved
    // session could not restore it.
    ASSERT_TRUE(chain.empty() || st::decodeChainName(chain.c_str(), name, source)) << chain;
  }
}

// The index order is fixed by this table. Index 8, one past the last key, is asked for as well and
// must get the description of "chain".
TEST(StateKeys, DescribedKeysInIndexOrder) {
  auto plugin = makeTestPlugin();
  const char* const rows[8][2] = {
      {"sets", "Learned vocal chain"},
      {"reference", "Captured reference"},
      {"model", "Learned voice model"},
      {"levels", "Matched preset levels"},
      {"zuzo", "Vora page settings"},
      {"suite", "Suite: learned levels and editor"},
      {"master", "Master: what was heard and the chain built on it"},
      {"chain", "Chains: the name this instance's chain is saved under"},
  };
  for (uint32_t i = 0; i < 9; ++i) {
    DISTRHO::State state;
    // Filled beforehand so that the check below proves initState clears the default instead of
    // finding it empty by chance.
    state.defaultValue = "x";
    plugin->initState(i, state);
    const uint32_t row = i < 8 ? i : 7;  // past the last index: described as "chain"
    EXPECT_EQ(state.key, rows[row][0]);
    EXPECT_EQ(state.label, rows[row][1]);
    EXPECT_EQ(state.hints, 0x10u);
    EXPECT_TRUE(state.defaultValue.empty());
    EXPECT_FALSE(plugin->isStateFile(i));
  }
  std::string key = "k", value = "v";
  plugin->initState(0, key, value);  // the older form describes nothing
  EXPECT_EQ(key, "k");
  EXPECT_EQ(value, "v");
  EXPECT_EQ(plugin->getState(nullptr), "");
  plugin->setState(nullptr, "x");  // counts as a change of no key
  EXPECT_EQ(plugin->parameterChangeCount(), 1u);
}

// Infinite words decode as NaN words do (to 0): no restored record and no getState answer
// holds a value the engines cannot compute with.
TEST(StateKeys, InfiniteWordsRestoreAsZero) {
  // Turning each slot on keeps the restored sets from being empty, so the words replaced below sit
  // in slots that are in use.
  std::vector<zd::chain::Settings> slots(10);
  for (int s = 0; s < 10; ++s) slots[s][0] = 1.0f;
  const std::string sets = st::encodeSets(slots.data());
  const std::string reference = st::encodeReference(zd::fit::ReferenceProfile());
  const std::string model = st::encodeVoiceModel(zd::analysis::VoiceModel());
  // Word i of a float text starts after the "N:" count.
  auto withWords = [](std::string text, std::initializer_list<std::pair<int, const char*>> words) {
    // Works on its own copy and swaps eight digits for eight, so the count in front stays correct
    // and later words keep their places.
    const std::size_t start = text.find(':') + 1;
    for (const auto& [i, word] : words) text.replace(start + 8 * static_cast<std::size_t>(i), 8, word);
    return text;
  };
  // The index counts words of the whole text, header included: 2 + 10 for "sets" passes the
  // version and block length and reaches value 10 of the first slot.
  const struct {
    const char* key;
    std::string text;
    int index;  // a word set to +infinity; the next one is -infinity, the one after NaN
  } rows[] = {
      {"sets", sets, 2 + 10},
      {"reference", reference, 5},
      {"model", model, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const std::string text =
        withWords(row.text, {{row.index, "7f800000"}, {row.index + 1, "ff800000"}, {row.index + 2, "7fc00000"}});
    auto plugin = makeTestPlugin();
    plugin->setState(row.key, text.c_str());
    const std::vector<float> back = decoded(plugin->getState(row.key));
    // Must stop the test when it fails, since the loops below index up to row.index + 2.
    ASSERT_GT(back.size(), static_cast<size_t>(row.index + 2));
    for (float x : back) ASSERT_TRUE(std::isfinite(x));
    // The answer has the same layout as the text sent, so the three replaced words are found at
    // the same indices.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(back[static_cast<size_t>(row.index + k)], 0.0f);
  }
}
