#pragma once
// The probe-tone profiles the key search correlates a pitch-class profile with: how well each
// scale degree (index 0 = the tonic, then the semitones above it) fits a major or a minor key.
#include <array>

namespace zd::analysis {

using KeyProfile = std::array<double, 12>;

extern const KeyProfile kMajorKeyProfile;
extern const KeyProfile kMinorKeyProfile;

}  // namespace zd::analysis
