/*
 * Gathers selected controls into a fixed byte image, hashes it and carries that hash on through
 * the EQ adjustments, giving one number for both.
 */
#include "fit/running/ControlsHash.hpp"

#include <cstring>
#include <type_traits>

#include "fit/running/Fnv1a.hpp"

namespace zd::fit {

namespace {

constexpr std::size_t kImageSize = 56;
// The hash reads this struct's raw bytes, so its size and plain copyability are pinned here.
static_assert(sizeof(chain::EqAdjust) == 192 && std::is_trivially_copyable_v<chain::EqAdjust>);

}  // namespace

std::int32_t hashControls(const chain::Controls& controls, const chain::EqAdjust& adjust) noexcept {
  unsigned char image[kImageSize] = {};
  const float first[7] = {controls.toneAmount,       controls.intentFactor,   controls.deEssFactor,
                          controls.airOffsetDb,      controls.saturationFactor, controls.repairAmount,
                          controls.riderRangeScale};
  std::memcpy(image, first, sizeof first);  // 28 bytes, then 16 zero bytes
  // Offset 44 is the 28 bytes of floats plus 16 left zero by the initialiser.
  std::memcpy(image + 44, &controls.shelfSwitch, 4);
  const std::int32_t one = 1;
  std::memcpy(image + 48, &one, 4);
  std::memcpy(image + 52, &one, 4);
  const std::uint32_t hash = fnv1a(&adjust, sizeof adjust, fnv1a(image, sizeof image)) | 1u;
  return static_cast<std::int32_t>(hash);
}

}  // namespace zd::fit
