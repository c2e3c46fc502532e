#pragma once
// zd::suite::CompModel and kCompModels: the eight character models the compressor and the
// multiband compressor share. One row per model, in the order of the model list.
#include <cstdint>

namespace zd::suite {

struct CompModel {
  uint8_t detector;          // 0 peak, 1 RMS
  float rmsTimeMs;
  float kneeAddDb;
  float autoReleaseBase;
  float autoReleaseDepth;
  float slowAttackMs;
  float releaseMultiplier;
  float slowReleaseMinMs;
  float colourEven;
  float colourOdd;
  float crestDb;             // the detector's allowance for the programme's crest in the make-up
  float minAttackMs;
};

inline constexpr int kCompModelCount = 8;
inline constexpr int kModelFet = 1;
inline constexpr int kModelVariMu = 6;
inline constexpr int kModelDistress = 7;

// clang-format off
inline constexpr CompModel kCompModels[kCompModelCount] = {
    {0,  5.0f,  0.0f, 0.0f,  0.7f, 250.0f, 6.0f,  500.0f, 0.0f,  -0.16f,  3.5f, 0.02f},  // Clean VCA
    {0,  5.0f,  3.0f, 0.3f,  0.5f, 120.0f, 5.0f,  400.0f, 0.06f, -0.7f,   3.5f, 0.02f},  // FET 76
    {1,  8.0f, 10.0f, 0.5f,  0.3f, 200.0f, 1.0f, 2500.0f, 0.28f, -0.12f,  0.0f, 1.0f},   // Opto 2A
    {1,  8.0f,  6.0f, 0.25f, 0.5f, 250.0f, 6.0f,  800.0f, 0.2f,  -0.1f,   0.0f, 0.5f},   // Tube Opto 1B
    {1, 12.0f,  0.0f, 0.0f,  0.6f, 200.0f, 5.0f,  400.0f, 0.04f, -0.3f,  -0.5f, 0.1f},   // VCA 160
    {0,  5.0f,  4.0f, 0.0f,  0.8f, 300.0f, 8.0f, 1200.0f, 0.0f,  -0.2f,   3.5f, 0.05f},  // Bus Glue
    {1, 10.0f,  0.0f, 0.4f,  0.4f, 400.0f, 6.0f, 1500.0f, 0.36f, -0.16f,  0.0f, 0.2f},   // Vari-Mu
    {0,  5.0f,  0.0f, 0.15f, 0.6f, 150.0f, 5.0f,  400.0f, 0.2f,  -0.44f,  3.5f, 0.03f},  // Distress
};
// clang-format on

// The row of a model number (clamped to the table).
inline int compModelIndex(long model) noexcept {
  return model < 0 ? 0 : (model >= kCompModelCount ? kCompModelCount - 1 : static_cast<int>(model));
}

}  // namespace zd::suite
