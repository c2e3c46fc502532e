#pragma once
// GTK 3 on the main thread, started once, for the file panels and the clipboard's file lists.

namespace DISTRHO {

// Starts GTK the first time (without touching the process's locale); false when it cannot
// start (no display).
bool gtkReady();

// Lets GTK handle what is waiting (unmapping and destroying what a finished dialog left).
void pumpGtkEvents();

}  // namespace DISTRHO
