#include "chain/Spectral.hpp"

namespace zd::chain {

void Spectral::prepare(int32_t channels, double sampleRate) {
  channels_ = channels < 2 ? 1 : 2;
  sampleRate_ = sampleRate;
  frameLength_ = sampleRate <= 50000.0 ? 2048 : (sampleRate <= 100000.0 ? 4096 : 8192);
  reset();
  update();
}

void Spectral::reset() {}

void Spectral::update() {
  // Until the repairs' own depths are derived, a repair counts as active whenever its
  // strength is above 0.
  anyActive_ = resonance > 0.0f || noise > 0.0f || room > 0.0f || breath > 0.0f;
}

}  // namespace zd::chain
