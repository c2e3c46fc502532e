#pragma once
// The process-wide list of every plug-in instance's Entry, in order of addition.
// Each plug-in adds its entry when it is built and removes it when destroyed;
// the matchers take a snapshot and work on it without the lock. An entry lives
// as long as any pointer to it, so a snapshot keeps removed entries readable.
//
// Threads: any. The mutex guards the vector only and is held just for the copy
// or the edit; it is never nested with another lock.
#include <memory>
#include <mutex>
#include <vector>

#include "master/Entry.hpp"

namespace zd::master {

class EntryList {
public:
  EntryList() = default;
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  // The process-wide list, built by whichever thread reaches it first and
  // destroyed at exit with the entries it still holds.
  static EntryList& instance();
  // The same list; the plug-in's construction and service steps call it by this name.
  static EntryList& initGuard() { return instance(); }

  // A new entry with its defaults (ring allocated and zeroed), appended.
  std::shared_ptr<Entry> add();
  // Erases the first element pointing at entry, keeping the others' order; an
  // entry that is not in the list changes nothing.
  void remove(const std::shared_ptr<Entry>& entry);
  // Every element except the one pointing at exclude (null: all), in list order.
  std::vector<std::shared_ptr<Entry>> snapshot(const Entry* exclude) const;

private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace zd::master
