/*
 * Holds shared pointers to entries in a vector that is edited and copied under one mutex, while
 * building an entry and letting go of one happen outside the lock.
 */
#include "master/EntryList.hpp"

#include <algorithm>

namespace zd::master {

EntryList& EntryList::instance() {
  static EntryList list;
  return list;
}

std::shared_ptr<Entry> EntryList::add() {
  // Built before locking, so allocating the ring does not hold up other threads.
  auto entry = std::make_shared<Entry>();
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(entry);
  return entry;
}

void EntryList::remove(const std::shared_ptr<Entry>& entry) {
  std::shared_ptr<Entry> released;  // the last owner may free the ring: do it after unlocking
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it == entries_.end()) return;
    // Moved out first, because erase would otherwise drop the reference under the lock.
    released = std::move(*it);
    entries_.erase(it);
  }
}

std::vector<std::shared_ptr<Entry>> EntryList::snapshot(const Entry* exclude) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<Entry>> copy;
  copy.reserve(entries_.size());
  for (const auto& e : entries_) {
    if (e.get() != exclude) copy.push_back(e);
  }
  return copy;
}

}  // namespace zd::master
