#include "fit/sibilance/GainCurve.hpp"

#include "dsp/FastMath.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zd::fit {

void gainsFromReductionDb(const float* reductionDb, float* gains, std::size_t count) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  // The scalar steps of zd::fastPow2 in the same order, so every lane rounds as the scalar does.
  // Truncation through int32 is exact for the clamped |p| <= 126; the final conversion is
  // exact while the bit pattern stays under 2^31 (p below about 7.5), else the scalar runs.
  const __m128 toLog2 = _mm_set1_ps(-kDbToLog2);
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 lowest = _mm_set1_ps(-126.0f);
  const __m128 highest = _mm_set1_ps(126.0f);
  const __m128 a = _mm_set1_ps(121.27405548095703f);
  const __m128 b = _mm_set1_ps(27.728023529052734f);
  const __m128 c = _mm_set1_ps(4.842525482177734f);
  const __m128 d = _mm_set1_ps(1.4901291131973267f);
  const __m128 scale = _mm_set1_ps(8388608.0f);
  const __m128 limit = _mm_set1_ps(2147483648.0f);
  for (; i + 4 <= count; i += 4) {
    const __m128 p = _mm_mul_ps(toLog2, _mm_loadu_ps(reductionDb + i));
    const __m128 offset = _mm_and_ps(_mm_cmplt_ps(p, zero), one);
    __m128 clamped = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(p, lowest), lowest), _mm_andnot_ps(_mm_cmplt_ps(p, lowest), p));
    const __m128 over = _mm_cmpgt_ps(clamped, highest);
    clamped = _mm_or_ps(_mm_and_ps(over, highest), _mm_andnot_ps(over, clamped));
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(clamped));
    const __m128 z = _mm_add_ps(_mm_sub_ps(clamped, whole), offset);
    const __m128 rational = _mm_div_ps(b, _mm_sub_ps(c, z));
    const __m128 sum = _mm_sub_ps(_mm_add_ps(_mm_add_ps(clamped, a), rational), _mm_mul_ps(d, z));
    const __m128 v = _mm_mul_ps(sum, scale);
    if (_mm_movemask_ps(_mm_cmpge_ps(v, limit)) != 0) {
      for (std::size_t k = i; k < i + 4; ++k) gains[k] = fastPow2(-kDbToLog2 * reductionDb[k]);
      continue;
    }
    _mm_storeu_ps(gains + i, _mm_castsi128_ps(_mm_cvttps_epi32(v)));
  }
#endif
  for (; i < count; ++i) gains[i] = fastPow2(-kDbToLog2 * reductionDb[i]);
}

}  // namespace zd::fit
