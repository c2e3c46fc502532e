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
  // Copies the canvas into the back buffer: all of it, or only the rectangle given when the
  // back buffer still holds the picture presented before (see backKeeps_).
  struct Pixels {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  void present(int width, int height, const Pixels* part);

  bool tried_ = false;
  bool available_ = false;
  bool fresh_ = true;
  // Software renderers (llvmpipe, softpipe) copy the back buffer to the window on a swap and
  // keep it: there a part of the canvas is enough to bring the back buffer up to date, and
  // the full-window copy, most of what a small change costs them, is saved. Others may hand
  // out another buffer after a swap and always get the whole canvas.
  bool backKeeps_ = false;
  bool presented_ = false;  // the back buffer holds the last picture
  unsigned int framebuffer_ = 0;
  unsigned int texture_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace DISTRHO
