/*
 * Translates one resolved tone plan band into the request that DynamicEq::setBand hands to the
 * band core, copying values without clamping them.
 */
#include "chain/dynamics/DynamicEq.hpp"

namespace zd::chain {

DynamicBandRequest bandRequest(const float (&band)[TonePlan::kFields]) noexcept {
  DynamicBandRequest r;
  r.on = band[idx::kEqOn];
  r.type = band[idx::kEqType];
  r.frequency = band[idx::kEqFrequency];
  r.gain = band[idx::kEqGain];
  r.q = band[idx::kEqQ];
  r.range = band[idx::kEqDynamics];
  r.threshold = band[idx::kEqExtra];
  return r;
}

}  // namespace zd::chain
