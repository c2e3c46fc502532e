// One full frame of the look kit, built headless: the header stroke twice, six cards with
// their titles (one with a progress bar), nine buttons, then Dear ImGui's render pass.
// The target is a median of at most 1 ms CPU per frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>

#include "ui/look/Art.hpp"
#include "ui/widgets/Buttons.hpp"
#include "ui/widgets/CardFrame.hpp"
#include "ui/look/Fonts.hpp"
#include "ui/look/Palette.hpp"
#include "ui/look/Theme.hpp"

namespace {

// Builds and renders one frame. The caller must already have a current context with a display
// size, a built font atlas and the theme applied; the draw data stays readable until the next
// NewFrame.
void lookFrame(zd::ui::LookState& look) {
  const float z = look.zoom;
  ImGuiIO& io = ImGui::GetIO();
  // A fixed step makes Dear ImGui's clock advance equally per frame, whatever the real speed: 120
  // warm-up frames are 2 s of its time.
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("TESK", nullptr, 0x203F);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float fade = zd::ui::animationClock(look, "header");
  zd::ui::drawProceduralArt(look, dl, zd::ui::kBrandRed, "header", true, ImVec2(24 * z, 40 * z), 150 * z, 4.2f * z, fade);
  zd::ui::drawProceduralArt(look, dl, zd::ui::kBrandRed, "header", true, ImVec2(24 * z, 44 * z), 150 * z, 4.2f * z, fade);
  zd::ui::drawBadge(look, dl, ImVec2(200 * z, 20 * z), ImVec2(320 * z, 60 * z), ImVec2(210 * z, 28 * z), "ZUZO");

  static const char* const kNumbers[6] = {"1", "2", "3", "4", "5", "6"};
  static const char* const kTitles[6] = {"LOAD", "AMOUNTS", "LISTEN", "WHAT IT DID", "ALIGN", "SAVE"};
  int button = 0;
  for (int card = 0; card < 6; ++card) {
    // Three columns and two rows: card 4 falls in column 1, row 1, at (328, 390) before zoom. At
    // zoom 1 the last card ends at (940, 675), inside the 960 x 724 display.
    const ImVec2 min((16 + (card % 3) * 312) * z, (90 + (card / 3) * 300) * z);
    const ImVec2 max(min.x + 300 * z, min.y + 285 * z);
    look.accentColour = zd::ui::colTintGreen;
    zd::ui::drawCard(look, dl, look.accentColour, true, min, max, 7 * z);
    ImGui::SetCursorScreenPos(ImVec2(min.x + 12 * z, min.y + 12 * z));
    ImGui::PushID(card);
    zd::ui::drawSectionTitle(look, kNumbers[card], kTitles[card], card == 0 ? "WAV, MP3, FLAC, AIFF" : nullptr);
    if (card == 0) {
      zd::ui::drawProgressBar(look, "Analysing 42%", look.accentColour, 0.42f, 276 * z);
      zd::ui::pillButton(look, "##load", "LOAD VOCAL FILE", true, 276 * z, 44 * z);
      ++button;
    }
    // The count runs across cards: card 0 has the pill and two buttons, cards 1 to 3 two each,
    // which makes nine, so cards 4 and 5 get none. The styles drawn here are therefore 1 to 8.
    for (int k = 0; k < 2 && button < 9; ++k, ++button) {
      // The label is the same for each button, so the card and button IDs together keep the
      // widgets distinct.
      ImGui::PushID(k);
      const zd::ui::ButtonStyle style = static_cast<zd::ui::ButtonStyle>(button % 9);
      zd::ui::styledButton(look, "PLAY PREPARED##b", ImVec2(130 * z, 30 * z), style, zd::ui::colRed);
      ImGui::PopID();
      ImGui::SameLine();
    }
    // Ends the row that the last SameLine left open.
    ImGui::NewLine();
    ImGui::PopID();
  }
  ImGui::End();
  ImGui::Render();
}

void BM_LookFrame(benchmark::State& state) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // No settings file is read or written, so saved window state cannot alter the frame.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(960, 724);
  zd::ui::LookState look;
  zd::ui::buildFonts(look);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Without a renderer backend, this call makes sure the atlas is built before the first NewFrame;
  // the pixels themselves go unused.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  zd::ui::applyTheme(false, 0);
  zd::ui::applyStyle(look);
  // Reach the fully drawn stroke before timing.
  for (int i = 0; i < 120; ++i) lookFrame(look);
  std::size_t vertices = 0;
  for (auto _ : state) {
    lookFrame(look);
    vertices = static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  ImGui::DestroyContext(context);
}

}  // namespace

BENCHMARK(BM_LookFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
