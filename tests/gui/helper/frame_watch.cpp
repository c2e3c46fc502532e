// Watches a window for drawing, as the X server sees it: one line per picture put into the
// window (a DAMAGE notification, re-armed at once), giving the steady clock's time in
// milliseconds when it arrived. The first line, "ready", comes once watching has begun.
// Usage: frame_watch <window id>, decimal or 0x-hex as xdotool prints it; DISPLAY names the
// server. Runs until the window is gone or the helper is killed.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_watch <window id>\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (end == argv[1] || id == 0) {
    std::fprintf(stderr, "frame_watch: not a window id: %s\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "frame_watch: cannot open the display\n");
    return 1;
  }
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
    std::fprintf(stderr, "frame_watch: the server has no DAMAGE extension\n");
    return 1;
  }
  const Window window = static_cast<Window>(id);
  XSelectInput(display, window, StructureNotifyMask);
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  while (true) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify) break;
    if (event.type != eventBase + XDamageNotify) continue;
    XDamageSubtract(display, damage, None, None);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(now).count());
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
