#pragma once
// 32-bit FNV-1a over raw bytes: the one hash behind the running chain's fingerprints of the
// learned block and of the user's controls. Pure.
#include <cstddef>
#include <cstdint>

namespace zd::fit {

inline constexpr std::uint32_t kFnvOffset = 2166136261u;
inline constexpr std::uint32_t kFnvPrime = 16777619u;

// Continues `hash` over `size` bytes at `data`.
inline std::uint32_t fnv1a(const void* data, std::size_t size, std::uint32_t hash = kFnvOffset) noexcept {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace zd::fit
