#pragma once
// The first clean-up step of every rebuild: a fresh copy of the session's source with DC
// and rumble removed, the input gain applied and the session's hum and steady-tone notches
// run at the clean-up amount.
//
// Threads: the Vora worker; `working` gets its own storage (reused when it has room).
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/prepare/Session.hpp"

namespace zd::prep {

void buildWorkingCopy(const Session& session, AudioBuffer& working, float amount);

// The analysis copy is the source with DC and rumble removed, the input gain applied and
// the notches run at this amount: the working copy of every amount whose notches run as
// deep (Session::analysedCopy).
inline constexpr float kAnalysisNotchAmount = 1.0f;
bool analysisCopyServes(float amount) noexcept;

}  // namespace zd::prep
