#include "zuzo/prepare/Session.hpp"

namespace zd::prep {

void Session::releaseAudio() noexcept {
  loaded = false;
  source.clear();
  working.clear();
  workingKept.forget();
  cachedCleanup = -1.0f;
  cleanupFigures = CleanupFigures{};
  snapshot.forget();
}

}  // namespace zd::prep
