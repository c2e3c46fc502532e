// make_presets: writes the style and FX preset tables (StylePresets.cpp, FxPresets.cpp)
// into the folder given as its argument, from the family recipes and variant rules in
// tools/presets/.
//
//   build/tools/make_presets fit/presets   # then `git diff --exit-code fit/presets` must be clean
//
// Every family has one designed recipe: a category's starting recipe with the family's
// own values laid over it. Each variant is a rule on that recipe; the variant whose
// sentence says "as designed" is the recipe itself. Values are rounded to a step per
// column so the tables read like hand-set presets, then checked against the bounds the
// preset code relies on; a recipe that breaks one stops the program with a message.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/presets/PresetFamilies.hpp"
#include "tools/presets/PresetWriter.hpp"

namespace {

using namespace zd::presettool;

template <std::size_t N>
void checkCounts(const std::vector<Category<N>>& categories, std::size_t families, const char* table) {
  for (const auto& c : categories) {
    if (c.families.size() != families) fail(table, "wrong number of families in a category");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_presets <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];

  const std::vector<Category<kStyleCount>> style = {maleCategory(), femaleCategory(), industryCategory()};
  const std::vector<Category<kFxCount>> effects = {fenoCategory(),     leadCategory(),  hookCategory(),
                                                   dynamicsCategory(), spaceCategory(), colorCategory()};
  checkCounts(style, 25, "style");
  checkCounts(effects, 10, "fx");

  writeFile(folder + "/StylePresets.cpp", styleTableText(style));
  writeFile(folder + "/FxPresets.cpp", fxTableText(effects));
  return 0;
}
