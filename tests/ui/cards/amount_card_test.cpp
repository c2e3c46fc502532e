// The amount card: its record for the runner, its copy of the runner's settings and the
// target entries; then the real card on the real plug-in: a drag hands one value over on
// release, a double click resets, and restored targets show their entry and ceiling.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "tests/ui/PageFixture.hpp"
#include "ui/cards/AmountCardModel.hpp"
#include "ui/Texts.hpp"

namespace zd::ui {
namespace {

TEST(AmountModel, SettingsRecordAndTargetEntry) {
  const float amounts[5] = {40.0f, 110.0f, 0.03f, 150.0f, 75.0f};
  const prep::Settings s = amountSettings(amounts, -20.0f);
  EXPECT_FLOAT_EQ(s.cleanup, 0.4f);
  EXPECT_FLOAT_EQ(s.level, 1.1f);
  EXPECT_FLOAT_EQ(s.deess, 0.0003f);
  EXPECT_FLOAT_EQ(s.demud, 1.5f);
  EXPECT_EQ(s.targetLufs, -20.0f);
  EXPECT_FLOAT_EQ(s.debreath, 0.75f);
  EXPECT_EQ(prep::normalizedSettings(s).deess, 0.0f) << "0.03 % reaches the runner as 0";

  // The ceiling that follows a target is the settings rule's (vora_settings_test.cpp).
  const struct {
    float lufs;
    int entry;
  } cases[] = {
      {-14.0f, 0}, {-16.0f, 1}, {-18.0f, 2}, {-20.0f, 3}, {-23.0f, 4},
      {-17.3f, 2}, {-15.5f, 1}, {-21.0f, 2}, {-30.0f, 2}, {-10.0f, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(targetEntryFor(c.lufs), c.entry) << c.lufs;
}

// The page shows the runner's settings on the knobs; a knob handed back untouched must
// reach the runner as the very value it holds, or a click would prepare the take again.
TEST(AmountModel, ShownSettingsComeBackAsTheRunnerHoldsThem) {
  for (int step = 0; step <= 1500; ++step) {
    prep::Settings held;
    held.cleanup = held.level = held.deess = held.demud = held.debreath = static_cast<float>(step) / 1000.0f;
    held.targetLufs = -30.0f + static_cast<float>(step % 201) / 10.0f;
    held = prep::normalizedSettings(held);
    float percent[kAmountKnobCount];
    float target = 0.0f;
    showSettings(held, percent, target);
    const prep::Settings back = prep::normalizedSettings(amountSettings(percent, target));
    for (int i = 0; i < prep::kControlCount; ++i)
      ASSERT_EQ(back.*prep::kControlFields[i], held.*prep::kControlFields[i])
          << prep::kControlRules[i].name << " at step " << step;
  }
  float percent[kAmountKnobCount];
  float target = 0.0f;
  showSettings(prep::Settings{}, percent, target);
  for (int i = 0; i < kAmountKnobCount; ++i) EXPECT_EQ(percent[i], kAmountKnobs[i].defaultPercent) << i;
  EXPECT_EQ(target, -18.0f);
}

class AmountCard : public test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    ui = &openUi();
  }

  prep::Settings settings() { return runner().currentSettings(); }

  // The centre of a knob from its group's rectangle (the face sits 23 units above the
  // group's lower edge), on whole pixels.
  ImVec2 knobCentre(const test::PageProbe& probe, int i) const {
    const float z = ui->zoom;
    return ImVec2(std::floor(probe.min(i).x + 23.0f * z), std::floor(probe.max(i).y - 23.0f * z));
  }

  // The texts the frame's items drew, through Dear ImGui's log.
  std::string frameText() {
    ImGuiContext& g = *host->context();
    ImGuiIO& io = host->io();
    const auto saved = io.SetClipboardTextFn;
    io.SetClipboardTextFn = [](void*, const char* text) { captured() = text; };
    captured().clear();
    g.LogEnabled = true;
    g.LogType = ImGuiLogType_Clipboard;
    g.LogLinePosY = FLT_MAX;
    g.LogLineFirstItem = true;
    g.LogDepthRef = 0;
    host->turn();
    io.SetClipboardTextFn = saved;
    return captured();
  }
  static std::string& captured() {
    static std::string text;
    return text;
  }

  DISTRHO::ZandrelUI* ui = nullptr;
};

TEST_F(AmountCard, DragHandsOneValueToTheRunnerOnlyAfterRelease) {
  test::PageProbe probe(ui::texts::kCleanupLabel);
  host->turn();
  ASSERT_TRUE(probe.seen(0));
  ImVec2 m = knobCentre(probe, 0);
  host->setMouse(m.x, m.y, false);
  host->turn();
  host->setMouse(m.x, m.y, true);
  host->turn();
  // 88 px down at 150 % per 220 px: 100 % to 40 %.
  for (int i = 0; i < 8; ++i) {
    m.y += 11.0f;
    host->setMouse(m.x, m.y, true);
    host->turn();
    EXPECT_EQ(settings().cleanup, 1.0f) << "nothing is sent while the button is held";
    EXPECT_TRUE(ui->zuzoEditing);
  }
  EXPECT_FLOAT_EQ(ui->zuzoAmounts[0], 40.0f);
  host->setMouse(m.x, m.y, false);
  host->turn();
  EXPECT_FLOAT_EQ(settings().cleanup, 0.4f);
  EXPECT_FALSE(ui->zuzoEditing);
  const prep::Settings untouched;
  EXPECT_EQ(settings().level, untouched.level);
  EXPECT_EQ(settings().debreath, untouched.debreath);
  EXPECT_EQ(settings().targetLufs, untouched.targetLufs);
  run(0.2);
  EXPECT_FLOAT_EQ(ui->zuzoAmounts[0], 40.0f) << "the knob shows what the runner holds";
}

TEST_F(AmountCard, DoubleClickResetsToEachKnobsDefault) {
  runner().setSettings({1.3f, 1.0f, 1.0f, 1.0f, -18.0f, 1.2f});
  test::PageProbe probe(ui::texts::kDebreathLabel, ui::texts::kCleanupLabel);
  host->turn();
  host->turn();
  ASSERT_FLOAT_EQ(ui->zuzoAmounts[4], 120.0f);
  for (int i : {0, 1}) {
    const ImVec2 m = knobCentre(probe, i);
    host->setMouse(m.x, m.y, false);
    host->turn();
    for (bool down : {true, false, true}) {
      host->setMouse(m.x, m.y, down);
      host->turn();
    }
    host->setMouse(m.x, m.y, false);
    host->turn();
  }
  EXPECT_FLOAT_EQ(settings().debreath, 0.75f);
  EXPECT_FLOAT_EQ(settings().cleanup, 1.0f);
  EXPECT_FLOAT_EQ(ui->zuzoAmounts[4], 75.0f);
}

TEST_F(AmountCard, RestoredTargetsShowTheirEntryAndCeiling) {
  const struct {
    float target;
    const char* entry;
    const char* ceiling;
  } cases[] = {
      {-17.3f, "-18 LUFS (standard)", "Peaks stay under -1 dBFS."},
      {-14.0f, "-14 LUFS (hot)", "Peaks stay under -1 dBFS."},
      {-20.0f, "-20 LUFS", "Peaks stay under -4 dBFS."},
      {-23.0f, "-23 LUFS (quiet)", "Peaks stay under -6 dBFS."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    runner().setSettings({1.0f, 1.0f, 1.0f, 1.0f, c.target, 0.75f});
    host->turn();
    const std::string text = frameText();
    EXPECT_NE(text.find(std::string("{ ") + c.entry + " }"), std::string::npos) << text;
    EXPECT_NE(text.find(c.ceiling), std::string::npos) << text;
    EXPECT_FLOAT_EQ(ui->zuzoTargetLufs, c.target) << "kept until an entry is chosen";
    EXPECT_FLOAT_EQ(settings().targetLufs, c.target);
  }
}

TEST_F(AmountCard, ChoosingATargetHandsItOverOnRelease) {
  test::PageProbe probe(ui::texts::kTargetCombo);
  host->turn();
  ASSERT_TRUE(probe.seen(0));
  auto click = [&](ImVec2 at) {
    host->setMouse(at.x, at.y, false);
    host->turn();
    host->setMouse(at.x, at.y, true);
    host->turn();
    host->setMouse(at.x, at.y, false);
    host->turn();
  };
  click(probe.centre(0));
  run(0.3);  // the list's appear animation
  ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->Active) << "the list is open";
  // Entry 3 ("-20 LUFS"): rows of one text line plus the item spacing.
  const float pitch = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  const ImVec2 entry(list->ContentRegionRect.Min.x + 20.0f,
                     list->ContentRegionRect.Min.y + 3.0f * pitch + 0.5f * ImGui::GetTextLineHeight());
  host->setMouse(entry.x, entry.y, false);
  host->turn();
  host->setMouse(entry.x, entry.y, true);
  host->turn();
  EXPECT_EQ(settings().targetLufs, -18.0f) << "the button is still held";
  host->setMouse(entry.x, entry.y, false);
  host->turn();
  host->turn();
  EXPECT_EQ(settings().targetLufs, -20.0f);
  EXPECT_FALSE(ui->zuzoEditing);
}

}  // namespace
}  // namespace zd::ui
