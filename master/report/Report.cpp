/*
 * Turns a song's measurement and its chain settings into worded lines, each with a severity.
 * buildReport sets the order and calls one helper per topic; the helpers pick the wording by
 * thresholds and append to the same vector. Without a saved master the lines speak of what the
 * settings plan. With one, a TONE or WIDTH move is named only if the master shows it, and the
 * limiter figure is the one reached. Streaming notes and vocal lines come last, and only in a full
 * report.
 */
#include "master/report/Report.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "master/report/ReportFormat.hpp"
#include "master/report/StreamingNotes.hpp"
#include "master/Tables.hpp"
#include "master/Texts.hpp"

namespace zd::master {

namespace {

namespace t = texts;
namespace ms = measure;
namespace st = settings;

constexpr std::uint32_t kPlain = ReportLine::kPlain;
constexpr std::uint32_t kAdvice = ReportLine::kAdvice;
constexpr std::uint32_t kProblem = ReportLine::kProblem;

// Lines a report can hold: 23 up to the LIMITER line, then up to four streaming notes and
// two vocal lines. Reserved at once so the vector grows only once.
constexpr std::size_t kShortReportLines = 23;
constexpr std::size_t kFullReportLines = kShortReportLines + 4 + 2;

// An offset above this is worth a line of its own.
constexpr float kDcAudibleDb = -50.0f;

constexpr int kHarshBand = 6;        // judged for harshness, has no band line of its own
constexpr int kSibilanceBand = 7;
// Report bands and TONE bands are numbered separately: report band 6 is dipped by TONE band 5, and
// report band 7 by TONE band 6.
constexpr int kHarshToneBand = 5;    // the TONE bands that carry the DE-HARSH dips
constexpr int kSibilanceToneBand = 6;

// Switches are stored as floats among the other settings, so on means above one half.
bool isOn(const ChainSettings& s, int i) { return s[i] > 0.5f; }

// d is the distance from the reference in dB, and a limit belongs to the stronger word: -1.8 is a
// little light, 2.5 is strong, 5.0 very strong. The step at 2.5 is also where appendBandLine turns
// the line into advice, so keep the two equal.
const char* verdict(float d) {
  const float a = std::fabs(d);
  if (a < 1.0f) return t::kOnTheMark;
  if (a < 2.5f) return d > 0.0f ? t::kALittleStrong : t::kALittleLight;
  if (d > 0.0f) return a < 5.0f ? t::kStrong : t::kVeryStrong;
  return a < 5.0f ? t::kLight : t::kVeryLight;
}

// Whether the master's band moved the way TONE's gain asks, by at least kToneMovedDb against
// the rest of the song (the other stages can take more than TONE gives).
constexpr float kToneMovedDb = 0.2f;
// A gain of 0 falls into the downward test, so callers must check the gain's size or sign before
// they name a move.
bool movedThatWay(float moved, float gain) { return gain > 0.0f ? moved >= kToneMovedDb : moved <= -kToneMovedDb; }
// With a band at -2.0 in the source and -1.5 in the master, moved is 0.5, which confirms a boost
// and denies a cut.
bool movedThatWay(const Measurement& source, const Measurement& master, int band, float gain) {
  return movedThatWay(bandDeviation(master, band) - bandDeviation(source, band), gain);
}

void appendBandLine(std::vector<ReportLine>& report, const Measurement& m, const ChainSettings& s, int band,
                    const Measurement* master) {
  const float d = bandDeviation(m, band);
  const int tone = kReportBandToTone[static_cast<std::size_t>(band)];
  // A negative tone means that no TONE band belongs to this report band; testing it first keeps it
  // from being used as an index.
  float gain = isOn(s, st::kToneOn) && tone >= 0 ? s[st::band(tone, st::kBandGainDb)] : 0.0f;
  // Setting the gain to 0 drops the TONE wording below, while the deviation and its verdict stay.
  if (master != nullptr && !movedThatWay(m, *master, band, gain)) gain = 0.0f;

  LineText line;
  line.text(kReportBandNames[static_cast<std::size_t>(band)]).add(t::kBandAgainstReference, d).text(verdict(d));
  if (std::fabs(gain) >= 0.1f) {
    // tone is not negative here, since a gain of 0.1 or more can only have been read from a TONE
    // band.
    const float hz = s[st::band(tone, st::kBandHz)];
    if (gain > 0.0f) line.add(t::kToneAdds, gain, hz);
    else line.add(t::kToneTakes, -gain, hz);
  } else {
    line.text(t::kFullStop);
  }
  line.appendTo(report, std::fabs(d) >= 2.5f ? kAdvice : kPlain);
}

// How far the band's loud moments rise above its typical level.
float bandSpread(const Measurement& m, int band) {
  return m[ms::kReportBandP95 + band] - m[ms::kReportBandMedian + band];
}

// Adds two lines in every case, one per band. The spread is only quoted: the depth in the
// settings, together with the DE-HARSH switch, decides between the dipped and the calm wording.
void appendHarshnessLines(std::vector<ReportLine>& report, const Measurement& m, const ChainSettings& s) {
  const bool deHarsh = isOn(s, st::kDeHarshOn);
  const float harshDepth = s[st::band(kHarshToneBand, st::kBandDepthDb)];
  const float harsh = bandSpread(m, kHarshBand);
  if (harshDepth > 0.0f && deHarsh) appendLine(report, kAdvice, format(t::kHarshnessDipped, harsh, harshDepth));
  else appendLine(report, kPlain, format(t::kHarshnessCalm, harsh));

  const float sibilanceDepth = s[st::band(kSibilanceToneBand, st::kBandDepthDb)];
  const float sibilance = bandSpread(m, kSibilanceBand);
  if (sibilanceDepth > 0.0f && deHarsh)
    appendLine(report, kAdvice, format(t::kSibilanceDipped, sibilance, sibilanceDepth));
  else
    appendLine(report, kPlain, format(t::kSibilanceCalm, sibilance));
}

// The measured spread of each region comes first, whatever the switch says. What follows is one
// line about the compression: left out for loudness, left out with its planned reductions, or in
// use with ratios and reductions.
void appendDynamicsLines(std::vector<ReportLine>& report, const Measurement& m, const ChainSettings& s,
                         const SavedMaster* saved) {
  static constexpr const char* kNames[kRegions] = {t::kRegionLows, t::kRegionMids, t::kRegionHighs};
  LineText line;
  line.text(t::kDynamics);
  for (int r = 0; r < kRegions; ++r) {
    if (r > 0) line.text(t::kListSeparator);
    line.text(kNames[r]).add(t::kRegionSpread, m[ms::kRegionP90 + r] - m[ms::kRegionP10 + r]);
  }
  line.text(t::kFullStop).appendTo(report, kPlain);

  if (!isOn(s, st::kDynamicsOn)) return;
  // Tested before splitLeftOut, so when both flags are set the loudness reason is the one given.
  if (saved != nullptr && saved->splitCostLoudness) {
    appendLine(report, kPlain, t::kDynamicsLeftOutForLoudness);
    return;
  }
  if (saved != nullptr && saved->splitLeftOut) {
    appendLine(report, kPlain,
               format(t::kDynamicsLeftOut, s[st::kPlannedCompDb], s[st::kPlannedCompDb + 1], s[st::kPlannedCompDb + 2]));
    return;
  }
  LineText glue;
  glue.add(t::kDynamicsRatios, s[st::kCompRatio], s[st::kCompRatio + 1], s[st::kCompRatio + 2])
      .add(t::kDynamicsReductions, s[st::kPlannedCompDb], s[st::kPlannedCompDb + 1], s[st::kPlannedCompDb + 2])
      .appendTo(report, kPlain);
}

// The side level against the mid is normally negative and is printed with its sign turned: -12
// reads as 12 and counts as a stereo low end, while exactly -18 still counts as centred.
void appendLowEndLine(std::vector<ReportLine>& report, const Measurement& m, const ChainSettings& s) {
  const float lowSide = m[ms::kLowSideToMid];
  const float lowHz = s[st::kLowHz];
  // A LOW stage that is on with a frequency of 0 is treated as off.
  const bool low = isOn(s, st::kLowOn) && lowHz > 0.0f;
  LineText line;
  if (lowSide > -18.0f) {
    line.add(t::kLowEndStereo, -lowSide);
    if (low) line.add(t::kLowMakesMono, lowHz);
    else line.text(t::kLowIsOff);
    // A stereo low end is a problem only when LOW is not there to deal with it.
    line.appendTo(report, low ? kAdvice : kProblem);
  } else {
    line.add(t::kLowEndCentred, -lowSide);
    if (low) line.add(t::kLowTidies, lowHz);
    else line.text(t::kFullStop);
    line.appendTo(report, kPlain);
  }
}

// The first matching case wins, and loss in mono is tested before width, so a very wide mix that
// loses 4 dB in mono gets only the mono warning. Otherwise a side level under -15 is narrow, -15
// to -4 healthy and anything above very wide. WIDTH is named only when its sign suits the case:
// negative for too wide, positive for too narrow.
void appendStereoLine(std::vector<ReportLine>& report, const Measurement& m, const ChainSettings& s,
                      const Measurement* master) {
  const float sideToMid = m[ms::kSideToMid];
  const float monoLoss = m[ms::kMonoLoss];
  const float widthDb = s[st::kWidthSideDb];
  // Against the saved master, WIDTH is named only where the master's sides moved its way.
  const bool width = isOn(s, st::kWidthOn) &&
                     (master == nullptr || movedThatWay((*master)[ms::kSideToMid] - sideToMid, widthDb));
  LineText line;
  line.add(t::kStereo, m[ms::kCorrelation], -sideToMid);
  std::uint32_t severity = kAdvice;
  if (monoLoss < -3.0f) {
    line.add(t::kSummedToMono, -monoLoss);
    if (width && widthDb < 0.0f) line.add(t::kWidthPullsAfterMono, -widthDb);
    else line.text(t::kCheckPhase);
    severity = kProblem;
  } else if (sideToMid < -15.0f) {
    line.text(t::kNarrowMix);
    if (width && widthDb > 0.0f) line.add(t::kWidthOpens, widthDb);
    else line.text(t::kFullStop);
  } else if (sideToMid <= -4.0f) {
    line.text(t::kHealthy);
    severity = kPlain;
  } else {
    line.text(t::kVeryWide);
    if (width && widthDb < 0.0f) line.add(t::kWidthPullsAfterWide, -widthDb);
    else line.text(t::kFullStop);
  }
  line.appendTo(report, severity);
}

// Needs a vocal that was heard for the count and loudness, and one that was also matched for the
// level in the mix; each missing step ends with one line of advice.
void appendVocalLines(std::vector<ReportLine>& report, const VocalInMix& vocal) {
  if (vocal.heard == 0) {
    appendLine(report, kAdvice, t::kNoVocalHeard);
    return;
  }
  constexpr std::size_t kCountBufferBytes = 96;
  const int count = vocal.instancesHeard;
  LineText line;
  line.addWithin(kCountBufferBytes, t::kVocalCount, count, count == 1 ? t::kOneInstance : t::kManyInstances)
      .add(t::kVocalLoudest, vocal.vocalLevel)
      .appendTo(report, kPlain);

  if (vocal.matched == 0) {
    appendLine(report, kAdvice, t::kVocalNotMatched);
    return;
  }
  const float u = vocal.levelInMix;
  // At u = -6.3 this is round(2.3) = 2, so the line says 6.3 under the mix and a move of 2. Only
  // the two buried cases print it, where it is positive.
  const float more = std::round(-4.0f - u);  // the fader move that brings it to 4 LU under
  if (u > -1.0f) appendLine(report, kAdvice, format(t::kVocalOnTop, -u));
  else if (u >= -5.0f) appendLine(report, kPlain, format(t::kVocalRight, -u));
  else if (u >= -8.0f) appendLine(report, kAdvice, format(t::kVocalALittleBuried, -u, more));
  else appendLine(report, kProblem, format(t::kVocalBuried, -u, more));
}

}  // namespace

// saved may be null, and vocal is read only when full is not 0.
std::vector<ReportLine> buildReport(const Measurement& m, const ChainSettings& s, const VocalInMix& vocal, int full,
                                    const SavedMaster* saved) {
  const Measurement* master = saved != nullptr ? &saved->measured : nullptr;
  const bool limiter = isOn(s, st::kLimiterOn);
  std::vector<ReportLine> report;
  // Without a valid measurement the other figures mean nothing, so this one line is the whole
  // report, full or not.
  if (m[ms::kValid] < 0.5f) {
    appendLine(report, kAdvice, t::kNothingMeasured);
    return report;
  }
  report.reserve(full != 0 ? kFullReportLines : kShortReportLines);

  const float integrated = m[ms::kIntegratedLufs];
  const float truePeak = m[ms::kTruePeak];
  const float lra = m[ms::kLra];
  appendLine(report, kPlain, format(t::kLoudness, integrated, truePeak, lra));

  const float target = s[st::kTargetLufs];
  // Positive when the song is too quiet: a target of -14 and a song at -18.2 give 4.2 under.
  const float d = target - integrated;
  if (std::fabs(d) < 0.5f) appendLine(report, kPlain, format(t::kWithinTarget, target));
  else if (d > 0.0f) appendLine(report, kAdvice, format(t::kUnderTarget, d, target));
  else appendLine(report, kAdvice, format(t::kOverTarget, -d, target));

  // The saved master's largest reduction replaces the expected one, and the floor at 0 keeps a
  // negative figure out of the text.
  const float limiting = std::max(saved != nullptr ? saved->largestLimiterDb : s[st::kExpectedLimiterDb], 0.0f);
  appendLine(report, kPlain,
             format(limiter ? t::kGainToTarget : t::kGainToTargetSafetyLimit, s[st::kGainToTargetDb], limiting));

  if (truePeak > -0.3f) appendLine(report, kProblem, format(t::kTouchesPeak, truePeak));

  const float plr = m[ms::kPlr];
  // From 8 to 18 no line is added; the loudness range further down is likewise silent from 4 to
  // 12.
  if (plr < 8.0f) appendLine(report, kProblem, format(t::kPlrDense, plr));
  else if (plr > 18.0f) appendLine(report, kAdvice, format(t::kPlrDynamic, plr));

  for (int b = 0; b < kReportBandCount; ++b) {
    if (b != kHarshBand) appendBandLine(report, m, s, b, master);
  }
  appendHarshnessLines(report, m, s);
  appendDynamicsLines(report, m, s, saved);

  if (lra < 4.0f) appendLine(report, kAdvice, format(t::kLraEven, lra));
  else if (lra > 12.0f) appendLine(report, kAdvice, format(t::kLraWide, lra));

  appendLowEndLine(report, m, s);
  // A mono song is measured as two equal channels, so correlation and width would tell nothing
  // about the mix.
  if (saved != nullptr && saved->monoSource) appendLine(report, kPlain, t::kMonoSource);
  else appendStereoLine(report, m, s, master);

  // The worse channel decides, so an offset on one side is not hidden by a clean other side.
  const auto dcOf = [](const Measurement& x) { return std::max(x[ms::kDcLeft], x[ms::kDcRight]); };
  const float dc = dcOf(m);
  // An offset counts as taken off only when the saved master is at or under the limit: -42 in the
  // source and -70 in the master is advice. With no saved master, or one still above the limit, it
  // is a problem.
  if (dc > kDcAudibleDb && master != nullptr && dcOf(*master) <= kDcAudibleDb)
    appendLine(report, kAdvice, format(t::kDcTakenOff, dc));
  else if (dc > kDcAudibleDb) appendLine(report, kProblem, format(t::kDcOffset, dc));
  else appendLine(report, kPlain, t::kDcNone);

  // The mix is stored as a fraction, so 0.3 is shown as 30.
  if (isOn(s, st::kGlueOn) && s[st::kGlueMix] > 0.0f)
    appendLine(report, kPlain, format(t::kGlue, s[st::kGlueMix] * 100.0f, s[st::kGlueDrive]));

  if (limiter) appendLine(report, kPlain, format(t::kLimiter, s[st::kCeilingDb], s[st::kExpectedLufs]));
  // Judged on the expected loudness, not the measured one, and only while the whole chain is on.
  // The next test picks the reason: the push limit stopped it, or the target was missed in some
  // other way.
  if (isOn(s, st::kOn) && s[st::kTargetLufs] - s[st::kExpectedLufs] > kTargetMissLu) {
    if (stoppedByPushLimit(s[st::kTargetLufs], s[st::kExpectedLufs], s[st::kExpectedLimiterDb]))
      appendLine(report, kProblem,
                 format(t::kTargetNotReachedPush, s[st::kExpectedLufs], s[st::kTargetLufs], kPushLimitDb));
    else
      appendLine(report, kProblem, format(t::kTargetNotReached, s[st::kExpectedLufs], s[st::kTargetLufs]));
  }
  if (full == 0) return report;

  // These notes take the loudness and ceiling the settings expect, since they concern the master
  // and m holds the source.
  appendStreamingNotes(report, true, s[st::kExpectedLufs], s[st::kCeilingDb]);
  appendVocalLines(report, vocal);
  return report;
}

}  // namespace zd::master
