/*
 * Keeps the sample rate and zeroes the block count; feed leaves both as they are.
 */
#include "suite/VoiceMeter.hpp"

namespace zd::suite {

void VoiceMeter::prepare(double rate) noexcept {
  sampleRate = rate;
  blockSamples = 0;
}

void VoiceMeter::feed(const float*, const float*, int) noexcept {}

void VoiceMeter::resetFilters() noexcept { blockSamples = 0; }

}  // namespace zd::suite
