#pragma once
// The application's page on a private X server for the page tests: starting the program,
// clicking at page coordinates, reading the window's size and its pixels, and where the
// header's theme button is.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <imgui.h>

#include "tests/gui/VirtualDisplay.hpp"
#include "ui/Fonts.hpp"

namespace zd::test {

using namespace std::chrono_literals;

struct PageApp {
  pid_t pid = -1;
  std::string log;
  std::string window;
};

// Starts the application with its own data folder and waits for its window.
inline PageApp startPageApp(const VirtualDisplay& display, const std::string& dataFolder) {
  Env env = display.environment();
  env.push_back({"TESK_DATA_DIR", dataFolder});
  // A JACK server nobody runs: the application neither starts one nor waits for it.
  env.push_back({"JACK_DEFAULT_SERVER", "tesk-gui-none-" + std::to_string(getpid())});
  PageApp app;
  app.log = dataFolder + "/app.log";
  app.pid = spawnProgram({ZD_APP}, env, app.log);
  app.window = display.waitForWindow("^TESK Vora$", 15s);
  return app;
}

inline int stopPageApp(PageApp& app) {
  if (app.pid <= 0) return -1;
  kill(app.pid, SIGTERM);
  const int code = waitForExit(app.pid, 5s);
  app.pid = -1;
  return code;
}

// Waits until the window has the size; the last geometry xdotool reported.
inline std::string waitForWindowSize(const VirtualDisplay& display, const PageApp& app, const std::string& size,
                                      std::chrono::milliseconds timeout = 5s) {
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

// Moves the pointer to window pixel (x, y), lets a frame see it there, then clicks
// (button 1 left, 3 right).
inline void clickAt(const VirtualDisplay& display, const PageApp& app, float x, float y, int button = 1) {
  display.xdotool("mousemove --window " + app.window + " " + std::to_string(static_cast<int>(x)) + " " +
                  std::to_string(static_cast<int>(y)));
  std::this_thread::sleep_for(120ms);
  display.xdotool("click " + std::to_string(button));
  std::this_thread::sleep_for(120ms);
}

// Saves the window's picture as PNG; false when it could not be taken.
inline bool screenshot(const VirtualDisplay& display, const PageApp& app, const std::string& path) {
  return runCommand("DISPLAY=" + display.name() + " import -window " + app.window + " " + path + " 2>/dev/null") == 0;
}

struct Rgb {
  int r = -1, g = -1, b = -1;
};

// The colour of one pixel of a picture, read by ImageMagick; -1s when it cannot be read.
inline Rgb pixelAt(const std::string& path, int x, int y) {
  const std::string text = captureCommand("convert " + path + " -crop 1x1+" + std::to_string(x) + "+" +
                                          std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
  Rgb c;
  // "0,0: (r,g,b)  #RRGGBB  srgb(r,g,b)" after a comment line that also starts with '#'.
  const size_t hash = text.find(" #");
  if (hash == std::string::npos || hash + 8 > text.size()) return c;
  std::sscanf(text.c_str() + hash + 2, "%2x%2x%2x", &c.r, &c.g, &c.b);
  return c;
}

// Where the build keeps the screenshots of the gui tests.
inline std::string shotFolder() {
  const std::string folder = std::string(ZD_TEST_BUILD_DIR) + "/../gui-shots";
  std::filesystem::create_directories(folder);
  return folder;
}

// The centre of the theme button at size M, worked out from the header's layout: the pill
// ends at 944 units, 38 units wider than its word ("NO FILE" in the 15 px body font, no
// file being loaded); the 26-unit button stands 32 units left of it, 19 units down.
inline ImVec2 themeButtonCentre() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ui::LookState look;
  ui::buildFonts(look);
  ImGui::GetIO().Fonts->Build();
  ImFont* body = ImGui::GetIO().Fonts->Fonts[0];
  const float word = body->CalcTextSizeA(body->FontSize, 1e9f, 0.0f, "NO FILE").x;
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
  const float pillLeft = 944.0f - (word + 38.0f);
  return ImVec2(pillLeft - 32.0f + 13.0f, 19.0f + 13.0f);
}

struct PixelBox {
  int x = -1, y = -1, w = 0, h = 0;
};

// The box around every pixel that differs between two pictures of the same size.
inline PixelBox changedBox(const std::string& before, const std::string& after) {
  const std::string text = captureCommand("convert " + before + " " + after +
                                          " -compose difference -composite -threshold 4% -format '%@' info: 2>/dev/null");
  PixelBox box;
  if (std::sscanf(text.c_str(), "%dx%d+%d+%d", &box.w, &box.h, &box.x, &box.y) != 4) return PixelBox();
  return box;
}

}  // namespace zd::test
