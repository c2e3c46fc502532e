/*
 * Grants names to owners so that two of them do not end up with the same one. All calls share one
 * process-wide list of rows behind a mutex, keyed by the owner's address: claim replaces the
 * owner's row and returns the name granted, which may differ from the one asked for, and remove
 * frees it.
 */
#include "core/ChainNameRegistry.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zd {

namespace {

struct Row {
  std::string name;
  const void* owner;
};

struct Registry {
  std::mutex mutex;
  std::vector<Row> rows;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

constexpr int kLastSuffix = 999;

}  // namespace

std::string ChainNameRegistry::claim(const std::string& name, const void* owner) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // The owner's old row goes first, so claiming the same name again does not collide with itself
  // and gain a suffix.
  std::erase_if(reg.rows, [owner](const Row& row) { return row.owner == owner; });

  auto held = [&reg](const std::string& candidate) {
    return std::any_of(reg.rows.begin(), reg.rows.end(),
                       [&candidate](const Row& row) { return row.name == candidate; });
  };

  std::string candidate = name;
  // With "Vox" and "Vox (2)" held, the next claim of "Vox" gets "Vox (3)". After kLastSuffix the
  // search stops and the last candidate is taken as it is.
  for (int n = 2; held(candidate) && n <= kLastSuffix; ++n) {
    candidate = name + " (" + std::to_string(n) + ")";
  }
  reg.rows.push_back(Row{candidate, owner});
  return candidate;
}

void ChainNameRegistry::remove(const void* owner) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  std::erase_if(reg.rows, [owner](const Row& row) { return row.owner == owner; });
}

}  // namespace zd
