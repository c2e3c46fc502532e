#pragma once
// What the WHAT IT DID card says about one prepared take: the rows of its before/after
// table, its warnings and one line per group of corrections, with their colours. Pure:
// the card draws what these functions return and decides nothing itself.
//
// Colours are pointers to the live palette colours (ui/look/Palette.hpp); they are read when
// drawn, so a result stays right across a theme change.
//
// Threads: any; nothing here touches Dear ImGui.
#include <imgui.h>

#include <cstddef>
#include <string>
#include <vector>

#include "zuzo/Report.hpp"
#include "zuzo/Runner.hpp"

namespace zd::ui {

// One row of the before/after table. The label is drawn in the accent colour and the
// before value muted; `afterColour` is green when the row's figure got better.
struct ReportTableRow {
  const char* label = "";
  std::string before;
  std::string after;
  const ImVec4* afterColour = nullptr;
};

// One line of the corrections list: its label ("Clean", "Tone", ...) and its text.
struct ReportCorrection {
  const char* label = "";
  std::string text;
};

struct ReportLines {
  bool hasResult = false;  // without a result the card shows only its placeholder
  std::vector<ReportTableRow> table;
  std::vector<std::string> warnings;  // each drawn in the red
  std::vector<ReportCorrection> corrections;
};

// The card's content for a report and the status it came with (the result flag, the
// alignment flag, the lead's name and the largest shift).
ReportLines reportLines(const zd::prep::Report& report, const zd::prep::Status& status);

// A frequency as the card writes it: "%.0f kHz" from 9950 Hz up, "%.1f kHz" from
// 1000 Hz, else "%.0f Hz".
std::string frequencyText(float hz);

// printf into a buffer of `bytes` bytes: a longer text is cut to bytes - 1 bytes, and a
// UTF-8 character that the cut would split is dropped whole.
std::string boundedFormat(std::size_t bytes, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zd::ui
