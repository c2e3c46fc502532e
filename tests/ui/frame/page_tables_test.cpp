// The page's decision tables: the status pill's word, colour, pulse and glow for every
// state, and which cards have the active look.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/frame/CardLayout.hpp"
#include "ui/look/Palette.hpp"
#include "ui/frame/StatusPill.hpp"
#include "zuzo/Runner.hpp"

namespace zd::ui {
namespace {

// In these rows the source matters only during playback: with code 4 playing, 1 gives the original
// in red and 0 the prepared take in green. Saving replaces the word, the colour and the pulse but
// not active, which still follows the code, so SAVING with code 0 stays inactive. The pulse runs
// whenever busy or saving is set.
TEST(PagePill, WordColourPulseAndGlowForEveryState) {
  struct Row {
    int code;
    bool busy, saving, playing;
    int source;
    const char* word;
    const ImVec4* colour;
    bool pulsing, active;
  };
  // clang-format off
  const Row rows[] = {
    {0, false, false, false, 0, "NO FILE",          &colTextMuted, false, false},
    {1, true,  false, false, 0, "LOADING",          &colBlue,      true,  true},
    {2, true,  false, false, 0, "ANALYZING",        &colAccent,    true,  true},
    {3, true,  false, false, 0, "PREPARING",        &colAccent,    true,  true},
    {4, false, false, false, 1, "PREPARED",         &colGreen,     false, true},
    {4, false, false, true,  1, "PLAYING ORIGINAL", &colRed,       false, true},
    {4, false, false, true,  0, "PLAYING PREPARED", &colGreen,     false, true},
    {5, false, false, false, 0, "CAN'T PREPARE",    &colRed,       false, true},
    {6, true,  false, false, 0, "ALIGNING",         &colAccent,    true,  true},
    // A save shows over every state, also over playback and with no take at all.
    {4, false, true,  true,  1, "SAVING",           &colAccent,    true,  true},
    {0, false, true,  false, 0, "SAVING",           &colAccent,    true,  false},
    {3, true,  true,  false, 0, "SAVING",           &colAccent,    true,  true},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "code " << r.code << " saving " << r.saving << " playing " << r.playing);
    const PillLook look = statusPillLook(static_cast<prep::StatusCode>(r.code), r.busy, r.saving, r.playing, r.source);
    EXPECT_STREQ(look.word, r.word);
    // Compares addresses, not channel values: the look has to point at the palette constant
    // itself, and an equal colour stored elsewhere would fail.
    EXPECT_EQ(look.colour, r.colour);
    EXPECT_EQ(look.pulsing, r.pulsing);
    EXPECT_EQ(look.active, r.active);
  }
}

TEST(PagePill, DotSwingsBetweenFortyFivePercentAndFullWhilePulsing) {
  // Both start at the opposite end of the range, so the first sample replaces them. The times run
  // from 0 to 1.999 in steps of 0.001, and both extremes must fall within that span.
  float lo = 1.0f, hi = 0.0f;
  for (int i = 0; i < 2000; ++i) {
    const float p = pillPulse(true, i * 0.001);
    lo = std::fmin(lo, p);
    hi = std::fmax(hi, p);
  }
  EXPECT_NEAR(lo, 0.45f, 1e-3f);
  EXPECT_NEAR(hi, 1.0f, 1e-3f);
  EXPECT_EQ(pillPulse(false, 0.3), 1.0f);
}

// The load card is active in every row, amount in all but idle, and listen, report and save only
// when ready. Align is active outside idle too, and a lead switches it on even in idle, which is
// the one place in this table where the lead changes the outcome.
TEST(PageCards, ActiveLookFollowsStatusAndLead) {
  using prep::StatusCode;
  struct Row {
    const char* state;
    StatusCode code;
    bool lead;
    bool load, amount, listen, report, align, save;
  };
  // clang-format off
  const Row rows[] = {
    {"idle",           StatusCode::Idle,       false, true, false, false, false, false, false},
    {"idle with lead", StatusCode::Idle,       true,  true, false, false, false, true,  false},
    {"reading",        StatusCode::Reading,    false, true, true,  false, false, true,  false},
    {"aligning",       StatusCode::Aligning,   true,  true, true,  false, false, true,  false},
    {"processing",     StatusCode::Processing, false, true, true,  false, false, true,  false},
    {"ready",          StatusCode::Ready,      false, true, true,  true,  true,  true,  true},
    {"error",          StatusCode::Error,      false, true, true,  false, false, true,  false},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    // The order here has to match the order of kCardPlaces, because one index reads both; moving a
    // card there without moving its flag here would check it against another card's column.
    const bool expected[6] = {r.load, r.amount, r.listen, r.report, r.align, r.save};
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(cardActiveLook(kCardPlaces[i].active, r.code, r.lead), expected[i]) << kCardPlaces[i].name;
  }
}

}  // namespace
}  // namespace zd::ui
