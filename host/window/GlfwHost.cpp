#include "host/window/GlfwHost.hpp"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "host/Plugin.hpp"
#include "host/window/DesktopClipboard.hpp"
#include "host/window/GtkFilePanel.hpp"
#include "host/window/Texts.hpp"

namespace DISTRHO {
namespace {

// Turns of the main loop: after input, while only the pictures change (playback, a job's
// progress), and while nothing does. Under a software renderer a picture costs tens of
// milliseconds of CPU, so what moves on its own is shown at half the rate of what answers
// the user.
constexpr double kBusyInterval = 1.0 / 60.0;
constexpr double kMovingInterval = 1.0 / 30.0;
constexpr double kCalmInterval = 0.1;
// How long input or a new picture keeps the loop at its faster pace.
constexpr double kBusySeconds = 0.5;

// The first complaint while the window opens; once it is open, complaints are printed.
std::string gOpenFailure;

void keepGlfwError(int code, const char* description) {
  (void)code;
  if (gOpenFailure.empty() && description != nullptr) gOpenFailure = description;
}

void reportGlfwError(int code, const char* description) {
  (void)code;
  std::fprintf(stderr, zd::window::texts::kWindowSystemError, description != nullptr ? description : "");
}

uint32_t modifierBits(int mods) {
  uint32_t bits = 0;
  if (mods & GLFW_MOD_SHIFT) bits |= kModifierShift;
  if (mods & GLFW_MOD_CONTROL) bits |= kModifierControl;
  if (mods & GLFW_MOD_ALT) bits |= kModifierAlt;
  if (mods & GLFW_MOD_SUPER) bits |= kModifierSuper;
  return bits;
}

// The key as a UI sees it: the character of a letter, digit or sign key (letters upper
// case with Shift), or one of the kKey values; 0 for keys a UI does not name.
uint32_t keyCode(int key, int mods) {
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
    return static_cast<uint32_t>((mods & GLFW_MOD_SHIFT) ? key : key - GLFW_KEY_A + 'a');
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return static_cast<uint32_t>(key);
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return kKeyF1 + static_cast<uint32_t>(key - GLFW_KEY_F1);
  switch (key) {
    case GLFW_KEY_ESCAPE: return kKeyEscape;
    case GLFW_KEY_BACKSPACE: return kKeyBackspace;
    case GLFW_KEY_DELETE: return kKeyDelete;
    case GLFW_KEY_ENTER: return '\r';
    case GLFW_KEY_TAB: return '\t';
    case GLFW_KEY_SPACE: return ' ';
    default: return 0;
  }
}

// The first monitor whose rectangle holds the point (screen coordinates), else the primary
// one; null when there is none.
GLFWmonitor* monitorAt(double x, double y) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    if (mode == nullptr) continue;
    int left = 0, top = 0;
    glfwGetMonitorPos(monitors[i], &left, &top);
    if (x >= left && x < left + mode->width && y >= top && y < top + mode->height) return monitors[i];
  }
  return glfwGetPrimaryMonitor();
}

int glfwShape(int cursor) {
  switch (cursor) {
    case kMouseCursorCaret: return GLFW_IBEAM_CURSOR;
    case kMouseCursorCrosshair: return GLFW_CROSSHAIR_CURSOR;
    case kMouseCursorHand: return GLFW_HAND_CURSOR;
    case kMouseCursorLeftRight: return GLFW_HRESIZE_CURSOR;
    case kMouseCursorUpDown: return GLFW_VRESIZE_CURSOR;
    default: return GLFW_ARROW_CURSOR;
  }
}

}  // namespace

bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* display = std::getenv(name);
    if (display != nullptr && display[0] != '\0') return true;
  }
  return false;
}

std::unique_ptr<GlfwHost> GlfwHost::open(Plugin* plugin, const char* title, SoundOutput sound) {
  gOpenFailure.clear();
  if (!displayAvailable()) return nullptr;
  glfwSetErrorCallback(keepGlfwError);
  if (!glfwInit()) return nullptr;
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(static_cast<int>(kDefaultUiWidth), static_cast<int>(kDefaultUiHeight),
                                        title, nullptr, nullptr);
  if (window == nullptr) {
    glfwTerminate();
    return nullptr;
  }
  std::unique_ptr<GlfwHost> host(new (std::nothrow) GlfwHost(plugin, window));
  if (!host) {
    glfwDestroyWindow(window);
    glfwTerminate();
    return nullptr;
  }
  if (!host->imguiGlfw_ || !host->imguiGl_) return nullptr;
  host->sound_ = sound;
  glfwSetErrorCallback(reportGlfwError);
  return host;
}

std::string GlfwHost::openFailure() { return gOpenFailure; }

GlfwHost::GlfwHost(Plugin* plugin, GLFWwindow* window) : plugin_(plugin), window_(window) {
  glfwSetWindowUserPointer(window_, this);
  glfwMakeContextCurrent(window_);
  glfwSwapInterval(0);  // the main loop keeps its own 60 Hz pace
  IMGUI_CHECKVERSION();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The UI sets the cursor itself, only when it changes.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // The style starts at the window's scale, as the fonts a UI builds for it do.
  const float scale = static_cast<float>(scaleFactor());
  if (scale > 0.0f && scale != 1.0f) ImGui::GetStyle().ScaleAllSizes(scale);
  // Our own callbacks forward every event to the back end first, then to the UI.
  imguiGlfw_ = ImGui_ImplGlfw_InitForOpenGL(window_, false);
  imguiGl_ = ImGui_ImplOpenGL2_Init();
  if (imguiGlfw_) installDesktopClipboard(window_);
  installCallbacks();
}

GlfwHost::~GlfwHost() {
  destroyUi();
  queue_.clear();
  ImGui::SetCurrentContext(context_);
  glfwMakeContextCurrent(window_);
  canvas_.release();
  if (imguiGl_) ImGui_ImplOpenGL2_Shutdown();
  if (imguiGlfw_) ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(context_);
  for (GLFWcursor*& cursor : cursors_) {
    if (cursor != nullptr) glfwDestroyCursor(cursor);
    cursor = nullptr;
  }
  glfwDestroyWindow(window_);
  glfwTerminate();
}

void GlfwHost::installCallbacks() {
  glfwSetKeyCallback(window_, onKey);
  glfwSetCharCallback(window_, onChar);
  glfwSetMouseButtonCallback(window_, onMouseButton);
  glfwSetScrollCallback(window_, onScroll);
  glfwSetCursorEnterCallback(window_, onCursorEnter);
  glfwSetWindowFocusCallback(window_, onFocus);
  glfwSetDropCallback(window_, onDrop);
  glfwSetWindowContentScaleCallback(window_, onContentScale);
  glfwSetCursorPosCallback(window_, onCursorMove);
  glfwSetWindowRefreshCallback(window_, onRefresh);
  glfwSetFramebufferSizeCallback(window_, onFramebufferSize);
}

bool GlfwHost::run(const std::atomic<bool>& quit, UI* (*makeUi)()) {
  ImGui::SetCurrentContext(context_);
  glfwMakeContextCurrent(window_);
  setNextUiHost(this);
  try {
    ui_.reset(makeUi != nullptr ? makeUi() : createUI());
  } catch (const std::bad_alloc&) {
    ui_.reset();
  }
  setNextUiHost(nullptr);
  if (!ui_) return false;
  if (plugin_) feed_.sendAll(*plugin_, *ui_);

  double next = glfwGetTime();
  lastInput_ = next;
  lastPicture_ = next;
  while (!glfwWindowShouldClose(window_) && !quit.load()) {
    const double now = glfwGetTime();
    if (now < next && !woken_) {
      glfwWaitEventsTimeout(next - now);
      continue;
    }
    woken_ = false;
    const double interval = now - lastInput_ < kBusySeconds     ? kBusyInterval
                            : now - lastPicture_ < kBusySeconds ? kMovingInterval
                                                                : kCalmInterval;
    next += interval;
    if (next <= now || next > now + interval) next = now + interval;
    glfwPollEvents();
    // Panels and other queued jobs run here, between two frames.
    queue_.runPending();
    if (glfwWindowShouldClose(window_)) break;
    if (plugin_) feed_.sendChanged(*plugin_, *ui_);
    ui_->uiIdle();
    if (repaintDue_ || keys_.pending()) {
      repaintDue_ = false;
      ui_->onDisplay();
    }
  }
  destroyUi();
  return true;
}

void GlfwHost::destroyUi() {
  if (!ui_) return;
  ImGui::SetCurrentContext(context_);
  glfwMakeContextCurrent(window_);
  ui_.reset();
}

void GlfwHost::editParameter(uint32_t index, bool started) {
  // The standalone program has no host automation to tell about a gesture.
  (void)index;
  (void)started;
}

void GlfwHost::setParameterValue(uint32_t index, float value) {
  if (plugin_) plugin_->setParameterValue(index, value);
}

void GlfwHost::setGeometryConstraints(uint32_t minWidth, uint32_t minHeight, bool keepAspectRatio,
                                      bool automaticallyScale, bool resizeNowIfNeeded) {
  (void)automaticallyScale;  // sizes come already scaled from the UI
  if (minWidth == 0 || minHeight == 0) return;
  glfwSetWindowSizeLimits(window_, static_cast<int>(minWidth), static_cast<int>(minHeight), GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  if (keepAspectRatio)
    glfwSetWindowAspectRatio(window_, static_cast<int>(minWidth), static_cast<int>(minHeight));
  else
    glfwSetWindowAspectRatio(window_, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (resizeNowIfNeeded) {
    int w = 0, h = 0;
    glfwGetWindowSize(window_, &w, &h);
    if (w < static_cast<int>(minWidth) || h < static_cast<int>(minHeight))
      glfwSetWindowSize(window_, w < static_cast<int>(minWidth) ? static_cast<int>(minWidth) : w,
                        h < static_cast<int>(minHeight) ? static_cast<int>(minHeight) : h);
  }
}

void GlfwHost::setSize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return;
  glfwSetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
  keepOnScreen();
  repaintDue_ = true;
}

GLFWmonitor* GlfwHost::monitorOfWindow() const {
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(window_, &x, &y);
  glfwGetWindowSize(window_, &w, &h);
  return monitorAt(x + w / 2.0, y + h / 2.0);
}

UiHost::ScreenRoom GlfwHost::windowRoom() const {
  GLFWmonitor* monitor = monitorOfWindow();
  if (monitor == nullptr) return {};
  int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
  glfwGetMonitorWorkarea(monitor, &areaX, &areaY, &areaWidth, &areaHeight);
  int left = 0, top = 0, right = 0, bottom = 0;
  glfwGetWindowFrameSize(window_, &left, &top, &right, &bottom);
  const int width = areaWidth - left - right;
  const int height = areaHeight - top - bottom;
  if (width <= 0 || height <= 0) return {};
  return {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

void GlfwHost::keepOnScreen() {
  GLFWmonitor* monitor = monitorOfWindow();
  if (monitor == nullptr) return;
  int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
  glfwGetMonitorWorkarea(monitor, &areaX, &areaY, &areaWidth, &areaHeight);
  int left = 0, top = 0, right = 0, bottom = 0;
  glfwGetWindowFrameSize(window_, &left, &top, &right, &bottom);
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(window_, &x, &y);
  glfwGetWindowSize(window_, &w, &h);
  // The window's outer edges, frame included, against the area's; a window larger than the
  // area keeps its top left corner in it.
  const int nx = std::max(areaX + left, std::min(x, areaX + areaWidth - right - w));
  const int ny = std::max(areaY + top, std::min(y, areaY + areaHeight - bottom - h));
  if (nx != x || ny != y) glfwSetWindowPos(window_, nx, ny);
}

uint32_t GlfwHost::width() const {
  int w = 0, h = 0;
  glfwGetWindowSize(window_, &w, &h);
  return w > 0 ? static_cast<uint32_t>(w) : 0;
}

uint32_t GlfwHost::height() const {
  int w = 0, h = 0;
  glfwGetWindowSize(window_, &w, &h);
  return h > 0 ? static_cast<uint32_t>(h) : 0;
}

double GlfwHost::scaleFactor() const {
  float x = 1.0f, y = 1.0f;
  glfwGetWindowContentScale(window_, &x, &y);
  return x > 0.0f ? x : 1.0;
}

int GlfwHost::screenPixelWidthUnderMouse() const {
  double cursorX = 0.0, cursorY = 0.0;
  glfwGetCursorPos(window_, &cursorX, &cursorY);
  int windowX = 0, windowY = 0;
  glfwGetWindowPos(window_, &windowX, &windowY);
  const double x = windowX + cursorX;
  const double y = windowY + cursorY;

  GLFWmonitor* under = monitorAt(x, y);
  if (under == nullptr) return 0;

  int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
  glfwGetMonitorWorkarea(under, &areaX, &areaY, &areaWidth, &areaHeight);
  int windowWidth = 0, windowHeight = 0, framebufferWidth = 0, framebufferHeight = 0;
  glfwGetWindowSize(window_, &windowWidth, &windowHeight);
  glfwGetFramebufferSize(window_, &framebufferWidth, &framebufferHeight);
  const double pixelsPerUnit =
      windowWidth > 0 && framebufferWidth > 0 ? static_cast<double>(framebufferWidth) / windowWidth : 1.0;
  const double width = areaWidth * pixelsPerUnit;
  return width >= 1.0 ? static_cast<int>(std::lround(width)) : 0;
}

void GlfwHost::setCursor(int cursor) {
  if (cursor < 0 || cursor >= 7) cursor = kMouseCursorArrow;
  if (cursors_[cursor] == nullptr) cursors_[cursor] = glfwCreateStandardCursor(glfwShape(cursor));
  glfwSetCursor(window_, cursors_[cursor]);
}

void GlfwHost::drawImGuiFrame(UI& ui) {
  glfwMakeContextCurrent(window_);
  ImGui::SetCurrentContext(context_);
  replayKeys();
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  ui.onImGuiDisplay();
  ImGui::Render();
  int w = 0, h = 0;
  glfwGetFramebufferSize(window_, &w, &h);
  // The same picture again: the window already shows it.
  if (!picture_.changed(*ImGui::GetDrawData(), w, h)) return;
  lastPicture_ = glfwGetTime();
  canvas_.draw(*ImGui::GetDrawData(), picture_.damage(), w, h);
  glfwSwapBuffers(window_);
}

void GlfwHost::destroyFontsTexture() {
  glfwMakeContextCurrent(window_);
  ImGui_ImplOpenGL2_DestroyFontsTexture();
}

uint32_t GlfwHost::uploadTexture(const TextureLevel* levels, int count) {
  if (levels == nullptr || count <= 0) return 0;
  glfwMakeContextCurrent(window_);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  for (int k = 0; k < count; ++k)
    glTexImage2D(GL_TEXTURE_2D, k, GL_RGBA, levels[k].side, levels[k].side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 levels[k].pixels);
  // The renderer expects its own binding back.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return name;
}

bool GlfwHost::runFilePanel(const FilePanelRequest& request, std::string& path) {
  const bool shown = runGtkFilePanel(request, path);
  // Input that arrived while the panel was up belongs to the panel, not to the window.
  glfwPollEvents();
  keys_ = KeyReplay();
  picture_.forget();
  noteInput();
  return shown;
}

GlfwHost* GlfwHost::from(GLFWwindow* window) { return static_cast<GlfwHost*>(glfwGetWindowUserPointer(window)); }

void GlfwHost::noteInput() {
  lastInput_ = glfwGetTime();
  woken_ = true;
  repaintDue_ = true;
}

void GlfwHost::replayKeys() {
  if (!keys_.pending()) return;
  for (const WindowKeyEvent& e : keys_.takeFrame()) {
    if (e.kind == WindowKeyEvent::Character) {
      ImGui_ImplGlfw_CharCallback(window_, e.codepoint);
      continue;
    }
    const int action = e.repeat ? GLFW_REPEAT : (e.down ? GLFW_PRESS : GLFW_RELEASE);
    ImGui_ImplGlfw_KeyCallback(window_, e.key, e.scancode, action, e.mods);
    if (!ui_) continue;
    KeyboardEvent event;
    event.press = e.down;
    event.key = keyCode(e.key, e.mods);
    event.mod = modifierBits(e.mods);
    ui_->onKeyboard(event);
  }
  // What is left goes to the next frames, which come at once.
  if (keys_.pending()) noteInput();
}

// Keys and characters wait for the next frame (see KeyReplay); the rest goes to Dear ImGui
// at once, and every event wakes the loop.
void GlfwHost::onKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
  GlfwHost* host = from(window);
  WindowKeyEvent event;
  event.key = key;
  event.scancode = scancode;
  event.mods = mods;
  event.down = action != GLFW_RELEASE;
  event.repeat = action == GLFW_REPEAT;
  host->keys_.push(event);
  host->noteInput();
}

void GlfwHost::onChar(GLFWwindow* window, unsigned int codepoint) {
  GlfwHost* host = from(window);
  WindowKeyEvent event;
  event.kind = WindowKeyEvent::Character;
  event.codepoint = codepoint;
  host->keys_.push(event);
  host->noteInput();
}

void GlfwHost::onMouseButton(GLFWwindow* window, int button, int action, int mods) {
  GlfwHost* host = from(window);
  ImGui::SetCurrentContext(host->context_);
  ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
  host->noteInput();
}

void GlfwHost::onScroll(GLFWwindow* window, double dx, double dy) {
  GlfwHost* host = from(window);
  ImGui::SetCurrentContext(host->context_);
  ImGui_ImplGlfw_ScrollCallback(window, dx, dy);
  host->noteInput();
}

void GlfwHost::onCursorEnter(GLFWwindow* window, int entered) {
  GlfwHost* host = from(window);
  ImGui::SetCurrentContext(host->context_);
  ImGui_ImplGlfw_CursorEnterCallback(window, entered);
  host->noteInput();
}

void GlfwHost::onFocus(GLFWwindow* window, int focused) {
  GlfwHost* host = from(window);
  ImGui::SetCurrentContext(host->context_);
  ImGui_ImplGlfw_WindowFocusCallback(window, focused);
  host->noteInput();
}

// The pointer's place is read by the back end each frame; a move only wakes the loop.
void GlfwHost::onCursorMove(GLFWwindow* window, double x, double y) {
  (void)x;
  (void)y;
  from(window)->noteInput();
}

// Uncovered or resized: the window's picture must be drawn again even if it is the same.
void GlfwHost::onRefresh(GLFWwindow* window) {
  GlfwHost* host = from(window);
  host->picture_.forget();
  host->noteInput();
}

void GlfwHost::onFramebufferSize(GLFWwindow* window, int width, int height) {
  (void)width;
  (void)height;
  onRefresh(window);
}

void GlfwHost::onDrop(GLFWwindow* window, int count, const char** paths) {
  GlfwHost* host = from(window);
  if (!host->ui_ || count <= 0 || paths == nullptr) return;
  std::vector<std::string> list;
  for (int i = 0; i < count; ++i)
    if (paths[i] != nullptr) list.emplace_back(paths[i]);
  host->ui_->onFilesDropped(list);
  host->noteInput();
}

void GlfwHost::onContentScale(GLFWwindow* window, float xscale, float yscale) {
  (void)yscale;
  GlfwHost* host = from(window);
  if (host->ui_) host->ui_->uiScaleFactorChanged(xscale);
  host->noteInput();
}

}  // namespace DISTRHO
