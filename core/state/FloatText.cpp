#include "core/state/FloatText.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace zd {
namespace {

constexpr int kMaxDeclaredCount = 100000;

int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// NaN and both infinities: no stored record may hold a value the engines cannot compute with.
bool isNonFinitePattern(std::uint32_t bits) noexcept { return (bits & 0x7F800000u) == 0x7F800000u; }

}  // namespace

std::string encodeFloats(const float* values, int n) {
  if (values == nullptr || n < 0) n = 0;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(8 * static_cast<std::size_t>(n) + 16);
  text += std::to_string(n);
  text += ':';
  for (int i = 0; i < n; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    char word[8];
    for (int d = 7; d >= 0; --d, bits >>= 4) word[d] = kDigits[bits & 0xFu];
    text.append(word, 8);
  }
  return text;
}

int decodeFloats(const char* text, float* out, int maxCount) noexcept {
  if (text == nullptr || *text < '0' || *text > '9') return 0;
  int declared = 0;
  // Stops as soon as the count is too large, so no digit string can overflow it.
  for (; *text >= '0' && *text <= '9'; ++text) {
    declared = declared * 10 + (*text - '0');
    if (declared > kMaxDeclaredCount) return 0;
  }
  if (*text != ':' || declared == 0 || maxCount <= 0 || out == nullptr) return 0;
  ++text;
  const int wanted = std::min(declared, maxCount);
  for (int i = 0; i < wanted; ++i) {
    std::uint32_t bits = 0;
    // Checked one character at a time: a short tail stops at its terminator.
    for (int d = 0; d < 8; ++d) {
      const int v = hexValue(text[d]);
      if (v < 0) return i;
      bits = (bits << 4) | static_cast<std::uint32_t>(v);
    }
    text += 8;
    if (isNonFinitePattern(bits)) bits = 0;
    std::memcpy(&out[i], &bits, sizeof bits);
  }
  return wanted;
}

int FloatReader::decode(const char* text, int maxCount) noexcept {
  position = 0;
  count = 0;
  try {
    values.assign(static_cast<std::size_t>(std::max(maxCount, 0)), 0.0f);
  } catch (const std::bad_alloc&) {
    values.clear();
    return 0;
  }
  count = decodeFloats(text, values.data(), maxCount);
  return count;
}

bool FloatReader::readBlock(float* destination, int maxLength) noexcept {
  // count and position are public; never index past what values holds.
  const int available = std::min(count, static_cast<int>(values.size()));
  if (position < 0 || position >= available) return false;
  const float length = values[static_cast<std::size_t>(position)];
  ++position;
  if (!(length >= 0.0f && length <= static_cast<float>(kMaxBlockLength))) return false;
  const int n = static_cast<int>(length);
  if (position + n > available) return false;
  const int copied = std::min(std::max(maxLength, 0), n);
  if (copied > 0) std::copy_n(values.data() + position, copied, destination);
  position += n;
  return true;
}

}  // namespace zd
