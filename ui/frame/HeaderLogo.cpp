// The header logo of the window object: loaded once on the first frame from the embedded
// picture and handed to the host as a texture with its mipmaps; drawn turned by its angle.
// (The decoding, the mipmaps and the angle are ui/frame/Logo.cpp, free of the window object.)
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "resources/EmbeddedLogo.hpp"
#include "ui/frame/Logo.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::loadLogo() {
  if (logoState.logoTexture != 0 || logoState.logoFailed) return;
  try {
    zd::ui::RgbaImage image;
    if (!zd::ui::decodeSquarePng(zd::resources::kLogoPng, zd::resources::kLogoPngSize, image)) {
      logoState.logoFailed = true;
      return;
    }
    const std::vector<zd::ui::RgbaImage> chain = zd::ui::buildMipChain(std::move(image));
    std::vector<TextureLevel> levels;
    levels.reserve(chain.size());
    for (const zd::ui::RgbaImage& level : chain) levels.push_back({level.side, level.pixels.data()});
    logoState.logoTexture = getHost().uploadTexture(levels.data(), static_cast<int>(levels.size()));
  } catch (const std::bad_alloc&) {
    logoState.logoTexture = 0;
  }
  if (logoState.logoTexture == 0) logoState.logoFailed = true;
}

void ZandrelUI::drawLogo(ImDrawList* dl, bool spinning, ImVec2 centre, float side) {
  const float a = zd::ui::advanceLogoAngle(logoState.logoAngle, spinning, ImGui::GetIO().DeltaTime);
  logoState.logoAngle = a;
  // Positive angles turn clockwise, since the screen's y axis points down.
  const float c = std::cos(a), s = std::sin(a), h = side * 0.5f;
  auto corner = [&](float x, float y) { return ImVec2(centre.x + x * c - y * s, centre.y + x * s + y * c); };
  const ImTextureID texture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(logoState.logoTexture));
  dl->AddImageQuad(texture, corner(-h, -h), corner(h, -h), corner(h, h), corner(-h, h), ImVec2(0, 0), ImVec2(1, 0),
                   ImVec2(1, 1), ImVec2(0, 1), ImGui::GetColorU32(ImVec4(1, 1, 1, 0.55f)));
}

}  // namespace DISTRHO
