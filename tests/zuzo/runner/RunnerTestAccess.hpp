#pragma once
// Reaches into the runner's guarded state, so that tests (and benchmarks) can put the runner
// in a state no request sequence reaches quickly: a status, settings or overview of their
// own. Every edit runs under the runner's mutex, as the worker's own edits do.
#include <mutex>

#include "zuzo/Runner.hpp"

namespace zd::prep {

struct RunnerTestAccess {
  // edit(Status&) under the runner's mutex.
  template <class Edit>
  static void editStatus(Runner& r, Edit&& edit) {
    std::lock_guard<std::mutex> lock(r.mutex);
    edit(r.status);
  }
  // edit(Settings&) under the runner's mutex: the settings the next preparation uses, taken as
  // they are (no bringing into range).
  template <class Edit>
  static void editSettings(Runner& r, Edit&& edit) {
    std::lock_guard<std::mutex> lock(r.mutex);
    edit(r.settings);
  }
  // edit(WaveOverview&) under the runner's mutex.
  template <class Edit>
  static void editOverview(Runner& r, Edit&& edit) {
    std::lock_guard<std::mutex> lock(r.mutex);
    edit(r.overview);
  }
};

}  // namespace zd::prep
