// Parameter values the host tells the window about.
#include <cmath>

#include "core/ParamIndex.hpp"
#include "core/Parameters.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::parameterChanged(uint32_t index, float value) {
  if (index < kParamCount) {
    const float normalised = zd::normalizeParameterValue(index, value);
    paramCache[index] = normalised;
    if (index == zd::param::kStylePreset || index == zd::param::kFxPreset) {
      const int selected = static_cast<int>(std::lround(normalised));
      const int category = index == zd::param::kStylePreset ? zd::ui::stylePresetCategory(selected)
                                                     : zd::ui::fxPresetCategory(selected);
      // Value 0 selects no preset and leaves the category shown.
      if (category >= 0) (index == zd::param::kStylePreset ? styleCategory : fxCategory) = category;
    }
  }
  repaint();
}

}  // namespace DISTRHO
