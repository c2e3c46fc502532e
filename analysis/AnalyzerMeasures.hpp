#pragma once
// Measuring helpers of the take analyzer: band levels on the semitone grid, the
// harmonic tone envelope, fixed resonances, sibilant over voiced energy, and
// the block measures gated by frame classes (crest factor, loudness spread).
//
// Spectra are mean power spectra of Hann-windowed frames (bins 0..N/2, linear
// power, double); binHz = rate / N. Percentiles follow percentileTruncated.
// Threads: pure and reentrant; every function owns its temporary buffers.
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::analysis {

// One level (dB) per band centre: mean bin power over a third-octave-wide band
// around the centre, times the band's width in bins; -300 for silence.
std::vector<float> bandLevels(const std::vector<double>& power, const std::vector<float>& centres, double binHz);

// Adds one voiced frame's harmonic-peak levels, interpolated onto the band
// centres between f0 and the highest harmonic below limit, to sums and counts
// (one entry per band). Frames with f0 outside 55..1100 Hz or fewer than two
// harmonics below limit add nothing.
void accumulateHarmonicLevels(const double* power, int bins, const std::vector<float>& centres,
                              std::vector<double>& scratch, double* sums, int* counts, double binHz, double f0,
                              double limit);

// Fills harmonicEnvelope and toneSpectrum of the analysis from the sums and
// counts above; reads f0Median, bandCentres and longTermSpectrum.
void buildToneEnvelope(TakeAnalysis& analysis, const std::vector<double>& sums, const std::vector<int>& counts,
                       int voicedCount);

// Median sibilant energy over median voiced energy (dB); 0 with fewer than 3
// sibilant or 10 voiced frames.
float essVsVoice(const std::vector<std::uint8_t>& classes, const std::vector<float>& energy);

// Mean linear power over a window of +-width/2 octaves around each bin, in dB.
// spectrumDb needs at least two bins. binHz is part of the call shape only: the
// window is a ratio of bin indices.
void smoothFractionalOctave(const std::vector<double>& spectrumDb, std::vector<double>& out, double binHz,
                            double widthOctaves);

// Up to three narrow peaks of the voiced mean that stand 4 dB over the broad
// trend, and, when both pitch halves hold more than 14 frames, show in both.
// out is cleared first; peaks come in order of prominence.
void findResonances(const std::vector<double>& voiced, const std::vector<double>& lowPitch,
                    const std::vector<double>& highPitch, int lowCount, int highCount,
                    std::vector<ResonancePeak>& out, double binHz, double limitHz);

// Loudness of every kept 400 ms block (100 ms step) of K-weighted samples; a
// block is kept when at least 70 % of its frames are active (and, voiceOnly
// set, at least 50 % voice). out is cleared first.
void blockLoudness(const float* kWeighted, std::int64_t count, const TakeAnalysis& gating, std::vector<float>& out,
                   int voiceOnly, double sampleRate);

// 90th minus 10th percentile of the gated voice-block loudness (LU); 6 with
// too few blocks.
float loudnessSpread(const float* kWeighted, std::int64_t count, const TakeAnalysis& gating, double sampleRate);
// The same of samples not yet K-weighted, weighting them on the way without a copy.
float loudnessSpreadWeighting(const float* samples, std::int64_t count, const TakeAnalysis& gating, double sampleRate);
// loudnessSpreadWeighting in two halves, so that the samples can be read before the frame
// classes are known: the loudness of every block of samples K-weighted on the way, kept or
// not, then the spread of those the gating keeps.
std::vector<float> blockLoudnessSeries(const float* samples, std::int64_t count, double sampleRate);
float loudnessSpreadOfSeries(const std::vector<float>& series, const TakeAnalysis& gating, double sampleRate);

// Median crest factor (dB) of the active 100 ms blocks; 10 with fewer than 5.
float medianCrest(const float* samples, std::int64_t count, const TakeAnalysis& gating, double sampleRate);
// medianCrest in two halves likewise: every block's crest (kNoCrest for a block too quiet to
// have one), then the median of those the gating keeps.
inline constexpr float kNoCrest = std::numeric_limits<float>::quiet_NaN();
std::vector<float> blockCrestSeries(const float* samples, std::int64_t count, double sampleRate);
float medianCrestOfSeries(const std::vector<float>& series, const TakeAnalysis& gating, double sampleRate);

}  // namespace zd::analysis
