#pragma once
// What the page showed, for tests that drive the real program from outside its process: the
// lines the cards name (the load card's line under its button, the align card's status, the
// save card's result) and the tooltip, each with its text and rectangle in window pixels,
// and the window's size, as the latest frame drew them. ZD_PAGE_RECORD=<file> switches it
// on; the file then holds the record of the latest frame whose record changed, written
// whole and put in place by a rename, so a reader never sees half of one. Without it every
// call returns at once.
//
// One line per item: name, x0, y0, x1, y1 and the text, separated by tabs; in the text a
// line feed reads "\n", a tab "\t" and a backslash "\\".
//
// Threads: main thread, inside a Dear ImGui frame.
#include <imgui.h>

#include <string_view>

namespace zd::ui {

bool pageRecordOn();
void recordItem(const char* name, std::string_view text, ImVec2 min, ImVec2 max);
// The item just drawn (Dear ImGui's last item rectangle) under `name`.
void recordLastItem(const char* name, std::string_view text);
// The frame is done: its record replaces the file's when it differs from the last written.
void endPageRecord(ImVec2 windowSize);

}  // namespace zd::ui
