#pragma once
// The real plug-in behind a window-less host with the real UI on it.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ZandrelPlugin.hpp"
#include "host/headless/HeadlessHost.hpp"
#include "tests/zuzo/runner/RunnerTestAccess.hpp"
#include "ui/ZandrelUI.hpp"

namespace zd::test {

// A job ended in a result or an error.
inline bool settled(zd::prep::StatusCode code) {
  return code == zd::prep::StatusCode::Ready || code == zd::prep::StatusCode::Error;
}

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = std::make_unique<DISTRHO::ZandrelPlugin>();
    host = std::make_unique<DISTRHO::HeadlessHost>(plugin.get());
  }
  void TearDown() override {
    host.reset();
    plugin.reset();
  }

  DISTRHO::ZandrelUI& openUi() {
    host->createUi();
    return *static_cast<DISTRHO::ZandrelUI*>(host->ui());
  }

  zd::prep::Runner& runner() { return plugin->runner(); }

  zd::prep::Status status() { return runner().statusCopy(); }

  // Edits of the runner's status, settings or overview, each under the runner's mutex.
  template <class Edit>
  void editStatus(Edit&& edit) {
    zd::prep::RunnerTestAccess::editStatus(runner(), edit);
  }
  template <class Edit>
  void editSettings(Edit&& edit) {
    zd::prep::RunnerTestAccess::editSettings(runner(), edit);
  }
  template <class Edit>
  void editOverview(Edit&& edit) {
    zd::prep::RunnerTestAccess::editOverview(runner(), edit);
  }

  // Frames of dt seconds until seconds have passed.
  void run(double seconds, float dt = 1.0f / 60.0f) {
    for (double t = 0.0; t < seconds - 1e-9; t += dt) host->turn(dt);
  }

  // Polls the runner's status until pred holds or the timeout passes.
  bool waitForStatus(const std::function<bool(const zd::prep::Status&)>& pred,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (pred(status())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred(status());
  }

  std::unique_ptr<DISTRHO::ZandrelPlugin> plugin;
  std::unique_ptr<DISTRHO::HeadlessHost> host;
};

// Ctrl+V (with Shift too when asked) pressed for a frame and let go in the next.
inline void pressPaste(DISTRHO::HeadlessHost& host, bool withShift = false) {
  host.setModifiers(true, withShift);
  host.setKey(ImGuiKey_V, true);
  host.turn();
  host.setKey(ImGuiKey_V, false);
  host.setModifiers(false);
  host.turn();
}

// A short 16-bit mono WAV: a 220 Hz tone at -12 dBFS.
inline bool writeToneWav(const std::string& path, double seconds = 1.0, int rate = 48000) {
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  std::vector<int16_t> samples(frames);
  for (uint32_t i = 0; i < frames; ++i)
    samples[i] = static_cast<int16_t>(8192.0 * std::sin(2.0 * 3.14159265358979 * 220.0 * i / rate));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = frames * 2;
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::fwrite(samples.data(), 2, frames, f);
  return std::fclose(f) == 0;
}

}  // namespace zd::test
