/*
 * Turns PNG bytes into a square RGBA image, shrinks that image by halves into a mipmap chain, and
 * steps the logo's spin angle. The decoded image is moved into buildMipChain, which feeds the last
 * level back into halveRgba until the side is 1. The angle is a separate matter: the caller keeps
 * it, passes it in once a frame and stores the result. No state is kept here between calls.
 */
#include "ui/frame/Logo.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

// stb_image, PNG only, with every function private to this file.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace zd::ui {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kSpinRadiansPerSecond = 0.69813174f;  // 40 degrees: one turn in 9 s

}  // namespace

bool decodeSquarePng(const unsigned char* data, std::size_t size, RgbaImage& out) {
  out = RgbaImage();
  // The decoder takes its length as an int, so a larger size is refused before the cast below
  // could change it.
  if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  // The last argument makes stb_image deliver four channels whatever the file holds; `channels`
  // only reports the file's own count.
  stbi_uc* decoded = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (decoded == nullptr) return false;
  if (w <= 0 || w != h) {
    stbi_image_free(decoded);
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  try {
    // This allocation may throw while the decoder's buffer is still held, so the handler frees
    // that buffer before it reports failure.
    out.pixels.assign(decoded, decoded + bytes);
  } catch (const std::bad_alloc&) {
    stbi_image_free(decoded);
    out = RgbaImage();
    return false;
  }
  stbi_image_free(decoded);
  out.side = w;
  return true;
}

RgbaImage halveRgba(const RgbaImage& level) {
  RgbaImage next;
  const int from = level.side;
  const int n = from / 2;
  if (n < 1) return next;
  next.side = n;
  next.pixels.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4);
  const std::uint8_t* src = level.pixels.data();
  const std::size_t stride = static_cast<std::size_t>(from) * 4;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const std::uint8_t* block[4] = {
          src + static_cast<std::size_t>(2 * y) * stride + static_cast<std::size_t>(2 * x) * 4,
          src + static_cast<std::size_t>(2 * y) * stride + static_cast<std::size_t>(2 * x + 1) * 4,
          src + static_cast<std::size_t>(2 * y + 1) * stride + static_cast<std::size_t>(2 * x) * 4,
          src + static_cast<std::size_t>(2 * y + 1) * stride + static_cast<std::size_t>(2 * x + 1) * 4,
      };
      // The sums cannot overflow: four opaque white pixels give 1020 for alpha and 4 x 255 x 255 =
      // 260100 for a colour.
      std::uint32_t alpha = 0;
      std::uint32_t weighted[3] = {0, 0, 0};
      for (const std::uint8_t* p : block) {
        alpha += p[3];
        for (int c = 0; c < 3; ++c) weighted[c] += static_cast<std::uint32_t>(p[c]) * p[3];
      }
      // Example: one opaque pixel with red 200 and three clear ones give alpha 255 and weighted
      // red 51000, so red is (51000 + 127) / 255 = 200 and the new alpha is (255 + 2) / 4 = 64.
      std::uint8_t* dst = next.pixels.data() + (static_cast<std::size_t>(y) * n + x) * 4;
      // Weighting by alpha keeps the colour of transparent pixels (often black) from
      // darkening the edges of the picture in the smaller levels.
      for (int c = 0; c < 3; ++c) dst[c] = alpha > 0 ? static_cast<std::uint8_t>((weighted[c] + alpha / 2) / alpha) : 0;
      dst[3] = static_cast<std::uint8_t>((alpha + 2) / 4);
    }
  }
  return next;
}

std::vector<RgbaImage> buildMipChain(RgbaImage image) {
  std::vector<RgbaImage> chain;
  if (image.side < 1) return chain;
  // Integer halving fixes the sides that follow: 5 gives 5, 2, 1.
  chain.push_back(std::move(image));
  while (chain.back().side >= 2) chain.push_back(halveRgba(chain.back()));
  return chain;
}

float advanceLogoAngle(float a, bool spinning, float dt) {
  // After a stall the logo moves on by at most 0.1 s, which is 4 degrees when spinning.
  dt = std::clamp(dt, 0.0f, 0.1f);
  if (spinning) {
    a += dt * kSpinRadiansPerSecond;
  } else if (a != 0.0f) {
    // r is what is left of the turn. The step is 2.5 r a second but at least 0.35 radians a
    // second, which takes over below r = 0.14; without that floor the logo would only creep
    // towards upright. The min below prevents overshoot.
    const float r = kTwoPi - std::fmod(a, kTwoPi);
    const float step = std::max(2.5f * dt * r, 0.35f * dt);
    a += std::min(step, r);
    if (kTwoPi - std::fmod(a, kTwoPi) < 0.001f || r < 0.001f) a = 0.0f;
  }
  a = std::fmod(a, kTwoPi);
  // fmod keeps the sign of its first argument, so a negative angle needs a whole turn added.
  if (a < 0.0f) a += kTwoPi;
  return a;
}

}  // namespace zd::ui
