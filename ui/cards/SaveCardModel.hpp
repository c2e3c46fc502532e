#pragma once
// What the save card offers and says, decided from the window's copy of the Vora status
// alone. Drawing is ui/cards/SaveCard.cpp.
//
// Pure functions, any thread (outputPathFor looks at the file system).
#include <cstdint>
#include <string>

#include "zuzo/Runner.hpp"

namespace zd::ui {

// The line under the buttons.
enum class SaveResultLine {
  Error,  // why the last save failed
  Saved,  // the name of the last file written
  Hint,   // where a saved file goes
};

struct SaveCardView {
  bool canSave = false;        // a result exists and nothing runs or saves
  const char* caption = nullptr;
  const char* tooltip = nullptr;  // when canSave, a format for the file's name: see saveTooltip
  SaveResultLine line = SaveResultLine::Hint;
};

SaveCardView saveCardView(const prep::Status& status);

// The save button's tooltip; when a save can start it names the file SAVE will write (it
// looks at the file system, so it is made only while the tooltip shows).
std::string saveTooltip(const SaveCardView& view, const prep::Status& status);

// The bit depths of the combo, in list order.
struct BitDepthChoice {
  const char* text;
  int32_t bits;  // 32 is 32-bit float
};
extern const BitDepthChoice kBitDepthChoices[3];

// The combo's preview: 32 and 16 name themselves, anything else shows as 24-bit.
const char* bitDepthPreview(int32_t bits);

// Where SAVE writes: "<source stem> (TESK Vora).wav" beside the source, numbered when taken.
std::string outputPathFor(const std::string& sourcePath);

// "Saved: <file name>".
std::string savedLine(const std::string& savedPath);

}  // namespace zd::ui
