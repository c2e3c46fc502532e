#pragma once
// What the ALIGN TO LEAD card shows for a status: the lead button's caption and look, the
// text beside it, and the one-line alignment status with its colour. Pure: the card draws
// what these functions return.
//
// Colours are pointers to the live palette colours (ui/look/Palette.hpp), read when drawn.
//
// Threads: any; nothing here touches Dear ImGui.
#include <imgui.h>

#include <string>

#include "ui/widgets/Buttons.hpp"
#include "ui/widgets/TextFit.hpp"
#include "zuzo/Runner.hpp"

namespace zd::ui {

struct AlignStatus {
  const char* buttonLabel = "";  // carries the button's fixed ID
  ButtonStyle buttonStyle = ButtonStyle::Raised;
  // Beside the button without a lead (muted, word-wrapped); empty when a lead is loaded,
  // whose name and clear button stand there instead.
  const char* leadText = "";
  // The status line: the first rule of the card's table that holds.
  std::string line;
  const ImVec4* lineColour = nullptr;
  // The take was aligned and its result is in: the line's tooltip always shows, with the
  // alignment figures.
  bool result = false;
};

AlignStatus alignStatus(const zd::prep::Status& status);

// The status line as the card shows it in a width: whole when it fits; else on two lines
// when the card has room for them (roomForTwo) and two suffice; else its last words give
// way to "...", so that the figures near its start stay whole.
std::string alignLineShown(const std::string& line, float width, bool roomForTwo, TextWidthFn textWidth);

// The status line's tooltip: for an alignment result the word-wrapped line followed by
// the figures; otherwise the word-wrapped line when the card had to shorten it, else empty
// (no tooltip).
std::string alignStatusTooltip(const zd::prep::Status& status, const AlignStatus& view, const std::string& wrappedLine,
                               bool shortened);

// Where the lead's open panel starts: the folder of the lead when one is loaded, else the
// folder of the loaded take (the text before the last '/' or '\'; empty without one).
std::string leadStartFolder(const zd::prep::Status& status);

}  // namespace zd::ui
