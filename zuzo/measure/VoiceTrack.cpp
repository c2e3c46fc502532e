/*
 * Measures a mono take in frames of about 10 ms and sorts those frames into voice, hiss, breaths,
 * clicks and loud events. Levels come first; they set a gate, and frames at or above it also get a
 * pitch, an aperiodicity and a share of high-frequency power. The marking then works on these
 * stored numbers alone and never returns to the samples. Its passes run in a fixed order, because
 * each reads marks left by earlier ones: activity, voiced, sibilant, voice region, phrases, and
 * last the sounding stretches outside the region.
 */
#include "zuzo/measure/VoiceTrack.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "analysis/AnalyzerHelpers.hpp"
#include "dsp/fft/RealFft.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

using Marks = std::vector<std::uint8_t>;

// About 10 s of audio lie between two progress reports, which is also how long a cancel may wait.
constexpr int kProgressFrames = 1024;
constexpr std::int64_t kChunkFrames = 128;  // frames measured together, with one scratch
constexpr int kMinFrames = 8;

// Transform size of the brightness measure: about 20 ms whatever the rate.
int brightnessSize(double fs) noexcept {
  if (fs <= 24000.0) return 512;
  if (fs <= 50000.0) return 1024;
  if (fs <= 100000.0) return 2048;
  return 4096;
}

// Both limits are exclusive, and the 0 that resetTrack leaves in an unmeasured frame fails the
// test.
bool isPitched(float f0) noexcept { return f0 > 55.0f && f0 < 1100.0f; }

// Calls f(start, end) for every maximal run [start, end) of positions where
// inRun(i) holds.
template <class Pred, class F>
void forEachRun(std::int64_t n, Pred inRun, F f) {
  // The end of a run is found before f is called and the scan resumes there, so f may overwrite
  // its own run even when inRun reads the same list.
  std::int64_t i = 0;
  while (i < n) {
    if (!inRun(i)) {
      ++i;
      continue;
    }
    std::int64_t e = i + 1;
    while (e < n && inRun(e)) ++e;
    f(i, e);
    i = e;
  }
}

void resetTrack(VoiceTrack& track, double sampleRate, const std::vector<float>& mono) {
  track = VoiceTrack{};
  const long hop = sampleRate > 0.0 ? std::lround(0.01 * sampleRate) : 1;
  // 44.1 kHz gives a hop of 441; the floor of 1 keeps a very low or missing rate from giving a hop
  // of 0.
  track.hop = static_cast<std::int32_t>(std::max(1L, hop));
  blockLevelsDb(mono, track.hop, track.levelDb);
  track.frameCount = static_cast<std::int32_t>(track.levelDb.size());
  const auto n = track.levelDb.size();
  track.f0Hz.assign(n, 0.0f);
  // Frames under the gate keep this 1, which fails every aperiodicity limit below, so they cannot
  // become voiced.
  track.aperiodicity.assign(n, 1.0f);
  track.hfRatio.assign(n, 0.0f);
  for (Marks* m : {&track.active, &track.voiced, &track.sibilant, &track.voiceRegion, &track.breath,
                   &track.click, &track.loudEvent}) {
    m->assign(n, 0);
  }
  track.phraseIndex.assign(n, -1);
}

// Pitch, aperiodicity and brightness of every frame at or above the gate.
bool measureFrames(double fs, const std::vector<float>& mono, VoiceTrack& track, const Progress& progress,
                   float gateDb) {
  const std::int64_t n = track.frameCount;
  const std::int64_t length = static_cast<std::int64_t>(mono.size());
  const std::int64_t hop = track.hop;

  // Pitch runs near 12 kHz so that its cost does not grow with the rate.
  const int factor = static_cast<int>(std::max(1L, std::lround(fs / 12000.0)));
  std::vector<float> decimated;
  analysis::decimate(mono.data(), length, factor, decimated, &chunkSplit());
  // At 48 kHz the factor is 4 and fd 12 kHz, so the window is 420 samples and the lags run from 10
  // to 218, covering 1100 down to 55 Hz.
  const double fd = fs / factor;
  const int window = static_cast<int>(0.035 * fd);
  const int minLag = std::max(2, static_cast<int>(fd / 1100.0));
  const int maxLag = static_cast<int>(fd / 55.0);

  const int m = brightnessSize(fs);
  std::vector<float> hann(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    hann[static_cast<std::size_t>(i)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / m));
  }
  // At 48 kHz a bin is 46.875 Hz: kLow is 2, kHigh 96 and kTop 256, so the ratio compares bins 96
  // to 256 with bins 2 to 256. At low rates kHigh is held to kTop.
  const double bin = fs / m;
  const long kLow = std::max(1L, std::lround(80.0 / bin));
  const long kTop = std::min(std::lround(std::min(0.475 * fs, 12000.0) / bin), static_cast<long>(m / 2));
  const long kHigh = std::min(std::lround(4500.0 / bin), kTop);

  // Every frame is measured on its own: the frames of each progress step are split into
  // fixed chunks, each with its own scratch, measured side by side.
  const auto measureChunk = [&](std::int64_t from, std::int64_t to) {
    // The scratch belongs to one chunk, and a chunk writes only its own frames' entries of the
    // track, so chunks need no lock between them.
    std::vector<float> yinScratch(static_cast<std::size_t>(std::max(maxLag, 0)) + 2);
    RealFft fft(m);
    std::vector<float> segment(static_cast<std::size_t>(m));
    std::vector<double> power(static_cast<std::size_t>(m / 2 + 1));
    for (std::int64_t t = from; t < to; ++t) {
      if (track.levelDb[t] < gateDb) continue;
      const std::int64_t centre = t * hop + hop / 2;

      // The centre is counted in full-rate samples and must be divided by factor to index the
      // decimated signal. The start can be negative: frame 0 at 48 kHz gives 60 - 210 = -150.
      analysis::yinPitch(decimated, centre / factor - window / 2, window, minLag, maxLag, yinScratch, fd,
                         track.f0Hz[t], track.aperiodicity[t]);

      const std::int64_t first = centre - m / 2;
      // The part of the segment outside the take is filled with zeros. Frame 0 at 48 kHz starts at
      // 240 - 512 = -272, so lo is 272 and the copy begins at the take's first sample.
      const std::int64_t lo = std::clamp<std::int64_t>(-first, 0, m);
      const std::int64_t hi = std::clamp<std::int64_t>(length - first, lo, m);
      std::fill(segment.begin(), segment.begin() + lo, 0.0f);
      std::copy(mono.begin() + (first + lo), mono.begin() + (first + hi), segment.begin() + lo);
      std::fill(segment.begin() + hi, segment.end(), 0.0f);
      fft.powerSpectrum(hann.data(), segment.data(), power.data());
      double high = 0.0;
      double all = 0.0;
      for (long k = kHigh; k <= kTop; ++k) high += power[static_cast<std::size_t>(k)];
      for (long k = kLow; k <= kTop; ++k) all += power[static_cast<std::size_t>(k)];
      // The tiny term makes a frame of pure zeros give 0 instead of a division by zero.
      track.hfRatio[t] = static_cast<float>(high / (all + 1e-24));
    }
  };
  for (std::int64_t step = 0; step < n; step += kProgressFrames) {
    // A stop here leaves later frames at their reset values, and trackVoice then returns before
    // any marking.
    if (!progress.report(static_cast<float>(static_cast<double>(step) / static_cast<double>(n)))) return false;
    const std::int64_t end = std::min<std::int64_t>(n, step + kProgressFrames);
    forEachChunk(end - step, kChunkFrames, [&](std::int64_t from, std::int64_t to) { measureChunk(step + from, step + to); });
  }
  return true;
}

void markActivity(VoiceTrack& track) {
  const std::int64_t n = track.frameCount;
  const float a = track.activityThresholdDb;
  const float release = a - 3.0f;
  bool on = false;
  for (std::int64_t t = 0; t < n; ++t) {
    const float level = track.levelDb[t];
    // Two thresholds stop flicker: with a at -50 dB a sound switches on above -50 and stays on
    // until it falls under -53.
    on = on ? level >= release : level > a;
    track.active[t] = on ? 1 : 0;
  }
  // Carries each onset back over the frames before it that lie above the release level but had not
  // yet reached a.
  for (std::int64_t t = n - 2; t >= 0; --t) {
    if (!track.active[t] && track.active[t + 1] && track.levelDb[t] > release) track.active[t] = 1;
  }
}

void markVoiced(VoiceTrack& track) {
  const std::int64_t n = track.frameCount;
  // With a voiced level of -20 dB and an activity threshold of -60, b is the larger of -48 and
  // -63, so -48.
  const float b = std::max(track.voicedLevelDb - 28.0f, track.activityThresholdDb - 3.0f);
  const auto& level = track.levelDb;
  const auto& f0 = track.f0Hz;
  const auto& aper = track.aperiodicity;
  const auto& hf = track.hfRatio;
  auto& voiced = track.voiced;
  for (std::int64_t t = 0; t < n; ++t) {
    voiced[t] = track.active[t] && level[t] > b && aper[t] < 0.25f && isPitched(f0[t]) && hf[t] < 0.35f ? 1 : 0;
  }
  forEachRun(n, [&](std::int64_t i) { return voiced[i] != 0; },
             [&](std::int64_t s, std::int64_t e) {
               // Runs of one or two frames go before the growing starts, so a stray pitch cannot
               // seed a longer run.
               if (e - s <= 2) std::fill(voiced.begin() + s, voiced.begin() + e, 0);
             });

  // A run grows while the pitch glides on by less than a quarter octave per frame.
  const auto joins = [&](std::int64_t t, std::int64_t from) {
    // From 200 Hz the next frame may lie between about 168 and 238 Hz. The pitch tests come before
    // the logarithm, so a pitch of 0 never reaches it.
    return track.active[t] && level[t] > b && aper[t] < 0.4f && hf[t] < 0.35f && f0[t] > 55.0f &&
           f0[from] > 55.0f && std::fabs(std::log2(f0[t] / f0[from])) < 0.25f;
  };
  for (std::int64_t t = 1; t < n; ++t) {
    // A frame set here serves as the neighbour of the next one, so a run grows until a frame
    // fails; the second loop does the same towards the start.
    if (voiced[t - 1] && !voiced[t] && joins(t, t - 1)) voiced[t] = 1;
  }
  for (std::int64_t t = n - 2; t >= 0; --t) {
    if (voiced[t + 1] && !voiced[t] && joins(t, t + 1)) voiced[t] = 1;
  }
}

void markSibilant(VoiceTrack& track) {
  const float floor = track.voicedLevelDb - 40.0f;
  for (std::int64_t t = 0; t < track.frameCount; ++t) {
    // The limits overlap between 0.3 and 0.35, where a frame can pass both tests; the voiced mark
    // wins, so markVoiced has to run first.
    track.sibilant[t] =
        track.active[t] && !track.voiced[t] && track.hfRatio[t] > 0.3f && track.levelDb[t] > floor ? 1 : 0;
  }
}

void markVoiceRegion(VoiceTrack& track) {
  const std::int64_t n = track.frameCount;
  const auto& active = track.active;
  const auto& sibilant = track.sibilant;
  auto& region = track.voiceRegion;

  // Voiced runs with up to 10 sounding frames before and 20 after.
  forEachRun(n, [&](std::int64_t i) { return track.voiced[i] != 0; },
             [&](std::int64_t s, std::int64_t e) {
               std::fill(region.begin() + s, region.begin() + e, 1);
               // Each extension stops at the first silent frame, even when its limit is not used
               // up.
               for (std::int64_t j = s - 1; j >= std::max<std::int64_t>(0, s - 10) && active[j]; --j) region[j] = 1;
               for (std::int64_t j = e; j < std::min(n, e + 20) && active[j]; ++j) region[j] = 1;
             });
  // The backward scan starts from this copy, so a tail added by the forward scan cannot start
  // another one.
  const Marks voice = region;

  // Sibilant tails of at most 25 frames; after a full tail the scan skips a frame,
  // so one long hiss does not chain tail onto tail.
  constexpr std::int64_t kTail = 25;
  for (std::int64_t t = 1; t < n;) {
    if (!region[t] && region[t - 1] && sibilant[t]) {
      std::int64_t u = t;
      while (u < n && u - t < kTail && !region[u] && sibilant[u]) region[u++] = 1;
      // A full tail from t = 100 marks 100 to 124 and resumes at 126. Frame 125 stays unmarked, so
      // 126 has no region frame before it and cannot start a new tail.
      t = u - t == kTail ? u + 1 : u;
      continue;
    }
    ++t;
  }
  for (std::int64_t t = n - 2; t >= 0;) {
    if (!region[t] && voice[t + 1] && sibilant[t]) {
      std::int64_t u = t;
      while (u >= 0 && t - u < kTail && !region[u] && sibilant[u]) region[u--] = 1;
      t = t - u == kTail ? u - 1 : u;
      continue;
    }
    --t;
  }

  // Short sounding stretches soon after the voice belong to it.
  const Marks before = region;
  // Testing against the copy keeps one added stretch from pulling in the next. Sound that lasts 30
  // frames after a voiced run has 20 taken by the extension above, and the remaining 10 are taken
  // here.
  forEachRun(n, [&](std::int64_t i) { return active[i] && !before[i]; },
             [&](std::int64_t s, std::int64_t e) {
               if (e - s > 15) return;
               const auto from = before.begin() + std::max<std::int64_t>(0, s - 25);
               if (std::find(from, before.begin() + s, 1) != before.begin() + s) {
                 std::fill(region.begin() + s, region.begin() + e, 1);
               }
             });

  // Short gaps inside the voice are closed.
  forEachRun(n, [&](std::int64_t i) { return region[i] == 0; },
             [&](std::int64_t s, std::int64_t e) {
               // A gap of 15 frames is closed and one of 16 stays; silence at either end of the
               // take is never filled.
               if (s > 0 && e < n && e - s < 16) std::fill(region.begin() + s, region.begin() + e, 1);
             });
}

void numberPhrases(VoiceTrack& track) {
  std::int32_t phrase = -1;
  std::int64_t lastEnd = 0;
  forEachRun(track.frameCount, [&](std::int64_t i) { return track.voiceRegion[i] != 0; },
             [&](std::int64_t s, std::int64_t e) {
               // Regions up to 35 frames apart share a number, but the frames between them keep
               // -1.
               if (phrase < 0 || s - lastEnd > 35) ++phrase;
               std::fill(track.phraseIndex.begin() + s, track.phraseIndex.begin() + e, phrase);
               lastEnd = e;
             });
  track.phraseCount = phrase + 1;
}

void classifyEvents(VoiceTrack& track) {
  const std::int64_t n = track.frameCount;
  const auto& region = track.voiceRegion;
  const auto regionIn = [&](std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, n);
    // A range cut to nothing at the edge of the take counts as free of voice, so a sound there can
    // still be isolated.
    return from < to && std::find(region.begin() + from, region.begin() + to, 1) != region.begin() + to;
  };
  forEachRun(n, [&](std::int64_t i) { return track.active[i] && !region[i]; },
             [&](std::int64_t a, std::int64_t e) {
               const auto first = track.levelDb.begin() + a;
               const auto last = track.levelDb.begin() + e;
               const float peak = *std::max_element(first, last);
               const bool few = std::count_if(first, last, [&](float l) { return l > peak - 15.0f; }) < 5;
               const bool isolated = !regionIn(a - 20, a) && !regionIn(e, e + 10);
               const std::int64_t len = e - a;
               Marks* marks = nullptr;
               // The order decides where the tests overlap: a peak within 15 dB of the voiced
               // level is a loud event whatever its length, and a run of exactly 10 frames is
               // tried as a click before a breath. Short runs that fit none stay unmarked.
               if (peak > track.voicedLevelDb - 15.0f) {
                 marks = &track.loudEvent;
               } else if (len <= 10 && few && isolated && peak > track.noiseFloorDb + 12.0f) {
                 marks = &track.click;
                 ++track.clickCount;
               } else if (len >= 10) {
                 marks = &track.breath;
                 ++track.breathCount;
               }
               if (marks != nullptr) std::fill(marks->begin() + a, marks->begin() + e, 1);
             });
}

}  // namespace

// Needs the levels, pitch data and noise floor already in the track, and clears all earlier marks,
// so it can be run again with another voiceDb. Frames that were not measured before stay unpitched
// even if the new gate is lower.
void markVoiceFrames(VoiceTrack& track, float voiceDb, double sampleRate) {
  const std::int64_t n = track.frameCount;
  for (Marks* m : {&track.active, &track.voiced, &track.sibilant, &track.voiceRegion, &track.breath,
                   &track.click, &track.loudEvent}) {
    m->assign(static_cast<std::size_t>(n), 0);
  }
  track.phraseIndex.assign(static_cast<std::size_t>(n), -1);
  track.phraseCount = track.breathCount = track.clickCount = 0;

  const float gate = std::max(voiceDb - 50.0f, track.noiseFloorDb + 5.0f);
  // For a voiceDb of -20 and a noise floor of -60 the gate is -55 and the clear gate -50.
  const float clearGate = std::max(voiceDb - 30.0f, gate + 3.0f);
  std::vector<float> clear;
  for (std::int64_t t = 0; t < n; ++t) {
    if (track.levelDb[t] > clearGate && track.aperiodicity[t] < 0.25f && isPitched(track.f0Hz[t]) &&
        track.hfRatio[t] < 0.35f) {
      clear.push_back(track.levelDb[t]);
    }
  }
  // Five clear frames are needed for the median; with fewer, the level is taken from voiceDb.
  track.voicedLevelDb = clear.size() > 4 ? percentileRounded(std::move(clear), 50.0f) : voiceDb - 6.0f;
  track.activityThresholdDb = std::max(track.voicedLevelDb - 45.0f, track.noiseFloorDb + 8.0f);

  markActivity(track);
  markVoiced(track);
  markSibilant(track);
  markVoiceRegion(track);
  numberPhrases(track);
  classifyEvents(track);

  const double secondsPerFrame = sampleRate > 0.0 ? track.hop / sampleRate : 0.0;
  const auto voicedFrames = std::count(track.voiced.begin(), track.voiced.end(), 1);
  const auto regionFrames = std::count(track.voiceRegion.begin(), track.voiceRegion.end(), 1);
  track.voicedSeconds = static_cast<float>(static_cast<double>(voicedFrames) * secondsPerFrame);
  track.voiceSeconds = static_cast<float>(static_cast<double>(regionFrames) * secondsPerFrame);
}

bool trackVoice(double sampleRate, const std::vector<float>& mono, VoiceTrack& track, const Progress& progress,
                const NoiseEstimate* estimate) {
  resetTrack(track, sampleRate, mono);
  // A take under 8 frames counts as a success, with its levels filled and every mark blank.
  if (track.frameCount < kMinFrames) return true;

  // Without an estimate the levels are judged as 10 ms blocks at 48 kHz, which
  // they are at any rate.
  const NoiseEstimate levels =
      estimate != nullptr ? *estimate : estimateNoiseAndVoice(track.levelDb, nullptr, 480, 48000.0);
  track.noiseMeasured = levels.measured;
  track.noiseFloorDb = levels.noiseDb;

  // Must stay the same formula as the gate in markVoiceFrames, which expects frames above it to
  // have been measured.
  const float gate = std::max(levels.voiceDb - 50.0f, levels.noiseDb + 5.0f);
  if (!measureFrames(sampleRate, mono, track, progress, gate)) return false;
  markVoiceFrames(track, levels.voiceDb, sampleRate);
  return true;
}

}  // namespace zd::prep
