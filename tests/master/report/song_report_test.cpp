// The song report and its streaming notes: exact lines and severities, typed from what
// each line must say, never taken from the code's output.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/Measurement.hpp"
#include "master/Records.hpp"
#include "master/report/Report.hpp"
#include "master/report/ReportFormat.hpp"
#include "master/report/StreamingNotes.hpp"
#include "master/Texts.hpp"

namespace {

using zd::master::ChainSettings;
using zd::master::Measurement;
using zd::master::ReportLine;
using zd::master::VocalInMix;
namespace ms = zd::master::measure;
namespace st = zd::master::settings;

// One line a test wants. The severity is held as a bare number, so the tables can be written as
// plain pairs in the order the lines must appear.
struct Expected {
  std::uint32_t severity;
  std::string text;
};

// Compares text and severity line by line. The size check comes first and leaves this helper when
// it fails, since the loop indexes got by want's length and would read past the end of a shorter
// report. That exit ends only the helper: the calling test carries on with its next statement.
void expectLines(const std::vector<ReportLine>& got, const std::vector<Expected>& want) {
  // An empty report has no front(), so the message falls back to an empty string; otherwise the
  // first line hints at which report came back.
  ASSERT_EQ(got.size(), want.size()) << "first line: " << (got.empty() ? "" : got.front().text);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text) << "line " << i;
    // The text is repeated in the message because a bare pair of severities would not say which
    // line was misjudged.
    EXPECT_EQ(got[i].severity, want[i].severity) << "line " << i << ": " << got[i].text;
  }
}

// A calm, valid song and the master built for it: every optional line but GLUE's and the
// DYNAMICS line stays away, so that each case below changes one thing.
struct Song {
  Measurement m;
  ChainSettings s;
  VocalInMix vocal;

  // Sets only what the report lines need; every other slot keeps what Measurement and
  // ChainSettings start with. The section switches such as kGlueOn and kDynamicsOn are not set
  // here, yet cases turn sections off by writing 0 to them, so the fixture relies on those
  // switches starting out on.
  Song() {
    m[ms::kValid] = 1.0f;
    // 0.2 dB from the -14 target, hence the "Within half a dB" line. It differs on purpose from
    // kExpectedLufs below: a line that prints -14.2 speaks of the mix, one that prints -14.0 of
    // the master.
    m[ms::kIntegratedLufs] = -14.2f;
    m[ms::kTruePeak] = -1.2f;
    m[ms::kLra] = 6.5f;
    // Agrees with the two values above: -1.2 - (-14.2) = 13.0. It is a slot of its own, so a case
    // that changes loudness or true peak leaves it at 13.0. That lies between the 7.9 of the dense
    // case and the 18.5 of the dynamic one, so no peak-to-loudness line appears.
    m[ms::kPlr] = 13.0f;
    // Both channels are low enough to be reported as "none"; one channel at -45 is already enough
    // for an offset line.
    m[ms::kDcLeft] = -120.0f;
    m[ms::kDcRight] = -130.0f;
    m[ms::kCorrelation] = 0.8f;
    m[ms::kLowSideToMid] = -25.0f;
    m[ms::kSideToMid] = -10.0f;
    // Losing 1 dB in mono brings no remark, while the cases that lose 4 dB get one.
    m[ms::kMonoLoss] = -1.0f;
    // All 31 third-octave bands sit exactly on the reference, so each of the eight report bands
    // reads "+0.0 dB ... on the mark" until a case moves one.
    for (int k = 0; k < 31; ++k) m[ms::kBandDeviation + k] = 0.0f;
    // The harshness line prints the distance from median to 95th percentile: -17 - (-20) = 3.0 dB.
    // The sibilance pair below gives -26 - (-30) = 4.0 dB.
    m[ms::kReportBandMedian + 6] = -20.0f;  // harsh
    m[ms::kReportBandP95 + 6] = -17.0f;
    m[ms::kReportBandMedian + 7] = -30.0f;  // sibilance
    m[ms::kReportBandP95 + 7] = -26.0f;
    // Loud minus quiet gives the figures of the "Dynamics:" line: lows -28 - (-40) = 12 dB, mids
    // -30 - (-38) = 8 dB, highs -30 - (-45) = 15 dB. Three different results show up a swapped
    // region.
    const float p10[3] = {-40.0f, -38.0f, -45.0f};
    const float p90[3] = {-28.0f, -30.0f, -30.0f};
    for (int r = 0; r < 3; ++r) {
      m[ms::kRegionP10 + r] = p10[r];
      m[ms::kRegionP90 + r] = p90[r];
    }

    s[st::kOn] = 1.0f;
    s[st::kTargetLufs] = -14.0f;
    // The streaming notes of a full report start from this ceiling and kExpectedLufs, not from the
    // measured mix, which is why they read -1.0 dBTP while the mix measures -1.2.
    s[st::kCeilingDb] = -1.0f;
    // These frequencies end up in the texts: index 2 is the 260 Hz of the mud line, index 5 the
    // 3.3 kHz of the harshness line and index 6 the 7 kHz of the sibilance lines. Changing one
    // means changing the wanted texts with it.
    const float toneHz[8] = {55.0f, 95.0f, 260.0f, 560.0f, 1400.0f, 3300.0f, 7000.0f, 10500.0f};
    for (int k = 0; k < 8; ++k) s[st::band(k, st::kBandHz)] = toneHz[k];
    // Ratios and planned reductions differ from band to band, so the DYNAMICS line "2.0:1, 1.5:1,
    // 1.8:1 ... 1.5 / 1.0 / 2.5 dB" also pins the order low, mid, high.
    const float ratio[3] = {2.0f, 1.5f, 1.8f};
    const float planned[3] = {1.5f, 1.0f, 2.5f};
    for (int b = 0; b < 3; ++b) {
      s[st::kCompRatio + b] = ratio[b];
      s[st::kPlannedCompDb + b] = planned[b];
    }
    s[st::kGlueMix] = 0.3f;
    s[st::kGlueDrive] = 0.8f;
    s[st::kGainToTargetDb] = 2.5f;
    s[st::kExpectedLimiterDb] = 1.2f;
    s[st::kExpectedLufs] = -14.0f;

    // Vocal lines come only in a full report, so these values have no effect when buildReport is
    // called with 0.
    vocal.heard = 1;
    vocal.instancesHeard = 2;
    vocal.vocalLevel = -17.3f;
    vocal.matched = 1;
    // Printed with the sign turned, as "3.2 LU under the mix", and within the 2-4 LU the line
    // calls usual.
    vocal.levelInMix = -3.2f;
  }

  // The mud report band (150-400 Hz) holds the third-octave bands 9..13 (157 to 397 Hz),
  // all of weight 1, so their common deviation is the band's.
  void mud(float d) {
    for (int k = 9; k <= 13; ++k) m[ms::kBandDeviation + k] = d;
  }
  // Band 2 is the TONE band at 260 Hz, the one the mud line quotes. A negative gain reads "TONE
  // takes", a positive one "TONE adds"; the band's measured deviation is set separately with
  // mud().
  void mudTone(float gainDb) { s[st::band(2, st::kBandGainDb)] = gainDb; }
};

// Worked from -14.0 LUFS and -1.0 dBTP: Spotify's reference is -14, so nothing changes; its Loud
// setting aims at -11, +3.0 dB; Apple Music at -16, -2.0 dB; Deezer at -15, -1.0 dB. The +3.0 dB
// would carry the peaks to +2 dBTP, hence "(limited)" and the third line. The order matters twice:
// reports are compared line by line, and entries 1 and 2 are reused by index for kQuieter and
// kLoudLimits.
const std::vector<Expected> kStreamingAtMinus14{
    {0, "Streaming (2026), from the expected -14.0 LUFS / -1.0 dBTP: Spotify as it is, Spotify Loud +3.0 dB "
        "(limited), Apple Music -2.0 dB, YouTube as it is, Amazon Music as it is, Tidal as it is, Deezer -1.0 dB; "
        "SoundCloud plays it as it is."},
    {1, "Quieter than some references: those services turn it up only as far as its peaks allow, so a quiet "
        "master plays quieter than the songs around it."},
    {1, "Spotify's Loud setting would run its own limiter on this master (its peaks would pass -1 dBTP when "
        "turned up)."},
    {0, "Peaks: -1.0 dBTP meets every service's delivery limit (-1 dBTP; Spotify asks -2 dBTP of a master louder "
        "than -14 LUFS)."},
};

// What an unchanged Song gives when buildReport is called with 0, twenty lines in order. Each
// figure comes from the Song constructor, so a new value there needs a new text here. The full
// report begins with the same lines, and NoVocalHeardEndsTheReport uses the length of this list.
const std::vector<Expected> kShortReport{
    {0, "Loudness: -14.2 LUFS integrated, true peak -1.2 dBTP, loudness range 6.5 LU."},
    {0, "Within half a dB of the -14 LUFS target."},
    {0, "Gain to the target: +2.5 dB after TONE, DYNAMICS and GLUE; the limiter takes about 1.2 dB off the "
        "loudest peaks."},
    {0, "Sub (20-60 Hz): +0.0 dB against the reference, on the mark."},
    {0, "Lows (60-150 Hz): +0.0 dB against the reference, on the mark."},
    {0, "Mud (150-400 Hz): +0.0 dB against the reference, on the mark."},
    {0, "Box (400-800 Hz): +0.0 dB against the reference, on the mark."},
    {0, "Mids (0.8-2.5 kHz): +0.0 dB against the reference, on the mark."},
    {0, "Presence (2.5-5 kHz): +0.0 dB against the reference, on the mark."},
    {0, "Sibilance (5-9 kHz): +0.0 dB against the reference, on the mark."},
    {0, "Air (9-20 kHz): +0.0 dB against the reference, on the mark."},
    {0, "Harshness: 2.5-5 kHz stays within 3.0 dB of its typical level - nothing to tame."},
    {0, "Sibilance: 5-9 kHz stays within 4.0 dB of its typical level."},
    {0, "Dynamics: lows 12 dB between quiet and loud, mids 8 dB between quiet and loud, highs 15 dB between "
        "quiet and loud."},
    {0, "DYNAMICS glues the three bands (2.0:1, 1.5:1, 1.8:1), about 1.5 / 1.0 / 2.5 dB on the loud moments."},
    {0, "Low end: the bass is centred (side 25 dB under the mid below 120 Hz)."},
    {0, "Stereo: correlation 0.80, side 10 dB under the mid - healthy."},
    {0, "DC offset: none."},
    {0, "GLUE: tape saturation at 30 % mix, drive 0.80 - a touch of density and harmonics."},
    {0, "LIMITER: true-peak ceiling -1.0 dBTP, 3 ms look-ahead, programme-dependent release; expected -14.0 LUFS "
        "at the output."},
};

// Takes the first list by value and appends to that copy, so the shared constant tables stay as
// they are and calls can be nested.
std::vector<Expected> joined(std::vector<Expected> a, const std::vector<Expected>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---------------------------------------------------------------- whole reports

TEST(SongReport, WholeReportsInOrder) {
  const Song song;
  // With 0 the report ends at the LIMITER line: no streaming notes and no vocal lines, although
  // the song has a vocal.
  expectLines(zd::master::buildReport(song.m, song.s, song.vocal, 0), kShortReport);
  // With 1 the same lines come first, then the streaming notes, then the vocal pair.
  expectLines(zd::master::buildReport(song.m, song.s, song.vocal, 1),
              joined(joined(kShortReport, kStreamingAtMinus14),
                     {{0, "Vocal: 2 TESK vocal instances heard; the loudest measures -17.3 LUFS at its insert."},
                      {0, "The vocal sits 3.2 LU under the mix: right where a lead rap vocal usually is (2-4 LU)."}}));
}

TEST(SongReport, InvalidMeasurementGivesOnlyTheListenLine) {
  // The flag is a float: 0.49 still counts as not measured, while the fixture's 1.0 counts as
  // measured.
  for (const float valid : {0.0f, 0.49f}) {
    Song song;
    // Everything else in the song stays complete, so the flag alone must hold back all other
    // lines, the vocal and streaming ones included.
    song.m[ms::kValid] = valid;
    for (const int full : {0, 1}) {
      expectLines(zd::master::buildReport(song.m, song.s, song.vocal, full),
                  {{1, "Nothing measured yet. Press LISTEN TO THE SONG and play the song from the top."}});
    }
  }
}

// Every optional line at once, to pin where each one sits among the others.
TEST(SongReport, OptionalLinesTakeTheirPlaces) {
  Song song;
  // Raises the warning that the mix already touches full scale. The "Peaks: -1.0" line near the
  // end does not move with it, since the streaming notes take the ceiling from the settings.
  song.m[ms::kTruePeak] = -0.1f;
  song.m[ms::kPlr] = 6.0f;
  song.m[ms::kLra] = 3.0f;
  // Only the right channel carries an offset here; the single-line cases use the left, so between
  // them both channels are covered.
  song.m[ms::kDcRight] = -40.0f;
  // DYNAMICS and GLUE are switched off, so their lines are missing from the wanted order:
  // "Dynamics: lo", the measured ranges, stays, and LIMITER follows the DC line directly.
  song.s[st::kDynamicsOn] = 0.0f;
  song.s[st::kGlueOn] = 0.0f;
  song.vocal.heard = 0;
  const auto report = zd::master::buildReport(song.m, song.s, song.vocal, 1);
  std::vector<std::string> starts;
  // Twelve characters are enough to tell similar lines apart, such as "Loudness: -1" from
  // "Loudness ran" and "Sibilance (5" from "Sibilance: 5", without tying this test to the full
  // wording.
  for (const ReportLine& l : report) starts.push_back(l.text.substr(0, 12));
  const std::vector<std::string> want{
      "Loudness: -1", "Within half ", "Gain to the ", "The mix alre", "Peak-to-loud", "Sub (20-60 H",
      "Lows (60-150", "Mud (150-400", "Box (400-800", "Mids (0.8-2.", "Presence (2.", "Sibilance (5",
      "Air (9-20 kH", "Harshness: 2", "Sibilance: 5", "Dynamics: lo", "Loudness ran", "Low end: the",
      "Stereo: corr", "DC offset: -", "LIMITER: tru", "Streaming (2", "Quieter than", "Spotify's Lo",
      "Peaks: -1.0 ", "Vocal: no TE"};
  EXPECT_EQ(starts, want);
  EXPECT_EQ(report.back().severity, 1u);
}

// ---------------------------------------------------------------- single lines

struct LineCase {
  const char* what;
  void (*change)(Song&);
  const char* start;  // the line is the first whose text begins so
  std::uint32_t severity;
  // nullptr means that no line may begin with start; the row's severity is then not looked at.
  const char* text;
};

// Many rows stand in pairs on either side of a limit: -2.4 dB is "a little light" and -2.5 dB
// "light", 4.9 dB is "strong" and 5.0 dB "very strong", a side level of -4 dB is healthy and -3 dB
// very wide. Others switch a section off while its gain stays set, which must silence the claim.
// Figures follow from the change: -20 LUFS against the -14 target gives 6.0 dB under, and a vocal
// at -6.3 LU gets the advice of 2 dB more.
const LineCase kLineCases[] = {
    {"target within half a dB", [](Song& x) { x.m[ms::kIntegratedLufs] = -14.3f; }, "Within", 0,
     "Within half a dB of the -14 LUFS target."},
    {"under the target", [](Song& x) { x.m[ms::kIntegratedLufs] = -20.0f; }, "6.0", 1,
     "6.0 dB under the -14 LUFS target."},
    {"over the target", [](Song& x) { x.m[ms::kIntegratedLufs] = -9.0f; }, "5.0", 1,
     "5.0 dB over the -14 LUFS target (louder than this the services turn it down themselves)."},
    {"negative limiter reduction shown as none",
     [](Song& x) { x.s[st::kExpectedLimiterDb] = -2.0f; x.s[st::kGainToTargetDb] = -1.5f; }, "Gain", 0,
     "Gain to the target: -1.5 dB after TONE, DYNAMICS and GLUE; the limiter takes about 0.0 dB off the loudest "
     "peaks."},
    {"true peak near full scale", [](Song& x) { x.m[ms::kTruePeak] = -0.2f; }, "The mix", 2,
     "The mix already touches -0.2 dBTP: there may be clipping in it before TESK - check the mix bus."},
    {"dense mix", [](Song& x) { x.m[ms::kPlr] = 7.9f; }, "Peak-to", 2,
     "Peak-to-loudness ratio 7.9 dB: the mix is already dense; the limiter is given little to do."},
    {"dynamic mix", [](Song& x) { x.m[ms::kPlr] = 18.5f; }, "Peak-to", 1,
     "Peak-to-loudness ratio 18.5 dB: a dynamic mix; expect the limiter to work on the drums."},

    {"mud with a TONE cut", [](Song& x) { x.mud(2.1f); x.mudTone(-0.7f); }, "Mud", 0,
     "Mud (150-400 Hz): +2.1 dB against the reference, a little strong - TONE takes 0.7 dB at 260 Hz."},
    {"a TONE lift", [](Song& x) { x.mud(-1.2f); x.mudTone(0.7f); }, "Mud", 0,
     "Mud (150-400 Hz): -1.2 dB against the reference, a little light - TONE adds 0.7 dB at 260 Hz."},
    {"light from 2.5 dB", [](Song& x) { x.mud(-2.5f); }, "Mud", 1,
     "Mud (150-400 Hz): -2.5 dB against the reference, light."},
    {"a little light below 2.5 dB", [](Song& x) { x.mud(-2.4f); }, "Mud", 0,
     "Mud (150-400 Hz): -2.4 dB against the reference, a little light."},
    {"very light from 5 dB", [](Song& x) { x.mud(-5.0f); }, "Mud", 1,
     "Mud (150-400 Hz): -5.0 dB against the reference, very light."},
    {"strong", [](Song& x) { x.mud(4.9f); }, "Mud", 1, "Mud (150-400 Hz): +4.9 dB against the reference, strong."},
    {"very strong", [](Song& x) { x.mud(5.0f); }, "Mud", 1,
     "Mud (150-400 Hz): +5.0 dB against the reference, very strong."},
    {"a TONE gain under 0.1 dB", [](Song& x) { x.mud(0.9f); x.mudTone(0.05f); }, "Mud", 0,
     "Mud (150-400 Hz): +0.9 dB against the reference, on the mark."},
    {"TONE switched off", [](Song& x) { x.mud(2.1f); x.mudTone(-0.7f); x.s[st::kToneOn] = 0.0f; }, "Mud", 0,
     "Mud (150-400 Hz): +2.1 dB against the reference, a little strong."},
    {"sibilance band uses TONE band 6",
     [](Song& x) { x.s[st::band(6, st::kBandGainDb)] = -1.5f; x.s[st::band(5, st::kBandGainDb)] = 2.0f; },
     "Sibilance (", 0,
     "Sibilance (5-9 kHz): +0.0 dB against the reference, on the mark - TONE takes 1.5 dB at 7000 Hz."},

    {"harshness dipped", [](Song& x) { x.s[st::band(5, st::kBandDepthDb)] = 2.0f; }, "Harshness", 1,
     "Harshness: 2.5-5 kHz jumps 3.0 dB above its typical level in the loud moments - DE-HARSH dips up to 2.0 dB "
     "at 3.3 kHz only then."},
    {"harshness with DE-HARSH off",
     [](Song& x) { x.s[st::band(5, st::kBandDepthDb)] = 2.0f; x.s[st::kDeHarshOn] = 0.0f; }, "Harshness", 0,
     "Harshness: 2.5-5 kHz stays within 3.0 dB of its typical level - nothing to tame."},
    {"sibilance dipped", [](Song& x) { x.s[st::band(6, st::kBandDepthDb)] = 3.5f; }, "Sibilance:", 1,
     "Sibilance: 5-9 kHz spikes 4.0 dB above typical - DE-HARSH dips up to 3.5 dB at 7 kHz on those moments."},

    {"even song", [](Song& x) { x.m[ms::kLra] = 3.9f; }, "Loudness range", 1,
     "Loudness range 3.9 LU: a very even song (or one that was already limited hard)."},
    {"wide range", [](Song& x) { x.m[ms::kLra] = 12.5f; }, "Loudness range", 1,
     "Loudness range 12.5 LU: big level differences between sections; streaming normalisation goes by the whole "
     "song."},

    {"stereo bass made mono", [](Song& x) { x.m[ms::kLowSideToMid] = -12.0f; x.s[st::kLowHz] = 100.0f; },
     "Low end", 1,
     "Low end: stereo content below 120 Hz sits only 12 dB under the centre - LOW makes it mono below 100 Hz."},
    {"stereo bass, LOW on without a frequency", [](Song& x) { x.m[ms::kLowSideToMid] = -12.0f; }, "Low end", 2,
     "Low end: stereo content below 120 Hz sits only 12 dB under the centre - stereo bass smears on club systems "
     "and in mono; LOW is off."},
    {"stereo bass, LOW off",
     [](Song& x) { x.m[ms::kLowSideToMid] = -12.0f; x.s[st::kLowHz] = 100.0f; x.s[st::kLowOn] = 0.0f; }, "Low end", 2,
     "Low end: stereo content below 120 Hz sits only 12 dB under the centre - stereo bass smears on club systems "
     "and in mono; LOW is off."},
    {"centred bass tidied", [](Song& x) { x.m[ms::kLowSideToMid] = -30.0f; x.s[st::kLowHz] = 80.0f; }, "Low end", 0,
     "Low end: the bass is centred (side 30 dB under the mid below 120 Hz) - LOW tidies below 80 Hz."},

    {"healthy stereo", [](Song&) {}, "Stereo", 0, "Stereo: correlation 0.80, side 10 dB under the mid - healthy."},
    {"mono loss with WIDTH pulling in",
     [](Song& x) { x.m[ms::kMonoLoss] = -4.0f; x.s[st::kWidthSideDb] = -2.0f; }, "Stereo", 2,
     "Stereo: correlation 0.80, side 10 dB under the mid, summed to mono it loses 4.0 dB - WIDTH pulls the sides "
     "in by 2.0 dB."},
    {"mono loss, WIDTH off",
     [](Song& x) { x.m[ms::kMonoLoss] = -4.0f; x.s[st::kWidthSideDb] = -2.0f; x.s[st::kWidthOn] = 0.0f; }, "Stereo", 2,
     "Stereo: correlation 0.80, side 10 dB under the mid, summed to mono it loses 4.0 dB - check phase between "
     "doubled tracks."},
    {"narrow mix opened", [](Song& x) { x.m[ms::kSideToMid] = -16.0f; x.s[st::kWidthSideDb] = 1.5f; }, "Stereo", 1,
     "Stereo: correlation 0.80, side 16 dB under the mid - a narrow mix, WIDTH opens the sides by 1.5 dB."},
    {"narrow mix, WIDTH pulling in", [](Song& x) { x.m[ms::kSideToMid] = -16.0f; x.s[st::kWidthSideDb] = -1.0f; },
     "Stereo", 1, "Stereo: correlation 0.80, side 16 dB under the mid - a narrow mix."},
    {"healthy at -4 dB", [](Song& x) { x.m[ms::kSideToMid] = -4.0f; }, "Stereo", 0,
     "Stereo: correlation 0.80, side 4 dB under the mid - healthy."},
    {"very wide pulled in", [](Song& x) { x.m[ms::kSideToMid] = -3.0f; x.s[st::kWidthSideDb] = -1.0f; }, "Stereo", 1,
     "Stereo: correlation 0.80, side 3 dB under the mid - very wide, WIDTH pulls the sides in by 1.0 dB."},
    {"very wide", [](Song& x) { x.m[ms::kSideToMid] = -3.0f; x.m[ms::kCorrelation] = 0.456f; }, "Stereo", 1,
     "Stereo: correlation 0.46, side 3 dB under the mid - very wide."},

    {"DC on one channel", [](Song& x) { x.m[ms::kDcLeft] = -45.0f; }, "DC", 2,
     "DC offset: -45 dBFS on the mix - something in the chain adds a constant; it eats headroom."},
    {"GLUE off leaves no line", [](Song& x) { x.s[st::kGlueOn] = 0.0f; }, "GLUE", 0, nullptr},
    {"GLUE with no mix leaves no line", [](Song& x) { x.s[st::kGlueMix] = 0.0f; }, "GLUE", 0, nullptr},
    {"DYNAMICS off leaves no line", [](Song& x) { x.s[st::kDynamicsOn] = 0.0f; }, "DYNAMICS", 0, nullptr},

    {"one vocal instance", [](Song& x) { x.vocal.instancesHeard = 1; }, "Vocal", 0,
     "Vocal: 1 TESK vocal instance heard; the loudest measures -17.3 LUFS at its insert."},
    {"three vocal instances", [](Song& x) { x.vocal.instancesHeard = 3; }, "Vocal", 0,
     "Vocal: 3 TESK vocal instances heard; the loudest measures -17.3 LUFS at its insert."},
    {"vocal on top", [](Song& x) { x.vocal.levelInMix = -0.5f; }, "The vocal", 1,
     "The vocal sits 0.5 LU under the mix: on top of everything - try 1-2 dB less on the vocal fader."},
    {"vocal right at -5 LU", [](Song& x) { x.vocal.levelInMix = -5.0f; }, "The vocal", 0,
     "The vocal sits 5.0 LU under the mix: right where a lead rap vocal usually is (2-4 LU)."},
    {"vocal a little buried", [](Song& x) { x.vocal.levelInMix = -6.3f; }, "The vocal", 1,
     "The vocal sits 6.3 LU under the mix: a little buried - try 2 dB more on the vocal fader."},
    // 4.5 dB more: rounded away from zero to 5 (printf alone would print 4).
    {"vocal buried, a half rounded up", [](Song& x) { x.vocal.levelInMix = -8.5f; }, "The vocal", 2,
     "The vocal sits 8.5 LU under the mix: buried - raise the vocal (about 5 dB) or pull the beat down."},
    {"vocal not matched", [](Song& x) { x.vocal.matched = 0; }, "The vocal", 1,
     "The vocal's level inside the mix could not be matched (play the song with the vocal track unmuted while "
     "listening)."},
};

TEST(SongReport, LinesSaySoAndWeighSo) {
  for (const LineCase& c : kLineCases) {
    // A new song for each row, so that no change leaks into the next one.
    Song song;
    c.change(song);
    // Always the full report, because the vocal rows look for lines that the short one does not
    // have.
    const auto report = zd::master::buildReport(song.m, song.s, song.vocal, 1);
    const ReportLine* found = nullptr;
    for (const ReportLine& l : report) {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test. "Sibilance (" thus finds the band line and "Sibilance:" the de-essing one.
      if (l.text.rfind(c.start, 0) == 0) {
        found = &l;
        // Stops at the first match, since several lines can share a prefix: "Vocal" or "Stereo" is
        // unique, but a short start such as "Loudness" would fit two lines when the range line is
        // present.
        break;
      }
    }
    if (c.text == nullptr) {
      // The message reads found->text, which works because it is evaluated only when the check
      // fails, and then found is not null.
      EXPECT_EQ(found, nullptr) << c.what << ": " << found->text;
      continue;
    }
    // Leaves the whole test if the line is missing, as the two checks below would follow a null
    // pointer; the rows after it are then not run.
    ASSERT_NE(found, nullptr) << c.what;
    EXPECT_EQ(found->text, c.text) << c.what;
    EXPECT_EQ(found->severity, c.severity) << c.what;
  }
}

// Against the finished master, a band line says what TONE does only where the master's band
// moved that way (LOW or a band's compressor can take more than TONE gives); a mono source gets
// its own stereo line and no width advice.
TEST(SongReport, ClaimsOnlyWhatTheMasterShows) {
  // Returns a copy of the first line with that beginning, or an empty string if there is none, so
  // the result outlives a report passed in as a temporary.
  const auto lineOf = [](const std::vector<ReportLine>& report, const std::string& start) {
    for (const ReportLine& l : report)
      if (l.text.rfind(start, 0) == 0) return l.text;
    return std::string();
  };
  struct Row {
    const char* name;
    float moved;  // the master's mud band against the source's
    bool claimed;
  };
  // The TONE gain is a lift of 0.7 dB in all three rows, so only a clear move upwards supports the
  // claim: +0.5 dB does, +0.1 dB is too little, and -0.8 dB goes the wrong way.
  for (const Row r : {Row{"moved up", 0.5f, true}, Row{"hardly moved", 0.1f, false}, Row{"moved down", -0.8f, false}}) {
    SCOPED_TRACE(r.name);
    Song song;
    song.mud(-1.2f);
    song.mudTone(0.7f);
    // The master starts as a copy of the song, so the mud band is the only thing in which the two
    // measurements differ.
    Song master = song;
    // The move is added to the source's own deviation: -1.2 + 0.5 = -0.7 dB for the first row.
    master.mud(-1.2f + r.moved);
    const zd::master::SavedMaster saved{master.m};
    // The last argument brings in the finished master. Without it, the claim rests on the settings
    // alone, as in the "a TONE lift" row of the table above.
    const auto report = zd::master::buildReport(song.m, song.s, song.vocal, 0, &saved);
    const std::string mud = lineOf(report, "Mud");
    EXPECT_EQ(mud.find("TONE adds 0.7 dB") != std::string::npos, r.claimed) << mud;
  }
  Song song;
  song.m[ms::kSideToMid] = -40.0f;  // what a mono file measures
  song.s[st::kWidthSideDb] = 2.0f;
  // The same measurement and settings without a saved master do name WIDTH. This shows that the
  // mono flag, not the -40 dB, changes the line in the check that follows.
  EXPECT_NE(lineOf(zd::master::buildReport(song.m, song.s, song.vocal, 0), "Stereo").find("WIDTH opens"),
            std::string::npos);
  // The second member marks the source as mono; the measurement is simply the song's own.
  const zd::master::SavedMaster monoFile{song.m, true};
  const std::string mono = lineOf(zd::master::buildReport(song.m, song.s, song.vocal, 0, &monoFile), "Stereo");
  EXPECT_EQ(mono, zd::master::texts::kMonoSource);
}

// Against the saved master the lines speak of that file: the limiter's largest reduction, no
// LIMITER line and the safety limit named with LIMITER off, the offset the mix came with said
// taken off, DYNAMICS said left out, width advice only where the master's sides moved.
TEST(SongReport, SpeaksOfTheSavedFile) {
  // Hands back the whole line because some checks need the severity as well. A missing line comes
  // back as a default ReportLine, whose empty text the last check of this test relies on.
  const auto lineOf = [](const std::vector<ReportLine>& report, const std::string& start) {
    for (const ReportLine& l : report)
      if (l.text.rfind(start, 0) == 0) return l;
    return ReportLine{};
  };
  Song song;
  // Far from the 3.1 dB given to the saved master below, so the Gain line shows which of the two
  // figures was used.
  song.s[st::kExpectedLimiterDb] = 0.2f;  // what the search read at its loudest moments
  song.s[st::kGainToTargetDb] = 2.5f;
  song.m[ms::kDcLeft] = -31.4f;           // the mix as read
  song.m[ms::kSideToMid] = -40.0f;        // a narrow mix
  song.s[st::kWidthSideDb] = 2.0f;
  Song master = song;
  // Both channels have to be cleared: the offset counts as taken off only if the master carries
  // none.
  master.m[ms::kDcLeft] = master.m[ms::kDcRight] = -110.0f;

  zd::master::SavedMaster saved{master.m};
  saved.largestLimiterDb = 3.1f;
  // Says that the band split was not used. The DYNAMICS line then prints the planned 1.5 / 1.0 /
  // 2.5 dB as what the bands would have done.
  saved.splitLeftOut = true;
  auto report = zd::master::buildReport(song.m, song.s, song.vocal, 0, &saved);
  EXPECT_EQ(lineOf(report, "Gain").text,
            "Gain to the target: +2.5 dB after TONE, DYNAMICS and GLUE; the limiter takes about 3.1 dB off the "
            "loudest peaks.");
  const ReportLine dc = lineOf(report, "DC offset");
  EXPECT_EQ(dc.text, "DC offset: -31 dBFS on the mix - taken off before mastering; the master carries none.");
  // An offset that the master no longer has is only advice; the same offset still in the master is
  // checked as a problem further down.
  EXPECT_EQ(dc.severity, ReportLine::kAdvice);
  EXPECT_EQ(lineOf(report, "DYNAMICS").text,
            "DYNAMICS left out: the three bands would move only 1.5 / 1.0 / 2.5 dB on the loud moments, less than "
            "the band split itself would reshape the peaks.");
  // WIDTH is set to +2.0 dB, but the master's sides are still at -40 dB like the mix's, so the
  // line stops at "a narrow mix".
  EXPECT_EQ(lineOf(report, "Stereo").text, "Stereo: correlation 0.80, side 40 dB under the mid - a narrow mix.");
  zd::master::SavedMaster louder = saved;
  // splitLeftOut stays set from the copy. With both flags on, the reason about loudness must be
  // given in place of the one about small movements.
  louder.splitCostLoudness = true;
  EXPECT_EQ(lineOf(zd::master::buildReport(song.m, song.s, song.vocal, 0, &louder), "DYNAMICS").text,
            "DYNAMICS left out: its band split raised the peaks the limiter had to take, and the song came out "
            "louder without it.");
  // The short report ends with LIMITER, so the last line is the one to look at; only its beginning
  // is compared.
  EXPECT_EQ(report.back().text.rfind("LIMITER: true-peak ceiling -1.0 dBTP", 0), 0u);

  // The master's sides opened: WIDTH is named. The master still carries the offset: the
  // mix's line says so as a problem.
  master.m[ms::kSideToMid] = -38.0f;
  master.m[ms::kDcLeft] = -31.0f;
  // Built afresh from the changed measurement, with the limiter figure and the two split flags
  // left at their defaults.
  const zd::master::SavedMaster opened{master.m};
  report = zd::master::buildReport(song.m, song.s, song.vocal, 0, &opened);
  EXPECT_NE(lineOf(report, "Stereo").text.find("WIDTH opens the sides by 2.0 dB"), std::string::npos);
  EXPECT_EQ(lineOf(report, "DC offset").severity, ReportLine::kProblem);

  // LIMITER off: the safety limit is named and there is no LIMITER line.
  song.s[st::kLimiterOn] = 0.0f;
  report = zd::master::buildReport(song.m, song.s, song.vocal, 0, &saved);
  EXPECT_EQ(lineOf(report, "Gain").text,
            "Gain to the target: +2.5 dB after TONE, DYNAMICS and GLUE; LIMITER is off - only a 0 dBTP safety limit "
            "holds the peaks, taking about 3.1 dB off the loudest.");
  // The Gain line also contains the word LIMITER, but not at its beginning, so lineOf passes over
  // it and an empty text proves that no LIMITER line exists.
  EXPECT_EQ(lineOf(report, "LIMITER").text, "");
}

TEST(SongReport, NoVocalHeardEndsTheReport) {
  Song song;
  song.vocal.heard = 0;
  song.vocal.matched = 1;  // what the match kept from before does not matter
  const auto report = zd::master::buildReport(song.m, song.s, song.vocal, 1);
  // 20 short lines, 4 streaming lines and a single vocal line make 25: with no vocal heard,
  // neither a level nor a "could not be matched" line follows. The check also stops the test
  // before back() could be called on an empty report.
  ASSERT_EQ(report.size(), kShortReport.size() + kStreamingAtMinus14.size() + 1);
  EXPECT_EQ(report.back().text,
            "Vocal: no TESK vocal instance was heard while listening - put TESK on the vocal track too and it "
            "reports how the vocal sits in the mix.");
  EXPECT_EQ(report.back().severity, 1u);
}

// ---------------------------------------------------------------- streaming notes

struct StreamingCase {
  // Chooses only the word in the first line: true gives "from the expected", false "from the
  // measured". The figures themselves are passed in the same way.
  bool expected;
  float loudness;
  float truePeak;
  std::vector<Expected> lines;
};

// Begins with a space because it is put directly behind the list of service names.
const std::string kPeaksOverTail =
    " ask for (-1 dBTP; Spotify -2 dBTP above -14 LUFS) - transcoding to AAC / Ogg can clip; lower the ceiling.";
const std::string kLouder =
    "Louder than the references: the services turn it down - nothing is lost but headroom, and the loud sound of "
    "the master itself stays.";
// Taken by position from the table above, so the wording is written only once. The table has to be
// defined earlier in this file, as namespace-level objects here are initialised in order of
// definition.
const std::string kQuieter = kStreamingAtMinus14[1].text;
const std::string kLoudLimits = kStreamingAtMinus14[2].text;
// All services in the order in which the first streaming line lists them; the peaks line must name
// them in that same order.
const std::string kAllEight = "Spotify, Spotify Loud, Apple Music, YouTube, Amazon Music, Tidal, Deezer, SoundCloud";

TEST(StreamingNotes, WhatEachServiceDoes) {
  // Each gain is the reference minus the loudness, with lifts held back by the peaks where a
  // service does that. At -17.0 LUFS and -3.5 dBTP Spotify would need +3.0 dB to reach -14, but
  // its peaks reach -1 dBTP after +2.5. Deezer needs only +2.0 for -15 and gets it all. Spotify
  // Loud takes its full +6.0 and limits. One service turning the master up is enough for kQuieter:
  // at -13.9 LUFS, only Spotify Loud does, by 2.9 dB.
  const std::vector<StreamingCase> cases{
      {false, -9.0f, -1.0f,
       {{0, "Streaming (2026), from the measured -9.0 LUFS / -1.0 dBTP: Spotify -5.0 dB, Spotify Loud -2.0 dB, "
            "Apple Music -7.0 dB, YouTube -5.0 dB, Amazon Music -5.0 dB, Tidal -5.0 dB, Deezer -6.0 dB; "
            "SoundCloud plays it as it is."},
        {0, kLouder},
        {2, "Peaks: -1.0 dBTP is above what Spotify" + kPeaksOverTail}}},
      {true, -18.0f, -1.0f,
       {{0, "Streaming (2026), from the expected -18.0 LUFS / -1.0 dBTP: Spotify as it is, Spotify Loud +7.0 dB "
            "(limited), Apple Music +1.0 dB, YouTube as it is, Amazon Music as it is, Tidal as it is, Deezer as it "
            "is; SoundCloud plays it as it is."},
        {1, kQuieter},
        {1, kLoudLimits},
        {0, "Peaks: -1.0 dBTP meets every service's delivery limit (-1 dBTP; Spotify asks -2 dBTP of a master "
            "louder than -14 LUFS)."}}},
      {true, -14.0f, -1.0f, kStreamingAtMinus14},
      {false, -13.9f, -1.5f,
       {{0, "Streaming (2026), from the measured -13.9 LUFS / -1.5 dBTP: Spotify -0.1 dB, Spotify Loud +2.9 dB "
            "(limited), Apple Music -2.1 dB, YouTube -0.1 dB, Amazon Music -0.1 dB, Tidal -0.1 dB, Deezer -1.1 dB; "
            "SoundCloud plays it as it is."},
        {1, kQuieter},
        {1, kLoudLimits},
        {2, "Peaks: -1.5 dBTP is above what Spotify" + kPeaksOverTail}}},
      // A quiet master whose peaks pass -1 dBTP breaks every service's limit; the
      // services that lift only to their peak limit leave it where it is.
      {false, -16.0f, -0.5f,
       {{0, "Streaming (2026), from the measured -16.0 LUFS / -0.5 dBTP: Spotify as it is, Spotify Loud +5.0 dB "
            "(limited), Apple Music as it is, YouTube as it is, Amazon Music as it is, Tidal as it is, Deezer as it "
            "is; SoundCloud plays it as it is."},
        {1, kQuieter},
        {1, kLoudLimits},
        {2, "Peaks: -0.5 dBTP is above what " + kAllEight + kPeaksOverTail}}},
      // Loud and hot: every name, and no service lifts it, so nothing limits.
      {false, -9.0f, -0.5f,
       {{0, "Streaming (2026), from the measured -9.0 LUFS / -0.5 dBTP: Spotify -5.0 dB, Spotify Loud -2.0 dB, "
            "Apple Music -7.0 dB, YouTube -5.0 dB, Amazon Music -5.0 dB, Tidal -5.0 dB, Deezer -6.0 dB; "
            "SoundCloud plays it as it is."},
        {0, kLouder},
        {2, "Peaks: -0.5 dBTP is above what " + kAllEight + kPeaksOverTail}}},
      // A lift under 0.05 dB is "as it is" and turns nothing up.
      {false, -11.03f, -1.5f,
       {{0, "Streaming (2026), from the measured -11.0 LUFS / -1.5 dBTP: Spotify -3.0 dB, Spotify Loud as it is, "
            "Apple Music -5.0 dB, YouTube -3.0 dB, Amazon Music -3.0 dB, Tidal -3.0 dB, Deezer -4.0 dB; "
            "SoundCloud plays it as it is."},
        {0, kLouder},
        {2, "Peaks: -1.5 dBTP is above what Spotify" + kPeaksOverTail}}},
      // Spotify lifts a quiet master up to its peak limit, and no further.
      {false, -17.0f, -3.5f,
       {{0, "Streaming (2026), from the measured -17.0 LUFS / -3.5 dBTP: Spotify +2.5 dB, Spotify Loud +6.0 dB "
            "(limited), Apple Music +1.0 dB, YouTube as it is, Amazon Music as it is, Tidal +2.5 dB, Deezer +2.0 dB; "
            "SoundCloud plays it as it is."},
        {1, kQuieter},
        {1, kLoudLimits},
        {0, "Peaks: -3.5 dBTP meets every service's delivery limit (-1 dBTP; Spotify asks -2 dBTP of a master "
            "louder than -14 LUFS)."}}},
  };
  for (const StreamingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loudness << " LUFS, " << c.truePeak << " dBTP");
    // The report already holds a line, to prove that the notes are added behind what is there and
    // neither replace nor alter it.
    std::vector<ReportLine> report{{2, "kept"}};
    zd::master::appendStreamingNotes(report, c.expected, c.loudness, c.truePeak);
    expectLines(report, joined({{2, "kept"}}, c.lines));
  }
}

// The limits sit 0.05 dB inside -14 LUFS, -2 dBTP and -1 dBTP: a master that prints as
// -14.0 LUFS or -1.0 dBTP meets them, one 0.02 dB further out does not.
TEST(StreamingNotes, PeakLimitsSitInsideThePrintedFigures) {
  // One point next to a limit, and which services the peaks line must name for it.
  struct Case {
    float loudness;
    float truePeak;
    std::string printed;  // the true peak as the line prints it
    const char* named;    // nullptr: the peaks meet every limit
  };
  // The effective limits are -13.95 LUFS, -1.95 dBTP and -0.95 dBTP. In the first pair, -13.97
  // LUFS does not count as louder than -14, so a -1.5 dBTP peak is fine; -13.93 does, and
  // Spotify's stricter limit applies. The second pair moves the peak across -1.95 on a loud
  // master, the third across -0.95 on a quiet one. The last row breaks both peak limits, and
  // Spotify is still named just once.
  const Case cases[] = {
      {-13.97f, -1.5f, "-1.5", nullptr},  {-13.93f, -1.5f, "-1.5", "Spotify"},
      {-13.9f, -1.97f, "-2.0", nullptr},  {-13.9f, -1.93f, "-1.9", "Spotify"},
      {-16.0f, -0.97f, "-1.0", nullptr},  {-16.0f, -0.93f, "-0.9", kAllEight.c_str()},
      {-13.9f, -0.93f, "-0.9", kAllEight.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loudness << " LUFS, " << c.truePeak << " dBTP");
    std::vector<ReportLine> report;
    zd::master::appendStreamingNotes(report, false, c.loudness, c.truePeak);
    ASSERT_FALSE(report.empty());
    // The peaks line closes the notes, so the last line is taken without counting how many came
    // before it; the check above makes sure that there is one.
    const ReportLine& peaks = report.back();
    const std::string& tp = c.printed;
    if (c.named == nullptr) {
      EXPECT_EQ(peaks.text, "Peaks: " + tp +
                                " dBTP meets every service's delivery limit (-1 dBTP; Spotify asks -2 dBTP of a "
                                "master louder than -14 LUFS).");
      EXPECT_EQ(peaks.severity, 0u);
    } else {
      EXPECT_EQ(peaks.text, "Peaks: " + tp + " dBTP is above what " + c.named + kPeaksOverTail);
      EXPECT_EQ(peaks.severity, 2u);
    }
  }
}

// ---------------------------------------------------------------- formatting

TEST(ReportFormat, LongResultsAreCutTo255Characters) {
  // Longer than the 255 characters a line may have, so each of the ways of building text below has
  // to cut it.
  const std::string longText(300, 'x');
  EXPECT_EQ(zd::master::format("%s", longText.c_str()), std::string(255, 'x'));
  // A short result passes through whole, with its sign and rounding: 2.06 prints as +2.1.
  EXPECT_EQ(zd::master::format("%s: %+.1f dB", "Mud", 2.06f), "Mud: +2.1 dB");

  zd::master::LineText line;
  // The limit holds for the whole chain: 200 characters leave room for 55 of the 100 b's, and the
  // number after them finds no room and adds nothing. The temporary strings live until the end of
  // the statement, so their c_str() pointers hold through all three calls.
  line.add("%s", std::string(200, 'a').c_str()).text(std::string(100, 'b').c_str()).add("%d", 12345);
  EXPECT_EQ(line.str(), std::string(200, 'a') + std::string(55, 'b'));

  zd::master::LineText counted;
  // 96 allows 95 characters, counted like a buffer size that includes the closing zero. The limit
  // belongs to this one piece: the bar added next still fits and follows directly.
  counted.addWithin(96, "%s", longText.c_str()).text("|");
  EXPECT_EQ(counted.str(), std::string(95, 'x') + "|");

  std::vector<ReportLine> report;
  // Text that has already been cut goes in with its severity unchanged and stays at 255
  // characters.
  zd::master::appendLine(report, 2, zd::master::format("%s", longText.c_str()));
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].severity, 2u);
  EXPECT_EQ(report[0].text.size(), 255u);
}

}  // namespace
