#pragma once
// Keeps the chain names of all plug-in instances of one process apart, so that
// no two instances write the same chain file.
//
// Threads: any thread may call claim and remove; each holds the registry's own
// mutex for its whole length. Callers never hold the chain store's mutex while
// they call in. The owner is the plug-in object, passed as an opaque key.
#include <string>

namespace zd {

class ChainNameRegistry {
 public:
  // Drops every row of `owner`, then takes the first of `name`, "name (2)",
  // ... "name (999)" that no other row holds (exact, case-sensitive
  // comparison); when all are held, "name (999)" is taken all the same.
  // Returns the name now held by `owner`.
  static std::string claim(const std::string& name, const void* owner);

  // Drops the row of `owner`; nothing happens when it has none.
  static void remove(const void* owner);
};

}  // namespace zd
