#pragma once
// Procedural brush strokes: a tilted ribbon of paint with glows, dust, a round start, an
// end blob, flecks and an optional drip, generated from a seeded random sequence so that
// a name always gives the same stroke. Also the per-name animation clock that draws a
// stroke in, and the soft glow disc the strokes and the knob use.
//
// Threads: main thread, inside a Dear ImGui frame.
#include <cstdint>
#include <string_view>

#include "ui/look/LookState.hpp"

namespace zd::ui {

// 32-bit FNV-1a of the bytes (offset basis 0x811c9dc5, prime 16777619): a stroke's seed.
std::uint32_t fnv1a32(std::string_view bytes);

// The k-th value after state S of the mulberry32 sequence: mix(S + k * 0x6D2B79F5) / 2^32,
// formed in double and rounded to float, so in [0, 1].
float strokeRandom(std::uint32_t state, std::uint32_t k);

inline constexpr std::uint32_t kStrokeStep = 0x6D2B79F5u;

// Fade 0..1 of the stroke `name`: 0 when it first shows (or shows again after more than
// 0.5 s unseen), rising to 1 over 1.6 s of continuous calls. The clock map is cleared
// whole when it holds more than 200 names.
float animationClock(LookState& look, std::string_view name);

// A soft disc: solid out to r0, fading smoothly to nothing at r1, strength d (times the
// style alpha). Adds 281 vertices and 1560 indices, or nothing when r0 >= r1 or d <= 0.002.
void drawGlow(ImDrawList* drawList, const ImVec4& colour, ImVec2 centre, float r0, float r1, float strength);

// What one stroke drew, for callers and tests that look inside.
struct StrokeCounts {
  int glows = 0;        // glows along the stroke, plus the end glow
  int dust = 0;         // dust dots stepped through (drawn or not)
  int dustDrawn = 0;
  int flecks = 0;       // flecks stepped through
  int flecksDrawn = 0;
  int ribbonPoints = 0; // points on each edge of the ribbon
  bool endBlob = false;
  bool drip = false;
};

// One stroke of colour C named `name`: starts at P (left end of its axis), W long and H
// high in pixels, rising 1.5 degrees to the right, revealed by fade F (0..1). Nothing when
// W < 8 zoom.
StrokeCounts drawProceduralArt(const LookState& look, ImDrawList* drawList, const ImVec4& colour,
                               std::string_view name, bool drip, ImVec2 start, float width,
                               float height, float fade);

}  // namespace zd::ui
