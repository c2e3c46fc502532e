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

// With full = 0 the report ends with the LIMITER line; otherwise the streaming notes of
// the planned master and the vocal lines follow. An invalid measurement gives the one
// line that asks for a listen. A mono source gets a stereo line that names it mono and gives
// no width advice. With the measurement of the finished master, a band line says what TONE
// does only where the master's band moved that way against the source.
std::vector<ReportLine> buildReport(const Measurement& m, const ChainSettings& s, const VocalInMix& vocal, int full,
                                    bool monoSource = false, const Measurement* master = nullptr);

}  // namespace zd::master
