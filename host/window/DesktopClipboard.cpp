#include "host/window/DesktopClipboard.hpp"

#include <GLFW/glfw3.h>
#include <gtk/gtk.h>
#include <imgui.h>

#include <string>

#include "host/window/GtkSession.hpp"

namespace DISTRHO {
namespace {

// The clipboard's contents in one target; false when its owner does not offer it.
bool readTarget(const char* target, std::string& out) {
  if (!gtkReady()) return false;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return false;
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string(target));
  if (data == nullptr) return false;
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  const bool any = bytes != nullptr && length > 0;
  if (any) out.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  gtk_selection_data_free(data);
  return any;
}

const char* imguiClipboardText(void* userData) { return readDesktopClipboard(static_cast<GLFWwindow*>(userData)); }

}  // namespace

const char* readDesktopClipboard(GLFWwindow* window) {
  if (window != nullptr) {
    // An owner that offers no text makes GLFW report an error; here that only means "ask
    // for the file lists".
    GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
    const char* plain = glfwGetClipboardString(window);
    glfwSetErrorCallback(previous);
    if (plain != nullptr) return plain;
  }
  static std::string text;
  for (const char* target : {"text/uri-list", "x-special/gnome-copied-files"}) {
    if (readTarget(target, text)) return text.c_str();
  }
  return nullptr;
}

void installDesktopClipboard(GLFWwindow* window) {
  ImGuiIO& io = ImGui::GetIO();
  io.GetClipboardTextFn = imguiClipboardText;
  io.ClipboardUserData = window;
}

}  // namespace DISTRHO
