#pragma once
// Where the six Vora cards sit and when each has its active look (the card section wrapper
// that frames a card and runs its body is the UI's drawCardSection, in CardLayout.cpp).
//
// Threads: main thread, inside a Dear ImGui frame.
#include <imgui.h>

#include "ui/look/LookState.hpp"
#include "zuzo/StatusCode.hpp"

namespace zd::ui {

// When a card has its active look (its frame only: every body runs and guards itself).
enum class CardActive {
  Always,
  HasTake,        // the status is not idle
  Ready,          // a prepared take exists
  HasTakeOrLead,  // the status is not idle, or a lead vocal is loaded
};

enum class CardId { Load, Amount, Listen, Report, Align, Save };

// One card in layout units: x, y of the top left corner, width, height.
struct CardPlace {
  CardId card;
  const char* name;  // the child region's ImGui identifier
  float x, y, w, h;
  bool scroll;       // only the report card's region scrolls
  CardActive active;
};

// clang-format off
inline constexpr CardPlace kCardPlaces[6] = {
  //  card             name        x    y    w    h    scroll  active look
  {CardId::Load,   "pfile",    16,  66, 312, 152, false, CardActive::Always},
  {CardId::Amount, "pamount", 340,  66, 604, 152, false, CardActive::HasTake},
  {CardId::Listen, "pwave",    16, 228, 928, 224, false, CardActive::Ready},
  {CardId::Report, "preport",  16, 462, 540, 224, true,  CardActive::Ready},
  {CardId::Align,  "palign",  564, 462, 380,  86, false, CardActive::HasTakeOrLead},
  {CardId::Save,   "psave",   564, 556, 380, 130, false, CardActive::Ready},
};
// clang-format on

// Whether a card with the rule has its active look for a status code and lead flag.
bool cardActiveLook(CardActive rule, prep::StatusCode statusCode, bool leadLoaded);

}  // namespace zd::ui
