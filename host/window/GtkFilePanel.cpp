/*
 * Runs a GTK file chooser in a loop until it gives a path that may be used or the user cancels.
 * runGtkFilePanel starts GTK through gtkReady and then calls runChooser with a folder and a name.
 * For a save it adds the extension and, when that leads to another file that exists, asks through
 * confirmReplace. A refusal sends the folder and name of the refused file into the next round.
 * Each dialog is destroyed before GTK's waiting events are pumped, so nothing of it is left when
 * the next one opens.
 */
#include "host/window/GtkFilePanel.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include "host/window/GtkSession.hpp"
#include "host/window/Texts.hpp"

namespace DISTRHO {
namespace {

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bare name gives an empty folder, which makes runChooser set none. A slash at position 0 is the
// root itself, so "/a.wav" gives "/" and not an empty string.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool confirmReplace(const std::string& path) {
  // The question is a printf format that gets the file's name as its one argument, so the text
  // must keep exactly one %s.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                             zd::window::texts::kReplaceQuestion, baseName(path).c_str());
  if (dialog == nullptr) return false;
  gtk_window_set_title(GTK_WINDOW(dialog), zd::window::texts::kReplaceTitle);
  // Passed through "%s" so that a percent sign in the text is shown as it is.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", zd::window::texts::kReplaceDetail);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), zd::window::texts::kCancelButton, GTK_RESPONSE_CANCEL,
                         zd::window::texts::kReplaceButton, GTK_RESPONSE_ACCEPT, nullptr);
  // Enter alone cancels; replacing a file takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  pumpGtkEvents();
  // Closing the dialog by other means gives another response code, which counts as a refusal.
  return response == GTK_RESPONSE_ACCEPT;
}

// One run of the chooser; false when it could not be made.
bool runChooser(const FilePanelRequest& request, const std::string& folder, const std::string& name,
                std::string& path) {
  // Cleared first, because an empty path together with a true result is how a cancel is told.
  path.clear();
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.title.c_str(), nullptr, request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      request.save ? zd::window::texts::kSaveButton : zd::window::texts::kOpenButton, zd::window::texts::kCancelButton);
  if (chooser == nullptr) return false;
  GtkFileChooser* fileChooser = GTK_FILE_CHOOSER(chooser);
  // Without extensions no filter is added and the chooser shows all files.
  if (!request.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filterName.c_str());
    for (const std::string& extension : request.extensions)
      gtk_file_filter_add_pattern(filter, caseInsensitivePattern(extension).c_str());
    gtk_file_chooser_add_filter(fileChooser, filter);  // the chooser takes the floating reference
  }
  gtk_file_chooser_set_select_multiple(fileChooser, FALSE);
  if (request.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(fileChooser, TRUE);
    gtk_file_chooser_set_create_folders(fileChooser, TRUE);
  }
  if (!folder.empty()) gtk_file_chooser_set_current_folder(fileChooser, folder.c_str());
  if (request.save && !name.empty()) gtk_file_chooser_set_current_name(fileChooser, name.c_str());

  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
  if (response == GTK_RESPONSE_ACCEPT) {
    // The name comes back as a newly allocated string that has to be freed, or null when the
    // choice has no local path; path then stays empty, as after a cancel.
    if (gchar* chosen = gtk_file_chooser_get_filename(fileChooser)) {
      path = chosen;
      g_free(chosen);
    }
  }
  // The native chooser is a plain GObject and not a widget: destroying it hides the dialog, and
  // the reference from its creation still has to be dropped.
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
  g_object_unref(chooser);
  pumpGtkEvents();
  return true;
}

}  // namespace

std::string caseInsensitivePattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // Only ASCII letters are folded, without asking the locale; other bytes have equal lower and
    // upper forms and are copied. "mp3" gives "*.[Mm][Pp]3".
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 'a' + 'A') : lower;
    if (lower == upper) {
      // Characters with a meaning in glob patterns are matched literally.
      if (c == '*' || c == '?' || c == '[' || c == ']') pattern += '[', pattern += c, pattern += ']';
      else pattern += c;
    } else {
      pattern += '[';
      pattern += upper;
      pattern += lower;
      pattern += ']';
    }
  }
  return pattern;
}

bool runGtkFilePanel(const FilePanelRequest& request, std::string& path) {
  path.clear();
  if (!gtkReady()) return false;
  std::string folder = request.startFolder;
  std::string name = request.defaultName;
  for (;;) {
    if (!runChooser(request, folder, name, path)) return false;
    // An opened file, a cancel and a save without an extension to add all return the chooser's
    // answer unaltered.
    if (!request.save || path.empty() || request.appendExtension.empty()) return true;
    const std::string finalPath = pathWithExtension(path, request.appendExtension, request.keepExtensions);
    // The chooser already confirmed replacing the name as typed; a name that only becomes
    // an existing file with the extension is asked about here.
    if (finalPath == path || access(finalPath.c_str(), F_OK) != 0 || confirmReplace(finalPath)) {
      path = finalPath;
      return true;
    }
    // Declined: the chooser opens again on the refused file, with its extension, so the user can
    // edit that name.
    folder = folderOf(finalPath);
    name = baseName(finalPath);
  }
}

}  // namespace DISTRHO
