// Labels and value texts of the parameters, and the knob menu's parsing, clamping and
// rounding, as tables; then the knob menu itself through a real frame.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/ParamRows.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/widgets/KnobMenu.hpp"
#include "ui/edits/ParameterText.hpp"

using KnobMenuUi = zd::test::UiFixture;

namespace {

// The suite index of the module row with this name.
int32_t suiteIndexOf(const char* name) {
  for (uint32_t i = 0; i < zd::kModuleParamCount; ++i)
    if (std::strcmp(zd::kModuleParams[i].name, name) == 0) return static_cast<int32_t>(i);
  ADD_FAILURE() << "no module row " << name;
  return 0;
}

std::string valueText(const char* row, float value, size_t size = 48) {
  char text[64] = {};
  zd::ui::formatParameterValue(suiteIndexOf(row), text, size, value);
  return text;
}

}  // namespace

TEST(ParameterText, Labels) {
  const struct {
    uint32_t index;
    std::string label;
  } rows[] = {
      {0, "Bypass"}, {3, "Tone Match"}, {12, "Delay Time"}, {14, "A/B"}, {16, "Ring Notches"},
      {17, "EQ LOW CUT on"}, {18, "EQ LOW CUT type"}, {19, "EQ LOW CUT frequency"},
      {20, "EQ LOW on"}, {25, "EQ LOW dynamics"}, {29, "EQ BODY gain"}, {36, "EQ MUD Q"},
      {38, "EQ BOX on"}, {49, "EQ PRESENCE dynamics"}, {52, "EQ AIR frequency"},
      {56, "EQ HIGH CUT on"}, {57, "EQ HIGH CUT type"}, {58, "EQ HIGH CUT frequency"},
      {59, "FX Preset"}, {60, "EQ on / off"}, {61, "FX RACK on / off"},
      {62, zd::kModuleParams[0].name}, {429, zd::kModuleParams[367].name},
      {430, zd::kModuleParams[367].name}, {100000, zd::kModuleParams[367].name},
  };
  for (const auto& row : rows) EXPECT_EQ(zd::ui::parameterLabel(row.index), row.label) << row.index;
}

TEST(ParameterText, ValueTextsByKindAndUnit) {
  const struct {
    const char* row;
    float value;
    const char* text;
  } rows[] = {
      // Lists: the label at round(value - minimum); outside the labels "?".
      {"Comp Model", 0.0f, zd::kModuleParams[suiteIndexOf("Comp Model")].labels[0]},
      {"Comp Model", 2.5f, zd::kModuleParams[suiteIndexOf("Comp Model")].labels[3]},
      {"Comp Model", 8.0f, "?"},
      {"Comp Model", -0.6f, "?"},
      // Switches, integers, step patterns.
      {"Suite On", 0.5f, "Off"},
      {"Suite On", 0.51f, "On"},
      {"Comp Preset", 12.5f, "13"},
      {"Tune Shift", 2.5f, "+3 st"},
      {"Tune Shift", -2.5f, "-3 st"},
      {"Tune Shift", 0.0f, "+0 st"},
      {"Tape Stop Steps", 1234.4f, "1234"},
      // Continuous values by unit, halves away from zero.
      {"Pitch Bend Depth", 2.25f, "2.3 st"},
      {"Comp Auto Release", 42.5f, "43%"},
      {"Gate Ratio", 19.95f, "Limit"},
      {"Gate Ratio", 19.9f, "19.9:1"},
      {"Multiband Ratio", 2.5f, "2.5:1"},
      {"Gate Key Low Cut", 9950.0f, "10 kHz"},
      {"Gate Key Low Cut", 1250.0f, "1.3 kHz"},
      {"Gate Key Low Cut", 1000.0f, "1.0 kHz"},
      {"Gate Key Low Cut", 999.5f, "1000 Hz"},
      {"Gate Key Low Cut", 80.0f, "80 Hz"},
      {"Mix Level Target", 1.25f, "1.3 LUFS"},
      {"Master Loudness", -14.0f, "-14.0 LUFS"},
      {"Auto Low-Pass Resonance", 0.75f, "Q 0.8"},
      {"Doubler Detune", 9.25f, "9.3 ct"},
      {"Auto Pan Phase", 90.5f, "91 deg"},
      {"Master Ceiling", -1.0f, "-1.0 dBTP"},
      {"Gate Threshold", -3.25f, "-3.3 dB"},
      {"Gate Threshold", 6.0f, "+6.0 dB"},
      {"Gate Threshold", -0.04f, "+0.0 dB"},
      {"Gate Attack", 1500.0f, "1.50 s"},
      {"Gate Attack", 100.5f, "101 ms"},
      {"Gate Attack", 12.25f, "12.3 ms"},
      {"Gate Attack", 2.125f, "2.13 ms"},
      {"Room Decay", 0.125f, "0.13 s"},
      {"Room Bass Decay", 1.125f, "x1.13"},
      {"Intent Tone", -12.125f, "-12.13"},
  };
  for (const auto& row : rows) EXPECT_EQ(valueText(row.row, row.value), row.text) << row.row << " " << row.value;

  // Cut to the buffer, always terminated; an index outside the table reads its nearest row.
  EXPECT_EQ(valueText("Gate Attack", 1500.0f, 4), "1.5");
  char text[16];
  zd::ui::formatParameterValue(-5, text, sizeof text, 1.0f);
  EXPECT_STREQ(text, "On");
}

TEST(KnobMenu, TypedTextsAndTheValuesTheySet) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const uint32_t attack = 62 + static_cast<uint32_t>(suiteIndexOf("Gate Attack"));  // 0.05..50 ms
  const uint32_t model = 62 + static_cast<uint32_t>(suiteIndexOf("Comp Model"));    // list 0..7
  const uint32_t threshold = 62 + static_cast<uint32_t>(suiteIndexOf("Gate Threshold"));
  const struct {
    const char* text;
    bool parsed;
    float parsedValue;
  } parses[] = {{"1e3", true, 1000.0f}, {"-2.5", true, -2.5f}, {"7abc", true, 7.0f},
                {"e", false, 0.0f},    {"", false, 0.0f},      {"nan", false, 0.0f}};
  for (const auto& row : parses) {
    float value = 0.0f;
    EXPECT_EQ(zd::ui::parseKnobMenuText(row.text, value), row.parsed) << row.text;
    if (row.parsed) {
      EXPECT_EQ(value, row.parsedValue) << row.text;
    }
  }

  const struct {
    uint32_t index;
    float x;
    float expected;
  } sets[] = {
      {attack, 1000.0f, 50.0f},
      {attack, -1.0f, 0.05f},
      {attack, 3.3f, 3.3f},
      {attack, nan, zd::kModuleParams[attack - 62].def},
      {model, 2.5f, 3.0f},
      {model, -2.5f, 0.0f},
      {threshold, -12.25f, -12.25f},
      {2, 7.0f, 1.0f},   // a global control: the menu's own range 0..1, no rounding
      {2, 0.37f, 0.37f},
      {5000, 0.5f, 0.5f},  // an index past the table reads the last row
  };
  for (const auto& row : sets)
    EXPECT_EQ(zd::ui::knobMenuValue(row.index, row.x, 0.0f, 1.0f), row.expected) << row.index << " " << row.x;
}

TEST_F(KnobMenuUi, TypedValueIsOneClosedGestureAndOneEntry) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->setMouse(-100.0f, -100.0f, false);
  host->turn();
  const uint32_t attack = 62 + static_cast<uint32_t>(suiteIndexOf("Gate Attack"));
  zd::ui::KnobMenuState& menu = ui.knobMenuState;
  menu.paramIndex = attack;
  menu.defaultValue = zd::kModuleParams[attack - 62].def;
  menu.minValue = zd::kModuleParams[attack - 62].min;
  menu.maxValue = zd::kModuleParams[attack - 62].max;
  menu.title = "Gate Attack";
  menu.openRequest = true;
  menu.focusRequest = true;
  std::snprintf(menu.editText, sizeof menu.editText, "%s", "e");
  host->turn();
  host->turn();
  EXPECT_FALSE(menu.openRequest);
  EXPECT_FALSE(menu.focusRequest);
  ASSERT_EQ(host->context()->OpenPopupStack.Size, 1);

  // Not a number: ignored, the menu stays open.
  host->setKey(ImGuiKey_Enter, true);
  host->turn();
  host->setKey(ImGuiKey_Enter, false);
  host->turn();
  EXPECT_EQ(host->context()->OpenPopupStack.Size, 1);
  EXPECT_TRUE(ui.undoHistory.empty());

  // 1e3 ms is clamped to the range and set as one closed gesture, labelled with the title.
  // (Enter let go of the field: the user clicks into it again.)
  host->gestures.clear();
  menu.focusRequest = true;
  host->turn();
  host->turn();  // the field takes the keyboard in the frame after the request
  ImGui::GetIO().AddInputCharacter('1');
  ImGui::GetIO().AddInputCharacter('e');
  ImGui::GetIO().AddInputCharacter('3');
  host->turn();
  host->setKey(ImGuiKey_Enter, true);
  host->turn();
  host->setKey(ImGuiKey_Enter, false);
  host->turn();
  EXPECT_EQ(host->context()->OpenPopupStack.Size, 0);
  EXPECT_EQ(plugin->getParameterValue(attack), 50.0f);
  ASSERT_EQ(host->gestures.size(), 2u);
  EXPECT_TRUE(host->gestures[0].started);
  EXPECT_FALSE(host->gestures[1].started);
  ASSERT_EQ(ui.undoHistory.size(), 1u);
  EXPECT_EQ(ui.undoHistory[0].label, "Gate Attack");
}
