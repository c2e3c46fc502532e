/*
 * Draws Dear ImGui's draw data into a texture through a framebuffer object, then copies that
 * texture to the window's back buffer. draw calls bind, which makes the texture anew when the size
 * changes, redraws everything or just the damaged rectangle, and hands over to present. A partial
 * redraw relies on the texture still holding the last picture outside the rectangle; fresh_ forces
 * a whole one when it does not. Without framebuffer objects, draw paints straight into the window
 * and present is not called.
 */
#include "host/window/PictureCanvas.hpp"

#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DISTRHO {
namespace {

// Shared by the whole file and null until the first bind loads them. release may use
// deleteFramebuffers because framebuffer_ is nonzero only after a successful load.
PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebufferTexture = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebuffer = nullptr;

bool loadFramebufferFunctions() {
  // Asked before the addresses are fetched, since some drivers return a non-null address even for
  // functions they do not support.
  if (!glfwExtensionSupported("GL_EXT_framebuffer_object")) return false;
  genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSEXTPROC>(glfwGetProcAddress("glGenFramebuffersEXT"));
  deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSEXTPROC>(glfwGetProcAddress("glDeleteFramebuffersEXT"));
  bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEREXTPROC>(glfwGetProcAddress("glBindFramebufferEXT"));
  framebufferTexture =
      reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>(glfwGetProcAddress("glFramebufferTexture2DEXT"));
  checkFramebuffer =
      reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>(glfwGetProcAddress("glCheckFramebufferStatusEXT"));
  return genFramebuffers && deleteFramebuffers && bindFramebuffer && framebufferTexture && checkFramebuffer;
}

// Every command's clip rectangle cut down to the damaged rectangle; the back end skips the
// commands left with nothing.
void clipTo(ImDrawData& data, const ImVec2& min, const ImVec2& max) {
  // Clip rectangles hold left, top, right and bottom in x, y, z and w. The right edge is kept from
  // falling below the left: a command spanning 0 to 50 against damage from 100 to 200 becomes 100
  // to 100, empty and not inverted. The draw data is altered in place, so a copy meant for
  // comparison must be taken before this.
  for (int n = 0; n < data.CmdListsCount; ++n)
    for (ImDrawCmd& cmd : data.CmdLists[n]->CmdBuffer) {
      cmd.ClipRect.x = std::max(cmd.ClipRect.x, min.x);
      cmd.ClipRect.y = std::max(cmd.ClipRect.y, min.y);
      cmd.ClipRect.z = std::max(std::min(cmd.ClipRect.z, max.x), cmd.ClipRect.x);
      cmd.ClipRect.w = std::max(std::min(cmd.ClipRect.w, max.y), cmd.ClipRect.y);
    }
}

}  // namespace

// Makes no OpenGL calls, as the context may already be gone; release has to run while it is still
// current.
PictureCanvas::~PictureCanvas() = default;

void PictureCanvas::release() {
  if (framebuffer_ != 0) deleteFramebuffers(1, &framebuffer_);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  framebuffer_ = 0;
  texture_ = 0;
  width_ = height_ = 0;
  fresh_ = true;
}

bool PictureCanvas::bind(int width, int height) {
  // Probed on the first draw and not in the constructor, because the queries need a current
  // context. The answer is kept for the life of the object.
  if (!tried_) {
    tried_ = true;
    available_ = loadFramebufferFunctions();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    backKeeps_ = renderer != nullptr && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
  }
  if (!available_) return false;
  if (framebuffer_ != 0 && width == width_ && height == height_) {
    bindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer_);
    return true;
  }
  release();
  // The caller's texture binding is put back below, whereas the framebuffer stays bound on return,
  // since draw paints into it next.
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // The copy is one texel to one pixel, so nothing needs smoothing. A filter without mipmaps is
  // also required, as the texture has just one level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  genFramebuffers(1, &framebuffer_);
  bindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer_);
  framebufferTexture(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture_, 0);
  // The window's framebuffer is bound again before giving up, so that draw's fallback lands in the
  // window. Clearing available_ keeps later frames from trying again.
  if (checkFramebuffer(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
    bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    release();
    available_ = false;
    return false;
  }
  width_ = width;
  height_ = height;
  fresh_ = true;
  // The back buffer does not hold a picture of this size yet, so the next present copies
  // everything.
  presented_ = false;
  return true;
}

void PictureCanvas::draw(ImDrawData& data, const PictureDamage& damage, int width, int height) {
  const bool canvas = bind(width, height);
  Pixels part;
  bool partial = false;
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  if (!canvas || fresh_ || damage.whole) {
    // glClear obeys the scissor test, which would otherwise limit the clear to an old rectangle.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    // The damaged rectangle in framebuffer pixels, widened to whole pixels and one more for
    // the edges a renderer smooths.
    const ImVec2 scale = data.FramebufferScale;
    // With a scale of 2 and the display at 0, damage from x 10.3 to 15.2 becomes pixels 19 to 32:
    // floor(20.6) - 1 and ceil(30.4) + 1.
    const int x0 = std::max(0, static_cast<int>(std::floor((damage.min.x - data.DisplayPos.x) * scale.x)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor((damage.min.y - data.DisplayPos.y) * scale.y)) - 1);
    const int x1 = std::min(width, static_cast<int>(std::ceil((damage.max.x - data.DisplayPos.x) * scale.x)) + 1);
    const int y1 = std::min(height, static_cast<int>(std::ceil((damage.max.y - data.DisplayPos.y) * scale.y)) + 1);
    // Damage wholly outside the window leaves the canvas right as it is, but the back buffer still
    // gets the whole picture, because the caller swaps afterwards.
    if (x1 <= x0 || y1 <= y0) {
      present(width, height, nullptr);
      return;
    }
    part = {x0, y0, x1, y1};
    partial = true;
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom: in a window 600 high, rows 100 to 150 start at 450.
    glScissor(x0, height - y1, x1 - x0, y1 - y0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The widened pixel rectangle, turned back into display coordinates, so that clearing and
    // drawing cover the same area. A pixel cleared but not redrawn would stay black, and one
    // redrawn without clearing would get its translucent shapes blended twice.
    clipTo(data, ImVec2(data.DisplayPos.x + static_cast<float>(x0) / scale.x, data.DisplayPos.y + static_cast<float>(y0) / scale.y),
           ImVec2(data.DisplayPos.x + static_cast<float>(x1) / scale.x, data.DisplayPos.y + static_cast<float>(y1) / scale.y));
  }
  ImGui_ImplOpenGL2_RenderDrawData(&data);
  fresh_ = false;
  if (canvas) present(width, height, partial ? &part : nullptr);
}

void PictureCanvas::present(int width, int height, const Pixels* part) {
  bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  glViewport(0, 0, width, height);
  // Saves the switches, texture state, colour, matrix mode and scissor box changed below. The
  // matrices are not part of these attributes and get their own pushes.
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_SCISSOR_BIT);
  if (part != nullptr && backKeeps_ && presented_) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(part->x0, height - part->y1, part->x1 - part->x0, part->y1 - part->y0);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  presented_ = true;
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // The texel replaces the fragment's colour, so the copy is exact whatever colour was current.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // With both matrices at identity, -1 to 1 spans the viewport. Texture row 0 is the bottom row,
  // as in the window, so the picture needs no flip.
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  // The model view matrix is still the current one here, so it is popped before switching to the
  // projection.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace DISTRHO
