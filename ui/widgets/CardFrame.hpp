#pragma once
// The drawing helpers that give the page its look outside the buttons: the card frame,
// the header badge, the numbered card heading, the animated progress bar and the short
// fade-and-grow with which popups open.
//
// Threads: main thread, inside a Dear ImGui frame, drawing into the current window.
#include "ui/look/LookState.hpp"

namespace zd::ui {

// The frame of one card over min..max: drop shadow, gradient face, outline and, with
// accentOn, a 40-unit wash and a top line in the accent; without, a neutral top line.
void drawCard(const LookState& look, ImDrawList* drawList, const ImVec4& accent, bool accentOn, ImVec2 min,
              ImVec2 max, float rounding);

// A black label badge with a deep red outline; the text in white with the caller's font.
void drawBadge(const LookState& look, ImDrawList* drawList, ImVec2 min, ImVec2 max, ImVec2 textPos,
               const char* text);

// The heading of a card at the ImGui cursor: a number box in the accent colour, the title,
// an optional muted subtitle and a rule to the window's right content edge. Advances the
// cursor like ImGui items.
void drawSectionTitle(const LookState& look, const char* number, const char* title, const char* subtitle);

// A progress bar `width` x 46 units at the cursor, with the text centred on it. A fraction
// of 0 or below shows the trough only; any positive fraction fills at least 12 units, 1
// and above fill it all. Stripes travel along the fill.
void drawProgressBar(const LookState& look, const char* text, const ImVec4& accent, float fraction, float width);

// Fades in and grows the window being drawn (a popup or a combo list) over 0.11 s; call
// it last, just before ImGui::EndPopup or ImGui::EndCombo. A window drawn again within
// 0.2 s of its last frame does not replay the animation.
void popupAppearAnimation(LookState& look);

}  // namespace zd::ui
