#pragma once
// What the streaming services do with a master of a given loudness and true peak: how far
// each turns it up or down, whether one has to limit it, and whether its peaks meet their
// delivery limits. Two to four lines appended to a song report.
//
// Threads: any; a pure function of its arguments.
#include <vector>

#include "master/Records.hpp"

namespace zd::master {

// `expected` words the opening for a planned master ("from the expected"), else for a
// rendered one ("from the measured").
void appendStreamingNotes(std::vector<ReportLine>& report, bool expected, float loudness, float truePeak);

}  // namespace zd::master
