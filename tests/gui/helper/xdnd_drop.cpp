// Drops files on a window the way a file manager does, over the XDND protocol: enter,
// position, drop, and the file: URI list handed over through the XdndSelection selection
// (xdotool can drag the pointer but carries no data).
// Usage: xdnd_drop <window id> <x> <y> <path>...: the drop lands at window pixel (x, y);
// DISPLAY names the server. Exit 0 once the window says it finished with the drop, 1 when it
// refused it or did not answer within 30 s, 2 for bad arguments.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string fileUri(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri = "file://";
  // Unsigned, so that a byte above 127 shifts down to an index of 0 to 15 rather than a negative
  // one.
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// With an empty event mask the X server hands the event to the client that created the window,
// whatever events that client selected. Format 32 means the five values travel as longs.
void sendMessage(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: xdnd_drop <window id> <x> <y> <path>...\n");
    return 2;
  }
  const Window target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  std::string list;
  // A text/uri-list ends every entry, the last one too, with CR LF.
  for (int i = 4; i < argc; ++i) list += fileUri(argv[i]) + "\r\n";

  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr || target == 0) {
    std::fprintf(stderr, "xdnd_drop: no display or no window\n");
    return 2;
  }
  const Window root = DefaultRootWindow(d);
  // Never mapped: it only owns the selection and gives the target an address for its replies.
  // Those arrive without XSelectInput because this client created the window.
  const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom aware = XInternAtom(d, "XdndAware", False);
  const Atom selection = XInternAtom(d, "XdndSelection", False);
  const Atom enter = XInternAtom(d, "XdndEnter", False);
  const Atom position = XInternAtom(d, "XdndPosition", False);
  const Atom status = XInternAtom(d, "XdndStatus", False);
  const Atom drop = XInternAtom(d, "XdndDrop", False);
  const Atom finished = XInternAtom(d, "XdndFinished", False);
  const Atom copy = XInternAtom(d, "XdndActionCopy", False);
  const Atom uriList = XInternAtom(d, "text/uri-list", False);

  // The protocol version both sides speak.
  long version = 5;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // XGetWindowProperty also returns Success when the property is missing, so the data and the
  // count decide whether the window takes drops.
  if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) != Success ||
      data == nullptr || count == 0) {
    std::fprintf(stderr, "xdnd_drop: the window takes no drops\n");
    return 1;
  }
  // Xlib returns format 32 items as longs, which is why the cast is to Atom and not to a 32-bit
  // type. A target at version 4 gives 4, one at 6 gives 5.
  version = std::min(version, static_cast<long>(*reinterpret_cast<Atom*>(data)));
  XFree(data);

  // Owned before the first message, so a target that asks for the data early already finds an
  // owner.
  XSetSelectionOwner(d, selection, source, CurrentTime);
  int rootX = 0, rootY = 0;
  Window child = None;
  // XdndPosition carries root window coordinates, while the arguments are relative to the target.
  XTranslateCoordinates(d, target, root, x, y, &rootX, &rootY, &child);
  // The version sits in the top byte, 5 giving 0x05000000. The clear lowest bit says that the
  // three type slots hold the whole list, here a single type.
  sendMessage(d, target, enter, static_cast<long>(source), version << 24, static_cast<long>(uriList), None, None);
  // Both coordinates share one long, x in the upper half: (300, 200) becomes 300 * 65536 + 200 =
  // 19661000.
  sendMessage(d, target, position, static_cast<long>(source), 0, (static_cast<long>(rootX) << 16) | rootY,
              CurrentTime, static_cast<long>(copy));

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    // Xlib may already have read events into its own queue, where poll cannot see them, so the
    // queue is checked first. The 100 ms limit brings the loop back to its deadline.
    if (XPending(d) == 0) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == status) {
      // Bit 0 of the second value is the target's yes or no; the drop goes out only after a yes.
      if ((e.xclient.data.l[1] & 1) == 0) {
        std::fprintf(stderr, "xdnd_drop: the window refused the drop\n");
        return 1;
      }
      sendMessage(d, target, drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
    } else if (e.type == SelectionRequest && e.xselectionrequest.selection == selection) {
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent answer{};
      answer.xselection.type = SelectionNotify;
      answer.xselection.requestor = r.requestor;
      answer.xselection.selection = r.selection;
      answer.xselection.target = r.target;
      answer.xselection.time = r.time;
      // None tells the requestor that the conversion failed; it stays so for any type but the URI
      // list.
      answer.xselection.property = None;
      if (r.target == uriList) {
        XChangeProperty(d, r.requestor, r.property, uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        answer.xselection.property = r.property;
      }
      // Sent after the property is written, because the requestor reads the property as soon as
      // this notice arrives.
      XSendEvent(d, r.requestor, False, NoEventMask, &answer);
      XFlush(d);
    } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
      // The connection has to last until here: closing it destroys the source window and gives up
      // the selection the target reads from.
      XCloseDisplay(d);
      return 0;
    }
  }
  std::fprintf(stderr, "xdnd_drop: no answer from the window\n");
  return 1;
}
