#include "host/window/GtkSession.hpp"

#include <gtk/gtk.h>

namespace DISTRHO {

bool gtkReady() {
  // gtk_init would otherwise switch the whole process to the user's locale, which changes
  // how every later printf and strtod writes and reads numbers.
  static const bool ready = [] {
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

void pumpGtkEvents() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace DISTRHO
