// The logo's texture in a real OpenGL context (Mesa on a private X server): every mipmap
// level is there with the sizes and filters asked for, and the renderer's binding is back.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "host/window/GlfwHost.hpp"
#include "resources/EmbeddedLogo.hpp"
#include "support/EnvironmentScope.hpp"
#include "tests/gui/VirtualDisplay.hpp"
#include "ui/frame/Logo.hpp"

namespace {

TEST(LogoWindow, UploadGivesTenMipLevelsAndRestoresTheBinding) {
  ZD_REQUIRE_DISPLAY(display);
  zd::test::EnvironmentScope env;
  for (const auto& [key, value] : display.environment()) env.set(key, value);
  std::unique_ptr<DISTRHO::GlfwHost> host = DISTRHO::GlfwHost::open(nullptr, "logo texture");
  ASSERT_NE(host, nullptr) << "no OpenGL window";

  zd::ui::RgbaImage image;
  ASSERT_TRUE(zd::ui::decodeSquarePng(zd::resources::kLogoPng, zd::resources::kLogoPngSize, image));
  const std::vector<zd::ui::RgbaImage> chain = zd::ui::buildMipChain(image);
  std::vector<DISTRHO::TextureLevel> levels;
  for (const zd::ui::RgbaImage& level : chain) levels.push_back({level.side, level.pixels.data()});

  // Some other texture is bound, as the renderer's would be.
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);
  const uint32_t logo = host->uploadTexture(levels.data(), static_cast<int>(levels.size()));
  ASSERT_NE(logo, 0u);
  EXPECT_NE(logo, other);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), other);

  glBindTexture(GL_TEXTURE_2D, logo);
  for (int k = 0; k <= 10; ++k) {
    GLint width = -1, height = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_HEIGHT, &height);
    const int side = k < 10 ? 512 >> k : 0;  // levels 0 to 9; nothing past the 1 x 1 level
    EXPECT_EQ(width, side) << "level " << k;
    EXPECT_EQ(height, side) << "level " << k;
  }
  GLint minFilter = 0, wrapS = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
  // The smallest level holds the chain's last pixel.
  unsigned char pixel[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 9, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(std::vector<unsigned char>(pixel, pixel + 4), chain.back().pixels);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace
