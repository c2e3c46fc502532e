#pragma once
// The Vora page's card area: the window's copies of the runner's settings and waveform
// overview, refreshed each frame, and the six card sections (ZandrelUI::drawZuzoPage).
//
// Threads: main thread; the copies are taken under the runner's mutex, held for the copy.
#include "zuzo/Playback.hpp"

namespace zd::ui {

// Copy-assigns the overview (the point count, then each vector); a copy onto itself
// leaves it as it is. Returns the destination.
prep::WaveOverview& copyWaveOverview(prep::WaveOverview& destination, const prep::WaveOverview& source);

}  // namespace zd::ui
