#include "master/VocalMatcher.hpp"

namespace zd::master {

void VocalMatcher::matchAsVocal(std::unique_ptr<VocalMatcher>& matcher, EntryList& list,
                                const std::shared_ptr<Entry>& self) {
  if (!matcher) matcher = std::make_unique<VocalMatcher>();
  // The correlation against the mix is not built yet; nothing is matched.
  (void)list;
  (void)self;
}

}  // namespace zd::master
