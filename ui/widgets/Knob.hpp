#pragma once
// Rotary knobs. The interaction layer is a general knob widget: an invisible square button
// with drag behaviour, a centred title, an optional value tooltip and drag field, and seven
// drawing variants in the widget's own style colours. The amount knob uses that widget for
// its interaction and title only (its style colours pushed fully transparent) and paints its
// own face: glow, track ring, value arc, shaded body, rim, pointer and the value below.
//
// Threads: main thread, inside a Dear ImGui frame, drawing into the current window.
#include <imgui.h>

#include <map>

#include "ui/look/LookState.hpp"

namespace zd::ui {

// What the widget found for one knob in this frame.
struct KnobGeometry {
  float radius = 0.0f;  // half the knob's width, pixels
  bool valueChanged = false;
  ImVec2 center{0.0f, 0.0f};
  bool isActive = false;
  bool isHovered = false;
  float angleMin = 2.3561945f;  // 0.75 pi, lower left; the sweep runs clockwise on screen
  float angleMax = 7.0685835f;  // 2.25 pi, lower right
  float t = 0.0f;                  // value's share of the range
  float angle = 0.0f;
  float angleCos = 0.0f;
  float angleSin = 0.0f;
};

// Flags of knobWidget (bits).
inline constexpr int kKnobNoTitle = 1;
inline constexpr int kKnobNoInput = 2;
inline constexpr int kKnobValueTooltip = 4;
inline constexpr int kKnobDragHorizontal = 8;

// Variants of knobWidget; any other value draws nothing.
inline constexpr int kKnobTick = 1;
inline constexpr int kKnobDot = 2;
inline constexpr int kKnobWiper = 4;
inline constexpr int kKnobWiperOnly = 8;
inline constexpr int kKnobWiperDot = 16;
inline constexpr int kKnobStepped = 32;
inline constexpr int kKnobSpace = 64;

// A colour set of the widget: the one used is `active` while the knob is held, `hovered`
// while hovered, else `base`. A colour whose alpha byte is 0 draws nothing.
struct KnobColours {
  ImU32 base = 0;
  ImU32 hovered = 0;
  ImU32 active = 0;
  ImU32 pick(const KnobGeometry& k) const { return k.isActive ? active : (k.isHovered ? hovered : base); }
};

// The widget's three sets from the current style: primary {ButtonActive, ButtonHovered,
// ButtonHovered}, secondary the same with red, green and blue halved, track FrameBg.
KnobColours knobPrimaryColours();
KnobColours knobSecondaryColours();
KnobColours knobTrackColours();

// The drag, title, tooltip and drag field of a knob. speed 0: a full sweep over 250 px;
// size 0: four font sizes wide (else size times the font global scale); a null format is
// "%.3f". Dragging up raises the value unless kKnobDragHorizontal.
KnobGeometry knobWithDrag(const char* label, float* value, float minimum, float maximum, float speed,
                          const char* format, float size, int flags);

// knobWithDrag, then the variant. Returns whether the value changed.
bool knobWidget(const char* label, float* value, float minimum, float maximum, float speed, const char* format,
                int variant, float size, int flags, int steps);

void drawKnobVariant(const KnobGeometry& knob, int variant, int steps);

// Primitives of the variants; radii and widths are fractions of the knob's radius.
// An arc of radius `fraction` from angle a0 to a1, drawn as cubic Bezier pieces.
void drawKnobArc(const KnobGeometry& knob, float fraction, float width, float a0, float a1, const KnobColours& colours);
// A filled circle at the centre, drawn only when at least 0.5 px in radius.
void drawKnobCircle(const KnobGeometry& knob, float fraction, const KnobColours& colours, int segments);
// A line along `angle` from radius `from` to `to`.
void drawKnobTick(const KnobGeometry& knob, float from, float to, float width, float angle,
                  const KnobColours& colours);
// A regular n-gon (n clamped to 3..512) of radius `size`, `distance` from the centre along `angle`.
void drawKnobDot(const KnobGeometry& knob, float size, float distance, float angle, const KnobColours& colours,
                 int segments);

// Shown value of one knob, eased toward the drawn value.
struct KnobDisplayValue {
  float shown = 0.0f;
  double lastSeen = 0.0;  // ImGui clock, seconds
};
using KnobDisplayMap = std::map<ImGuiID, KnobDisplayValue>;

inline constexpr double kKnobDisplayStaleSeconds = 0.25;
inline constexpr std::size_t kKnobDisplayLimit = 800;

// The share 0..1 to draw for the last item (the knob widget's group): t itself for an item
// without an ID, one held, one new or one unseen for more than 0.25 s; otherwise eased toward
// t with a 55 ms time constant, snapping within 0.0004. The map is cleared whole once it
// holds more than 800 entries.
float knobDisplayValue(KnobDisplayMap& map, float t);

// The amount knob's face around `center`: t 0..1 is the value, hover 0..1 its hover value,
// origin the share the value arc starts from (negative: the top when bipolar, else the
// lower left end).
void drawKnobFace(const LookState& look, KnobDisplayMap& shown, ImDrawList* drawList, bool bipolar, ImVec2 center,
                  float radius, float t, float hover, float origin);

// The text under an amount knob: "off" below 0.5 %, else the whole percent ("0%" at 0.5).
void amountText(float value, char (&text)[32]);

// An amount knob of 0..150 % at cursor position (x, y) of the current window, titled
// `label` (also its ID scope): 220 px of vertical drag sweep the range at every zoom, a
// double click returns it to defaultValue, and its value shows below ("off" under 0.5 %).
// `value` is written only on a change; returns whether it changed.
bool amountKnob(LookState& look, KnobDisplayMap& shown, const char* label, const char* tooltip, float& value, float x,
                float y, float defaultValue);

}  // namespace zd::ui
