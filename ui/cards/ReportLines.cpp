/*
 * Turns the figures of one prepared take into the strings the card shows. reportLines is the way
 * in: it fills the table, then the warnings, then one corrections line per group. The clean, tone
 * and level builders test the figures against small thresholds, collect an Entry for what passes
 * and join them, so slight corrections stay out of the text. Figures are written by boundedFormat,
 * which caps their length. Nothing is kept between calls.
 */
#include "ui/cards/ReportLines.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"

namespace zd::ui {
namespace {

namespace t = zd::ui::texts;

// Buffer sizes of the card's texts, terminating zero included.
constexpr std::size_t kValueBytes = 48;
// Bounds one entry, not the joined line: a line of several entries may be longer than this.
constexpr std::size_t kEntryBytes = 220;
constexpr std::size_t kAlignEntryBytes = 120;
constexpr std::size_t kFrequencyBytes = 32;
constexpr std::size_t kWarningBytes = 220;

const char* plural(int count) { return count == 1 ? "" : t::kPluralS; }

// One entry of a corrections line. `bareFigure`: the entry ends in a dB figure written
// without its unit, which the line then carries once.
struct Entry {
  std::string text;
  bool bareFigure = false;
};

// The separator goes in only once the line has text, so no entries give an empty string.
std::string joinEntries(const std::vector<Entry>& entries) {
  std::string line;
  for (const Entry& e : entries) {
    if (!line.empty()) line += t::kEntryJoin;
    line += e.text;
  }
  return line;
}

void addTableRows(const zd::prep::Report& r, std::vector<ReportTableRow>& rows) {
  const zd::prep::Measures& b = r.before;
  const zd::prep::Measures& a = r.after;
  // Both values go through the same format, which must therefore hold exactly one floating-point
  // conversion.
  auto row = [&rows](const char* label, const char* format, float before, float after, bool better) {
    rows.push_back({label, boundedFormat(kValueBytes, format, before), boundedFormat(kValueBytes, format, after),
                    better ? &colGreen : &colText});
  };

  row(t::kRowLoudness, t::kValueLufs, b.loudness, a.loudness, false);
  // Needs at least three phrases. Green takes a drop of more than 0.5 dB: 4.0 to 3.5 stays plain,
  // 4.0 to 3.4 turns green.
  if (r.phrases > 2)
    row(t::kRowPhraseSpread, t::kValueDb, b.phraseSpread, a.phraseSpread, a.phraseSpread < b.phraseSpread - 0.5f);
  // Half the spread is shown, as a plus/minus figure: 6 dB reads as 3. The test uses the full
  // spreads, so the shown figure has to fall by more than 0.25.
  row(t::kRowSyllableSpread, t::kValuePlusMinusDb, b.syllableSpread * 0.5f, a.syllableSpread * 0.5f,
      b.syllableSpread - 0.5f > a.syllableSpread);
  // The sign is turned to give the noise relative to the voice: voice 40 dB over noise is shown as
  // -40. Better therefore means a larger measure here, by more than 1 dB.
  if (b.voiceOverNoise > 0.0f && a.voiceOverNoise > 0.0f)
    row(t::kRowNoiseVsVoice, t::kValueWholeDb, -b.voiceOverNoise, -a.voiceOverNoise,
        a.voiceOverNoise > b.voiceOverNoise + 1.0f);
  const float sBefore = b.sibilanceOverVoice;
  const float sAfter = a.sibilanceOverVoice;
  // Left out when both figures are exactly zero, or when neither is above -25 dB.
  if (!(sBefore == 0.0f && sAfter == 0.0f) && std::max(sBefore, sAfter) > -25.0f)
    row(t::kRowSibilanceVsVoice, t::kValueSignedDb, sBefore, sAfter, sBefore - 0.5f > sAfter);
  if (r.mudHz > 0.0f) row(t::kRowLowMids, t::kValueSignedDb, b.lowMids, a.lowMids, b.lowMids - 0.5f > a.lowMids);
  row(t::kRowHighestPeak, t::kValueDbfs, b.truePeak, a.truePeak, false);
}

void addWarnings(const zd::prep::Report& r, std::vector<std::string>& warnings) {
  if (!r.voiceFound) warnings.emplace_back(t::kWarnNoVoice);
  if (r.clippedSamples > 0) warnings.emplace_back(t::kWarnClipped);
  // A shortfall past 1 LU is said as it is, without sending the user to LEVEL: the
  // limiter's budget holds such a take back, and turning LEVEL up seldom wins 1 LU of it.
  const float under = r.loudnessShortfallLu();
  // A shortfall of 1.4 LU is given with its figure and the loudness reached, 0.8 gets the plain
  // warning, and exactly 0.5 gets none. Without a voice neither is said.
  if (r.voiceFound && under > 1.0f) {
    warnings.push_back(boundedFormat(kWarningBytes, t::kWarnUnderTargetBy, under, r.after.loudness));
  } else if (r.voiceFound && under > 0.5f) {
    warnings.emplace_back(t::kWarnUnderTarget);
  }
}

// The low cut is listed unconditionally, so this line needs no text for an empty list, unlike the
// tone and level lines.
std::string cleanLine(const zd::prep::Report& r) {
  std::vector<Entry> e;
  e.push_back({boundedFormat(kEntryBytes, t::kEntryLowCut, frequencyText(r.lowCutHz).c_str())});
  if (r.humNotches > 0) e.push_back({boundedFormat(kEntryBytes, t::kEntryHum, r.humHz)});
  // Also decides whether steady tones are listed below: they are mentioned only beside a noise
  // entry.
  const bool noiseListed = r.noiseCutDb >= 1.0f;
  if (noiseListed) {
    // A learned profile needs no remark. Otherwise an unsteady background is the reason given
    // first, and missing pauses are named only when it was steady.
    const char* suffix = r.noiseProfileLearned   ? ""
                         : r.backgroundUnsteady ? t::kNoiseLightUnsteady
                                                : t::kNoiseLightNoPauses;
    e.push_back({boundedFormat(kEntryBytes, t::kEntryNoise, r.noiseCutDb, suffix)});
  } else if (r.pausesSilent) {
    e.push_back({t::kEntryPausesSilent});
  }
  if (r.steadyTones > 0 && noiseListed) {
    // A single tone is named by its frequency, several only by their number.
    e.push_back({r.steadyTones == 1
                     ? boundedFormat(kEntryBytes, t::kEntrySteadyTone, frequencyText(r.steadyToneHz).c_str())
                     : boundedFormat(kEntryBytes, t::kEntrySteadyTones, r.steadyTones)});
  }
  if (r.pauseCutDb >= 1.0f) e.push_back({boundedFormat(kEntryBytes, t::kEntryPauses, r.pauseCutDb)});
  if (r.breaths > 0 && r.breathCutDb >= 1.0f)
    e.push_back({boundedFormat(kEntryBytes, t::kEntryBreaths, r.breaths, plural(r.breaths), r.breathCutDb)});
  if (r.clicks > 0) e.push_back({boundedFormat(kEntryBytes, t::kEntryClicks, r.clicks, plural(r.clicks))});
  if (r.pops > 0) e.push_back({boundedFormat(kEntryBytes, t::kEntryPops, r.pops, plural(r.pops))});
  return joinEntries(e);
}

// The EQ, boom and mud entries leave their figures bare; the line says " dB" once, after
// the last bare figure: at the end of the line, or before the ring entry when that one
// closes the line (it carries no figure in dB).
std::string toneLine(const zd::prep::Report& r) {
  std::vector<Entry> e;
  // Clamped at both ends, so a negative count lists nothing and a count that is too large stops at
  // kMaxEqItems.
  const int eqCount = std::min(std::max(r.eqCount, 0), zd::prep::Report::kMaxEqItems);
  for (int i = 0; i < eqCount; ++i) {
    const zd::prep::EqItem& item = r.eq[i];
    // The name field is NUL-terminated by its writer; a full field still ends here.
    const std::string name(item.name, strnlen(item.name, sizeof item.name));
    e.push_back({boundedFormat(kEntryBytes, t::kEntryEq, name.c_str(), frequencyText(item.frequencyHz).c_str(),
                               item.gainDb),
                 true});
  }
  if (r.rings > 0) e.push_back({boundedFormat(kEntryBytes, t::kEntryRings, r.rings, plural(r.rings))});
  if (r.boomCutDb >= 0.5f)
    e.push_back({boundedFormat(kEntryBytes, t::kEntryBoom, frequencyText(r.boomHz).c_str(), r.boomCutDb), true});
  if (r.mudCutDb >= 0.5f) e.push_back({boundedFormat(kEntryBytes, t::kEntryMud, r.mudCutDb), true});
  if (e.empty()) return t::kNothingNeeded;
  // Searched from the back. With one EQ entry and then rings, the ring entry is passed over and
  // the unit lands on the EQ entry; with rings alone no unit is added.
  for (auto it = e.rbegin(); it != e.rend(); ++it) {
    if (it->bareFigure) {
      it->text += t::kToneUnit;
      break;
    }
  }
  return joinEntries(e);
}

std::string levelLine(const zd::prep::Report& r) {
  std::vector<Entry> e;
  // A ride past 0.2 dB in either direction lists both ends: -0.1 to 0.3 is shown, -0.1 to 0.1 is
  // not.
  if (r.rideMaxDb > 0.2f || r.rideMinDb < -0.2f)
    e.push_back({boundedFormat(kEntryBytes, t::kEntryRide, r.rideMinDb, r.rideMaxDb, r.phrases, plural(r.phrases))});
  // The largest cut decides, so the typical cut printed beside it may be below 0.5 dB.
  if (r.peakCutMaxDb >= 0.5f)
    e.push_back({boundedFormat(kEntryBytes, t::kEntryPeaks, r.peakCutTypicalDb, r.peakCutMaxDb)});
  if (r.phaseHeadroomDb >= 0.5f) e.push_back({boundedFormat(kEntryBytes, t::kEntryHeadroom, r.phaseHeadroomDb)});
  if (r.limiterMaxDb >= 0.1f) e.push_back({boundedFormat(kEntryBytes, t::kEntryLimiter, r.limiterMaxDb)});
  return e.empty() ? std::string(t::kLevelOff) : joinEntries(e);
}

std::string deEssLine(const zd::prep::Report& r) {
  if (r.sibilants < 1) return t::kNothingNeeded;
  return boundedFormat(kEntryBytes, t::kEntryDeEss, r.sibilants, frequencyText(r.sibilanceHz).c_str(),
                       r.deEssTypicalDb, r.deEssMaxDb);
}

}  // namespace

std::string boundedFormat(std::size_t bytes, const char* format, ...) {
  // Must come first: bytes - 1 below would wrap round to a huge length for zero.
  if (bytes == 0) return {};
  std::vector<char> buffer(bytes);
  va_list args;
  va_start(args, format);
  // The result is the length the whole text would have had, not what was stored, which is how a
  // cut is noticed below. A negative result is a failure and gives an empty string.
  const int written = std::vsnprintf(buffer.data(), bytes, format, args);
  va_end(args);
  if (written < 0) return {};
  std::size_t length = std::min(static_cast<std::size_t>(written), bytes - 1);
  if (static_cast<std::size_t>(written) > length) {
    // Cut short: drop a trailing character whose bytes did not all fit.
    std::size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80) --start;
    // After the walk back over continuation bytes, start - 1 is the last character's first byte,
    // which tells how many bytes it needs. With bytes = 6, "abcd" plus a two-byte character is 6
    // bytes long and 5 are kept; the last character has 1 of its 2 bytes, so length falls to 4.
    if (start > 0) {
      const unsigned char lead = static_cast<unsigned char>(buffer[start - 1]);
      const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (length - (start - 1) < need) length = start - 1;
    }
  }
  return std::string(buffer.data(), length);
}

std::string frequencyText(float hz) {
  // The limit is 9950 because one decimal would round 9.95 up to 10.0: 9940 Hz reads as 9.9 kHz,
  // 9960 Hz as 10 kHz.
  if (hz >= 9950.0f) return boundedFormat(kFrequencyBytes, t::kFrequencyWholeKhz, hz / 1000.0f);
  if (hz >= 1000.0f) return boundedFormat(kFrequencyBytes, t::kFrequencyKhz, hz / 1000.0f);
  return boundedFormat(kFrequencyBytes, t::kFrequencyHz, hz);
}

ReportLines reportLines(const zd::prep::Report& report, const zd::prep::Status& status) {
  ReportLines lines;
  lines.hasResult = status.hasResult;
  // Returns before the report is read, leaving the lists empty.
  if (!status.hasResult) return lines;

  addTableRows(report, lines.table);
  addWarnings(report, lines.warnings);
  // The note about the file joins the report's own warnings and comes last.
  if (!status.fileNote.empty()) lines.warnings.push_back(status.fileNote);
  lines.corrections.push_back({t::kGroupClean, cleanLine(report)});
  lines.corrections.push_back({t::kGroupTone, toneLine(report)});
  lines.corrections.push_back({t::kGroupLevel, levelLine(report)});
  lines.corrections.push_back({t::kGroupDeEss, deEssLine(report)});
  // The four groups above are present for any result; this fifth one appears only for an aligned
  // take. The lead's name and the shift share one bound of 119 bytes.
  if (status.aligned) {
    lines.corrections.push_back({t::kGroupAlign, boundedFormat(kAlignEntryBytes, t::kEntryAlign,
                                                               status.leadName.c_str(),
                                                               status.alignStats.largestShiftMs)});
  }
  return lines;
}

}  // namespace zd::ui
