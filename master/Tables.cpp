/*
 * Derives the third-octave grid from the band index alone.
 */
#include "master/Tables.hpp"

#include <cmath>

namespace zd::master {

double thirdOctaveCentreHz(int k) { return 1000.0 * std::exp2(static_cast<double>(k - 17) / 3.0); }

// Band 17 spans about 890.9 to 1122.5 Hz; each band's low edge is the high edge of the band
// before.
double thirdOctaveLowEdgeHz(int k) { return thirdOctaveCentreHz(k) * std::exp2(-1.0 / 6.0); }

double thirdOctaveHighEdgeHz(int k) { return thirdOctaveCentreHz(k) * std::exp2(1.0 / 6.0); }

}  // namespace zd::master
