/*
 * Decides what the save card offers and says from a status, and names the output file. The tooltip
 * and the save request both get their path from outputPathFor, so they follow the same naming
 * rule.
 */
#include "ui/cards/SaveCardModel.hpp"

#include <cstdio>

#include "ui/Texts.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace zd::ui {

namespace t = ui::texts;

std::string saveTooltip(const SaveCardView& view, const prep::Status& status) {
  // Only the tooltip of a possible save is a format; the others are returned as they stand.
  if (!view.canSave) return view.tooltip;
  const std::string name = fileBaseName(outputPathFor(status.filePath));
  // The first call only measures; the second writes, its terminator landing on the string's own.
  const int size = std::snprintf(nullptr, 0, t::kSaveTooltipReady, name.c_str());
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, t::kSaveTooltipReady, name.c_str());
  return text;
}

// clang-format off
const BitDepthChoice kBitDepthChoices[3] = {
  // text         bits
  {t::kBits24,    24},
  {t::kBits32,    32},
  {t::kBits16,    16},
};
// clang-format on

SaveCardView saveCardView(const prep::Status& s) {
  SaveCardView v;
  v.canSave = s.hasResult && !s.busy && !s.saving;
  v.caption = s.saving ? t::kSavingCaption : t::kSaveCaption;
  // Saving is tested before busy, so it wins when both are set.
  v.tooltip = v.canSave ? t::kSaveTooltipReady
              : s.saving ? t::kSaveTooltipSaving
              : s.busy   ? t::kSaveTooltipBusy
                         : t::kSaveTooltipLoadFirst;
  // An error hides the path of an earlier save.
  v.line = !s.saveError.empty() ? SaveResultLine::Error
           : !s.savedPath.empty() ? SaveResultLine::Saved
                                  : SaveResultLine::Hint;
  return v;
}

const char* bitDepthPreview(int32_t bits) {
  if (bits == 32) return t::kBits32;
  if (bits == 16) return t::kBits16;
  return t::kBits24;
}

std::string outputPathFor(const std::string& sourcePath) {
  return uniqueOutputPath(sourcePath, zuzo::texts::kOutputSuffix);
}

std::string savedLine(const std::string& savedPath) { return t::kSavedPrefix + fileBaseName(savedPath); }

}  // namespace zd::ui
