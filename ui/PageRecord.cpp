/*
 * Collects one text line per drawn item and writes the frame's lines to a file when they changed.
 * recordItem appends to a buffer in one static record; endPageRecord adds the window's line,
 * compares with the text last written and clears the buffer for the next frame. The environment is
 * read once, on the first call.
 */
#include "ui/PageRecord.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/AtomicFile.hpp"

namespace zd::ui {
namespace {

struct PageRecord {
  bool on = false;
  std::string path;
  std::string frame;    // this frame's lines so far
  std::string written;  // the lines last written
};

PageRecord& record() {
  static PageRecord r = [] {
    PageRecord made;
    const char* path = std::getenv("ZD_PAGE_RECORD");
    made.on = path != nullptr && path[0] != '\0';
    if (made.on) made.path = path;
    return made;
  }();
  return r;
}

// The backslash is doubled too, so that a reader can tell an escaped line feed from a typed "\n".
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
}

}  // namespace

bool pageRecordOn() { return record().on; }

void recordItem(const char* name, std::string_view text, ImVec2 min, ImVec2 max) {
  PageRecord& r = record();
  if (!r.on) return;
  char box[96];
  std::snprintf(box, sizeof box, "\t%.1f\t%.1f\t%.1f\t%.1f\t", static_cast<double>(min.x), static_cast<double>(min.y),
                static_cast<double>(max.x), static_cast<double>(max.y));
  // Only the text is escaped: a tab or line feed in name would break the line's fields.
  r.frame += name;
  r.frame += box;
  appendEscaped(r.frame, text);
  r.frame += '\n';
}

void recordLastItem(const char* name, std::string_view text) {
  if (!record().on) return;
  recordItem(name, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void endPageRecord(ImVec2 windowSize) {
  PageRecord& r = record();
  if (!r.on) return;
  recordItem("window", std::string_view(), ImVec2(0.0f, 0.0f), windowSize);
  // After a failed write, written keeps its old lines, so the next differing frame tries again.
  if (r.frame != r.written && writeFileAtomically(r.path, r.frame)) r.written.swap(r.frame);
  r.frame.clear();
}

}  // namespace zd::ui
