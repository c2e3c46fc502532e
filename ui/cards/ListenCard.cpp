// The listen card: the body of its card section (ui/frame/CardLayout.hpp), drawn inside the card's child
// region with the card's accent colour in force. The waveform, the four playback buttons, the
// time and a note on the sound output. It writes only the runner's playback atomics.
#include <algorithm>

#include "ui/widgets/Buttons.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/cards/ListenCardModel.hpp"
#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"
#include "ui/cards/Waveform.hpp"
#include "ui/ZandrelUI.hpp"
#include "ui/widgets/Tooltip.hpp"

namespace DISTRHO {

namespace texts = zd::ui::texts;
using zd::ui::ButtonStyle;

// Drawing and click handling both work from the zuzoStatus and zuzoLive copies gathered into view.
// A click writes to the runner but leaves view alone, so the rest of this pass still draws the
// state from before the click.
void ZandrelUI::drawListenCard(ZandrelPlugin* plugin) {
  const float z = zoom;
  drawSectionTitle(texts::kListenNumber, texts::kListenTitle, texts::kListenSubtitle);
  if (plugin == nullptr) return;
  zd::prep::Runner& runner = plugin->runner();

  zd::ui::WaveView view;
  view.overview = &waveOverview;
  // A result alone is not enough: without points or a positive length there is nothing to draw or
  // seek in. This flag also enables the buttons and decides whether the time and note appear.
  view.shown = zuzoStatus.hasResult && waveOverview.points > 0 && zuzoStatus.seconds > 0.0;
  view.busy = zuzoStatus.busy;
  view.statusCode = zuzoStatus.code;
  view.durationSeconds = zuzoStatus.seconds;
  view.playing = zuzoLive.playing;
  view.playSource = zuzoLive.playSource;
  view.positionSeconds = zuzoLive.playPosition;
  // Source 0 is the prepared take and 1 the original, the same numbers the buttons store in
  // requestedSource.
  const bool playingPrepared = view.playing && view.playSource == 0;
  const bool playingSource = view.playing && view.playSource == 1;

  // Taken before the panel is drawn, because drawing moves the cursor and the button row is placed
  // from this corner.
  const ImVec2 panel = ImGui::GetCursorScreenPos();
  const double seek = zd::ui::drawWavePanel(*this, view, ImGui::GetContentRegionAvail().x);
  // A negative value means no seek; 0.0 is a real seek to the start, hence >= and not >.
  if (seek >= 0.0) zd::ui::playFrom(runner, view.playing, view.playSource, seek);

  // The button row, 2 units under the panel.
  const float rowY = panel.y + zd::ui::kWavePanelHeight * z + 2.0f * z;
  ImGui::SetCursorScreenPos(ImVec2(panel.x, rowY));
  const float rowHeight = 30.0f * z;
  const float gap = 8.0f * z;
  ImGui::BeginDisabled(!view.shown);
  if (zd::ui::styledButton(*this, playingPrepared ? texts::kPlayingPrepared : texts::kPlayPrepared,
                           ImVec2(150.0f * z, rowHeight), playingPrepared ? ButtonStyle::RaisedLit : ButtonStyle::Raised)) {
    // The source is stored before the play flag, so playback is not switched on while the old
    // source is still requested. No seek is stored here, so this button asks for no jump.
    runner.requestedSource.store(0);
    runner.playing.store(true);
  }
  ImGui::SameLine(0.0f, gap);
  if (zd::ui::styledButton(*this, playingSource ? texts::kPlayingOriginal : texts::kPlayOriginal,
                           ImVec2(150.0f * z, rowHeight), playingSource ? ButtonStyle::TintedStrong : ButtonStyle::Plain,
                           zd::ui::colRed)) {
    runner.requestedSource.store(1);
    runner.playing.store(true);
  }
  // The hover test refers to the last item drawn, so this must stay directly after the original
  // button.
  if (tooltipsOn && zd::ui::compat::itemHoveredForTooltip()) zd::ui::showTooltip(texts::kOriginalTooltip);
  ImGui::SameLine(0.0f, gap);
  if (zd::ui::styledButton(*this, texts::kStop, ImVec2(70.0f * z, rowHeight), ButtonStyle::Plain))
    runner.playing.store(false);
  ImGui::SameLine(0.0f, gap);
  // While playing this only jumps to 0; when stopped it also picks the last source and starts
  // playback.
  if (zd::ui::styledButton(*this, texts::kFromStart, ImVec2(96.0f * z, rowHeight), ButtonStyle::Plain))
    zd::ui::playFrom(runner, view.playing, view.playSource, 0.0);
  // Closed before the early return below, since each BeginDisabled needs its EndDisabled.
  ImGui::EndDisabled();
  if (!view.shown) return;

  // Time and note on the buttons' text line.
  const float textY = rowY + (rowHeight - ImGui::GetTextLineHeight()) * 0.5f;
  ImGui::SameLine(0.0f, 14.0f * z);
  // SameLine supplies the x just right of the last button; only y is replaced, to centre the text.
  // A 14 px line in a 30 px row starts 8 px down.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, textY));
  char time[80];
  zd::ui::formatPlayTime(view.positionSeconds, view.durationSeconds, time);
  ImGui::TextUnformatted(time);
  ImGui::SameLine(0.0f, 14.0f * z);
  if (playbackStalled()) {
    if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, z));
    // Measured after the small font is pushed, so the height is that of the lines really drawn.
    // The extra z matches the item spacing set above: two 12 px lines at zoom 1 make 25 px,
    // starting 2.5 px below the row's top.
    const float noteHeight = 2.0f * ImGui::GetTextLineHeight() + z;
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, rowY + (rowHeight - noteHeight) * 0.5f));
    // The group makes the second line start at the first one's x; without it that line would
    // return to the window's left edge.
    ImGui::BeginGroup();
    ImGui::PushStyleColor(ImGuiCol_Text, zd::ui::colRed);
    ImGui::TextUnformatted(texts::kStallNote);
    ImGui::TextUnformatted(texts::kStallAdvice);
    ImGui::PopStyleColor();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    if (fontSmall != nullptr) ImGui::PopFont();
  } else {
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, textY));
    ImGui::PushStyleColor(ImGuiCol_Text, zd::ui::colTextMuted);
    // Said plainly when there is no device: the silent clock plays, but nothing is heard.
    ImGui::TextUnformatted(getSoundOutput() == SoundOutput::None ? texts::kPlaysSilently : texts::kPlaysThrough);
    ImGui::PopStyleColor();
  }
}

}  // namespace DISTRHO
