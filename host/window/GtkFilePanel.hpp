#pragma once
// GTK 3's native file chooser, run modally on the calling (main) thread.
#include <string>

#include "host/FilePanel.hpp"

namespace DISTRHO {

// Shows the panel and returns when it is closed: path is the chosen file's name as the file
// system spells it (raw bytes), empty when cancelled. False when GTK cannot start (no
// display) or no panel could be made. A save name gets the request's extension, and a file
// that exists under the final name is replaced only after the user confirms it (declining
// shows the panel again with that name).
bool runGtkFilePanel(const FilePanelRequest& request, std::string& path);

// Pattern that matches "*.ext" in any letter case: "wav" gives "*.[Ww][Aa][Vv]".
std::string caseInsensitivePattern(const std::string& extension);

}  // namespace DISTRHO
