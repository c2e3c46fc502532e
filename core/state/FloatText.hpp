#pragma once
// Text form of float arrays used by the plug-in state: the decimal count, a
// colon, then each float's 32-bit pattern as eight hexadecimal digits, most
// significant first, no separators ("2:3f800000c0000000" is 1.0, -2.0).
// Pure functions; any thread. Malformed text never raises.
#include <string>
#include <vector>

namespace zd {

// The text of values[0..n). A negative count or a null array writes "0:".
std::string encodeFloats(const float* values, int n);

// Decodes text into out[0..maxCount) and gives the number of floats stored,
// 0 when the text is null, does not start with "<digits>:", declares 0 or
// more than 100000 floats, or maxCount is not positive. Decoding stops at the
// first eight characters that are not all hexadecimal (either case), and
// after min(declared count, maxCount) floats. A NaN or infinite pattern is stored as 0.
int decodeFloats(const char* text, float* out, int maxCount) noexcept;

// Walks a decoded array block by block; a block is its length L written as a
// float, then L values.
struct FloatReader {
  static constexpr int kMaxBlockLength = 2000;

  int position = 0;           // next index into values
  int count = 0;              // number of decoded floats
  std::vector<float> values;  // the decoded floats (heap: state arrays reach 10 k floats)

  // Decodes up to maxCount floats of text into values and starts at index 0.
  // Gives count; 0 as well when the buffer cannot be had.
  int decode(const char* text, int maxCount) noexcept;

  // Copies the next block into destination, at most maxLength of its values
  // (the rest are skipped). False, leaving destination alone, when no index is
  // left, the length is outside 0..2000 or the block runs past count.
  bool readBlock(float* destination, int maxLength) noexcept;
};

}  // namespace zd
