#pragma once
// The window's five fonts, built into the current Dear ImGui context's atlas for a zoom.
//
// Threads: main thread, between frames (never while a frame is being built).
#include "ui/look/LookState.hpp"

namespace zd::ui {

// Pixel sizes of the five fonts at a zoom: 15, 25, 17.5, 27 and 12.5 units, each rounded
// to the nearest pixel with halves away from zero (24.5 gives 25) and at least 1 px.
struct FontSizes {
  float body = 0;
  float heading = 0;
  float large = 0;
  float title = 0;
  float small = 0;
};

FontSizes fontSizes(float zoom);

// Clears the atlas of ImGui::GetIO() and adds, in this order, the body font (the default
// font), heading, large, title and small fonts from the embedded TrueType data, then Dear
// ImGui's built-in font. The body, large and small fonts carry the extended Latin letters
// and punctuation of file names; every font draws a character it lacks as a box (U+FFFD).
// Builds the atlas, stores the four handles and fontZoom = zoom in `look`, and sets the
// global font scale to 1. The renderer uploads the texture on its next frame.
void buildFonts(LookState& look);

}  // namespace zd::ui
