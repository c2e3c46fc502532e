#include "tools/presets/PresetWriter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/presets/PresetFields.hpp"

namespace zd::presettool {
namespace {

// Step per column: the finest change a preset designer would set by hand.
constexpr double kStyleSteps[kStyleCount] = {
    0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 10, 10, 0.01, 1, 10, 1, 0.01,  // tone
    0.1, 0.1, 1, 0.1, 0.01, 0.1, 0.1, 0.01,                     // dynamics
    0.05, 0.01, 1, 0.01, 0.01,                                  // de-esser, saturation
    0.01, 0.01, 1, 0.5, 0.01, 5,                                // plate
    1, 1, 0.01, 0.5, 0.01, 50, 0.5, 0.5, 0.1};                  // echo, duck, ADT, trim
constexpr double kFxSteps[kFxCount] = {
    0.1, 0.1, 1, 0.1, 0.01, 0.1, 0.1, 0.01, 0.01, 0.01,  // dynamics and ranges
    0.05, 0.1, 0.1, 0.1,                                 // de-essing and band ranges
    0.01, 1, 0.01, 0.01,                                 // saturation
    0.01, 0.01, 1, 0.5, 0.01, 5, 50,                     // plate
    1, 1, 0.01, 0.5, 0.01, 5, 50,                        // echo
    0.5, 0.5, 0.05, 0.1, 1};                             // duck, ADT, trim, unused

// Rounds to the step, dividing by an integral count of steps per unit where the step
// is a fraction, so 0.49 comes out as the double nearest 0.49.
double roundToStep(double v, double step) {
  if (step < 1.0) {
    const double perUnit = std::round(1.0 / step);
    return std::round(v * perUnit) / perUnit;
  }
  return std::round(v / step) * step;
}

void require(bool ok, const std::string& row, const char* what) {
  if (!ok) fail(row, what);
}

bool oneOf(double v, std::initializer_list<double> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// The bounds the style rows keep, over the whole table.
void checkStyle(const std::string& row, const std::array<float, kStyleCount>& s) {
  using namespace st;
  for (int b = LowShelf; b <= Air; ++b) require(s[b] >= -7.8f && s[b] <= 6.5f, row, "gain outside -7.8..6.5");
  require(s[LowCut] >= 0.95f && s[LowCut] <= 5.0f, row, "low-cut factor outside 0.95..5");
  require(oneOf(s[LowCutSlope], {0, 12, 24, 48}) && oneOf(s[HighCutSlope], {0, 12, 24, 48}), row,
          "slope not 0, 12, 24 or 48");
  require(s[HighCutHz] == 0.0f || (s[HighCutHz] > 0.0f && s[HighCutHz] <= 15000.0f), row, "high cut");
  require(s[Dynamics] >= 0.0f && s[Dynamics] <= 1.75f, row, "dynamics factor outside 0..1.75");
  require(s[C1Ratio] >= 2.0f && s[C1Ratio] <= 10.0f, row, "comp 1 ratio outside 2..10");
  require(s[C2Ratio] >= 2.0f && s[C2Ratio] <= 4.0f, row, "comp 2 ratio outside 2..4");
  require(s[Rider] == 1.0f && s[Trim] == 0.0f, row, "rider factor must be 1 and trim 0");
  require(s[C1Amount] >= 0.0f && s[C1Amount] <= 1.0f && s[SatMix] >= 0.0f && s[SatMix] <= 1.0f, row,
          "amount or mix outside 0..1");
  require(oneOf(s[SatType], {0, 1, 2}), row, "saturation type");
  require(s[PlateSize] >= 0.5f && s[PlateSize] <= 1.5f, row, "plate size outside 0.5..1.5");
  require(s[PlateDecay] >= 0.2f && s[PlateDecay] <= 8.0f, row, "plate decay outside 0.2..8");
  require(s[PlatePreDelay] >= 0.0f && s[PlatePreDelay] <= 190.0f, row, "pre-delay");
  require(s[PlateDamping] >= 0.0f && s[PlateDamping] <= 0.95f, row, "plate damping");
  require(s[EchoFeedback] >= 0.0f && s[EchoFeedback] <= 0.9f, row, "echo feedback");
  require(s[EchoCross] >= 0.0f && s[EchoCross] <= 1.0f, row, "echo cross-feed");
  require(s[EchoDivision] >= 1.0f && s[EchoDivision] <= 8.0f, row, "echo division");
}

void checkFx(const std::string& row, const std::array<float, kFxCount>& r) {
  using namespace fx;
  require(r[C1Ratio] >= 1.5f && r[C2Ratio] >= 1.5f, row, "compressor ratio");
  require(r[C1Amount] >= 0.0f && r[C1Amount] <= 1.0f && r[SatMix] >= 0.0f && r[SatMix] <= 1.0f, row,
          "amount or mix outside 0..1");
  require(r[DeEss2Range] >= 0.0f && r[DeEss2Range] <= 14.0f && r[Band2Range] >= 0.0f &&
              r[Band2Range] <= 10.0f && r[Band1Range] >= 0.0f && r[Band1Range] <= 12.0f,
          row, "band range");
  require(oneOf(r[SatType], {0, 1, 2}), row, "saturation type");
  require(r[PlateSize] >= 0.5f && r[PlateSize] <= 1.5f, row, "plate size outside 0.5..1.5");
  require(r[PlateDecay] >= 0.2f && r[PlateDecay] <= 8.0f, row, "plate decay outside 0.2..8");
  require(r[PlatePreDelay] >= 0.0f && r[PlatePreDelay] <= 190.0f, row, "pre-delay");
  require(r[PlateDamping] >= 0.0f && r[PlateDamping] <= 0.95f, row, "plate damping");
  require(r[EchoFeedback] >= 0.0f && r[EchoFeedback] <= 0.9f, row, "echo feedback");
  require(r[EchoCross] >= 0.0f && r[EchoCross] <= 1.0f, row, "echo cross-feed");
  require(r[EchoDivision] >= 1.0f && r[EchoDivision] <= 8.0f, row, "echo division");
  require(r[AdtWidth] >= 0.0f && r[AdtWidth] <= 1.0f, row, "ADT width");
  require(r[Unused] == 0.0f, row, "the last value must be 0");
}

// The shortest fixed-point text that reads back as the same float.
std::string floatLiteral(float f) {
  if (f == 0.0f) return "0.0f";
  char buf[64];
  for (int digits = 0; digits <= 12; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, static_cast<double>(f));
    if (std::strtof(buf, nullptr) == f) break;
  }
  std::string text = buf;
  if (text.find('.') == std::string::npos) text += ".0";
  return text + "f";
}

std::string quoted(const char* text, const std::string& row) {
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) > 0x7e)
      fail(row, "text needs escaping");
  }
  return std::string("\"") + text + "\"";
}

// One row, each value under its field's name: {.name = ..., .tone = {.lowGain = ..., ...}, ...}.
template <std::size_t N>
std::string rowLine(const std::string& name, const std::string& description, int category,
                    const std::array<float, N>& values, RowField (*field)(int)) {
  std::string line = "    {.name = " + quoted(name.c_str(), name) +
                     ", .description = " + quoted(description.c_str(), name) +
                     ", .category = " + std::to_string(category);
  const char* record = nullptr;  // the member record being written
  for (std::size_t i = 0; i < N; ++i) {
    const RowField f = field(static_cast<int>(i));
    const bool sameRecord = record != nullptr && f.record != nullptr && std::strcmp(record, f.record) == 0;
    if (record != nullptr && !sameRecord) line += "}";
    line += ", ";
    if (f.record != nullptr && !sameRecord) line += std::string(".") + f.record + " = {";
    record = f.record;
    line += std::string(".") + f.name + " = " + floatLiteral(values[i]);
  }
  if (record != nullptr) line += "}";
  return line + "},\n";
}

template <std::size_t N>
std::string tableRows(const std::vector<Category<N>>& categories, const double (&steps)[N], int variants,
                      void (*check)(const std::string&, const std::array<float, N>&), RowField (*field)(int)) {
  std::string out;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    const Category<N>& cat = categories[c];
    out += "    // " + std::to_string(c) + " " + cat.name + "\n";
    for (const Family& family : cat.families) {
      std::array<double, N> designed = cat.start;
      for (const Set& s : family.recipe) designed[s.index] = s.value;
      for (int v = 0; v < variants; ++v) {
        const char* sentence = cat.sentences[v];
        const std::string variantName(sentence, std::strchr(sentence, ':'));
        const std::string name = std::string(family.name) + " - " + variantName;
        const std::array<double, N> raw = cat.variant(designed, v);
        std::array<float, N> values{};
        for (std::size_t i = 0; i < N; ++i) {
          const double r = roundToStep(raw[i], steps[i]);
          values[i] = static_cast<float>(r == 0.0 ? 0.0 : r);
        }
        check(name, values);
        out += rowLine(name, std::string(family.sentence) + " " + sentence, static_cast<int>(c), values, field);
      }
    }
  }
  return out;
}

const char* const kHeader =
    "// Generated by tools/make_presets from its family recipes and variant rules: do not edit.\n"
    "// Regenerate with `build/tools/make_presets fit/presets`.\n"
    "\n"
    "#include \"fit/presets/PresetTables.hpp\"\n"
    "\n"
    "// Every row names each of its fields: one left out is an error, not a silent 0.\n"
    "#pragma GCC diagnostic error \"-Wmissing-field-initializers\"\n"
    "\n"
    "namespace zd::fit {\n"
    "\n";

}  // namespace

[[noreturn]] void fail(const std::string& row, const std::string& what) {
  std::fprintf(stderr, "make_presets: %s: %s\n", row.c_str(), what.c_str());
  std::exit(1);
}

std::string styleTableText(const std::vector<Category<kStyleCount>>& categories) {
  return std::string(kHeader) + "constinit const StylePreset kStylePresets[kStylePresetCount] = {\n" +
         tableRows(categories, kStyleSteps, 4, checkStyle, styleField) + "};\n\n}  // namespace zd::fit\n";
}

std::string fxTableText(const std::vector<Category<kFxCount>>& categories) {
  return std::string(kHeader) + "constinit const FxPreset kFxPresets[kFxPresetCount] = {\n" +
         tableRows(categories, kFxSteps, 5, checkFx, fxField) + "};\n\n}  // namespace zd::fit\n";
}

void writeFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) fail(path, "cannot open for writing");
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    fail(path, "cannot write");
  }
}

}  // namespace zd::presettool
