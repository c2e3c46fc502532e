#pragma once
// The recipes the preset tables are made from: the column of each value, a family's designed
// recipe as a category's start with the family's own values laid over it, and each category's
// variant rule on that recipe. make_presets rounds, checks and writes what these give.
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace zd::presettool {

inline constexpr int kStyleCount = 41;
inline constexpr int kFxCount = 37;
using StyleValues = std::array<double, kStyleCount>;
using FxValues = std::array<double, kFxCount>;

// Style columns: the tone move, then the FX recipe used when no FX preset is selected.
namespace st {
enum : int {
  LowShelf, Body, Mud, Honk, Presence, Air, PresenceHz, AirHz, LowCut, LowCutSlope, HighCutHz,
  HighCutSlope, Dynamics, C1Ratio, C1Attack, C1Release, C1Target, C1Amount, C2Ratio, C2Target,
  Rider, DeEss, SatAir, SatType, SatDrive, SatMix, PlateSize, PlateDecay, PlatePreDelay,
  PlateLevel, PlateDamping, PlateLowCut, EchoDivision, SlapMs, EchoFeedback, EchoLevel,
  EchoCross, EchoHighCut, Duck, Adt, Trim
};
}  // namespace st

// FX recipe columns, in the order the preset levels read them.
namespace fx {
enum : int {
  C1Ratio, C1Attack, C1Release, C1Target, C1Amount, C2Ratio, C2Target, Rider, Cleanup, Plosive,
  DeEss, DeEss2Range, Band2Range, Band1Range, SatAir, SatType, SatDrive, SatMix, PlateSize,
  PlateDecay, PlatePreDelay, PlateLevel, PlateDamping, PlateLowCut, PlateHighCut, EchoDivision,
  SlapMs, EchoFeedback, EchoLevel, EchoCross, EchoLowCut, EchoHighCut, Duck, Adt, AdtWidth, Trim,
  Unused
};
}  // namespace fx

// Saturation types and echo divisions as the recipes use them.
inline constexpr double kTube = 0, kTape = 1, kGrit = 2;
inline constexpr double kSlap = 1, kEighth = 2, kDottedEighth = 3, kQuarter = 4, kHalf = 6, kTriplet = 8;
inline constexpr double kOff = -100;

struct Set {
  int index;
  double value;
};

struct Family {
  const char* name;
  const char* sentence;
  std::vector<Set> recipe;  // laid over the category's starting recipe
};

template <std::size_t N>
struct Category {
  const char* name;
  const char* sentences[5];  // variant sentences, in variant order
  std::array<double, N> start;
  std::vector<Family> families;
  std::function<std::array<double, N>(std::array<double, N>, int)> variant;
};

// Level and value helpers shared by the variant rules.

inline bool isOff(double level) { return level <= -99.0; }
inline double raised(double level, double db) { return isOff(level) ? level : level + db; }
inline double onAt(double level, double fallback) { return isOff(level) ? fallback : level; }
inline double toward1(double factor, double amount) { return 1.0 + amount * (factor - 1.0); }

// The plate high cut the preset code uses for 0 ("by size").
inline double plateHighCutBySize(double size) { return size < 0.7 ? 6500 : (size > 1.2 ? 7500 : 8000); }

// A designed row given in full.
template <std::size_t N>
std::vector<Set> wholeRecipe(const std::array<double, N>& v) {
  std::vector<Set> out;
  for (std::size_t i = 0; i < N; ++i) out.push_back({static_cast<int>(i), v[i]});
  return out;
}

// The starting recipe of the Hook, Dynamics and Space categories.
inline constexpr FxValues kFxStart = {4, 3, 60, 5, 1, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, kTube, 1, 0.2, 1,
                                      1.2, 25, -23, 0.35, 250, 0, kQuarter, 0, 0.25, -25, 0.3, 0, 5000, 0,
                                      -100, 1, 0, 0};

inline FxValues withRecipe(FxValues start, const std::vector<Set>& sets) {
  for (const Set& s : sets) start[s.index] = s.value;
  return start;
}

// The categories, in table order.
Category<kStyleCount> maleCategory();
Category<kStyleCount> femaleCategory();
Category<kStyleCount> industryCategory();
Category<kFxCount> fenoCategory();
Category<kFxCount> leadCategory();
Category<kFxCount> hookCategory();
Category<kFxCount> dynamicsCategory();
Category<kFxCount> spaceCategory();
Category<kFxCount> colorCategory();

}  // namespace zd::presettool
