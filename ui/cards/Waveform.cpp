/*
 * Draws the waveform panel and turns a press or drag on it into a time to play from. drawWavePanel
 * places an invisible button for the mouse state, paints the background, and then either has
 * drawWaveContents draw the take or shows a message. The bars, the ride line and the play head
 * share one left edge and one column count, and the seek uses the same two, so the pointer matches
 * the picture. Two static vectors are reused between frames.
 */
#include "ui/cards/Waveform.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/UiHost.hpp"
#include "ui/widgets/Buttons.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/cards/ListenCardModel.hpp"
#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"
#include "ui/widgets/Tooltip.hpp"
#include "zuzo/Runner.hpp"

namespace zd::ui {
namespace {

ImU32 u32(const ImVec4& c) { return ImGui::GetColorU32(c); }

ImVec4 timesAlpha(const ImVec4& c, float k) { return ImVec4(c.x, c.y, c.z, c.w * k); }

// Both lanes' bars: one per column of at least 0.5 px half-height, written into space
// reserved for all of them at once.
void drawBars(ImDrawList* dl, const prep::WaveOverview& o, const std::vector<int>& bounds, int m, float x0, int n,
              float yT, float yB, float scale, ImU32 top, ImU32 bottom) {
  // Room for two rectangles per column, at 6 indices and 4 vertices each.
  dl->PrimReserve(12 * n, 8 * n);
  int drawn = 0;
  for (int j = 0; j < n; ++j) {
    const int a = bounds[static_cast<std::size_t>(j)];
    // Covers at least one point even when two boundaries coincide, as with more columns than
    // points: 5 and 5 become 5 to 6. The end never passes m.
    const PointRange r{a, std::min(std::max(bounds[static_cast<std::size_t>(j) + 1], a + 1), m)};
    const float x = x0 + static_cast<float>(j);
    const float hT = barHalfHeight(columnPeak(o.sourceEnvelope, r), scale);
    if (hT >= kMinBarHalfHeight) {
      dl->PrimRect(ImVec2(x, yT - hT), ImVec2(x + 1.0f, yT + hT), top);
      ++drawn;
    }
    const float hB = barHalfHeight(columnPeak(o.preparedEnvelope, r), scale);
    if (hB >= kMinBarHalfHeight) {
      dl->PrimRect(ImVec2(x, yB - hB), ImVec2(x + 1.0f, yB + hB), bottom);
      ++drawn;
    }
  }
  // Hands back what skipped bars left unused, or the draw list would keep unwritten vertices. With
  // 100 columns and 150 bars drawn, 50 rectangles go back: 300 indices and 200 vertices.
  dl->PrimUnreserve(6 * (2 * n - drawn), 4 * (2 * n - drawn));
}

// A lane's name on a plate of the panel's background: over a dense take, or in the light
// theme, the bars behind it would otherwise swallow the letters.
void laneLabel(ImDrawList* dl, ImFont* font, ImVec2 at, const ImVec4& colour, const char* text, float z) {
  const ImVec2 size = font->CalcTextSizeA(font->FontSize, 1.0e6f, 0.0f, text);
  const ImVec2 pad(3.0f * z, 1.0f * z);
  dl->AddRectFilled(ImVec2(at.x - pad.x, at.y - pad.y), ImVec2(at.x + size.x + pad.x, at.y + size.y + pad.y),
                    u32(timesAlpha(colWindowBg, 0.85f)), 3.0f * z);
  dl->AddText(font, font->FontSize, at, u32(colour), text);
}

}  // namespace

// Call only for a shown wave: the overview is dereferenced unchecked and the head's place is
// divided by the duration.
void drawWaveContents(const LookState& look, ImDrawList* dl, const WaveView& view, ImVec2 p, float w) {
  const float z = look.zoom;
  const prep::WaveOverview& o = *view.overview;
  const float x0 = p.x + 4.0f * z;
  const int n = waveColumnCount(w, z);
  const int m = usablePoints(o);
  // The lanes' centre lines, 32 units to either side of the divider that drawWavePanel draws at
  // 64.
  const float yT = p.y + 32.0f * z;
  const float yB = p.y + 96.0f * z;
  const float scale = kLaneHalfScale * z;

  // Column boundaries and the ride line's points are kept between frames (main thread only).
  static std::vector<int> bounds;
  static std::vector<ImVec2> ride;
  columnBoundaries(n, m, bounds);
  dl->AddLine(ImVec2(x0, yT), ImVec2(x0 + static_cast<float>(n), yT), u32(timesAlpha(colTextMuted, 0.22f)), 1.0f);
  dl->AddLine(ImVec2(x0, yB), ImVec2(x0 + static_cast<float>(n), yB), u32(timesAlpha(colAccent, 0.22f)), 1.0f);
  if (m > 0)
    drawBars(dl, o, bounds, m, x0, n, yT, yB, scale, u32(timesAlpha(colTextMuted, 0.62f)),
             u32(timesAlpha(colAccent, 0.88f)));

  // The ride line, one point every two columns.
  ride.clear();
  for (int j = 0; j < n; j += 2) {
    const int a = bounds[static_cast<std::size_t>(j)];
    const PointRange r{a, std::min(std::max(bounds[static_cast<std::size_t>(j) + 2], a + 1), m)};
    // Screen y grows downwards, so subtracting puts a positive offset above the lane's centre
    // line.
    ride.emplace_back(x0 + static_cast<float>(j), yT - rideOffset(largestRide(o.levelChange, r), z));
  }
  if (ride.size() >= 2) {
    const int count = static_cast<int>(ride.size());
    // A wider dark stroke goes first and leaves an edge on both sides of the green one, keeping it
    // readable over the bars.
    dl->AddPolyline(ride.data(), count, u32(ImVec4(0, 0, 0, 0.5f)), ImDrawFlags_None, 2.6f * z);
    dl->AddPolyline(ride.data(), count, u32(timesAlpha(colGreen, 0.95f)), ImDrawFlags_None, 1.3f * z);
  }

  // A stopped head at the very start is not drawn; stopped further in, it is drawn fainter and
  // without the dot.
  if (view.playing || view.positionSeconds > 0.0) {
    const double share = std::clamp(view.positionSeconds / view.durationSeconds, 0.0, 1.0);
    // On whole pixels: a picture changes only when the head has moved by one.
    const float x = x0 + std::round(static_cast<float>(share) * static_cast<float>(n));
    dl->AddLine(ImVec2(x, p.y + 3.0f), ImVec2(x, p.y + kWavePanelHeight * z - 3.0f),
                u32(timesAlpha(colText, view.playing ? 0.95f : 0.5f)), 1.5f * z);
    // The dot marks the lane being heard: the source on top, the prepared take below.
    if (view.playing) dl->AddCircleFilled(ImVec2(x, view.playSource == 1 ? yT : yB), 3.5f * z, u32(colText), 12);
  }
}

double drawWavePanel(LookState& look, const WaveView& view, float w) {
  const float z = look.zoom;
  const float height = kWavePanelHeight * z;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 q(p.x + w, p.y + height);
  ImGui::InvisibleButton(ui::texts::kWavePanel, ImVec2(w, height));
  // Both states belong to the last item, so they are read straight after the button.
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  layoutProbe(ui::texts::kWavePanel, p, q);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  fillVerticalGradient(dl, mixColour(colWindowBg, colShadow, 0.35f), colWindowBg, ImDrawFlags_RoundCornersAll, p, q,
                       6.0f * z);
  dl->AddRect(p, q, u32(timesAlpha(colLine, 0.7f)), 6.0f * z, ImDrawFlags_RoundCornersAll, 1.0f);
  const float split = p.y + 64.0f * z;
  dl->AddLine(ImVec2(p.x + 1.0f, split), ImVec2(p.x + w - 1.0f, split), u32(timesAlpha(colLine, 0.55f)), 1.0f);

  // Negative means no request; zero is a valid time, the start of the take.
  double seek = -1.0;
  if (view.shown) {
    dl->PushClipRect(ImVec2(p.x + 2.0f, p.y + 2.0f), ImVec2(q.x - 2.0f, q.y - 2.0f), true);
    drawWaveContents(look, dl, view, p, w);
    dl->PopClipRect();

    ImFont* font = look.fontSmall != nullptr ? look.fontSmall : ImGui::GetFont();
    // Labels come after the contents so that their plates cover the bars.
    laneLabel(dl, font, ImVec2(p.x + 8.0f * z, p.y + 4.0f * z), colText, ui::texts::kLaneOriginal, z);
    laneLabel(dl, font, ImVec2(p.x + 8.0f * z, split + 4.0f * z), colAccent, ui::texts::kLanePrepared, z);

    if (held) {
      const ImGuiIO& io = ImGui::GetIO();
      // Asks on the press itself and whenever the pointer moves sideways. Holding still asks for
      // nothing, so playback is not restarted in each frame.
      if (ImGui::IsMouseClicked(0) || io.MouseDelta.x != 0.0f)
        seek = seekTime(io.MousePos.x, p.x + 4.0f * z, waveColumnCount(w, z), view.durationSeconds);
    } else if (hovered && look.tooltipsOn && look.tooltipReady) {
      showTooltip(ui::texts::kWaveTooltip);
    }
  } else {
    // Work in progress is reported ahead of an earlier error.
    const char* text = view.busy                                   ? ui::texts::kWaveWorking
                       : view.statusCode == prep::StatusCode::Error ? ui::texts::kWaveNothing
                                                                    : ui::texts::kWaveEmpty;
    const ImVec2 ts = ImGui::CalcTextSize(text);
    // The plate hides the divider behind the text. At zoom 1, a text 100 px wide in a 300 px panel
    // starts at 100 and its plate runs from 90 to 210.
    dl->AddRectFilled(ImVec2(p.x + (w - ts.x) * 0.5f - 10.0f * z, split - ts.y),
                      ImVec2(p.x + (w + ts.x) * 0.5f + 10.0f * z, split + ts.y),
                      u32(mixColour(colWindowBg, colShadow, 0.2f)), 4.0f * z);
    dl->AddText(ImVec2(p.x + (w - ts.x) * 0.5f, split - ts.y * 0.5f), u32(colTextMuted), text);
    // Without a wave a press does nothing, so the plain arrow is requested.
    if (hovered) look.requestedCursor = DISTRHO::kMouseCursorArrow;
  }
  return seek;
}

}  // namespace zd::ui
