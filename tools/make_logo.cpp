// make_logo <out.png>: draws the header logo, a 512 x 512 RGBA PNG on a transparent ground:
// a red outer ring, a circle of spectrum bars running from gold to red, a gold ring and a
// dark disc with a white waveform. The window draws it tinted white and slowly turning
// while work runs, so the bars' uneven lengths are what shows the turn.
//
// Every pixel is the mean of 4 x 4 samples, each of which lies in one shape or in none,
// averaged with premultiplied alpha so the edges stay clean against any background.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

constexpr int kSide = 512;
constexpr int kSamples = 4;  // per axis
constexpr double kPi = 3.14159265358979323846;
constexpr int kBars = 40;

struct Colour {
  double r, g, b;
};

constexpr Colour kRed{196, 20, 29};
constexpr Colour kGold{231, 178, 96};
constexpr Colour kDisc{24, 22, 21};
constexpr Colour kWave{245, 238, 226};

Colour mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Length of bar k (in units of the logo's radius): a fixed, uneven pattern with a few peaks.
double barLength(int k) {
  const double x = static_cast<double>(k);
  const double shape = 0.5 + 0.3 * std::sin(0.9 * x) * std::cos(0.37 * x) + 0.2 * std::sin(2.3 * x + 1.0);
  return 0.08 + 0.26 * std::clamp(shape, 0.0, 1.0);
}

// The waveform across the disc: a sine under a bell, zero at both ends.
double wave(double u) {
  const double e = 1.0 - (u / 0.30) * (u / 0.30);
  return 0.13 * std::sin(u * 3.0 * kPi / 0.30) * e * e;
}

// The colour of the shape the point (u, v) lies in (u right, v down, both -1..1); false
// for the transparent ground.
bool sample(double u, double v, Colour& out) {
  const double r = std::hypot(u, v);
  if (std::fabs(u) <= 0.30) {
    const double slope = (wave(u + 1e-4) - wave(u - 1e-4)) / 2e-4;
    if (std::fabs(v - wave(u)) / std::sqrt(1.0 + slope * slope) < 0.022) {
      out = kWave;
      return true;
    }
  }
  if (r < 0.38) {
    out = kDisc;
    return true;
  }
  if (r >= 0.405 && r <= 0.43) {
    out = kGold;
    return true;
  }
  if (r >= 0.90 && r <= 0.95) {
    out = kRed;
    return true;
  }
  // The nearest bar, as a capsule along its ray from the centre.
  const double step = 2.0 * kPi / kBars;
  const double angle = std::atan2(v, u) + kPi / 2.0;  // 0 at the top, clockwise
  const int k = (static_cast<int>(std::lround(angle / step)) % kBars + kBars) % kBars;
  const double a = k * step - kPi / 2.0;
  const double dx = std::cos(a), dy = std::sin(a);
  const double inner = 0.48, outer = inner + barLength(k);
  const double along = std::clamp(u * dx + v * dy, inner, outer);
  if (std::hypot(u - along * dx, v - along * dy) < 0.024) {
    out = mix(kGold, kRed, (along - inner) / (0.34));
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_logo <out.png>\n");
    return 2;
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      double sum[4] = {0, 0, 0, 0};  // premultiplied r, g, b and coverage
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = (x + (sx + 0.5) / kSamples) / kSide * 2.0 - 1.0;
          const double v = (y + (sy + 0.5) / kSamples) / kSide * 2.0 - 1.0;
          Colour c{};
          if (!sample(u, v, c)) continue;
          sum[0] += c.r;
          sum[1] += c.g;
          sum[2] += c.b;
          sum[3] += 1.0;
        }
      }
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kSide + x) * 4;
      const double n = kSamples * kSamples;
      for (int c = 0; c < 3; ++c)
        p[c] = sum[3] > 0 ? static_cast<std::uint8_t>(std::lround(std::clamp(sum[c] / sum[3], 0.0, 255.0))) : 0;
      p[3] = static_cast<std::uint8_t>(std::lround(255.0 * sum[3] / n));
    }
  }
  if (stbi_write_png(argv[1], kSide, kSide, 4, pixels.data(), kSide * 4) == 0) {
    std::fprintf(stderr, "make_logo: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
