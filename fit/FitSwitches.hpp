#pragma once
// Process-wide switches of the chain fitting, fixed at build time and read by
// every stage fit. Nothing sets them at run time.

namespace zd::fit {

// Diagnostic lines of the fits go to the standard error stream only while this
// is on. The ZD_* trace variables add detail within it.
inline constexpr bool kDebugSwitch = false;

// Keeps the spectral and breath stages of the fit pipeline running.
inline constexpr bool kRunCleanupStages = true;

}  // namespace zd::fit
