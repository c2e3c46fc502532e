// Key events held between frames: each frame sees at most one change of each key and no
// change after a press, in the order the keys came, so a chord pressed and released between
// two frames is seen pressed, with its modifier held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/KeyReplay.hpp"

namespace {

using DISTRHO::KeyReplay;
using DISTRHO::WindowKeyEvent;

constexpr int kCtrl = 341;  // GLFW's left control
constexpr int kV = 86;
constexpr int kA = 65;

WindowKeyEvent key(int code, bool down, bool repeat = false) {
  WindowKeyEvent e;
  e.key = code;
  e.down = down;
  e.repeat = repeat;
  return e;
}

WindowKeyEvent character(unsigned int codepoint) {
  WindowKeyEvent e;
  e.kind = WindowKeyEvent::Character;
  e.codepoint = codepoint;
  return e;
}

const char* keyName(int code) { return code == kCtrl ? "Ctrl" : code == kV ? "V" : code == kA ? "A" : "?"; }

// A frame's worth written as "+V -V c97 rA": press, release, character, repeat.
std::string describe(const std::vector<WindowKeyEvent>& frame) {
  std::string out;
  for (const WindowKeyEvent& e : frame) {
    if (!out.empty()) out += ' ';
    if (e.kind == WindowKeyEvent::Character) {
      out += 'c';
      out += std::to_string(e.codepoint);
      continue;
    }
    out += e.repeat ? 'r' : (e.down ? '+' : '-');
    out += keyName(e.key);
  }
  return out;
}

std::vector<std::string> frames(const std::vector<WindowKeyEvent>& events) {
  KeyReplay replay;
  for (const WindowKeyEvent& e : events) replay.push(e);
  std::vector<std::string> out;
  while (replay.pending()) out.push_back(describe(replay.takeFrame()));
  return out;
}

}  // namespace

TEST(KeyReplay, EachFrameSeesAtMostOneChangeOfEachKeyAndEndsAtAPress) {
  struct Case {
    const char* name;
    std::vector<WindowKeyEvent> events;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // The quick Ctrl+V: Ctrl down, then V down with Ctrl still held, then the releases.
      {"chord within one frame",
       {key(kCtrl, true), key(kV, true), key(kV, false), key(kCtrl, false)},
       {"+Ctrl", "+V", "-V -Ctrl"}},
      // Ctrl let go before V: V's frame must still see Ctrl held.
      {"chord released Ctrl first",
       {key(kCtrl, true), key(kV, true), key(kCtrl, false), key(kV, false)},
       {"+Ctrl", "+V", "-Ctrl -V"}},
      {"two taps of V", {key(kV, true), key(kV, false), key(kV, true), key(kV, false)}, {"+V", "-V", "+V", "-V"}},
      {"a press is the last change of its frame", {key(kA, true), key(kV, true), key(kA, false)}, {"+A", "+V", "-A"}},
      {"releases go together, up to a press", {key(kA, false), key(kCtrl, false), key(kV, true), key(kV, false)},
       {"-A -Ctrl +V", "-V"}},
      {"repeats and characters never split", {key(kA, true), character(97), key(kA, true, true), character(97)},
       {"+A c97 rA c97"}},
      {"order kept across the split", {key(kA, true), key(kA, false), character(98), key(kV, true)},
       {"+A", "-A c98 +V"}},
  };
  for (const Case& c : cases) EXPECT_EQ(frames(c.events), c.expected) << c.name;
}

// Ctrl came in time for a frame of its own; V's press and both releases came together
// before the next one. V's frame must not also let go of Ctrl, or Ctrl+V reads as V.
TEST(KeyReplay, APressAfterAFrameIsSeenWithTheModifierStillHeld) {
  KeyReplay replay;
  replay.push(key(kCtrl, true));
  EXPECT_EQ(describe(replay.takeFrame()), "+Ctrl");
  for (const WindowKeyEvent& e : {key(kV, true), key(kCtrl, false), key(kV, false)}) replay.push(e);
  EXPECT_EQ(describe(replay.takeFrame()), "+V");
  EXPECT_EQ(describe(replay.takeFrame()), "-Ctrl -V");
  EXPECT_FALSE(replay.pending());
}

TEST(KeyReplay, NothingHeldGivesAnEmptyFrame) {
  KeyReplay replay;
  EXPECT_FALSE(replay.pending());
  EXPECT_TRUE(replay.takeFrame().empty());
}
