#pragma once
// Sets flush-to-zero and denormals-are-zero for the guard's lifetime and puts
// back the previous floating-point mode on every exit (early return, exception).
// Beside it, the guard that carries one thread's mode over to work it hands another.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace zd {

class DenormalGuard {
 public:
  DenormalGuard() noexcept {
#if defined(__SSE__) || defined(__x86_64__)
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) and DAZ (bit 6)
#endif
  }
  ~DenormalGuard() {
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(saved_);
#endif
  }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  unsigned saved_ = 0;
};

// The floating-point mode of the calling thread, for a FloatModeGuard elsewhere.
inline unsigned floatMode() noexcept {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_getcsr();
#else
  return 0;
#endif
}

// Puts a mode taken with floatMode in place for the guard's lifetime: work handed from one
// thread to another then rounds and flushes as it would have where it was handed over.
class FloatModeGuard {
 public:
  explicit FloatModeGuard(unsigned mode) noexcept {
#if defined(__SSE__) || defined(__x86_64__)
    saved_ = _mm_getcsr();
    _mm_setcsr(mode);
#else
    (void)mode;
#endif
  }
  ~FloatModeGuard() {
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(saved_);
#endif
  }
  FloatModeGuard(const FloatModeGuard&) = delete;
  FloatModeGuard& operator=(const FloatModeGuard&) = delete;

 private:
  unsigned saved_ = 0;
};

}  // namespace zd
