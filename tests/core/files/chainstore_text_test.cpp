// The chain file's text, its numbers and names, and when the store decides to write.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/ChainFile.hpp"
#include "core/files/ChainStore.hpp"
#include "core/files/FileNames.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

}  // namespace

// Fixes the file byte for byte. Backslash, line feed and carriage return are escaped so that each
// value stays on one line, and a parameter that is not a number is written as 0.
TEST(ChainstoreText, GoldenFileForAFixedRecord) {
  zd::ChainFileRecord record;
  record.name = "Lead\\take\n2";
  record.saved = "2026-03-01 14:05:09";
  record.plugin = "2.6.8";
  record.source = "file";
  record.parameters = {{"style", 2.0f}, {"eq0_gain", -1.5f}, {"gate_thr", NAN}};
  record.state = {{"model", "3:00000000"}, {"zuzo", "a\r\nb\\"}};
  EXPECT_EQ(zd::formatChainFile(record),
            "TESK chain 1\n"
            "name=Lead\\\\take\\n2\n"
            "saved=2026-03-01 14:05:09\n"
            "plugin=2.6.8\n"
            "source=file\n"
            "[parameters]\n"
            "style=2\n"
            "eq0_gain=-1.5\n"
            "gate_thr=0\n"
            "[state]\n"
            "model=3:00000000\n"
            "zuzo=a\\r\\nb\\\\\n");

  // An empty record still writes each key and both section headings.
  zd::ChainFileRecord empty;
  EXPECT_EQ(zd::formatChainFile(empty), "TESK chain 1\nname=\nsaved=\nplugin=\nsource=\n[parameters]\n[state]\n");
}

// Numbers keep seven significant digits without trailing zeros: 12345678 becomes 1.234568e+07,
// while 9999999 just fits and stays plain. Minus zero and the tiny 1e-7 are written as 0, but
// 1.5e-6 is kept.
TEST(ChainstoreText, NumberTable) {
  struct Row {
    float value;
    const char* text;
  };
  const Row rows[] = {
      {0.5f, "0.5"},
      {2.9999995f, "3"},
      {-0.0f, "0"},
      {-12.25f, "-12.25"},
      {12345678.0f, "1.234568e+07"},
      {9999999.0f, "9999999"},
      {10000000.0f, "1e+07"},
      {-2.5000002f, "-2.5"},
      {-3.0000002f, "-3"},
      {0.1f, "0.1"},
      {1e-7f, "0"},
      {1.5e-6f, "1.5e-06"},
      {123.456f, "123.456"},
      {NAN, "0"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
      {440.0f, "440"},
  };
  for (const Row& row : rows) EXPECT_EQ(zd::formatChainNumber(row.value), row.text) << row.value;

  // A locale with a decimal comma changes nothing.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string behind the returned pointer.
  const std::string saved = previous != nullptr ? previous : "C";
  // Returns null where this locale is not installed; the check is then left out and the test does
  // not fail.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(zd::formatChainNumber(-12.25f), "-12.25");
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ChainstoreText, SanitizeAndStemTables) {
  const std::string long80(80, 'x');
  // Dots and spaces at the ends go first and separators then become underscores: ../../x loses its
  // leading dots and turns into _.._x. Reserved device names get a leading underscore, also when
  // an extension follows, and a name with nothing left becomes chain.
  const std::pair<std::string, std::string> names[] = {
      {"aux.mix", "_aux.mix"},
      {"AUXILIARY", "AUXILIARY"},
      {"Com7", "_Com7"},
      {"COM0", "COM0"},
      {"lpt9.take", "_lpt9.take"},
      {"nul", "_nul"},
      {"  ..hello.. ", "hello"},
      {"a/b:c", "a_b_c"},
      {"..", "chain"},
      {".", "chain"},
      {"../../x", "_.._x"},
      {"..\\..\\x", "_.._x"},
      {" . . ", "chain"},
      {"", "chain"},
      {"tab\there\x7f" "end", "tab_here_end"},
      {"q?\"<>|*", "q______"},
      {"Lead \xc3\xa9", "Lead \xc3\xa9"},
      {long80 + "yz", long80},
      {std::string(79, 'x') + "\xc3\xa9", std::string(79, 'x')},      // a cut character goes whole
      {std::string(78, 'x') + "\xc3\xa9z", std::string(78, 'x')},     // so does one that ends the cut
      {std::string(78, 'x') + "\xc3\xa9", std::string(78, 'x') + "\xc3\xa9"},  // 80 bytes: no cut
      {std::string(77, 'x') + " .\xe2\x82\xac", std::string(77, 'x')},  // then dots and spaces
      {"CON." + std::string(80, 'a'), "_CON." + std::string(75, 'a')},  // the mark stays inside 80
  };
  // Besides the exact result, each row is checked for the two general rules: at most 80 bytes and
  // no path separator.
  for (const auto& [in, out] : names) {
    const std::string s = zd::sanitizeFileName(in);
    EXPECT_EQ(s, out) << in;
    EXPECT_LE(s.size(), 80u) << in;
    EXPECT_EQ(s.find_first_of("/\\"), std::string::npos) << in;
  }

  // Both kinds of slash end the folder part, whatever the platform. Only the last extension is
  // removed, and a dot at the very start does not begin one.
  const std::pair<const char*, const char*> stems[] = {
      {"My Song.final.wav", "My Song.final"},
      {"/home/me/takes/Lead.wav", "Lead"},
      {"C:\\takes\\Lead.aif", "Lead"},
      {".hidden", ".hidden"},
      {"/x/.hidden.wav", ".hidden"},
      {"noext", "noext"},
      {"dir.v2/noext", "noext"},
      {"/x/", ""},
  };
  for (const auto& [in, out] : stems) EXPECT_EQ(zd::fileStem(in), out) << in;

  std::tm t{};
  // Years count from 1900 and months from 0, so month 2 is March.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  // The first form uses hyphens in the time because a colon would not survive as part of a file
  // name.
  EXPECT_EQ(zd::timestampText(true, t), "2026-03-01 14-05-09");
  EXPECT_EQ(zd::timestampText(false, t), "2026-03-01 14:05:09");
}

// Lets two texts that differ only in their time of saving count as equal. The line is removed
// together with the line feed before it, which is why a last line without an ending leaves none
// behind.
TEST(ChainstoreText, SavedLineIsLeftOutOfTheComparison) {
  EXPECT_EQ(zd::withoutSavedLine("TESK chain 1\nname=a\nsaved=2026-01-01 00:00:00\nplugin=2.6.8\n"),
            "TESK chain 1\nname=a\nplugin=2.6.8\n");
  EXPECT_EQ(zd::withoutSavedLine("TESK chain 1\nsaved=x"), "TESK chain 1");
  EXPECT_EQ(zd::withoutSavedLine("saved=x\nname=a\n"), "saved=x\nname=a\n");  // only after a line feed
  EXPECT_EQ(zd::withoutSavedLine("a\nsaved=1\nsaved=2\n"), "a\nsaved=2\n");   // the first one only
}

// The sum is the first value plus 1000003 times the second plus 7919 times the third, kept to 32
// bits: 5 + 1000003 = 1000008, and 2 x 7919 = 15838.
TEST(ChainstoreText, FingerprintWrapsIn32Bits) {
  EXPECT_EQ(zd::chainFingerprint(5, 1, 0), 1000008u);
  EXPECT_EQ(zd::chainFingerprint(0, 0, 2), 15838u);
  // 5000 x 1000003 = 5000015000 wraps to 705047704.
  EXPECT_EQ(zd::chainFingerprint(1, 5000, 1), 705047704u + 1u + 7919u);
  EXPECT_EQ(zd::chainFingerprint(0xFFFFFFFFu, 0, 0) + 1u, 0u);
}

// One service check every 15 ms over a test clock, with the write that a due check makes
// succeeding or failing as asked.
struct Timeline {
  zd::ChainWriteGate gate;
  Clock::time_point start{};
  uint32_t changes = 0;
  // Stays constant, so in these timelines only the change counter alters the fingerprint.
  uint32_t learned = 1;
  bool failWrites = false;
  std::vector<double> writes;    // seconds of successful writes
  std::vector<double> failures;  // seconds of failed attempts

  // Both times start at t0 and not at the clock's zero point, so waiting times are counted from
  // the start of the timeline.
  explicit Timeline(Clock::time_point t0) : start(t0) {
    gate.changeTime = t0;
    gate.writeTime = t0;
  }

  // Follows the gate's protocol: ask first, and report saved or failed only after a check that
  // said a write is due. The gate learns the outcome from that report alone.
  void check(double seconds, bool force = false) {
    const Clock::time_point now = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    zd::ChainWriteGate::Conditions c;
    c.activated = true;
    c.autosave = true;
    c.changeCounter = changes;
    c.force = force;
    const uint32_t f = zd::chainFingerprint(changes, learned, 0);
    if (!gate.check(f, now, c)) return;
    if (failWrites) {
      gate.failed(now);
      failures.push_back(seconds);
    } else {
      gate.saved(f, now, true);
      writes.push_back(seconds);
    }
  }

  // The end is not included, so consecutive runs do not check the shared moment twice. Each time
  // is computed from the index, which keeps rounding errors from adding up.
  void run(double from, double to) {
    for (int i = 0; from + 0.015 * i < to; ++i) check(from + 0.015 * i);
  }
};

// The second change at 1.5 s restarts the wait, so the write is due from 3.5 s. Checks fall on
// 3.495 and 3.51, and the latter writes; hence the tolerance of about one step. No second write
// follows, as the fingerprint is then the saved one.
TEST(ChainstoreWriteDecision, TwoChangesGiveOneWriteTwoSecondsAfterTheLast) {
  Timeline t(Clock::time_point{} + 1000s);
  t.changes = 1;  // t = 0
  t.run(0.0, 1.5);
  t.changes = 2;  // t = 1.5
  t.run(1.5, 8.0);
  ASSERT_EQ(t.writes.size(), 1u);
  EXPECT_NEAR(t.writes[0], 3.5, 0.016);
  EXPECT_GE(t.writes[0], 3.5 - 1e-9);
  EXPECT_EQ(t.gate.writeTime - t.start,
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t.writes[0])));
}

// The first attempt fails at 2.01 s, the first check after the 2-second wait. Running on to 31 s
// shows that the gate does not try again at each check; the next attempt comes at 32.02 s.
TEST(ChainstoreWriteDecision, AFailedWriteIsRetriedAbout30SecondsLater) {
  Timeline t(Clock::time_point{} + 1000s);
  t.changes = 1;
  t.failWrites = true;
  t.run(0.0, 31.0);
  ASSERT_EQ(t.failures.size(), 1u);
  EXPECT_NEAR(t.failures[0], 2.0, 0.016);
  t.run(31.0, 33.0);
  ASSERT_EQ(t.failures.size(), 2u);
  EXPECT_NEAR(t.failures[1] - t.failures[0], 30.0, 0.016);

  // A new change restarts the 2-second wait; then the write goes through.
  t.failWrites = false;
  // The last failure was at about 32 s, so the retry wait would last until 62 s. A new fingerprint
  // does not have to sit that out and is written at about 42 s.
  t.changes = 2;
  t.run(40.0, 45.0);
  ASSERT_EQ(t.writes.size(), 1u);
  EXPECT_NEAR(t.writes[0], 42.0, 0.016);
}

// Force skips only the waiting time. It does not override a missing activation, a disabled
// autosave or a change counter of 0.
TEST(ChainstoreWriteDecision, ConditionsTable) {
  struct Row {
    const char* what;
    bool activated, autosave;
    uint32_t changes;
    bool force;
    double at;  // seconds after the change
    bool due;
  };
  const Row rows[] = {
      {"quiet long enough", true, true, 3, false, 2.0, true},
      {"just under 2 s", true, true, 3, false, 1.999999998, false},
      {"forced skips the wait", true, true, 3, true, 0.0, true},
      {"not activated", false, true, 3, true, 5.0, false},
      {"autosave off", true, false, 3, true, 5.0, false},
      {"nothing changed since construction", true, true, 0, true, 5.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    zd::ChainWriteGate gate;
    const Clock::time_point t0 = Clock::time_point{} + 50s;
    zd::ChainWriteGate::Conditions c{row.activated, row.autosave, row.changes, row.force};
    const uint32_t f = zd::chainFingerprint(row.changes, 1, 0);
    // The first check shows the gate the new fingerprint and starts its wait at t0. It is due at
    // once only in the forced row that allows it; that row asks again at the same moment and gets
    // the same answer, as no save was reported.
    EXPECT_EQ(gate.check(f, t0, c), row.force && row.due && row.at == 0.0);
    const auto later = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(row.at));
    EXPECT_EQ(gate.check(f, later, c), row.due);
  }

  // The fingerprint of the text on disk is never written again, forced or not.
  zd::ChainWriteGate gate;
  const zd::ChainWriteGate::Conditions forced{true, true, 1, true};
  const Clock::time_point t0 = Clock::time_point{} + 10s;
  ASSERT_TRUE(gate.check(7, t0, forced));
  // The last argument tells whether a write took place. With false the fingerprint is still
  // remembered, so later checks stay quiet, but the write time keeps its initial value.
  gate.saved(7, t0, false);
  EXPECT_FALSE(gate.check(7, t0 + 10s, forced));
  EXPECT_EQ(gate.writeTime, Clock::time_point{});  // found unchanged: no write time
}
