#include "master/engine/DcOffset.hpp"

namespace zd::master {

double removeDc(std::vector<float>& samples) noexcept {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (const float x : samples) sum += static_cast<double>(x);
  const double mean = sum / static_cast<double>(samples.size());
  const auto offset = static_cast<float>(mean);
  if (offset == 0.0f) return mean;
  for (float& x : samples) x -= offset;
  return mean;
}

}  // namespace zd::master
