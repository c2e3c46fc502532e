#pragma once
// The prepare pipeline: turns the analysed take of the session into the prepared take,
// its report and its display series. The expensive clean-up stages are cached in the
// session for one clean-up amount; every other stage runs at each call.
//
// Threads: runs on the Vora worker, which owns the session, the settings snapshot and the
// result for the call; the only shared state is behind the progress view (the progress
// value and the cancel and stop flags). Denormals are flushed to zero for the call. An
// allocation failure leaves as std::bad_alloc; the runner turns it into its sentence.
#include "zuzo/Report.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/StageTimes.hpp"

namespace zd::prep {

// True: result holds the prepared audio, the report and 1600 display points. False: no
// take is loaded, or the job was cancelled or stopped; result is then untouched.
bool prepareTake(Session& session, const Settings& settings, Result& result, const Progress& progress,
                 StageTimes* times = nullptr);

}  // namespace zd::prep
