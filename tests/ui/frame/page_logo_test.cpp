// The logo: the embedded picture, its decoding, the mipmap chain, the one load per window
// and the spin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "resources/EmbeddedLogo.hpp"
#include "tests/ui/PageFixture.hpp"
#include "ui/frame/Logo.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using zd::test::PageUi;
using zd::test::PageProbe;
using zd::ui::RgbaImage;

// Each byte is widened to 32 unsigned bits before its shift; a plain byte would be promoted to
// int, where 0x89 << 24 does not fit. For example, 00 00 02 00 reads as 512.
std::uint32_t bigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Callback for stb's PNG writer; context is the vector handed to stbi_write_png_to_func. The bytes
// are copied because stb frees its own buffer once the writer is done, and appending gives the
// right result however many calls deliver them.
void appendPng(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// Makes a valid RGBA PNG of any size, with every byte 200, so that a refusal by the decoder can
// only be due to the shape. The last argument of the writer is the row stride in bytes, w * 4.
std::vector<unsigned char> encodePng(int w, int h) {
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4, 200);
  std::vector<unsigned char> png;
  stbi_write_png_to_func(appendPng, &png, w, h, 4, pixels.data(), w * 4);
  return png;
}

TEST(PageLogo, EmbeddedPictureIsA512SquareNonInterlacedRgbaPng) {
  const unsigned char* png = zd::resources::kLogoPng;
  // 33 bytes are the 8-byte signature plus the whole first chunk: 4 length, 4 type, 13 data and 4
  // checksum. Every header read below stays within them, so this check has to come first and stop
  // the test.
  ASSERT_GT(zd::resources::kLogoPngSize, 33u);
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_EQ(std::memcmp(png, signature, 8), 0);
  EXPECT_EQ(bigEndian(png + 8), 13u);
  EXPECT_EQ(std::memcmp(png + 12, "IHDR", 4), 0);
  EXPECT_EQ(bigEndian(png + 16), 512u);  // width
  EXPECT_EQ(bigEndian(png + 20), 512u);  // height
  EXPECT_EQ(png[24], 8);                 // bits per channel
  EXPECT_EQ(png[25], 6);                 // colour type: RGBA
  EXPECT_EQ(png[28], 0);                 // not interlaced

  RgbaImage image;
  ASSERT_TRUE(zd::ui::decodeSquarePng(png, zd::resources::kLogoPngSize, image));
  EXPECT_EQ(image.side, 512);
  EXPECT_EQ(image.pixels.size(), 512u * 512u * 4u);
  // A round emblem on a transparent ground: clear corners, an opaque middle.
  EXPECT_EQ(image.pixels[3], 0);
  // Alpha of pixel (256, 256): a pixel starts at (y * side + x) * 4 and its alpha is the fourth
  // byte.
  EXPECT_EQ(image.pixels[(256u * 512u + 256u) * 4u + 3u], 255);
}

// Covers a real PNG of the wrong shape, a buffer with only half a signature followed by zeros, and
// no data at all. A refused picture leaves side 0 and no pixels, and the same object can still
// take a good picture afterwards.
TEST(PageLogo, DecodingRefusesPicturesThatAreNotSquareOrNotPng) {
  RgbaImage image;
  const std::vector<unsigned char> wide = encodePng(2, 1);
  EXPECT_FALSE(zd::ui::decodeSquarePng(wide.data(), wide.size(), image));
  EXPECT_EQ(image.side, 0);
  EXPECT_TRUE(image.pixels.empty());
  const unsigned char junk[64] = {0x89, 'P', 'N', 'G'};
  EXPECT_FALSE(zd::ui::decodeSquarePng(junk, sizeof junk, image));
  EXPECT_FALSE(zd::ui::decodeSquarePng(nullptr, 0, image));
  const std::vector<unsigned char> square = encodePng(3, 3);
  ASSERT_TRUE(zd::ui::decodeSquarePng(square.data(), square.size(), image));
  EXPECT_EQ(image.side, 3);
}

// With A the sum of the four alphas, a colour channel is (sum of channel * alpha + A / 2) / A and
// the new alpha is (A + 2) / 4, both in whole numbers; the added half rounds to nearest. When A is
// 0 there is nothing to divide by, and the result must be all zeros. In the opaque row, red is (43
// * 255 + 510) / 1020 = 11.
TEST(PageLogo, EachSmallerLevelIsTheAlphaWeightedMeanOfTwoByTwoBlocks) {
  struct Row {
    const char* what;
    std::uint8_t block[16];  // four pixels R G B A: (0,0) (1,0) (0,1) (1,1)
    std::uint8_t expected[4];
  };
  // clang-format off
  const Row rows[] = {
    {"transparent block gives transparent black",
     {255, 255, 255, 0,  10, 20, 30, 0,  200, 0, 0, 0,  0, 0, 255, 0}, {0, 0, 0, 0}},
    {"one opaque red pixel: red at alpha (255 + 2) / 4",
     {255, 0, 0, 255,  0, 0, 255, 0,  0, 0, 255, 0,  0, 0, 255, 0}, {255, 0, 0, 64}},
    // A = 340; R = (255*255 + 170) / 340 = 191, G = (255*85 + 170) / 340 = 64; the blue of
    // the clear pixels counts for nothing; alpha (340 + 2) / 4 = 85.
    {"two partly covering pixels",
     {255, 0, 0, 255,  0, 255, 0, 85,  0, 0, 255, 0,  0, 0, 255, 0}, {191, 64, 0, 85}},
    {"opaque block is the plain rounded mean",
     {10, 0, 0, 255,  11, 0, 0, 255,  11, 0, 0, 255,  11, 0, 0, 255}, {11, 0, 0, 255}},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The 2 x 2 block's rows: pixels (0,0) (1,0), then (0,1) (1,1).
    const RgbaImage level{2, std::vector<std::uint8_t>(r.block, r.block + 16)};
    const RgbaImage next = zd::ui::halveRgba(level);
    ASSERT_EQ(next.side, 1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(next.pixels[c], r.expected[c]) << "channel " << c;
  }
}

// The chain begins with the source picture itself, and each further side is half the last, rounded
// down, until it is 1: 5 gives 2, then 1. A source of side 1 is already a whole chain.
TEST(PageLogo, ChainRunsDownToOnePixelAndOddSidesDropTheirLastRowAndColumn) {
  struct Row {
    int side;
    std::vector<int> sides;
  };
  const Row rows[] = {{1, {1}}, {3, {3, 1}}, {5, {5, 2, 1}}, {512, {512, 256, 128, 64, 32, 16, 8, 4, 2, 1}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.side);
    RgbaImage image{r.side, std::vector<std::uint8_t>(static_cast<size_t>(r.side) * r.side * 4, 0)};
    const std::vector<RgbaImage> chain = zd::ui::buildMipChain(image);
    std::vector<int> sides;
    for (const RgbaImage& level : chain) {
      sides.push_back(level.side);
      EXPECT_EQ(level.pixels.size(), static_cast<size_t>(level.side) * level.side * 4);
    }
    EXPECT_EQ(sides, r.sides);
  }
  // 3 x 3: an opaque white last row and column take no part in the 1 x 1 level.
  RgbaImage three{3, std::vector<std::uint8_t>(36, 0)};
  // Only pixels (0,0) to (1,1) feed the smaller level, and they stay clear. If the white edge took
  // part, the alpha checked below would no longer be 0.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if (x == 2 || y == 2)
        for (int c = 0; c < 4; ++c) three.pixels[(y * 3 + x) * 4 + c] = 255;
  const std::vector<RgbaImage> chain = zd::ui::buildMipChain(three);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].pixels, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// Sixty steps of 1/60 s make one second, so 40 degrees, or about 0.698 radians. The long frame of
// 2 s moves only 0.1 s * 40 = 4 degrees, which is 0.069813 radians.
TEST(PageLogo, SpinTurnsFortyDegreesASecondThenFinishesItsTurnForwards) {
  const float twoPi = 6.2831853f;
  float a = 0.0f;
  for (int i = 0; i < 60; ++i) a = zd::ui::advanceLogoAngle(a, true, 1.0f / 60.0f);
  EXPECT_NEAR(a, 40.0f * 3.14159265f / 180.0f, 1e-3f);
  // Frame times above 0.1 s count as 0.1 s.
  EXPECT_NEAR(zd::ui::advanceLogoAngle(0.0f, true, 2.0f), 0.069813f, 1e-5f);

  // Stopped: the angle only moves on, slower near upright, and lands on 0.
  int frames = 0;
  float previousLeft = twoPi - a;
  // The cap of 600 frames, ten seconds at this rate, turns an angle that never lands on 0 into a
  // failed check instead of an endless loop.
  while (a != 0.0f && frames < 600) {
    a = zd::ui::advanceLogoAngle(a, false, 1.0f / 60.0f);
    // An angle of 0 here means the turn is complete, so nothing is left. Without this case the
    // landing frame would count as a full turn still to go and fail the check that the rest never
    // grows.
    const float left = a == 0.0f ? 0.0f : twoPi - a;
    EXPECT_LE(left, previousLeft) << "frame " << frames;
    previousLeft = left;
    ++frames;
  }
  EXPECT_EQ(a, 0.0f);
  EXPECT_GT(frames, 60) << "finishes smoothly, not at once";
  EXPECT_LT(frames, 600);
  EXPECT_EQ(zd::ui::advanceLogoAngle(0.0f, false, 1.0f / 60.0f), 0.0f);
}

TEST_F(PageUi, LogoIsLoadedOnceAndItsButtonSitsLeftOfThePill) {
  DISTRHO::ZandrelUI& ui = openUi();
  PageProbe probe("logo button", "status pill");
  run(0.1);
  // One upload after the run shows that later frames reuse the texture. It must stop the test
  // otherwise, as the next line reads the first upload.
  ASSERT_EQ(host->textureUploads.size(), 1u);
  EXPECT_EQ(host->textureUploads[0], (std::vector<int>{512, 256, 128, 64, 32, 16, 8, 4, 2, 1}));
  EXPECT_NE(ui.logoState.logoTexture, 0u);
  EXPECT_FALSE(ui.logoState.logoFailed);
  ASSERT_TRUE(probe.seenLastFrame(0));
  EXPECT_NEAR(probe.max(0).x - probe.min(0).x, 60.0f, 0.01f);
  // The button starts 100 units left of the pill and is 60 wide, which leaves a gap of 40 between
  // them.
  EXPECT_NEAR(probe.min(0).x, probe.min(1).x - 100.0f, 0.01f);
  EXPECT_NEAR(probe.min(0).y, 1.0f, 0.01f);
}

// The switch is set before the window opens, so the very first load already fails. The attempt is
// still recorded as one upload; a retry in a later frame would add a second.
TEST_F(PageUi, WithoutATextureThereIsNoLogoNoButtonAndNoRetry) {
  host->textureNames = false;
  DISTRHO::ZandrelUI& ui = openUi();
  PageProbe probe("logo button", "status pill");
  run(0.2);
  EXPECT_EQ(host->textureUploads.size(), 1u) << "a failed load is not tried again";
  EXPECT_EQ(ui.logoState.logoTexture, 0u);
  // The texture is 0 both before a load and after a failed one, so this flag is what tells the two
  // apart.
  EXPECT_TRUE(ui.logoState.logoFailed);
  EXPECT_FALSE(probe.seen(0));
  EXPECT_TRUE(probe.seenLastFrame(1)) << "the rest of the header is drawn";
}

}  // namespace
