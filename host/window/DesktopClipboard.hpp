#pragma once
// The clipboard text Dear ImGui reads, as a Linux desktop offers it. A file copied in a file
// manager is often offered only as a URI list (text/uri-list, or GNOME's
// x-special/gnome-copied-files with its "copy"/"cut" line first), which GLFW does not ask
// for. GLFW's text comes first (GLFW answers for itself when this program owns the
// clipboard, which GTK, waiting on the same thread, could not); when there is none, the two
// file lists are asked for through GTK. Main thread.
struct GLFWwindow;

namespace DISTRHO {

// Makes Dear ImGui's clipboard reads go through readDesktopClipboard; writes stay GLFW's.
void installDesktopClipboard(GLFWwindow* window);

// The clipboard's text, else its file list; null when it holds neither. The text stays
// valid until the next call.
const char* readDesktopClipboard(GLFWwindow* window);

}  // namespace DISTRHO
