// The parameter tables against the rows written out by hand in tests/fixtures/parameter_rows.md,
// parsed here independently of the tables' code.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/EqParams.hpp"
#include "core/ParamIndex.hpp"
#include "core/ParamRows.hpp"
#include "core/Parameters.hpp"
#include "core/PresetLabels.hpp"
#include "fit/presets/PresetTables.hpp"

namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or it would match at each step without
// end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

// Sections of the fixture by their "## name" heading, minus signs and dashes as ASCII.
std::map<std::string, std::vector<std::string>> readFixture() {
  // A fixture that cannot be opened gives an empty map and no error here; the lookups of the
  // sections then fail in the tests.
  std::ifstream in(std::string(ZD_FIXTURE_DIR) + "/parameter_rows.md");
  std::map<std::string, std::vector<std::string>> sections;
  std::string line;
  std::string current;
  while (std::getline(in, line)) {
    // Done before any parsing because std::stof and the patterns below know only the ASCII hyphen,
    // both as a sign and between the two numbers of a group.
    line = replaceAll(line, "\xE2\x88\x92", "-");  // minus sign
    line = replaceAll(line, "\xE2\x80\x93", "-");  // en dash
    // rfind with position 0 tests only the start of the line. A heading with three number signs
    // does not match, so it stays an ordinary line of the current section.
    if (line.rfind("## ", 0) == 0) {
      current = line.substr(3);
      continue;
    }
    // Text before the first heading has no section to go to and is dropped, as are blank lines.
    if (!current.empty() && !line.empty()) sections[current].push_back(line);
  }
  return sections;
}

// Returns the texts between double quotes in the order they stand, without the quotes. An empty
// pair of quotes gives an empty string, and there is no escape for a quote inside a text.
std::vector<std::string> quotedTexts(const std::string& text) {
  std::vector<std::string> out;
  static const std::regex re("\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// Splits a table row at its bars and trims the spaces. After the closing bar nothing is left to
// read, so it adds no empty cell at the end, while a blank cell between two bars is kept as an
// empty string and the column numbers stay right.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream ss(row);
  std::string cell;
  std::getline(ss, cell, '|');  // before the first bar
  while (std::getline(ss, cell, '|')) {
    const size_t a = cell.find_first_not_of(' ');
    const size_t b = cell.find_last_not_of(' ');
    out.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
  }
  return out;
}

// A cell without quotes and a cell with an empty pair both give an empty string, so a row without
// a unit can be written either way.
std::string unquote(const std::string& cell) {
  auto q = quotedTexts(cell);
  return q.empty() ? std::string() : q[0];
}

// Splits at the two dots, so -24..24 gives -24 and 24. The text must contain them. stof stops at
// the first character it cannot read, so words after the second number do no harm.
void parseRange(const std::string& text, float& lo, float& hi) {
  const size_t dots = text.find("..");
  lo = std::stof(text.substr(0, dots));
  hi = std::stof(text.substr(dots + 2));
}

// One expected row as read from the fixture. The defaults stand for a row without flags:
// continuous, linear and automatable. The kind numbers are compared directly with those of
// ParamSpec, so the two have to use the same codes.
struct ModuleRow {
  std::string symbol, name, shortName, caption, unit;
  float def = 0, min = 0, max = 0;
  int kind = 0;
  int logScale = 0;
  int automatable = 1;
};

// Builds the expected rows in two steps. The module section gives symbol, name, range, unit,
// default and flags; the names section then adds short name and caption purely by position, so
// both sections must keep the same order.
std::vector<ModuleRow> parseModuleRows(const std::map<std::string, std::vector<std::string>>& fx) {
  std::vector<ModuleRow> rows;
  // A group line holds the first and last parameter number and its entries, closed by a full stop
  // that the pattern keeps out of the body.
  static const std::regex group(R"(^- (\d+)-(\d+): (.*)\.$)");
  static const std::regex entry(
      R"re(^`(\w+)` "([^"]*)" (-?[0-9.]+)\.\.(-?[0-9.]+)(?: "([^"]*)")? =(-?[0-9.]+)((?:, \w+)*)$)re");
  for (const std::string& line : fx.at("module")) {
    std::smatch g;
    if (!std::regex_match(line, g, group)) ADD_FAILURE() << "group line: " << line;
    const int first = std::stoi(g[1]);
    const int last = std::stoi(g[2]);
    const std::string body = g[3];
    size_t start = 0;
    int count = 0;
    // Splits the body at each semicolon followed by a space. For the last entry end is the body's
    // size, so start becomes size + 2 and the loop ends.
    while (start <= body.size()) {
      size_t end = body.find("; ", start);
      if (end == std::string::npos) end = body.size();
      // A named string, because the match results point into it and are read until the row is
      // complete.
      const std::string text = body.substr(start, end - start);
      std::smatch m;
      if (!std::regex_match(text, m, entry)) {
        ADD_FAILURE() << "entry: " << text;
      } else {
        ModuleRow r;
        r.symbol = m[1];
        r.name = m[2];
        r.min = std::stof(m[3]);
        r.max = std::stof(m[4]);
        // The unit is optional in the pattern; without one the group is unmatched and gives an
        // empty string.
        r.unit = m[5];
        r.def = std::stof(m[6]);
        const std::string flags = m[7];
        // The flags arrive as one text with a comma and a space before each word. No kind word
        // leaves kind at 0.
        if (flags.find(", int") != std::string::npos) r.kind = 1;
        if (flags.find(", bool") != std::string::npos) r.kind = 2;
        if (flags.find(", list") != std::string::npos) r.kind = 3;
        if (flags.find(", steps") != std::string::npos) r.kind = 4;
        r.logScale = flags.find(", log") != std::string::npos ? 1 : 0;
        // The flag states the exception: a row counts as automatable unless it is marked fixed.
        r.automatable = flags.find(", fixed") != std::string::npos ? 0 : 1;
        rows.push_back(r);
      }
      // Counted even when the entry did not parse, so the check after the loop speaks of the
      // group's length alone. Both ends belong to the group: 10-12 must hold 3 entries.
      ++count;
      start = end + 2;
    }
    EXPECT_EQ(count, last - first + 1) << line.substr(0, 20);
  }
  static const std::regex pair(R"re("([^"]*)"/"([^"]*)")re");
  size_t i = 0;
  for (const std::string& line : fx.at("names")) {
    // i runs on across the lines and keeps counting past the last row, where the guard inside
    // stops the writing. The check after the loop therefore catches too many pairs as well as too
    // few.
    for (auto it = std::sregex_iterator(line.begin(), line.end(), pair); it != std::sregex_iterator(); ++it, ++i) {
      if (i < rows.size()) {
        rows[i].shortName = (*it)[1];
        rows[i].caption = (*it)[2];
      }
    }
  }
  EXPECT_EQ(i, rows.size());
  return rows;
}

// Label lists by row symbol.
std::map<std::string, std::vector<std::string>> parseLabelLists(
    const std::map<std::string, std::vector<std::string>>& fx) {
  // One table row may name several symbols in its first cell, and each of them gets the same
  // labels.
  std::map<std::string, std::vector<std::string>> lists;
  static const std::regex sym("`(\\w+)`");
  for (const std::string& line : fx.at("labels")) {
    auto c = cells(line);
    // Headings and separator rows have no symbol in backquotes and are passed over.
    if (c.size() < 2 || c[0].find('`') == std::string::npos) continue;
    const auto labels = quotedTexts(c[1]);
    for (auto it = std::sregex_iterator(c[0].begin(), c[0].end(), sym); it != std::sregex_iterator(); ++it) {
      lists[(*it)[1]] = labels;
    }
  }
  return lists;
}

// Reads the labels from the description given to the host, not from the table, so a comparison
// also covers the step that copies them over. A parameter without a list gives an empty vector.
std::vector<std::string> enumLabels(uint32_t index) {
  DISTRHO::Parameter p;
  zd::describeParameter(index, p);
  std::vector<std::string> out;
  for (const auto& v : p.enumValues.values) out.push_back(v.label);
  return out;
}

class ParameterTable : public ::testing::Test {
 protected:
  // The fixture is read once for the whole suite and shared by its tests, which only read it;
  // TearDownTestSuite frees it after the last one.
  static void SetUpTestSuite() { fixture = new std::map<std::string, std::vector<std::string>>(readFixture()); }
  static void TearDownTestSuite() { delete fixture; }
  static std::map<std::string, std::vector<std::string>>* fixture;
};
std::map<std::string, std::vector<std::string>>* ParameterTable::fixture = nullptr;

TEST_F(ParameterTable, ModuleRowsMatchTheirSourceRowByRow) {
  // Comes first because the parsers use at(), which throws on a missing section; this way the test
  // ends with a plain failure instead.
  ASSERT_TRUE(fixture->count("module") && fixture->count("names") && fixture->count("labels"));
  const auto rows = parseModuleRows(*fixture);
  const auto lists = parseLabelLists(*fixture);
  // The sizes must agree before the loop uses one index for both the parsed rows and the table.
  ASSERT_EQ(rows.size(), static_cast<size_t>(zd::kModuleParamCount));
  for (size_t i = 0; i < rows.size(); ++i) {
    const ModuleRow& want = rows[i];
    const zd::ParamSpec& got = zd::kModuleParams[i];
    // Row i is parameter i + kModuleParamFirst in the host's numbering; the trace puts that number
    // and the symbol into each failure below.
    SCOPED_TRACE("parameter " + std::to_string(i + zd::kModuleParamFirst) + " " + want.symbol);
    EXPECT_STREQ(got.symbol, want.symbol.c_str());
    EXPECT_STREQ(got.name, want.name.c_str());
    EXPECT_STREQ(got.shortName, want.shortName.c_str());
    EXPECT_STREQ(got.caption, want.caption.c_str());
    EXPECT_STREQ(got.unit, want.unit.c_str());
    // Compared without a tolerance: the table has to hold the same figures as the fixture, not
    // merely close ones.
    EXPECT_EQ(got.def, want.def);
    EXPECT_EQ(got.min, want.min);
    EXPECT_EQ(got.max, want.max);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.logScale, want.logScale);
    EXPECT_EQ(got.automatable, want.automatable);
    if (want.kind == zd::kKindList) {
      ASSERT_TRUE(lists.count(want.symbol)) << "no label list in the source";
      ASSERT_NE(got.labels, nullptr);
      const auto& labels = lists.at(want.symbol);
      // A list has one label per whole value with both ends included, so a range of 0 to 7 needs 8
      // labels.
      EXPECT_EQ(labels.size(), static_cast<size_t>(std::lround(want.max - want.min)) + 1);
      EXPECT_EQ(enumLabels(static_cast<uint32_t>(i + zd::kModuleParamFirst)), labels);
    } else {
      // Other kinds must carry no labels, or a list would be attached to a plain value.
      EXPECT_EQ(got.labels, nullptr);
    }
  }
}

TEST_F(ParameterTable, GlobalAndRackSwitchRowsMatchTheirSource) {
  std::vector<std::vector<std::string>> globals, racks;
  for (const auto& line : fixture->at("global")) {
    auto c = cells(line);
    // Data rows start with their parameter number; the heading and separator rows do not and are
    // skipped. The cast is needed because isdigit is undefined for negative char values.
    if (!c.empty() && !c[0].empty() && std::isdigit(static_cast<unsigned char>(c[0][0]))) globals.push_back(c);
  }
  for (const auto& line : fixture->at("rack")) {
    auto c = cells(line);
    if (!c.empty() && !c[0].empty() && std::isdigit(static_cast<unsigned char>(c[0][0]))) racks.push_back(c);
  }
  ASSERT_EQ(globals.size(), static_cast<size_t>(zd::kGlobalParamCount));
  ASSERT_EQ(racks.size(), static_cast<size_t>(zd::kRackSwitchCount));
  for (const auto& c : globals) {
    const int index = std::stoi(c[0]);
    SCOPED_TRACE("global " + std::to_string(index));
    // The number in the first cell is used as it is, since the global table starts at parameter 0.
    // The rack rows below have to subtract kRackSwitchFirst first.
    const zd::GlobalParamSpec& row = zd::kGlobalParams[index];
    EXPECT_STREQ(row.name, unquote(c[1]).c_str());
    EXPECT_STREQ(row.shortName, unquote(c[2]).c_str());
    EXPECT_STREQ(row.symbol, unquote(c[3]).c_str());
    EXPECT_STREQ(row.unit, unquote(c[4]).c_str());
    EXPECT_EQ(row.def, std::stof(c[5]));
    float lo, hi;
    parseRange(c[6], lo, hi);
    EXPECT_EQ(row.min, lo);
    EXPECT_EQ(row.max, hi);
    EXPECT_EQ(row.integer, c[7] == "yes" ? 1 : 0);
    const auto labels = quotedTexts(c[8]);
    // Only rows with quoted labels are compared; for the others the label cell says nothing about
    // the description.
    if (!labels.empty()) {
      EXPECT_EQ(enumLabels(static_cast<uint32_t>(index)), labels);
    }
  }
  for (const auto& c : racks) {
    const int index = std::stoi(c[0]);
    SCOPED_TRACE("rack " + std::to_string(index));
    const zd::GlobalParamSpec& row = zd::kRackSwitchParams[index - zd::kRackSwitchFirst];
    EXPECT_STREQ(row.name, unquote(c[1]).c_str());
    EXPECT_STREQ(row.shortName, unquote(c[2]).c_str());
    EXPECT_STREQ(row.symbol, unquote(c[3]).c_str());
    // Rack rows have no unit column, so default, range and whole-number cell stand one place
    // further left than in the global rows.
    EXPECT_EQ(row.def, std::stof(c[4]));
    float lo, hi;
    parseRange(c[5], lo, hi);
    EXPECT_EQ(row.min, lo);
    EXPECT_EQ(row.max, hi);
    EXPECT_EQ(row.integer, c[6] == "yes" ? 1 : 0);
  }
}

TEST_F(ParameterTable, EqBlockIsGeneratedFromTheFieldRules) {
  // Field rows: f, name, suffix, range, unit, kind, labels.
  std::vector<std::vector<std::string>> fields;
  for (const auto& line : fixture->at("eq")) {
    auto c = cells(line);
    if (!c.empty() && !c[0].empty() && std::isdigit(static_cast<unsigned char>(c[0][0]))) fields.push_back(c);
  }
  // Seven rows for six fields, because field 1 is written twice: once for bands 1 and 8 and once
  // for the bands between them.
  ASSERT_EQ(fields.size(), 7u);
  auto fieldRow = [&](int band, int f) -> const std::vector<std::string>& {
    for (const auto& c : fields) {
      if (std::stoi(c[0]) != f) continue;
      // Picks between the two rows of field 1. The row is skipped when its mark for bands 1 and 8
      // does not agree with the band asked for: band 1 takes the marked row and band 4 the other.
      if (f == 1 && (c[0].find("1 and 8") != std::string::npos) != (band == 1 || band == 8)) continue;
      return c;
    }
    // Keeps the returned reference valid when no row fits; the comparisons in the loop then show
    // the mismatch.
    return fields[0];
  };
  const char* bandNames[8] = {"Low Cut", "Low", "Body", "Mud", "Box", "Presence", "Air", "High Cut"};
  uint32_t index = zd::kEqParamFirst;
  for (int band = 1; band <= 8; ++band) {
    // The two cut bands have 3 fields and the six others 6, so the block holds 2 x 3 + 6 x 6 = 42
    // parameters. The index runs on through both loops and never restarts with a band.
    const int fieldCount = (band == 1 || band == 8) ? 3 : 6;
    for (int f = 0; f < fieldCount; ++f, ++index) {
      SCOPED_TRACE("EQ parameter " + std::to_string(index));
      const auto& c = fieldRow(band, f);
      const std::string fieldName = unquote(c[1]);
      DISTRHO::Parameter p;
      zd::describeParameter(index, p);
      EXPECT_EQ(p.name, "EQ " + std::to_string(band) + " " + bandNames[band - 1] + " " + fieldName);
      EXPECT_EQ(p.shortName, "EQ" + std::to_string(band) + " " + fieldName);
      EXPECT_EQ(p.symbol, "eq" + std::to_string(band) + "_" + unquote(c[2]));
      EXPECT_EQ(p.unit, unquote(c[4]));
      float lo, hi;
      parseRange(c[3], lo, hi);
      EXPECT_EQ(p.ranges.min, lo);
      EXPECT_EQ(p.ranges.max, hi);
      // Each field of the block starts at 0, whatever its range.
      EXPECT_EQ(p.ranges.def, 0.0f);
      const bool list = c[5] == "list";
      EXPECT_TRUE(p.hints & DISTRHO::kParameterIsAutomatable);
      EXPECT_EQ((p.hints & DISTRHO::kParameterIsInteger) != 0, list);
      // Fields that are not lists have no quoted labels in the fixture, so here an empty
      // enumeration is what must match.
      EXPECT_EQ(enumLabels(index), quotedTexts(c[6]));
    }
  }
  // The running index has to end exactly where the rack switches begin; a band with a field too
  // many or too few would shift all parameters after it.
  EXPECT_EQ(index, static_cast<uint32_t>(zd::kRackSwitchFirst));
}

}  // namespace

// ----- what the host is told -----

TEST(ParameterDescription, HintsPerBlock) {
  using namespace DISTRHO;
  struct Case {
    uint32_t index;
    uint32_t hints;
  };
  const Case cases[] = {
      {1, kParameterIsAutomatable | kParameterIsInteger},
      {3, kParameterIsAutomatable},
      {14, kParameterIsInteger | kParameterIsBoolean},  // A/B: a switch the host may not automate
      {16, kParameterIsAutomatable | kParameterIsInteger | kParameterIsBoolean},
      {17, kParameterIsAutomatable | kParameterIsInteger},
      {19, kParameterIsAutomatable},
      {59, kParameterIsAutomatable | kParameterIsInteger},
      {60, kParameterIsAutomatable | kParameterIsInteger | kParameterIsBoolean},
      {62, kParameterIsAutomatable | kParameterIsInteger | kParameterIsBoolean},
      {84, kParameterIsAutomatable | kParameterIsInteger},  // comp_model, list
      {85, kParameterIsAutomatable},                         // comp_thr
      {99, kParameterIsInteger},                             // comp_preset, int, fixed
      {177, kParameterIsInteger},                            // tape_steps, fixed
      {426, kParameterIsInteger | kParameterIsBoolean},      // tracking, fixed
  };
  for (const Case& c : cases) {
    Parameter p;
    zd::describeParameter(c.index, p);
    // The whole hint value is compared, so a hint too many fails just like a missing one.
    EXPECT_EQ(p.hints, c.hints) << "parameter " << c.index;
  }
}

TEST(ParameterDescription, BypassIsTheHostsOwnButKeepsItsTableSymbol) {
  DISTRHO::Parameter p;
  zd::describeParameter(zd::param::kBypass, p);
  EXPECT_EQ(p.symbol, "dpf_bypass");
  EXPECT_EQ(p.designation, DISTRHO::ParameterDesignation::Bypass);
  EXPECT_EQ(p.midiCC, 0);
  char symbol[32];
  // The host sees dpf_bypass, while the plug-in's own symbol stays bypass. Code that looks
  // parameters up by name has to know which of the two it holds.
  EXPECT_STREQ(zd::parameterSymbol(zd::param::kBypass, symbol, sizeof symbol), "bypass");
}

TEST(ParameterDescription, OutOfRangeIndexLeavesTheParameterUntouched) {
  DISTRHO::Parameter p;
  // The name is set beforehand so that a call which cleared or filled the object would be noticed.
  p.name = "untouched";
  zd::describeParameter(zd::kParamCount, p);
  EXPECT_EQ(p.name, "untouched");
}

TEST(ParameterDescription, SymbolsAreUniqueAndCutToTheBuffer) {
  std::set<std::string> seen;
  for (uint32_t i = 0; i < zd::kParamCount; ++i) {
    char symbol[64];
    zd::parameterSymbol(i, symbol, sizeof symbol);
    EXPECT_FALSE(std::string(symbol).empty()) << i;
    // insert() reports false in second when the symbol is already in the set. Each symbol is
    // tested at full length here, before the cutting is tried.
    EXPECT_TRUE(seen.insert(symbol).second) << "duplicate symbol " << symbol;
  }
  struct Case {
    uint32_t index;
    size_t size;
    const char* want;
  };
  const Case cases[] = {{18, 64, "eq1_type"}, {58, 64, "eq8_freq"}, {62, 64, "suite_on"}, {0, 64, "bypass"},
                        {430, 64, ""},        {62, 4, "sui"},        {62, 1, ""},          {23, 5, "eq2_"}};
  // The size includes the closing zero: 4 leaves room for three letters of suite_on, and 1 for
  // none. The buffer is filled with x first, so the end of the text must have been written by the
  // call itself.
  for (const Case& c : cases) {
    char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_STREQ(zd::parameterSymbol(c.index, buffer, c.size), c.want) << c.index << "/" << c.size;
  }
  char untouched[4] = {'x', 'x', 'x', '\0'};
  // With size 0 there is no room even for the closing zero, so nothing may be written.
  zd::parameterSymbol(zd::param::kSuiteOn, untouched, 0);
  EXPECT_STREQ(untouched, "xxx");
}

TEST(ParameterDescription, ListEnumerationsHoldOneLabelPerValue) {
  for (uint32_t i = 0; i < zd::kParamCount; ++i) {
    DISTRHO::Parameter p;
    zd::describeParameter(i, p);
    // No labels means that the parameter is not a list, and the rules below do not apply.
    if (p.enumValues.count == 0) continue;
    EXPECT_TRUE(p.enumValues.restrictedMode) << i;
    EXPECT_EQ(p.enumValues.count, static_cast<uint32_t>(std::lround(p.ranges.max - p.ranges.min)) + 1) << i;
    // Must hold before the loop below reads the values up to count.
    ASSERT_EQ(p.enumValues.values.size(), p.enumValues.count) << i;
    // The values count up from 0 in steps of one, so a label's place in the list is also the
    // number the host sends.
    for (uint32_t k = 0; k < p.enumValues.count; ++k) EXPECT_EQ(p.enumValues.values[k].value, static_cast<float>(k));
  }
  EXPECT_EQ(enumLabels(84).size(), 8u);  // comp_model
}

TEST(ParameterDescription, PresetListsNameEveryTableRowWithItsCategory) {
  const auto style = enumLabels(15);
  const auto fx = enumLabels(59);
  ASSERT_EQ(style.size(), 301u);
  ASSERT_EQ(fx.size(), 301u);
  EXPECT_EQ(style[0], "None");
  EXPECT_EQ(fx[0], "None");
  EXPECT_EQ(style[1], "Male: Trap Lead - Clean");
  EXPECT_EQ(style[101], "Female: Trap Queen Lead - Clean");
  EXPECT_EQ(style[234], "Industry: Slapback - Medium");
  EXPECT_EQ(fx[3], "FENO: Hard S - Heavy");
  EXPECT_EQ(fx[53], "Lead: Raspy Storyteller - Classic");
  EXPECT_EQ(fx[258], "Color: Tube Warmth - Driven");
  const char* styleCategories[] = {"Male", "Female", "Industry"};
  const char* fxCategories[] = {"FENO", "Lead", "Hook", "Dynamics", "Space", "Color"};
  // Value 0 is None, so value v shows table row v - 1: value 101 is row 100, the first of the
  // Female styles. The category number in the row picks the word in front of the colon, in the
  // order of the arrays above.
  for (int v = 1; v <= 300; ++v) {
    const auto& s = zd::fit::kStylePresets[v - 1];
    const auto& f = zd::fit::kFxPresets[v - 1];
    EXPECT_EQ(style[v], std::string(styleCategories[s.category]) + ": " + s.name);
    EXPECT_EQ(fx[v], std::string(fxCategories[f.category]) + ": " + f.name);
  }
  // Style has categories 0 to 2, so 3 is one too many. An unknown category leaves its word empty
  // but keeps the colon and the name; Fx has six, and 5 is its last.
  EXPECT_EQ(zd::presetLabel(zd::PresetList::Style, 3, "X"), ": X");
  EXPECT_EQ(zd::presetLabel(zd::PresetList::Fx, -1, "Y"), ": Y");
  EXPECT_EQ(zd::presetLabel(zd::PresetList::Fx, 5, "Z"), "Color: Z");
}

// ----- normalisation -----

TEST(ParameterNormalisation, Cases) {
  // The cases fix the order of the steps: a NaN becomes the default, then the value is clamped,
  // and only whole-number kinds are rounded, with halves going away from zero. An index past the
  // end gives 0.
  struct Case {
    uint32_t index;
    float in;
    float want;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {1, 2.5f, 3.0f},         // integer: half away from zero
      {1, -2.5f, 0.0f},        // clamped before rounding
      {12, 7.5f, 8.0f},
      {3, nan, 100.0f},        // NaN becomes the default
      {6, 9.0f, 6.0f},         // clamped to the maximum
      {6, -6.5f, -6.0f},
      {239, -2.5f, -3.0f},     // tune_shift: negative halves away from zero
      {239, 2.49f, 2.0f},
      {177, 70000.0f, 65535.0f},  // step pattern: an integer row like any other
      {177, 12.5f, 13.0f},
      {23, 30.0f, 24.0f},      // EQ gain adjust: continuous, clamped
      {23, -1.25f, -1.25f},
      {17, 1.5f, 2.0f},        // EQ on: a list
      {21, 2.6f, 3.0f},        // EQ 2 type
      {62, nan, 1.0f},
      {85, -10.3f, -10.3f},    // continuous values pass unrounded
      {430, 1.0f, 0.0f},       // out of range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zd::normalizeParameterValue(c.index, c.in), c.want) << "index " << c.index << " value " << c.in;
  }
  // A rounded negative zero is stored as +0.
  EXPECT_FALSE(std::signbit(zd::normalizeParameterValue(zd::param::kStyle, -0.4f)));
  // Parameter 239 accepts negative values, so clamping does not remove the sign of -0.3 and the
  // rounding has to. EXPECT_EQ could not see it, since -0 and +0 compare equal.
  EXPECT_FALSE(std::signbit(zd::normalizeParameterValue(239, -0.3f)));
}

// A default must lie in its range and be whole where the kind asks for it. Otherwise setting a
// parameter to its own default would store another value and count as a change.
TEST(ParameterNormalisation, EveryDefaultIsItsOwnNormalisedValue) {
  for (uint32_t i = 0; i < zd::kParamCount; ++i) {
    const float d = zd::parameterDefault(i);
    EXPECT_EQ(zd::normalizeParameterValue(i, d), d) << i;
  }
}
