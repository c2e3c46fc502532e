#pragma once
// What the Vora runner is doing, as its status reports it (zuzo/Runner.hpp). A header of its
// own, so that the user interface's decision tables can name the codes without the runner.
#include <cstdint>

namespace zd::prep {

// The numbers are fixed: they are the codes the status has always carried.
enum class StatusCode : int32_t {
  Idle = 0,
  Reading = 1,
  Analysing = 2,
  Processing = 3,
  Ready = 4,
  Error = 5,
  Aligning = 6,
};

}  // namespace zd::prep
