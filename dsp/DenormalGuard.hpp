#pragma once
// Sets flush-to-zero and denormals-are-zero for the guard's lifetime and puts
// back the previous floating-point mode on every exit (early return, exception).
// Beside it, the guard that carries one thread's mode over to work it hands another.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace zd {

// The floating-point mode of the calling thread, for a FloatModeGuard elsewhere.
inline unsigned floatMode() noexcept {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_getcsr();
#else
  return 0;
#endif
}

// Puts a mode in place for the guard's lifetime and the previous one back after: work handed
// from one thread to another with the mode floatMode gave where it was handed over rounds and
// flushes as it would have there.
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

class DenormalGuard {
 public:
  DenormalGuard() noexcept : mode_(floatMode() | kFlushAndZero) {}

 private:
  static constexpr unsigned kFlushAndZero = 0x8040u;  // FTZ (bit 15) and DAZ (bit 6)
  FloatModeGuard mode_;
};

}  // namespace zd
