/*
 * Keeps one process-wide table of names and their owners behind a mutex, created on first use. A
 * claim tests numbered candidates against the names of other owners and records its choice;
 * removal finds the row by owner alone.
 */
#include "core/files/ChainNameRegistry.hpp"

#include <mutex>
#include <unordered_set>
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
  // Goes first, so that an owner claiming its present name again gets no suffix.
  std::erase_if(reg.rows, [owner](const Row& row) { return row.owner == owner; });

  std::unordered_set<std::string> held;
  for (const Row& row : reg.rows) held.insert(row.name);

  std::string candidate = name;
  // With "A" and "A (2)" held, n = 3 yields "A (3)".
  for (int n = 2; held.count(candidate) != 0 && n <= kLastSuffix; ++n) {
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
