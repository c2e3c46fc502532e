// The listen card alone, at window size XL with a 1600-point overview while the source plays:
// the card body inside its card section, then Dear ImGui's render pass. The target is at
// most 0.5 ms CPU per frame. The whole page's frame is measured beside it for scale.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <memory>

#include "core/ZandrelPlugin.hpp"
#include "host/headless/HeadlessHost.hpp"
#include "tests/zuzo/runner/RunnerTestAccess.hpp"
#include "ui/frame/CardLayout.hpp"
#include "ui/look/Palette.hpp"
#include "ui/ZandrelUI.hpp"

namespace {

constexpr int kPoints = 1600;

// A plug-in and its window at XL, with a take of 1600 points published to the window.
struct Rig {
  Rig() {
    plugin = std::make_unique<DISTRHO::ZandrelPlugin>();
    plugin->setEditorValue(11, 3.0f);  // XL
    host = std::make_unique<DISTRHO::HeadlessHost>(plugin.get());
    ui = static_cast<DISTRHO::ZandrelUI*>(host->createUi());
    zd::prep::Runner& runner = plugin->runner();
    zd::prep::RunnerTestAccess::editStatus(runner, [](zd::prep::Status& s) {
      s.code = zd::prep::StatusCode::Ready;
      s.hasResult = true;
      s.seconds = 180.0;
      s.generation += 1;
    });
    zd::prep::RunnerTestAccess::editOverview(runner, [](zd::prep::WaveOverview& o) {
      o.points = kPoints;
      o.sourceEnvelope.resize(kPoints);
      o.preparedEnvelope.resize(kPoints);
      o.levelChange.resize(kPoints);
      o.pointKinds.assign(kPoints, 0);
      for (int i = 0; i < kPoints; ++i) {
        const float phrase = 0.5f + 0.5f * std::sin(0.013f * static_cast<float>(i));
        o.sourceEnvelope[i] = phrase * (0.4f + 0.3f * std::sin(0.37f * static_cast<float>(i)));
        o.preparedEnvelope[i] = 0.6f + 0.2f * std::sin(0.37f * static_cast<float>(i));
        o.levelChange[i] = 14.0f * std::sin(0.021f * static_cast<float>(i));
      }
    });
    runner.requestedSource.store(1);
    runner.positionSeconds.store(61.3);
    runner.playing.store(true);
    for (int i = 0; i < 30; ++i) host->turn();  // fonts built, overview copied
  }

  // One frame that draws only the listen card's section.
  void cardFrame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("TESK", nullptr, 0x203F);
    const zd::ui::CardPlace& card = zd::ui::kCardPlaces[2];
    ui->drawCardSection(
        card.name, [this] { ui->drawListenCard(plugin.get()); }, card.scroll, &zd::ui::colTintGreen, true,
        card.x, card.y, card.w, card.h);
    ImGui::End();
    ImGui::Render();
  }

  std::unique_ptr<DISTRHO::ZandrelPlugin> plugin;
  std::unique_ptr<DISTRHO::HeadlessHost> host;
  DISTRHO::ZandrelUI* ui = nullptr;
};

void BM_ListenCardXL(benchmark::State& state) {
  Rig rig;
  for (int i = 0; i < 10; ++i) rig.cardFrame();
  std::size_t vertices = 0;
  for (auto _ : state) {
    rig.cardFrame();
    vertices = static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["zoom"] = rig.ui->zoom;
}

void BM_WholePageXL(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.host->turn();
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}

}  // namespace

BENCHMARK(BM_ListenCardXL)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_WholePageXL)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
