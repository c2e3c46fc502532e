#pragma once
// The three TrueType fonts compiled into the program, and Barlow Medium's extended Latin
// letters (Latin Extended-A and more), which the atlas merges into the faces that show file
// names. The build fetches them as WOFF files (resources/package.json), converts them with
// tools/woff_to_sfnt and turns each into a byte array in the build tree
// (resources/EmbedFile.cmake). The arrays live for the whole run, so the font atlas may use
// them in place.
#include <cstddef>

namespace zd::resources {

extern const unsigned char kBarlowMedium[];
extern const std::size_t kBarlowMediumSize;
extern const unsigned char kBarlowSemiBold[];
extern const std::size_t kBarlowSemiBoldSize;
extern const unsigned char kAntonRegular[];
extern const std::size_t kAntonRegularSize;
extern const unsigned char kBarlowMediumExt[];
extern const std::size_t kBarlowMediumExtSize;

}  // namespace zd::resources
