#pragma once
// View state of the plug-in's chain page. No page of the Vora window reads it; the UI
// keeps it so that the record is there for the pages that do.
#include <string>
#include <utility>
#include <vector>

namespace zd::ui {

struct ChainView {
  struct BandSlot {
    float frequencyHz = 0.0f;
    float gainDb = 0.0f;
    float q = 0.8f;
  };
  double sampleRate = 48000.0;
  float inputFloorDb = -100.0f;
  float outputFloorDb = -100.0f;
  BandSlot bands[4];
  std::vector<std::pair<std::string, float>> entries;  // labelled values
};

void initViewRecord(ChainView& view);

}  // namespace zd::ui
