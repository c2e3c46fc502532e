// Value texts of the module parameters, by the row's kind and unit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ParamRows.hpp"
#include "ui/edits/ParameterText.hpp"

namespace zd::ui {
namespace {

// Compares no further than the prefix. A shorter text differs at its terminator, so an empty unit
// matches no non-empty prefix.
bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The whole number nearest to x, halves away from zero, as an int (saturating).
int roundedInt(double x) {
  // Only NaN is unequal to itself. It becomes 0, because converting it to int is undefined; the
  // limits below are tested before the cast for the same reason.
  if (!(x == x)) return 0;
  const double r = std::round(x);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

// The format must hold exactly one int conversion, such as %d or %+d.
void formatInt(char* text, size_t size, const char* format, double value) {
  std::snprintf(text, size, format, roundedInt(value));
}

// Continuous values by their unit. Units are matched by their start, in this order.
void formatByUnit(char* text, size_t size, const char* unit, double v) {
  if (unit[0] == '%') return formatRounded(text, size, "%.0f%%", v, 0);
  if (unit[0] == ':') {
    // From 19.95 the ratio would round to 20.0:1, so the word replaces it: 19.94 still shows as
    // 19.9:1, while 19.95 shows as Limit.
    if (v >= 19.95) {
      std::snprintf(text, size, "Limit");
      return;
    }
    return formatRounded(text, size, "%.1f:1", v, 1);
  }
  if (startsWith(unit, "Hz")) {
    // One decimal would turn 9950 Hz into 10.0 kHz, so whole kHz start exactly there: 9949 shows
    // as 9.9 kHz and 9950 as 10 kHz.
    if (v >= 9950.0) return formatRounded(text, size, "%.0f kHz", v * 0.001, 0);
    if (v >= 1000.0) return formatRounded(text, size, "%.1f kHz", v * 0.001, 1);
    return formatRounded(text, size, "%.0f Hz", v, 0);
  }
  if (startsWith(unit, "LU")) return formatRounded(text, size, "%.1f LUFS", v, 1);
  if (unit[0] == 'Q') return formatRounded(text, size, "Q %.1f", v, 1);
  if (startsWith(unit, "ct")) return formatRounded(text, size, "%.1f ct", v, 1);
  if (startsWith(unit, "de")) return formatRounded(text, size, "%.0f deg", v, 0);
  // This test must precede the one for dB, which would match these units as well.
  if (startsWith(unit, "dBT")) return formatRounded(text, size, "%+.1f dBTP", v, 1);
  if (startsWith(unit, "dB")) return formatRounded(text, size, "%+.1f dB", v, 1);
  if (startsWith(unit, "ms")) {
    // Decimals shrink as the value grows: 3.456 shows as 3.46 ms, 12.34 as 12.3 ms, 250 as 250 ms
    // and 1500 as 1.50 s.
    if (v >= 1000.0) return formatRounded(text, size, "%.2f s", v * 0.001, 2);
    if (v >= 100.0) return formatRounded(text, size, "%.0f ms", v, 0);
    if (v >= 10.0) return formatRounded(text, size, "%.1f ms", v, 1);
    return formatRounded(text, size, "%.2f ms", v, 2);
  }
  // Seconds need the whole unit to match, since a test of the start would catch any other unit
  // beginning with s.
  if (std::strcmp(unit, "s") == 0) return formatRounded(text, size, "%.2f s", v, 2);
  if (unit[0] == 'x') return formatRounded(text, size, "x%.2f", v, 2);
  // An empty or unlisted unit gives the bare number.
  formatRounded(text, size, "%.2f", v, 2);
}

}  // namespace

// The format must take one double, and its precision must equal decimals, or printf rounds a
// second time. NaN and infinities reach printf unchanged.
void formatRounded(char* text, size_t size, const char* format, double value, int decimals) {
  if (text == nullptr || size == 0) return;
  double shown = value;
  if (std::isfinite(value)) {
    const double scale = std::pow(10.0, decimals);
    // For 0.125 and two decimals, scaled is 12.5, which rounds to 13 and shows as 0.13; printf
    // alone may round that tie to the even digit and show 0.12.
    const double scaled = value * scale;
    // Beyond 2^52 every double is whole already.
    if (std::fabs(scaled) < 4503599627370496.0) shown = std::round(scaled) / scale;
    shown += 0.0;  // a value rounded to zero shows without a minus sign
  }
  std::snprintf(text, size, format, shown);
}

void formatParameterValue(int32_t suiteIndex, char* text, size_t size, float value) {
  if (text == nullptr || size == 0) return;
  const int32_t s = std::clamp<int32_t>(suiteIndex, 0, static_cast<int32_t>(kModuleParamCount) - 1);
  const ParamSpec& row = kModuleParams[s];
  const char* unit = row.unit != nullptr ? row.unit : "";
  const double v = value;
  const bool semitones = startsWith(unit, "st");

  switch (row.kind) {
    case kKindList: {
      // The label index counts from the row's minimum: with min 1 and max 4, value 3 gives index 2
      // of 4 labels. An index outside the list, a missing list or a null label shows a question
      // mark.
      const int i = roundedInt(v - row.min);
      const int count = roundedInt(static_cast<double>(row.max) - row.min) + 1;
      const char* label = row.labels != nullptr && i >= 0 && i < count ? row.labels[i] : "?";
      std::snprintf(text, size, "%s", label != nullptr ? label : "?");
      return;
    }
    case kKindSwitch:
      // Exactly 0.5 reads as Off, and so does NaN, since the comparison is then false.
      std::snprintf(text, size, "%s", v > 0.5 ? "On" : "Off");
      return;
    case kKindInteger:
      // Whole semitones carry a sign, so 3 shows as +3 st and 0 as +0 st.
      return formatInt(text, size, semitones ? "%+d st" : "%d", v);
    case kKindSteps:
      if (semitones) return formatRounded(text, size, "%.1f st", v, 1);
      return formatInt(text, size, "%d", v);
    default:
      if (semitones) return formatRounded(text, size, "%.1f st", v, 1);
      return formatByUnit(text, size, unit, v);
  }
}

}  // namespace zd::ui
