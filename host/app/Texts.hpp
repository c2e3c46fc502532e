#pragma once
// Lines the standalone application prints on the standard error stream.

namespace zd::app::texts {

inline constexpr const char* kClientName = "TESK Vora";
inline constexpr const char* kWindowTitle = "TESK Vora";
inline constexpr const char* kNoDisplay = "TESK Vora needs a graphical desktop (no X11 or Wayland display was found).";
inline constexpr const char* kNoWindow = "TESK Vora: the window could not be opened.\n";
// The same with the window system's reason (one line: the reason replaces its own message).
inline constexpr const char* kNoWindowBecause = "TESK Vora: the window could not be opened (%s).\n";
inline constexpr const char* kUiFailed = "TESK Vora: the window could not show its user interface.\n";
inline constexpr const char* kAudioLine = "TESK Vora: %s.\n";
inline constexpr const char* kPluginFailed = "TESK Vora: the plug-in could not start: %s\n";
inline constexpr const char* kAudioFailed = "TESK Vora: the audio output could not start; using the silent clock.\n";
inline constexpr const char* kClockFailed = "TESK Vora: the silent clock could not start.\n";

}  // namespace zd::app::texts
