#pragma once
// zd::fit::layoutBanks: the frequencies, Qs and resting thresholds of both band banks in the
// settings block, which the bank fits then tune. Writes only the fourteen bank band records.
#include "chain/Settings.hpp"

namespace zd::fit {

void layoutBanks(chain::Settings& settings, double sampleRate) noexcept;

}  // namespace zd::fit
