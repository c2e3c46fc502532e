#pragma once
// The application's page on a private X server for the page tests: starting the program,
// clicking at page coordinates, reading the window's size and its pixels, and where the
// header's theme button is.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include <imgui.h>

#include "support/TestSupport.hpp"
#include "tests/gui/VirtualDisplay.hpp"
#include "ui/look/Fonts.hpp"

namespace zd::test {

using namespace std::chrono_literals;

struct PageApp {
  pid_t pid = -1;
  std::string log;
  std::string window;
  std::string record;  // the page record the program keeps (ZD_PAGE_RECORD)
};

// Starts the application with its own data folder, its page record in that folder and the
// extra environment, and waits for its window.
inline PageApp startPageApp(const VirtualDisplay& display, const std::string& dataFolder, const Env& extra = {}) {
  Env env = display.environment();
  env.push_back({"TESK_DATA_DIR", dataFolder});
  // A JACK server nobody runs: the application neither starts one nor waits for it.
  env.push_back({"JACK_DEFAULT_SERVER", "tesk-gui-none-" + std::to_string(getpid())});
  PageApp app;
  std::filesystem::create_directories(dataFolder);
  app.record = dataFolder + "/page-record.txt";
  env.push_back({"ZD_PAGE_RECORD", app.record});
  for (const auto& e : extra) env.push_back(e);
  app.log = dataFolder + "/app.log";
  app.pid = spawnProgram({ZD_APP}, env, app.log);
  app.window = display.waitForWindow("^TESK Vora$", 60s);
  return app;
}

// One item of the page record (ui/PageRecord.hpp): a named line, button or tooltip of the
// latest frame, its rectangle in window pixels and its text.
struct RecordedItem {
  std::string name;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
  float cx() const { return (x0 + x1) / 2; }
  float cy() const { return (y0 + y1) / 2; }
};

using PageRecord = std::vector<RecordedItem>;

inline PageRecord readPageRecord(const std::string& path) {
  PageRecord items;
  std::istringstream in(readText(path));
  std::string line;
  while (std::getline(in, line)) {
    RecordedItem item;
    std::size_t at = 0;
    const auto field = [&]() {
      const std::size_t tab = line.find('\t', at);
      std::string f = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
      at = tab == std::string::npos ? line.size() : tab + 1;
      return f;
    };
    item.name = field();
    item.x0 = std::strtof(field().c_str(), nullptr);
    item.y0 = std::strtof(field().c_str(), nullptr);
    item.x1 = std::strtof(field().c_str(), nullptr);
    item.y1 = std::strtof(field().c_str(), nullptr);
    const std::string raw = line.substr(at);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        ++i;
        item.text += raw[i] == 'n' ? '\n' : raw[i] == 't' ? '\t' : raw[i];
      } else {
        item.text += raw[i];
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The first item of that name, or null.
inline const RecordedItem* recordedItem(const PageRecord& record, const std::string& name) {
  for (const RecordedItem& item : record)
    if (item.name == name) return &item;
  return nullptr;
}

// The text of the first item of that name, empty without one.
inline std::string recordedText(const PageRecord& record, const std::string& name) {
  const RecordedItem* item = recordedItem(record, name);
  return item != nullptr ? item->text : std::string();
}

// Reads the page record until `holds` says yes, at most `timeout`; false when it never did
// (`out` is then the last record read).
template <typename Condition>
bool waitForRecord(const PageApp& app, PageRecord& out, Condition holds, std::chrono::milliseconds timeout = 60s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    out = readPageRecord(app.record);
    if (holds(out)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// The record as one text, for failure messages.
inline std::string recordText(const PageRecord& record) {
  std::string out;
  for (const RecordedItem& item : record) out += item.name + ": " + item.text + "\n";
  return out;
}

inline int stopPageApp(PageApp& app) {
  if (app.pid <= 0) return -1;
  kill(app.pid, SIGTERM);
  const int code = waitForExit(app.pid, 5s);
  app.pid = -1;
  return code;
}

// Puts text on the server's clipboard (offered as `target` when one is given, else as text).
inline bool setClipboard(const VirtualDisplay& display, const std::string& text, const char* target = nullptr) {
  std::string command = "printf '%s' " + quoted(text) + " | DISPLAY=" + display.name() + " xclip -selection clipboard";
  if (target != nullptr) command += std::string(" -t ") + target;
  return runCommand(command) == 0;
}

// Ctrl+V held for a few frames: the window samples keys once a frame.
inline void holdPaste(const VirtualDisplay& display, const PageApp& app) {
  display.xdotool("windowfocus " + app.window);
  display.xdotool("keydown ctrl+v");
  std::this_thread::sleep_for(150ms);
  display.xdotool("keyup ctrl+v");
}

// Waits until the window has the size; the last geometry xdotool reported.
inline std::string waitForWindowSize(const VirtualDisplay& display, const PageApp& app, const std::string& size,
                                      std::chrono::milliseconds timeout = 30s) {
  const std::string wanted = "Geometry: " + size + "\n";
  std::string geometry;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    geometry = captureCommand("DISPLAY=" + display.name() + " xdotool getwindowgeometry " + app.window);
    if (geometry.find(wanted) != std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  return geometry;
}

// Moves the pointer to window pixel (x, y), lets frames see it there, then presses and
// releases the button (1 left, 3 right) with frames in between, so that a slow window
// sees the press where the pointer is and the release apart from it.
inline void clickAt(const VirtualDisplay& display, const PageApp& app, float x, float y, int button = 1) {
  display.xdotool("mousemove --window " + app.window + " " + std::to_string(static_cast<int>(x)) + " " +
                  std::to_string(static_cast<int>(y)));
  std::this_thread::sleep_for(150ms);
  display.xdotool("mousedown " + std::to_string(button));
  std::this_thread::sleep_for(100ms);
  display.xdotool("mouseup " + std::to_string(button));
  std::this_thread::sleep_for(150ms);
}

// Where the build keeps the screenshots of the gui tests.
inline std::string shotFolder() {
  const std::string folder = std::string(ZD_TEST_BUILD_DIR) + "/../gui-shots";
  std::filesystem::create_directories(folder);
  return folder;
}

// The width of a line of text in the page's body font (small false) or small font at
// zoom z, as the program builds them.
inline float pageTextWidth(const std::string& text, bool small, float zoom = 1.0f) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ui::LookState look;
  look.zoom = zoom;
  ui::buildFonts(look);  // builds the atlas too, with the program's own touches
  ImFont* font = small ? look.fontSmall : ImGui::GetIO().Fonts->Fonts[0];
  const float width = font->CalcTextSizeA(font->FontSize, 1e9f, 0.0f, text.data(), text.data() + text.size()).x;
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
  return width;
}
inline float bodyTextWidth(const std::string& text) { return pageTextWidth(text, false); }
inline float smallTextWidth(const std::string& text) { return pageTextWidth(text, true); }

// The centre of the theme button at size M, worked out from the header's layout: the pill
// ends at 944 units, 38 units wider than its word ("NO FILE" in the 15 px body font, no
// file being loaded); the 26-unit button stands 32 units left of it, 19 units down.
inline ImVec2 themeButtonCentre() {
  const float pillLeft = 944.0f - (bodyTextWidth("NO FILE") + 38.0f);
  return ImVec2(pillLeft - 32.0f + 13.0f, 19.0f + 13.0f);
}

// The window's picture, 8-bit RGB, rows top to bottom.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;

  struct Rgb {
    int r = -1, g = -1, b = -1;
  };
  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Rgb();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  }
};

// ImageMagick's import, bounded in time: asked for a window that has gone, it waits for the
// user to pick one with the mouse, holding the whole server.
inline std::string importCommand(const VirtualDisplay& display, const std::string& arguments) {
  return "DISPLAY=" + display.name() + " timeout 20 import " + arguments + " 2>/dev/null";
}

// Reads a window's picture (as a binary PPM from ImageMagick's import); false when it
// could not be read within 3 s (a window just made or resized may not be readable yet).
inline bool grabWindowPicture(const VirtualDisplay& display, const std::string& window, Picture& out) {
  const std::string command = importCommand(display, "-window " + window + " -depth 8 ppm:-");
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (true) {
    const std::string ppm = captureCommand(command);
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) == 3 && max == 255 && w > 0 && h > 0 &&
        ppm.size() == static_cast<size_t>(used) + 1 + static_cast<size_t>(w) * h * 3) {
      out.width = w;
      out.height = h;
      out.rgb = ppm.substr(static_cast<size_t>(used) + 1);
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(100ms);
  }
}

inline bool grabPicture(const VirtualDisplay& display, const PageApp& app, Picture& out) {
  return grabWindowPicture(display, app.window, out);
}

// Saves the window's picture as PNG.
inline bool savePicture(const VirtualDisplay& display, const PageApp& app, const std::string& path) {
  return runCommand(importCommand(display, "-window " + app.window + " " + path)) == 0;
}

struct PixelBox {
  int x = -1, y = -1, w = 0, h = 0;
};

// The box around every pixel that differs by more than 10 on some channel between two
// pictures of the same size, looking only from row `top` down and column `left` right; w 0
// when none differs.
inline PixelBox changedBox(const Picture& a, const Picture& b, int top = 0, int left = 0) {
  PixelBox box;
  if (a.width != b.width || a.height != b.height) return PixelBox{0, 0, a.width, a.height};
  int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  for (int y = top; y < a.height; ++y)
    for (int x = left; x < a.width; ++x) {
      const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
      bool differs = false;
      for (int c = 0; c < 3; ++c)
        differs = differs || std::abs(static_cast<unsigned char>(a.rgb[i + c]) - static_cast<unsigned char>(b.rgb[i + c])) > 10;
      if (!differs) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  if (x1 < 0) return box;
  return PixelBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Reads the window's picture until `holds` says yes, at most `timeout`; false when it never did
// (`out` is then the last picture read).
template <typename Condition>
bool waitForPicture(const VirtualDisplay& display, const PageApp& app, Picture& out, Condition holds,
                    std::chrono::milliseconds timeout = 30s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (grabPicture(display, app, out) && holds(out)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(100ms);
  }
}

// The window's picture once it has been drawn (the page background is never black, the
// window before its first frame is) and has then stayed the same for `quiet`, waiting at
// most `timeout`. Two equal pictures a moment apart prove nothing on a loaded machine,
// where the window may draw no frame for a while: only a longer stillness counts. False
// when the window was never drawn; a picture still changing at the deadline is given as is.
inline bool settledPicture(const VirtualDisplay& display, const PageApp& app, Picture& out,
                           std::chrono::milliseconds timeout = 30s, std::chrono::milliseconds quiet = 1000ms) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  Picture previous;
  const auto drawn = [](const Picture& p) {
    const Picture::Rgb c = p.at(6, p.height / 2);
    return c.r + c.g + c.b > 0;
  };
  if (!waitForPicture(display, app, previous, drawn, timeout)) return false;
  auto stillSince = std::chrono::steady_clock::now();
  while (true) {
    std::this_thread::sleep_for(200ms);
    if (!grabPicture(display, app, out)) return false;
    const auto now = std::chrono::steady_clock::now();
    if (changedBox(previous, out).w != 0) {
      stillSince = now;
      previous = out;
    }
    if (now - stillSince >= quiet || now >= until) return true;
  }
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Runs of columns in the box that hold text (a pixel well away from the row's background,
// read at its left end), merged across gaps narrower than `gap` (the spaces between words).
inline std::vector<std::pair<int, int>> inkRuns(const Picture& p, const PixelBox& box, int gap) {
  const Picture::Rgb bg = p.at(box.x, box.y + box.h / 2);
  std::vector<std::pair<int, int>> runs;
  for (int x = box.x; x < box.x + box.w; ++x) {
    bool ink = false;
    for (int y = box.y; y < box.y + box.h && !ink; ++y) {
      const Picture::Rgb c = p.at(x, y);
      ink = std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) > 60;
    }
    if (!ink) continue;
    if (!runs.empty() && x - runs.back().second <= gap)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

// True when the two pictures differ inside the box by more than the renderer's noise.
inline bool differsIn(const Picture& a, const Picture& b, const PixelBox& box) {
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) {
      const Picture::Rgb p = a.at(x, y);
      const Picture::Rgb q = b.at(x, y);
      if (std::abs(p.r - q.r) > 10 || std::abs(p.g - q.g) > 10 || std::abs(p.b - q.b) > 10) return true;
    }
  return false;
}

}  // namespace zd::test
