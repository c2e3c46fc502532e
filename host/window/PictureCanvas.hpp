#pragma once
// The window's picture kept in a texture of its own (an OpenGL framebuffer object), so that
// a frame that changed only a part of it redraws that part and copies the texture to the
// window: under a software renderer a moving play head then costs a few milliseconds
// instead of a whole page. Without framebuffer objects every frame is drawn whole into the
// window, as before. Main thread, with the window's context current.
#include "host/window/PictureMemory.hpp"

namespace DISTRHO {

class PictureCanvas {
 public:
  PictureCanvas() = default;
  ~PictureCanvas();
  PictureCanvas(const PictureCanvas&) = delete;
  PictureCanvas& operator=(const PictureCanvas&) = delete;

  // Draws the frame's draw data (Dear ImGui's OpenGL 2 back end) where it has changed, and
  // puts the whole picture into the window's back buffer. The caller swaps the buffers.
  void draw(ImDrawData& data, const PictureDamage& damage, int width, int height);
  // Drops the texture (the context is about to go away).
  void release();

 private:
  // Binds the canvas at this size, making it when it is missing or sized otherwise; false
  // when framebuffer objects are not available. fresh_ tells that its pixels are unset.
  bool bind(int width, int height);
  void present(int width, int height);

  bool tried_ = false;
  bool available_ = false;
  bool fresh_ = true;
  unsigned int framebuffer_ = 0;
  unsigned int texture_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace DISTRHO
