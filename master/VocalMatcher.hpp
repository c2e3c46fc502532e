#pragma once
// zd::master::VocalMatcher: the vocal side of the vocal-in-mix match, built lazily by the
// master code. So far: its construction state and the call the service loop's gather step
// makes; the match itself joins it later.
//
// Threads: the owning plug-in's service thread only.
#include <cstdint>
#include <memory>

#include "master/Entry.hpp"
#include "master/EntryList.hpp"
#include "master/Records.hpp"

namespace zd::master {

class VocalMatcher {
 public:
  int64_t lastStoredPosition = -1;
  int64_t lastStoredTime = 0;
  VocalInMix result;
  float outputLevelLeft = -70.0f;
  float outputLevelRight = -70.0f;
  float target = -14.0f;

  // Builds the matcher when there is none yet, then runs one vocal-side match of `self`
  // against the other entries of the list.
  static void matchAsVocal(std::unique_ptr<VocalMatcher>& matcher, EntryList& list,
                           const std::shared_ptr<Entry>& self);
};

}  // namespace zd::master
