#pragma once
// The song report: a song measurement, the master chain settings built for it and how the
// vocals sit in the mix, told in short lines with a severity each, in a fixed order. The
// master service pass publishes the full report; the master file job keeps the short one
// of its input song and adds the streaming notes of the rendered file.
//
// Threads: any (the service thread, the master file worker); a pure function of its
// arguments. The owners sanitise the measurement and the settings before asking.
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/Measurement.hpp"
#include "master/Records.hpp"

namespace zd::master {

// What a file master knows of the file it saved, so that the lines speak of that file.
struct SavedMaster {
  const Measurement& measured;    // the saved master measured again
  bool monoSource = false;        // the stereo line names the file mono and gives no width advice
  bool splitLeftOut = false;      // DYNAMICS planned so little that the band split stayed out,
  bool splitCostLoudness = false;  // or the song came out louder without it under the push limit
  float largestLimiterDb = 0.0f;  // the largest reduction the limiter made anywhere in the song
};

// With full = 0 the report ends with the LIMITER line; otherwise the streaming notes of
// the planned master and the vocal lines follow. An invalid measurement gives the one
// line that asks for a listen. With LIMITER off there is no LIMITER line and the gain line
// names the 0 dBTP safety limit that still holds the peaks. With a saved master the lines say
// what the master did to that file: a band line what TONE does only where the master's band
// moved that way against the source, the stereo line width advice only where the master's
// sides moved that way, the DC line that the song's offset was taken off, the DYNAMICS line
// that it was left out, and the gain line the largest reduction the limiter made.
std::vector<ReportLine> buildReport(const Measurement& m, const ChainSettings& s, const VocalInMix& vocal, int full,
                                    const SavedMaster* saved = nullptr);

}  // namespace zd::master
