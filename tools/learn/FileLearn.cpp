/*
 * Fits a chain to one voice file from the command line and reports how well the fit holds. The
 * arguments become an options record; the input, and a reference if given, are captured and
 * analysed, the tone loop fits a settings block, and the take is rendered through an engine set
 * from it. The report then puts the block's stored figures beside figures measured again on the
 * render, using the one analysis of the dry take. Writing the WAV comes last, after the report.
 */
#include "tools/learn/FileLearn.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/Texts.hpp"
#include "fit/learn/LearnWork.hpp"
#include "fit/measure/ReferenceProfileBuilder.hpp"
#include "host/FilePanel.hpp"
#include "fit/Scorecard.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/ToneLoop.hpp"
#include "fit/PipelineRules.hpp"
#include "fit/tone/IntentToneCurve.hpp"
#include "fit/tone/ToneLoopCheck.hpp"
#include "tools/learn/CapturedTake.hpp"
#include "tools/learn/EngineRender.hpp"
#include "tools/learn/HeapPeak.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd::learntool {
namespace {

namespace idx = chain::idx;

// The plug-in fits at its own fixed tempo until a host gives one.
constexpr double kTempo = 90.0;
constexpr const char* kUsage =
    "usage: vora-learn IN [--genre G] [--reference REF] [--passes N] [--intent TONE,DENSITY,DISTANCE] [--out OUT.wav]";
constexpr const char* kIntentUsage = "--intent takes TONE,DENSITY,DISTANCE, three numbers from -1 to 1";
// Indexed by scorecard figure, so the names must stay in the figures' order. The declared size
// refuses a name too many, but a missing one would leave a null pointer for printf.
constexpr const char* kFigureNames[fit::Scorecard::kFigures] = {"tone",   "mud",   "presence", "ess", "ring",
                                                                "spread", "floor", "pop",      "loudness"};

// The parser takes no pass count below 1, so 0 passes means --passes was absent, and haveIntent
// tells an intent of 0,0,0 from none at all.
struct Options {
  std::string input;
  std::string reference;
  std::string output;
  int genre = 0;
  int passes = 0;
  bool haveIntent = false;
  fit::IntentOffsets intent;
};

// Accepts only a whole decimal number within low..high, both included: "3x" fails because end
// stops at the x, and an empty text because end never moves. strtol clamps a number too large for
// it, which then fails the range test for the small bounds used here. out changes only on success.
bool parseInt(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// Three numbers from -1 to 1 separated by commas, as the plug-in's intent controls give them
// to the fit (the controls' -100..100 % scaled by 0.01).
bool parseIntent(const char* text, fit::IntentOffsets& out) {
  float values[3] = {};
  const char* at = text;
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    values[i] = std::strtof(at, &end);
    if (end == at || !std::isfinite(values[i]) || values[i] < -1.0f || values[i] > 1.0f) return false;
    // A comma must follow the first two numbers and the end of the text the third. "0.5,0" thus
    // fails at its second number, before at could step past the terminator and be read from there.
    if (*end != (i < 2 ? ',' : '\0')) return false;
    at = end + 1;
  }
  out = {values[0], values[1], values[2]};
  return true;
}

// Walks the arguments once, left to right; a repeated option overwrites the earlier value, while a
// second input name is refused. On false, why holds the message and o may be partly filled.
bool parse(int argc, char** argv, Options& o, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--genre" || a == "--passes" || a == "--reference" || a == "--out" || a == "--intent") {
      if (!hasValue) {
        why = a + " needs a value";
        return false;
      }
      // Taking the value here moves i past it, so a value with a leading minus, as in --intent
      // -0.5,0,0, isn't mistaken for an option.
      const char* v = argv[++i];
      if (a == "--genre" && !parseInt(v, 0, 4, o.genre)) {
        why = "--genre takes 0..4";
        return false;
      }
      if (a == "--passes" && !parseInt(v, 1, fit::ToneLoopTimes::kMaxPasses, o.passes)) {
        why = "--passes takes 1..16";
        return false;
      }
      if (a == "--intent") {
        if (!parseIntent(v, o.intent)) {
          why = kIntentUsage;
          return false;
        }
        o.haveIntent = true;
      }
      if (a == "--reference") o.reference = v;
      if (a == "--out") o.output = v;
    } else if (!a.empty() && a[0] == '-') {
      why = "unknown option " + a;
      return false;
    } else if (o.input.empty()) {
      o.input = a;
    } else {
      why = kUsage;
      return false;
    }
  }
  if (o.input.empty()) {
    why = kUsage;
    return false;
  }
  return true;
}

// What a user needs to judge the fit: the pitch the fit was built around, where the low cut
// sits, every notch with its depth, and how far the plosive guard may pull the lows down.
void printFittedFacts(const analysis::TakeAnalysis& take, const chain::Settings& block) {
  std::printf("voice pitch %.0f Hz (5th percentile %.0f Hz, 10th %.0f Hz, 90th %.0f Hz)\n",
              static_cast<double>(take.f0Median), static_cast<double>(take.f0P5), static_cast<double>(take.f0P10),
              static_cast<double>(take.f0P90));
  const float* lowCut = block.eqBand(idx::kLowCutBand);
  if (lowCut[idx::kEqOn] > 0.5f) {
    std::printf("low cut %.0f Hz, %.0f dB/oct\n", static_cast<double>(lowCut[idx::kEqFrequency]),
                static_cast<double>(lowCut[idx::kEqSlope]));
  } else {
    std::printf("low cut off\n");
  }

  const int hum = static_cast<int>(std::lround(block[idx::kHumCount]));
  if (hum > 0) {
    std::printf("hum and tone notches (mains %.0f Hz):", static_cast<double>(block[idx::kHumBase]));
  } else {
    std::printf("hum and tone notches: none\n");
  }
  for (int k = 0; k < hum && k < idx::kHumMaxNotches; ++k) {
    std::printf(" %.1f Hz -%.1f dB%s", static_cast<double>(block[idx::kHumFrequencies + k]),
                static_cast<double>(block[idx::kHumDepths + k]), k + 1 < hum ? "," : "\n");
  }

  // Counts the bands printed so far: the first brings the heading, later ones a comma, and a count
  // still 0 after the loop prints the "none" line.
  int rings = 0;
  for (int n = 0; n < idx::kFurtherBandCount; ++n) {
    const float* band = block.eqBand(idx::kFirstFurtherBand + n);
    if (band[idx::kEqOn] < 0.5f) continue;
    std::printf("%s %.0f Hz %.1f dB", rings == 0 ? "ring notches:" : ",", static_cast<double>(band[idx::kEqFrequency]),
                static_cast<double>(band[idx::kEqGain]));
    ++rings;
  }
  std::printf(rings == 0 ? "ring notches: none\n" : "\n");

  std::printf("plosive guard range %.1f dB (%d bursts seen, threshold %.1f dB, lows under %.0f Hz)\n",
              static_cast<double>(block[idx::kPlosiveRange]),
              static_cast<int>(std::lround(block[idx::kPlosiveBurstCount])),
              static_cast<double>(block[idx::kPlosiveThreshold]), static_cast<double>(block[idx::kPlosiveFrequency]));
}

// Runs the whole job for checked options and returns 0, or 1 when a file can't be read, the take
// can't be fitted or the WAV can't be written. The dry take's analysis is made once and shared by
// the fit, the scorecard and the tone loop check.
int learn(const Options& o) {
  CapturedTake take;
  std::string error;
  if (!captureFile(o.input, take, error)) {
    std::fprintf(stderr, "vora-learn: %s: %s\n", o.input.c_str(), error.c_str());
    return 1;
  }
  const auto count = static_cast<std::int64_t>(take.samples.size());
  const analysis::TakeAnalysis analysis = analysis::analyzeTake(take.samples.data(), count, nullptr, take.rate);
  if (!analysis.valid) {
    // Decided by the rule, not by the sentence's address: a literal need not be one object
    // across translation units.
    std::fprintf(stderr, "vora-learn: %s: %s\n", o.input.c_str(),
                 fit::refusedAsPitchless(analysis) ? fit::texts::kNoPitchedVoice : "too little voice to fit");
    return 1;
  }
  fit::ReferenceProfile profile;
  FileIdentity sources[2] = {take.identity, {}};
  if (!o.reference.empty()) {
    CapturedTake ref;
    if (!captureFile(o.reference, ref, error)) {
      std::fprintf(stderr, "vora-learn: %s: %s\n", o.reference.c_str(), error.c_str());
      return 1;
    }
    const analysis::TakeAnalysis refAnalysis = analysis::analyzeTake(
        ref.samples.data(), static_cast<std::int64_t>(ref.samples.size()), nullptr, ref.rate);
    // A reference that was read but gives no valid profile doesn't end the run, unlike one that
    // can't be read: only the printed line differs, and the profile is still passed on.
    fit::buildReferenceProfile(profile, refAnalysis, ref.samples.data(), ref.samples.size(), ref.rate);
    sources[1] = ref.identity;
    std::printf("reference %s\n", profile.valid() ? "profiled" : "not usable: fitting without it");
  }

  // Restarting the mark here leaves out peaks reached during capture and analysis, though the
  // memory still held counts as the starting level. The mark is read right after the fit, so the
  // engine render below adds nothing to it.
  resetHeapPeak();
  chain::Settings block;
  fit::ToneLoopTimes times;
  // Without --passes this hands over 0 passes, and without a reference or an intent a null
  // pointer.
  fit::fitWithToneLoop(block, analysis, take.samples.data(), take.samples.size(), o.genre,
                       o.reference.empty() ? nullptr : &profile, take.rate, kTempo, o.passes, o.haveIntent ? &o.intent : nullptr, nullptr, &times);
  const std::size_t loopPeak = heapPeakBytes();

  const std::vector<float> rendered = renderThroughEngine(block, take.samples, take.rate);
  std::printf("take %.2f s at %.0f Hz, genre %d\n", static_cast<double>(count) / take.rate, take.rate, o.genre);
  if (o.haveIntent) {
    std::printf("intent tone %.2f, density %.2f, distance %.2f\n", static_cast<double>(o.intent.tone),
                static_cast<double>(o.intent.density), static_cast<double>(o.intent.distance));
  }
  printFittedFacts(analysis, block);
  std::printf("kept pass %d, missed by %.2f dB\n", static_cast<int>(block[idx::kToneLoopPass]),
              block[idx::kToneLoopMiss]);
  // Pauses of digital silence have no floor to read: the figure then stands against the
  // digital-silence floor, and says so.
  const char* silentTake = fit::measureFloor(analysis, take.samples.data(), count).digitalSilence
                               ? " (digital silence)" : "";
  const char* silentRender = fit::measureFloor(analysis, rendered.data(), count).digitalSilence
                                 ? " (digital silence)" : "";
  std::printf("scorecard (take -> fit):");
  for (int i = 0; i < fit::Scorecard::kFigures; ++i) {
    const bool floor = i == idx::kScoreFloor;
    std::printf(" %s %.2f%s -> %.2f%s%s", kFigureNames[i], block[idx::scoreTake(i)], floor ? silentTake : "",
                block[idx::scoreOutput(i)], floor ? silentRender : "", i + 1 < fit::Scorecard::kFigures ? "," : "\n");
  }

  // The quality bar, measured on what the engine made of the take as a loudness meter reads it.
  const float renderLoudness = measureIntegratedLoudness(rendered.data(), nullptr, count, take.rate);
  std::printf("X loudness: render %.2f LUFS integrated (BS.1770), the fit's target %.2f LUFS (difference %.2f LU)\n",
              renderLoudness, fit::kOutputLoudnessTarget, renderLoudness - fit::kOutputLoudnessTarget);
  // The block already holds the fit's own figures; this measures the engine's output afresh, so
  // the Y line can show both.
  fit::Scorecard heard;
  fit::measureScorecard(heard, analysis, rendered.data(), count, o.genre, o.reference.empty() ? nullptr : &profile,
                        take.rate, false);
  const float takeTone = block[idx::scoreTake(idx::kScoreTone)];
  const float renderTone = heard.figures[idx::kScoreTone];
  // The ratio is taken only when the take's tone figure is above 0, which avoids dividing by zero.
  // A take of 4.00 and a render of 1.00 print as 0.25 and 3.00 dB lower.
  std::printf("Y tone: take %.2f, fit %.2f, render %.2f dB (render / take %.2f, %.2f dB lower)\n", takeTone,
              block[idx::scoreOutput(idx::kScoreTone)], renderTone, takeTone > 0.0f ? renderTone / takeTone : 0.0f,
              takeTone - renderTone);
  // The check works on a copy, so the block read for the printed figures stays as the fit left it.
  chain::Settings copy = block;
  float corrections[kThirdOctavePoints];
  // The render is held to the target the loop held the fit to: with the intent's curve.
  float intentCurve[kThirdOctavePoints];
  const bool intended = fit::intentToneCurve(o.haveIntent ? &o.intent : nullptr, intentCurve);
  const float renderMiss = fit::checkToneLoop(analysis, rendered, o.genre, o.reference.empty() ? nullptr : &profile,
                                              copy, corrections, take.rate, intended ? intentCurve : nullptr);
  std::printf("tone loop miss on the render %.2f dB (kept pass %.2f)\n", renderMiss, block[idx::kToneLoopMiss]);

  // Adds up the scorecard time and each pass's fit and check: fits of 1.0 and 0.5 s, checks of 0.2
  // s each and a scorecard of 0.1 s give 2.0 s.
  double total = times.scorecardSeconds;
  std::printf("times:");
  for (int i = 0; i < times.fits; ++i) {
    std::printf(" fit %d %.2f s, check %.2f s;", i + 1, times.fitSeconds[i], times.checkSeconds[i]);
    total += times.fitSeconds[i] + times.checkSeconds[i];
  }
  std::printf(" scorecard %.2f s; %.2f s in all\n", times.scorecardSeconds, total);
  std::printf("peak heap of the tone loop %.1f MB\n", static_cast<double>(loopPeak) / 1e6);

  if (!o.output.empty()) {
    AudioBuffer out;
    out.sampleRate = take.rate;
    out.channels = 1;
    out.left = rendered;
    if (!writeWavFile(o.output, out, 32, error, sources)) {
      std::fprintf(stderr, "vora-learn: %s: %s\n", o.output.c_str(), error.c_str());
      return 1;
    }
    std::printf("wrote %s\n", o.output.c_str());
  }
  return 0;
}

}  // namespace

// Returns 2 for bad arguments, before any audio is read, and otherwise what learn returns, or 1
// when memory runs out.
int runFileLearn(int argc, char** argv) {
  Options o;
  std::string why;
  if (!parse(argc, argv, o, why)) {
    std::fprintf(stderr, "vora-learn: %s\n", why.c_str());
    return 2;
  }
  // The extension is settled before the comparison below, which must see the name that will be
  // written.
  if (!o.output.empty()) o.output = DISTRHO::pathWithExtension(o.output, ".wav", {"wav", "wave"});
  if (!o.output.empty() && (isSameFile(o.input, o.output) || (!o.reference.empty() && isSameFile(o.reference, o.output)))) {
    std::fprintf(stderr, "vora-learn: OUT must not be IN or REF\n");
    return 2;
  }
  try {
    return learn(o);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vora-learn: out of memory\n");
    return 1;
  }
}

}  // namespace zd::learntool
