#include "host/UI.hpp"

#include <cmath>

namespace DISTRHO {
namespace {

thread_local UiHost* nextHost = nullptr;

// Stands in for a host when a UI is built without one: no window, no plug-in.
class DetachedHost final : public UiHost {
 public:
  Plugin* plugin() override { return nullptr; }
  void editParameter(uint32_t, bool) override {}
  void setParameterValue(uint32_t, float) override {}
  const char* bundlePath() const override { return nullptr; }
  void setGeometryConstraints(uint32_t, uint32_t, bool, bool, bool) override {}
  // The size is remembered, so a UI without a window still reads back what it asked for.
  void setSize(uint32_t w, uint32_t h) override { width_ = w, height_ = h; }
  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  double scaleFactor() const override { return 1.0; }
  void repaint() override {}
  void setCursor(int) override {}
  void drawImGuiFrame(UI&) override {}
  void destroyFontsTexture() override {}
  void runOnMainLoop(std::function<void()>) override {}
  // False means no panel was shown; a cancelled panel would be true with an empty path.
  bool runFilePanel(const FilePanelRequest&, std::string& path) override { return path.clear(), false; }

 private:
  uint32_t width_ = kDefaultUiWidth;
  uint32_t height_ = kDefaultUiHeight;
};

UiHost* takeNextHost() {
  UiHost* host = nextHost;
  nextHost = nullptr;
  if (host != nullptr) return host;
  thread_local DetachedHost detached;
  return &detached;
}

}  // namespace

void setNextUiHost(UiHost* host) { nextHost = host; }

UI::UI(uint32_t width, uint32_t height, bool automaticallyScaleAndSetAsMinimumSize) : host_(takeNextHost()) {
  // One zero side is enough to leave the host's size and constraints untouched.
  if (width == 0 || height == 0) return;
  if (automaticallyScaleAndSetAsMinimumSize) {
    const double scale = host_->scaleFactor();
    // At scale 1.5, 960 x 724 becomes 1440 x 1086, which serves as both the minimum and the new
    // size.
    width = static_cast<uint32_t>(std::lround(width * scale));
    height = static_cast<uint32_t>(std::lround(height * scale));
    host_->setGeometryConstraints(width, height, true, true, true);
  }
  host_->setSize(width, height);
}

UI::~UI() = default;

void* UI::getPluginInstancePointer() const { return host_->plugin(); }
void UI::editParameter(uint32_t index, bool started) { host_->editParameter(index, started); }
void UI::setParameterValue(uint32_t index, float value) { host_->setParameterValue(index, value); }
const char* UI::getBundlePath() const { return host_->bundlePath(); }

void UI::setGeometryConstraints(uint32_t minWidth, uint32_t minHeight, bool keepAspectRatio,
                                bool automaticallyScale, bool resizeNowIfNeeded) {
  host_->setGeometryConstraints(minWidth, minHeight, keepAspectRatio, automaticallyScale, resizeNowIfNeeded);
}

void UI::setSize(uint32_t width, uint32_t height) { host_->setSize(width, height); }
uint32_t UI::getWidth() const { return host_->width(); }
uint32_t UI::getHeight() const { return host_->height(); }
double UI::getScaleFactor() const { return host_->scaleFactor(); }
int UI::getScreenPixelWidthUnderMouse() const { return host_->screenPixelWidthUnderMouse(); }
UiHost::ScreenRoom UI::getWindowRoom() const { return host_->windowRoom(); }
void UI::repaint() { host_->repaint(); }
void UI::setCursor(int cursor) { host_->setCursor(cursor); }
SoundOutput UI::getSoundOutput() const { return host_->soundOutput(); }

void UI::onDisplay() { host_->drawImGuiFrame(*this); }
bool UI::onKeyboard(const KeyboardEvent& event) { return (void)event, false; }

}  // namespace DISTRHO
