#pragma once
// Buttons drawn by the program on top of Dear ImGui's button behaviour: ImGui decides
// hover, press and click; the program paints the face under the label. Also the face
// painters other widgets share and the per-item hover animation.
//
// Every colour handed to the draw list goes through ImGui::GetColorU32 (alpha times the
// style alpha), so faces fade with ImGui's own items inside a disabled block.
//
// Threads: main thread, inside a Dear ImGui frame, drawing into the current window.
#include "ui/look/LookState.hpp"

namespace zd::ui {

// The nine looks of styledButton.
enum class ButtonStyle : int {
  Plain = 0,         // neutral gradient face
  Frame = 1,         // Dear ImGui's own button frame, nothing else
  Raised = 2,        // raised face tinted with the accent colour
  RaisedLit = 3,     // raised face, always lit
  Ghost = 4,         // no face at rest; a soft fill while hovered
  RaisedSoft = 5,    // raised face at reduced strength
  Accent = 6,        // accent-filled face
  Tinted = 7,        // tinted face (the tint argument)
  TintedStrong = 8,  // tinted face, stronger
};

inline constexpr float kHoverRiseSeconds = 0.09f;
inline constexpr float kHoverFallSeconds = 0.16f;

// Hover value 0..1 of the last submitted item, eased towards its target (1 while hovered)
// with time constant riseSeconds or fallSeconds. An item seen for the first time, or
// unseen for more than 0.25 s, takes its target at once; an item without an ID gets its
// target and no entry. The map is cleared whole once it holds more than 1500 entries.
float hoverAnimation(HoverAnimationMap& map, bool hovered, float riseSeconds, float fallSeconds);

// A (rounded) rectangle whose colour runs from top to bottom, faded by the style alpha.
void fillVerticalGradient(ImDrawList* drawList, const ImVec4& top, const ImVec4& bottom, ImDrawFlags cornerFlags,
                          ImVec2 min, ImVec2 max, float rounding);

// The raised face of buttons, tinted with `accent`: hover h and strength s in 0..1.
void drawRaisedPanel(ImDrawList* drawList, bool pressed, const ImVec4& accent, ImVec2 min, ImVec2 max,
                     float rounding, float lineWidth, float hover, float strength);

// A face tinted with `tint`, without a highlight line.
void drawTintedPanel(ImDrawList* drawList, const ImVec4& tint, bool pressed, ImVec2 min, ImVec2 max,
                     float rounding, float strength, float hover);

// A button with one of the nine looks; true on the frame it is clicked. The label follows
// ImGui's rules ("##" hides the rest). Only Tinted and TintedStrong read `tint`.
bool styledButton(LookState& look, const char* label, ImVec2 size, ButtonStyle style,
                  const ImVec4& tint = ImVec4(0, 0, 0, 0));

// The large raised button (LOAD, SAVE) with a caption in the large font that may change
// without changing the item's ID. A disabled one never returns true and keeps the arrow
// cursor.
bool pillButton(LookState& look, const char* id, const char* caption, bool enabled, float width, float height);

}  // namespace zd::ui
