#pragma once
// zd::master::targetLoudness: finishes a master that buildSettings decided. It sets the two
// DE-HARSH thresholds from where the song's harsh and sibilant energy sits, renders the
// song's material once through the chain up to the glue stage, and searches the gain to
// target (a first guess, then at most seven secant passes) so that the song's loudness after
// the limiter lands on the target, but never with more limiting at the loudest moments than
// kPushLimitDb (Tables.hpp): a target that needs more is left short, at the gain where the
// limiting reaches the limit. It stores the gain and what to expect after the master.
//
// The material: for a song heard live up to six loud excerpts, from which and the song's
// measured loudness distribution the whole song's loudness is predicted; for a song file one
// excerpt holding the whole song (wholeSong), whose rendered loudness is the answer.
//
// Threads: runs on the calling thread (the service thread or the master file worker) and
// touches only its arguments. It holds one rendered copy of the excerpts besides the
// caller's data. A failed allocation propagates (std::bad_alloc) with everything it took
// released; the caller turns it into its sentence.
#include <cstdint>
#include <functional>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/Measurement.hpp"
#include "master/Records.hpp"

namespace zd::master {

// Told the fraction done; returns false to stop. An empty one reports nothing.
using TargetingProgress = std::function<bool(float)>;

// False, with the gain and the expectations as they were, when there is no excerpt, when the
// excerpts hold fewer than 2 s (counted on the left channels), or when progress says stop;
// a stop after the start leaves the DE-HARSH thresholds written. Excerpts hold equally long
// left and right channels.
bool targetLoudness(ChainSettings& settings, const Measurement& measured, const std::vector<Excerpt>& excerpts,
                    bool wholeSong, const TargetingProgress& progress, double sampleRate);

// What the targeting of a whole song keeps for its master: the song through the whole chain
// at the gain it stored, `delay` frames behind the source (the chain's tail run out on
// silence after it), so that the master is the search's own last render and the chain runs
// over the song once. The band split is left out when no band plans to move by more than
// kLittleBandMoveDb, and when every band stayed at unity gain over the whole song; when the
// push limit stops the chain with the split, the chain without it is searched within the same
// limit and the louder of the two kept; when it runs, splitPeakGrowthDb is how far the band stage (the split's
// all-pass sum with the bands' compression) moved the song's sample peak. The search hears
// it: every limiter pass runs on this render, so the gain, the limiting at the loudest moments
// (and so the push limit) and the true peak are those of the grown peaks, not the source's.
struct SongMaster {
  std::vector<float> left;
  std::vector<float> right;
  std::int32_t delay = 0;
  std::int32_t lookahead = 0;  // of the limiter, samples
  bool splitInPath = false;
  // DYNAMICS is on but its split stayed out: its bands planned to move little, or the push limit
  // stopped the chain with it and the chain without it came out louder.
  bool splitLeftOut = false;
  bool splitCostLoudness = false;  // left out for the push limit's sake
  float splitPeakGrowthDb = 0.0f;
  float largestLimiterDb = 0.0f;  // the limiter's largest reduction in the master, dB
};

// targetLoudness of the whole song (left and right equally long) as one excerpt, keeping its
// master. An empty right is a mono song: it runs through the chain and the limiter once, its
// master has no right channel, and every figure and sample is what two equal channels give.
// False as targetLoudness is, with `master` empty.
bool targetSongLoudness(ChainSettings& settings, const Measurement& measured, const std::vector<float>& left,
                        const std::vector<float>& right, const TargetingProgress& progress, double sampleRate,
                        SongMaster& master);

}  // namespace zd::master
