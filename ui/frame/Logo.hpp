#pragma once
// The header's logo: the embedded PNG decoded once, its mipmap chain, and the spin angle.
// The chain is built here on the CPU; the window's host turns it into a texture
// (UiHost::uploadTexture), so nothing in ui/ calls OpenGL.
//
// Threads: main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zd::ui {

struct LogoState {
  std::uint32_t logoTexture = 0;  // the host's texture name; 0 until loaded
  bool logoFailed = false;        // decoding or uploading failed; never retried
  float logoAngle = 0.0f;         // radians, clockwise on screen, 0 upright
};

// A square image, side x side pixels, rows top to bottom, each pixel R, G, B, A.
struct RgbaImage {
  int side = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes PNG bytes to 8-bit RGBA. False (and `out` left empty) when the bytes do not
// decode, or the picture is empty or not square.
bool decodeSquarePng(const unsigned char* data, std::size_t size, RgbaImage& out);

// The next smaller mipmap level: side / 2 (integer division), each pixel from a 2 x 2 block
// of `level` (for an odd side the last row and column take no part). Colour is the
// alpha-weighted mean of the block, rounded; a fully transparent block gives transparent
// black; alpha is the rounded mean (sum + 2) / 4. `level.side` must be at least 2.
RgbaImage halveRgba(const RgbaImage& level);

// Level 0 (the image) and every smaller level down to 1 x 1; just the image for side 1.
std::vector<RgbaImage> buildMipChain(RgbaImage image);

// The logo's angle one frame of dt seconds (clamped to 0..0.1) later. Spinning turns it
// 40 degrees a second; once it stops spinning it finishes its turn smoothly, slowing as
// it nears upright, and settles at 0. Result in [0, 2 pi).
float advanceLogoAngle(float angle, bool spinning, float dt);

}  // namespace zd::ui
