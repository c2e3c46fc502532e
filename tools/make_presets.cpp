// make_presets: writes the style and FX preset tables (StylePresets.cpp, FxPresets.cpp)
// into the folder given as its argument, from the family recipes and variant rules below.
//
//   build/tools/make_presets fit/presets   # then `git diff --exit-code fit/presets` must be clean
//
// Every family has one designed recipe: a category's starting recipe with the family's
// own values laid over it. Each variant is a rule on that recipe; the variant whose
// sentence says "as designed" is the recipe itself. Values are rounded to a step per
// column so the tables read like hand-set presets, then checked against the bounds the
// preset code relies on; a recipe that breaks one stops the program with a message.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kStyleCount = 41;
constexpr int kFxCount = 37;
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
constexpr double kTube = 0, kTape = 1, kGrit = 2;
constexpr double kSlap = 1, kEighth = 2, kDottedEighth = 3, kQuarter = 4, kHalf = 6, kTriplet = 8;
constexpr double kOff = -100;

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

// ---------------------------------------------------------------------------------------
// Level and value helpers shared by the variant rules.

bool isOff(double level) { return level <= -99.0; }
double raised(double level, double db) { return isOff(level) ? level : level + db; }
double onAt(double level, double fallback) { return isOff(level) ? fallback : level; }
double toward1(double factor, double amount) { return 1.0 + amount * (factor - 1.0); }

// The plate high cut the preset code uses for 0 ("by size").
double plateHighCutBySize(double size) { return size < 0.7 ? 6500 : (size > 1.2 ? 7500 : 8000); }

// ---------------------------------------------------------------------------------------
// Style presets.

// The starting recipes are the designed rows of each category's first family.
constexpr StyleValues kMaleStart = {
    -1, 0.5, -2.5, -1.5, 2.5, 3, 0, 0, 1.15, 0, 0, 24, 1, 8, 5, 60, 7, 1, 3, 3, 1,
    -1, 0.15, 0, 1.2, 0.25, 1, 1, 20, -22, 0.35, 250, 4, 0, 0.25, -24, 0.3, 8000, 0, -100, 0};
constexpr StyleValues kFemaleStart = {
    -1, 1, -2, -1.5, 2, 3, 3500, 0, 1, 0, 0, 24, 1.2, 8, 4, 60, 7, 1, 3, 3, 1,
    -1.5, 0.15, 0, 1.1, 0.2, 1, 1, 20, -22, 0.35, 250, 4, 0, 0.25, -24, 0.3, 8000, 0, -100, 0};
constexpr StyleValues kIndustryStart = {
    0, 0, -1.5, -1, 2, 2, 0, 0, 1, 0, 0, 24, 1, 4, 5, 80, 5, 1, 3, 3, 1,
    -1, 0.05, 0, 1.1, 0.2, 1, 1.4, 25, -22, 0.35, 250, 4, 0, 0.25, -25, 0.3, 6000, 0, -100, 0};

StyleValues maleVariant(StyleValues v, int variant) {
  using namespace st;
  switch (variant) {
    case 1:  // Thick
      v[LowShelf] += 1;
      v[Body] += 1.5;
      v[Mud] -= 1;
      v[LowCut] = std::max(0.95, v[LowCut] - 0.1);
      v[SatDrive] *= 1.2;
      v[SatMix] = std::min(1.0, v[SatMix] + 0.1);
      break;
    case 2:  // Crisp
      v[Presence] += 1.5;
      v[Air] += 1.5;
      v[DeEss] -= 1.5;
      v[SatAir] = std::min(1.0, v[SatAir] + 0.05);
      break;
    case 3:  // Spacey
      v[PlateDecay] *= 1.4;
      v[PlatePreDelay] += 10;
      v[PlateLevel] = isOff(v[PlateLevel]) ? -22 : v[PlateLevel] + 3;
      v[EchoLevel] = isOff(v[EchoLevel]) ? -24 : v[EchoLevel] + 3;
      v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.1);
      v[EchoCross] = std::max(v[EchoCross], 0.6);
      v[Adt] = isOff(v[Adt]) ? -20 : v[Adt] + 3;
      break;
    default:  // Clean: as designed
      break;
  }
  return v;
}

StyleValues femaleVariant(StyleValues v, int variant) {
  using namespace st;
  switch (variant) {
    case 1:  // Silky
      v[Presence] -= 0.5;
      v[Air] -= 1;
      v[DeEss] -= 1.5;
      v[C2Target] += 1;
      v[SatType] = kTape;
      v[SatMix] = std::max(v[SatMix], 0.25);
      break;
    case 2:  // Bright
      v[Presence] += 1.5;
      v[Air] += 1.5;
      v[DeEss] -= 1.5;
      break;
    case 3:  // Airy
      v[Air] += 2;
      v[SatAir] = std::min(1.0, v[SatAir] + 0.05);
      v[PlateSize] = std::min(1.5, v[PlateSize] * 1.15);
      v[PlateDecay] *= 1.35;
      v[PlatePreDelay] += 10;
      v[PlateLevel] = isOff(v[PlateLevel]) ? -22 : v[PlateLevel] + 2;
      break;
    default:  // Clean: as designed
      break;
  }
  return v;
}

StyleValues industryVariant(StyleValues v, int variant) {
  using namespace st;
  switch (variant) {
    case 0:  // Light: every move at 60 %
      for (int b = LowShelf; b <= Air; ++b) v[b] *= 0.6;
      v[LowCut] = toward1(v[LowCut], 0.6);
      v[Dynamics] *= 0.6;
      v[C1Target] *= 0.6;
      v[C2Target] *= 0.6;
      v[DeEss] *= 0.6;
      v[SatAir] *= 0.6;
      v[SatMix] *= 0.6;
      v[PlateLevel] = raised(v[PlateLevel], -4);
      v[EchoLevel] = raised(v[EchoLevel], -4);
      v[Adt] = raised(v[Adt], -4);
      break;
    case 2:  // Heavy
      for (int b = LowShelf; b <= Air; ++b) v[b] *= 1.3;
      v[LowCut] = std::min(5.0, toward1(v[LowCut], 1.3));
      v[Dynamics] = std::min(1.75, v[Dynamics] * 1.3);
      v[C1Target] *= 1.35;
      v[C2Target] *= 1.35;
      v[DeEss] *= 1.3;
      v[SatDrive] *= 1.15;
      v[SatMix] = std::min(1.0, v[SatMix] * 1.25);
      break;
    case 3:  // Wet
      v[PlateSize] = std::min(1.5, v[PlateSize] * 1.15);
      v[PlateDecay] = std::min(8.0, v[PlateDecay] * 1.4);
      v[PlatePreDelay] += 15;
      v[PlateLevel] = isOff(v[PlateLevel]) ? -24 : v[PlateLevel] + 3;
      v[EchoLevel] = raised(v[EchoLevel], 2);
      if (!isOff(v[EchoLevel])) v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.1);
      break;
    default:  // Medium: as designed
      break;
  }
  return v;
}

Category<kStyleCount> maleCategory() {
  using namespace st;
  return {
      "Male",
      {"Clean: the recipe as designed.", "Thick: more body and saturation, mud kept in check.",
       "Crisp: extra presence and air with stronger de-essing.",
       "Spacey: longer, louder reverb and delay plus width.", nullptr},
      kMaleStart,
      {
          {"Trap Lead",
           "Aggressive modern trap lead: tight low end, forward 3-4 kHz, 8:1 fast peak control, short plate, 1/4 echo.",
           {}},
          {"Melodic Trap",
           "Melodic trap lead: smooth presence, airy top, 4:1 leveling, a longer plate and a dotted-eighth echo.",
           {{Mud, -2}, {Presence, 2}, {Air, 3.5}, {C1Ratio, 4}, {C1Attack, 8}, {C1Release, 80}, {C1Target, 5},
            {C2Target, 3.5}, {DeEss, -1.5}, {SatMix, 0.2}, {PlateDecay, 1.6}, {PlatePreDelay, 30},
            {PlateLevel, -20}, {EchoDivision, kDottedEighth}, {EchoFeedback, 0.3}, {EchoLevel, -22},
            {EchoCross, 0.6}}},
          {"Drill",
           "Dark drill lead: weight around 150 Hz, softened highs, hard 8:1 control, grit drive and a short 1/8 echo.",
           {{LowShelf, 0}, {Body, 1.5}, {Mud, -2}, {Honk, -1}, {Presence, 2}, {Air, 1}, {LowCut, 1.1},
            {C1Attack, 3}, {C1Target, 8}, {SatAir, 0.05}, {SatType, kGrit}, {SatDrive, 1.3}, {SatMix, 0.2},
            {PlateDecay, 0.7}, {PlateLevel, -26}, {EchoDivision, kEighth}, {EchoFeedback, 0.2},
            {EchoLevel, -26}, {EchoHighCut, 5000}, {Duck, 3}}},
          {"Boom Bap",
           "Classic boom bap lead: warm mids, gentle top, 4:1 punch with a slower attack, tape color and a small room plate.",
           {{LowShelf, 0}, {Body, 1}, {Mud, -1.5}, {Honk, 0}, {Presence, 1.5}, {Air, 1}, {LowCut, 1.1},
            {C1Ratio, 4}, {C1Attack, 10}, {C1Release, 80}, {C1Target, 5}, {DeEss, -0.5}, {SatAir, 0},
            {SatType, kTape}, {SatMix, 0.3}, {PlateSize, 0.7}, {PlateDecay, 0.8}, {PlatePreDelay, 15},
            {PlateLevel, -26}, {PlateDamping, 0.5}, {EchoLevel, kOff}}},
          {"West Coast",
           "Laid-back West Coast lead: round low end, smooth highs, 4:1 leveling, a warm plate and a 1/4 echo.",
           {{LowShelf, 0.5}, {Body, 1}, {Mud, -2}, {Honk, -1}, {Presence, 1.5}, {Air, 2}, {C1Ratio, 4},
            {C1Attack, 8}, {C1Release, 90}, {C1Target, 5}, {C2Target, 3.5}, {SatType, kTape}, {SatDrive, 1.1},
            {SatMix, 0.3}, {PlateDecay, 1.4}, {PlatePreDelay, 25}, {PlateDamping, 0.45}, {EchoFeedback, 0.3},
            {EchoLevel, -25}, {EchoHighCut, 5000}}},
          {"Southern Bounce",
           "Southern bounce lead: big low end, bright cut-through presence, 6:1 control, a short plate and a 1/8 echo.",
           {{LowShelf, 1}, {Body, 1}, {Presence, 3}, {Air, 2.5}, {LowCut, 1.05}, {C1Ratio, 6}, {C1Attack, 4},
            {C1Target, 6}, {PlateDecay, 0.9}, {PlateLevel, -24}, {EchoDivision, kEighth}, {EchoFeedback, 0.2},
            {EchoLevel, -25}}},
          {"Conscious Lyrical",
           "Clear lyrical lead for dense verses: honk trimmed, forward diction, gentle 4:1 leveling, a small plate and no echo.",
           {{LowShelf, -0.5}, {Mud, -2}, {Honk, -2}, {Air, 2}, {C1Ratio, 4}, {C1Attack, 6}, {C1Release, 70},
            {C1Target, 5}, {C2Target, 3.5}, {DeEss, -1.5}, {SatAir, 0.1}, {SatMix, 0.15}, {PlateSize, 0.8},
            {PlateDecay, 0.8}, {PlateLevel, -28}, {EchoLevel, kOff}}},
          {"Emo Rap",
           "Emo rap lead: soft presence, airy top, warm tape drive, 5:1 leveling, a long dark plate and a 1/4 echo.",
           {{LowShelf, -0.5}, {Body, 1}, {Mud, -2}, {Honk, -1}, {Presence, 1.5}, {Air, 3.5}, {C1Ratio, 5},
            {C1Attack, 6}, {C1Release, 80}, {C1Target, 6}, {C2Target, 3.5}, {DeEss, -1.5}, {SatAir, 0.1},
            {SatType, kTape}, {SatDrive, 1.3}, {SatMix, 0.3}, {PlateDecay, 2.2}, {PlatePreDelay, 30},
            {PlateLevel, -19}, {PlateDamping, 0.5}, {EchoFeedback, 0.35}, {EchoLevel, -21}, {EchoCross, 0.5},
            {EchoHighCut, 5000}}},
          {"Cloud Rap",
           "Hazy cloud rap lead: softened presence, lifted air, gentle 4:1, a long washed plate and a ducked half-note echo.",
           {{Mud, -2}, {Presence, 1}, {C1Ratio, 4}, {C1Attack, 10}, {C1Target, 5}, {DeEss, -1.5}, {SatMix, 0.2},
            {PlateSize, 1.3}, {PlateDecay, 2.8}, {PlatePreDelay, 40}, {PlateLevel, -17}, {PlateDamping, 0.5},
            {EchoDivision, kHalf}, {EchoFeedback, 0.4}, {EchoLevel, -20}, {EchoCross, 0.7}, {EchoHighCut, 4500},
            {Duck, 4}}},
          {"Hard Street",
           "Hard street lead: chest weight, blunt mids, fast 8:1 control with grit, a short plate and no echo.",
           {{LowShelf, 0}, {Body, 1.5}, {Mud, -1.5}, {Honk, -1}, {Air, 1.5}, {C1Attack, 2}, {C1Release, 50},
            {C1Target, 8}, {SatAir, 0.05}, {SatType, kGrit}, {SatDrive, 1.3}, {PlateDecay, 0.7},
            {PlateLevel, -28}, {EchoLevel, kOff}}},
          {"Battle Freestyle",
           "Raw freestyle lead: mid-forward bite, 10:1 peak catch for shouted bars, dry but for a small room.",
           {{Mud, -2}, {Honk, 0}, {Presence, 3}, {Air, 1.5}, {LowCut, 1.2}, {C1Ratio, 10}, {C1Attack, 1},
            {C1Release, 50}, {C1Target, 9}, {C2Target, 3.5}, {SatAir, 0.05}, {SatType, kGrit}, {SatMix, 0.2},
            {PlateSize, 0.6}, {PlateDecay, 0.5}, {PlatePreDelay, 5}, {PlateLevel, -30}, {EchoLevel, kOff}}},
          {"Old School 90s",
           "Nineties lead: mids left in, softer top under a 14 kHz cut, 4:1 punch, tape color and a short mono 1/8 echo.",
           {{LowShelf, 0}, {Body, 1}, {Mud, -1}, {Honk, 0.5}, {Presence, 1.5}, {Air, 0.5}, {HighCutHz, 14000},
            {HighCutSlope, 12}, {C1Ratio, 4}, {C1Attack, 10}, {C1Release, 90}, {C1Target, 5}, {DeEss, -0.5},
            {SatAir, 0}, {SatType, kTape}, {SatDrive, 1.3}, {SatMix, 0.35}, {PlateSize, 0.7}, {PlateDecay, 0.7},
            {PlateLevel, -28}, {EchoDivision, kEighth}, {EchoFeedback, 0.15}, {EchoLevel, -26}, {EchoCross, 0},
            {EchoHighCut, 4000}}},
          {"Jazz Rap",
           "Mellow jazz rap lead: warm body, rolled highs, gentle 3:1, tape color and a soft plate.",
           {{LowShelf, 0.5}, {Body, 1}, {Mud, -1.5}, {Honk, -0.5}, {Presence, 1}, {Air, 1}, {HighCutHz, 15000},
            {HighCutSlope, 12}, {C1Ratio, 3}, {C1Attack, 12}, {C1Release, 100}, {C1Target, 4}, {C2Ratio, 2.5},
            {DeEss, -0.5}, {SatAir, 0}, {SatType, kTape}, {SatDrive, 1.1}, {SatMix, 0.3}, {PlateDecay, 1.5},
            {PlatePreDelay, 30}, {PlateLevel, -23}, {PlateDamping, 0.55}, {EchoLevel, kOff}}},
          {"Gangsta Dark",
           "Dark, menacing lead: heavy low end, muted top, 6:1 control, grit, a dark plate and a 1/4 echo.",
           {{LowShelf, 1.5}, {Body, 1.5}, {Mud, -2}, {Honk, -1}, {Presence, 1.5}, {Air, 0}, {C1Ratio, 6},
            {C1Attack, 4}, {SatAir, 0}, {SatType, kGrit}, {SatDrive, 1.3}, {PlateDecay, 1.4}, {PlateLevel, -23},
            {PlateDamping, 0.6}, {EchoFeedback, 0.3}, {EchoHighCut, 3500}}},
          {"Club Banger",
           "Club lead that cuts a loud mix: bright presence and air, fast 8:1 control, hot drive, a short plate and a 1/8 echo.",
           {{Body, 0}, {Presence, 3.5}, {Air, 3.5}, {LowCut, 1.25}, {C1Attack, 3}, {C1Target, 8}, {C2Target, 3.5},
            {DeEss, -1.5}, {SatAir, 0.2}, {SatDrive, 1.4}, {SatMix, 0.3}, {PlateDecay, 0.9}, {PlateLevel, -24},
            {EchoDivision, kEighth}}},
          {"Rage",
           "Rage lead for distorted beats: scooped mids, searing top, 10:1 grit and a wide 1/8 echo.",
           {{LowShelf, -1.5}, {Body, 0}, {Mud, -3}, {Honk, -2}, {Presence, 3.5}, {Air, 4}, {LowCut, 1.3},
            {C1Ratio, 10}, {C1Attack, 2}, {C1Release, 50}, {C1Target, 9}, {C2Target, 4}, {DeEss, -2},
            {SatAir, 0.2}, {SatType, kGrit}, {SatDrive, 1.6}, {SatMix, 0.4}, {PlateDecay, 1.2},
            {EchoDivision, kEighth}, {EchoFeedback, 0.3}, {EchoLevel, -22}, {EchoCross, 0.8}}},
          {"Lo-Fi",
           "Lo-fi lead: thinned lows, a 9 kHz band limit, tape drive, gentle 4:1 and a small dark plate.",
           {{LowShelf, -2}, {Body, 0}, {Mud, -1}, {Honk, 1}, {Presence, 1}, {Air, -2}, {LowCut, 1.5},
            {LowCutSlope, 24}, {HighCutHz, 9000}, {HighCutSlope, 24}, {C1Ratio, 4}, {C1Attack, 8}, {C1Target, 5},
            {SatAir, 0}, {SatType, kTape}, {SatDrive, 1.5}, {SatMix, 0.45}, {PlateSize, 0.7}, {PlateLevel, -25},
            {PlateDamping, 0.6}, {EchoLevel, kOff}}},
          {"Phonk",
           "Phonk lead: dark and thick under a 12 kHz cut, hard 8:1 with grit, a dark plate and a triplet echo.",
           {{LowShelf, 1}, {Body, 1.5}, {Mud, -1.5}, {Honk, 0}, {Presence, 1}, {Air, -1}, {HighCutHz, 12000},
            {HighCutSlope, 12}, {C1Attack, 3}, {SatAir, 0}, {SatType, kGrit}, {SatDrive, 1.5}, {SatMix, 0.35},
            {PlateDecay, 1.3}, {PlateLevel, -23}, {PlateDamping, 0.6}, {EchoDivision, kTriplet},
            {EchoFeedback, 0.3}, {EchoHighCut, 3500}}},
          {"Grime",
           "Grime lead for fast bars: lean lows, hard mid bite, fast 8:1 catch, nearly dry with a tight 1/8 echo.",
           {{LowShelf, -1.5}, {Body, 0}, {Honk, -0.5}, {Presence, 3}, {Air, 2}, {LowCut, 1.3}, {C1Attack, 2},
            {C1Release, 50}, {DeEss, -1.5}, {SatMix, 0.2}, {PlateSize, 0.7}, {PlateDecay, 0.6},
            {PlateLevel, -30}, {EchoDivision, kEighth}, {EchoFeedback, 0.15}, {EchoLevel, -27}}},
          {"Afro Melodic",
           "Afro melodic lead: warm body, silky air, 4:1 leveling, a bright plate and a ping-pong dotted-eighth echo.",
           {{LowShelf, 0}, {Body, 1}, {Mud, -2}, {Honk, -1}, {Presence, 2}, {C1Ratio, 4}, {C1Attack, 8},
            {C1Target, 5}, {C2Target, 3.5}, {DeEss, -1.5}, {SatAir, 0.1}, {SatType, kTape}, {SatDrive, 1.1},
            {PlateDecay, 1.6}, {PlatePreDelay, 30}, {PlateLevel, -20}, {PlateDamping, 0.3},
            {EchoDivision, kDottedEighth}, {EchoFeedback, 0.3}, {EchoLevel, -22}, {EchoCross, 0.9}}},
          {"Storyteller",
           "Storytelling lead: natural body, clear diction, gentle 4:1, a small room and a soft 1/4 echo.",
           {{LowShelf, 0}, {Mud, -1.5}, {Honk, -1}, {Presence, 2}, {Air, 1.5}, {C1Ratio, 4}, {C1Attack, 8},
            {C1Target, 4}, {C2Ratio, 2.5}, {SatAir, 0.05}, {SatMix, 0.15}, {PlateSize, 0.8}, {PlateDecay, 0.9},
            {PlateLevel, -27}, {EchoFeedback, 0.2}, {EchoLevel, -28}}},
          {"Tuned Lead",
           "Pitch-corrected lead: bright presence and air, smooth 6:1, firm de-essing for tuned sibilants, a plate and a 1/4 echo.",
           {{Presence, 3}, {Air, 3.5}, {C1Ratio, 6}, {C1Target, 6}, {C2Target, 3.5}, {DeEss, -2}, {SatMix, 0.2},
            {PlateDecay, 1.5}, {PlatePreDelay, 25}, {PlateLevel, -20}, {EchoFeedback, 0.3}, {EchoLevel, -22},
            {EchoCross, 0.5}}},
          {"Hook Stack",
           "Stacked hook vocal: lows thinned to sit behind the lead, bright air, 6:1 glue, a wide plate and echo, a light double.",
           {{LowShelf, -2.5}, {Body, -1}, {Mud, -3}, {Presence, 2}, {LowCut, 1.4}, {LowCutSlope, 24},
            {C1Ratio, 6}, {C1Target, 6}, {C2Target, 4}, {DeEss, -2}, {SatAir, 0.1}, {SatMix, 0.2},
            {PlateSize, 1.1}, {PlateDecay, 1.6}, {PlatePreDelay, 25}, {PlateLevel, -18}, {EchoFeedback, 0.3},
            {EchoLevel, -22}, {EchoCross, 0.7}, {Adt, -20}}},
          {"Ad-Libs",
           "Ad-lib layer: thin lows, mid bite, a hard 10:1 catch with grit, a throw echo and a plate.",
           {{LowShelf, -3}, {Body, -1.5}, {Honk, 0}, {Presence, 3}, {Air, 2}, {LowCut, 1.6}, {LowCutSlope, 24},
            {C1Ratio, 10}, {C1Attack, 2}, {C1Target, 8}, {DeEss, -1.5}, {SatType, kGrit}, {SatDrive, 1.4},
            {SatMix, 0.35}, {PlateDecay, 1.3}, {PlateLevel, -19}, {EchoFeedback, 0.35}, {EchoLevel, -18},
            {EchoCross, 0.8}}},
          {"Doubles",
           "Double-track layer: lows and presence trimmed to tuck under the lead, firm 6:1, stronger de-essing, dry.",
           {{LowShelf, -3}, {Body, -1}, {Honk, -1}, {Presence, 0.5}, {Air, 1}, {LowCut, 1.5}, {LowCutSlope, 24},
            {C1Ratio, 6}, {C1Attack, 4}, {C2Target, 4}, {DeEss, -3}, {SatAir, 0.05}, {SatMix, 0.15},
            {PlateDecay, 0.9}, {PlateLevel, -28}, {EchoLevel, kOff}}},
      },
      maleVariant,
  };
}

Category<kStyleCount> femaleCategory() {
  using namespace st;
  return {
      "Female",
      {"Clean: the recipe as designed.", "Silky: smoother top, stronger de-essing and leveling, tape color.",
       "Bright: extra presence and air with de-essing to match.", "Airy: lifted air and a bigger space.",
       nullptr},
      kFemaleStart,
      {
          {"Trap Queen Lead",
           "Confident trap lead: tight lows, presence at 3.5 kHz, open air, 8:1 fast control, a short plate and a 1/4 echo.",
           {}},
          {"Melodic R&B Rap",
           "Melodic R&B rap: silky presence, airy top, 4:1 leveling, a lush plate and a ping-pong dotted-eighth echo.",
           {{Body, 0.5}, {Presence, 1.5}, {PresenceHz, 4000}, {Air, 3.5}, {Dynamics, 1.1}, {C1Ratio, 4},
            {C1Attack, 8}, {C1Release, 80}, {C1Target, 5}, {C2Target, 3.5}, {DeEss, -2}, {SatAir, 0.1},
            {SatType, kTape}, {SatMix, 0.25}, {PlateSize, 1.1}, {PlateDecay, 1.9}, {PlatePreDelay, 30},
            {PlateLevel, -19}, {EchoDivision, kDottedEighth}, {EchoFeedback, 0.3}, {EchoLevel, -22},
            {EchoCross, 0.9}}},
          {"Drill",
           "Cold drill lead: body kept, presence at 3 kHz, hard 8:1 control, grit and a short 1/8 echo.",
           {{LowShelf, -0.5}, {Body, 1}, {Mud, -2.5}, {Honk, -1}, {Presence, 2.5}, {PresenceHz, 3000}, {Air, 2},
            {C1Attack, 3}, {C1Target, 8}, {SatAir, 0.05}, {SatType, kGrit}, {SatDrive, 1.3}, {PlateDecay, 0.7},
            {PlateLevel, -26}, {EchoDivision, kEighth}, {EchoFeedback, 0.2}, {EchoLevel, -26},
            {EchoHighCut, 5000}, {Duck, 3}}},
          {"Boom Bap",
           "Boom bap lead: warm mids, smooth top, 4:1 punch with a slower attack, tape color and a small room plate.",
           {{LowShelf, 0}, {Body, 1}, {Mud, -1.5}, {Honk, 0}, {Presence, 1.5}, {Air, 1.5}, {Dynamics, 1},
            {C1Ratio, 4}, {C1Attack, 10}, {C1Release, 80}, {C1Target, 5}, {DeEss, -1}, {SatAir, 0},
            {SatType, kTape}, {SatDrive, 1.2}, {SatMix, 0.3}, {PlateSize, 0.7}, {PlateDecay, 0.8},
            {PlatePreDelay, 15}, {PlateLevel, -26}, {PlateDamping, 0.5}, {EchoLevel, kOff}}},
          {"Southern Bounce",
           "Southern bounce lead: full lows, bright cut-through presence, 6:1 control, a short plate and a 1/8 echo.",
           {{LowShelf, 0.5}, {Body, 1}, {Mud, -2.5}, {Presence, 3}, {Air, 2.5}, {C1Ratio, 6}, {C1Target, 6},
            {PlateDecay, 0.9}, {PlateLevel, -24}, {EchoDivision, kEighth}, {EchoFeedback, 0.2},
            {EchoLevel, -25}}},
          {"Club Party",
           "Party lead that cuts a club mix: bright presence and air, fast 8:1, hot drive, a short plate and a 1/8 echo.",
           {{Body, 0.5}, {Presence, 3}, {Air, 4}, {LowCut, 1.15}, {C1Attack, 3}, {C1Target, 8}, {C2Target, 3.5},
            {DeEss, -2}, {SatAir, 0.2}, {SatDrive, 1.3}, {SatMix, 0.3}, {PlateDecay, 0.9}, {PlateLevel, -24},
            {EchoDivision, kEighth}}},
          {"Conscious Spoken",
           "Spoken-word lead: natural lows, clear diction, gentle 4:1 leveling, a small plate and no echo.",
           {{LowShelf, 0}, {Body, 0.5}, {Mud, -1.5}, {Honk, -1.5}, {Presence, 2}, {Air, 2}, {Dynamics, 1},
            {C1Ratio, 4}, {C1Attack, 8}, {C1Release, 80}, {C1Target, 5}, {C2Target, 3.5}, {SatAir, 0.1},
            {SatMix, 0.15}, {PlateSize, 0.8}, {PlateDecay, 0.8}, {PlateLevel, -28}, {EchoLevel, kOff}}},
          {"Soulful Hook",
           "Soulful hook: warm body, smooth top, 4:1 leveling, tape color, a long plate and a 1/4 echo.",
           {{LowShelf, 0}, {Body, 1}, {Mud, -1.5}, {Honk, -1}, {Presence, 1.5}, {Air, 2.5}, {C1Ratio, 4},
            {C1Attack, 10}, {C1Release, 90}, {C1Target, 5}, {C2Target, 4}, {DeEss, -2}, {SatAir, 0.05},
            {SatType, kTape}, {SatMix, 0.3}, {PlateSize, 1.2}, {PlateDecay, 2.2}, {PlatePreDelay, 30},
            {PlateLevel, -19}, {PlateDamping, 0.45}, {EchoFeedback, 0.3}, {EchoLevel, -23}, {EchoCross, 0.5}}},
          {"Sultry Intimate",
           "Close, intimate lead: soft lows, gentle presence, silky air, slow 3:1, a short dark plate and no echo.",
           {{LowShelf, -1.5}, {Body, 0.5}, {Mud, -2}, {Honk, -1}, {Presence, 1}, {Air, 2.5}, {Dynamics, 1},
            {C1Ratio, 3}, {C1Attack, 12}, {C1Release, 100}, {C1Target, 4}, {C2Ratio, 2.5}, {C2Target, 3.5},
            {DeEss, -2}, {SatAir, 0.05}, {SatType, kTape}, {SatMix, 0.2}, {PlateSize, 0.8}, {PlateDecay, 1.2},
            {PlatePreDelay, 15}, {PlateLevel, -25}, {PlateDamping, 0.5}, {EchoLevel, kOff}}},
          {"Hard Bars",
           "Hard bars: chest kept, biting presence, fast 8:1 catch with grit, a short plate and no echo.",
           {{LowShelf, 0}, {Body, 1}, {Presence, 2.5}, {PresenceHz, 3200}, {Air, 2}, {C1Attack, 2},
            {C1Release, 50}, {C1Target, 8}, {SatAir, 0.05}, {SatType, kGrit}, {SatDrive, 1.3}, {SatMix, 0.25},
            {PlateDecay, 0.7}, {PlateLevel, -28}, {EchoLevel, kOff}}},
          {"Pop Rap",
           "Pop rap lead: polished presence and air, 6:1 control, a bright plate and a 1/4 echo.",
           {{Body, 0.5}, {Presence, 2.5}, {PresenceHz, 4000}, {Air, 3.5}, {C1Ratio, 6}, {C1Target, 6},
            {C2Target, 3.5}, {DeEss, -2}, {SatAir, 0.15}, {PlateDecay, 1.4}, {PlatePreDelay, 25},
            {PlateLevel, -21}, {PlateDamping, 0.3}, {EchoFeedback, 0.3}, {EchoLevel, -23}}},
          {"Afro Dancehall",
           "Afro dancehall lead: warm body, bright presence, 5:1 control, tape color, a bright plate and a ping-pong 1/8 echo.",
           {{LowShelf, 0}, {Body, 1}, {Presence, 2.5}, {Air, 2.5}, {C1Ratio, 5}, {C1Attack, 5}, {C1Target, 6},
            {SatType, kTape}, {SatMix, 0.25}, {PlateDecay, 1.3}, {PlateLevel, -21}, {PlateDamping, 0.3},
            {EchoDivision, kEighth}, {EchoFeedback, 0.3}, {EchoLevel, -22}, {EchoCross, 0.9}}},
          {"Emo Alt",
           "Emo alt lead: soft presence, airy top, tape drive, 5:1 leveling, a long dark plate and a 1/4 echo.",
           {{LowShelf, -0.5}, {Body, 0.5}, {Presence, 1.5}, {Air, 3.5}, {C1Ratio, 5}, {C1Attack, 6},
            {C1Release, 80}, {C1Target, 6}, {C2Target, 3.5}, {DeEss, -2}, {SatAir, 0.1}, {SatType, kTape},
            {SatDrive, 1.3}, {SatMix, 0.3}, {PlateDecay, 2.2}, {PlatePreDelay, 30}, {PlateLevel, -19},
            {PlateDamping, 0.5}, {EchoFeedback, 0.35}, {EchoLevel, -21}, {EchoCross, 0.5}, {EchoHighCut, 5000}}},
          {"Cloud Dreamy",
           "Dreamy cloud lead: softened presence, lifted air, gentle 4:1, a long washed plate and a ducked half-note echo.",
           {{Presence, 1}, {Air, 4}, {C1Ratio, 4}, {C1Attack, 10}, {C1Target, 5}, {DeEss, -2}, {SatAir, 0.1},
            {PlateSize, 1.3}, {PlateDecay, 3}, {PlatePreDelay, 40}, {PlateLevel, -17}, {PlateDamping, 0.45},
            {EchoDivision, kHalf}, {EchoFeedback, 0.4}, {EchoLevel, -20}, {EchoCross, 0.7}, {EchoHighCut, 5000},
            {Duck, 4}}},
          {"Old School",
           "Old school lead: mids left in, softer top under a 14 kHz cut, 4:1 punch, tape color and a short mono 1/8 echo.",
           {{LowShelf, 0}, {Body, 1}, {Mud, -1}, {Honk, 0.5}, {Presence, 1.5}, {Air, 1}, {HighCutHz, 14000},
            {HighCutSlope, 12}, {Dynamics, 1}, {C1Ratio, 4}, {C1Attack, 10}, {C1Release, 90}, {C1Target, 5},
            {DeEss, -1}, {SatAir, 0}, {SatType, kTape}, {SatDrive, 1.3}, {SatMix, 0.35}, {PlateSize, 0.7},
            {PlateDecay, 0.7}, {PlateLevel, -28}, {EchoDivision, kEighth}, {EchoFeedback, 0.15}, {EchoLevel, -26},
            {EchoCross, 0}, {EchoHighCut, 4000}}},
          {"Fast Flow",
           "Fast-flow lead: lean lows, crisp diction, 8:1 quick catch, nearly dry with a tight 1/8 echo.",
           {{LowShelf, -1.5}, {Body, 0}, {Mud, -2.5}, {Honk, -1}, {Presence, 2.5}, {Air, 2.5}, {LowCut, 1.15},
            {C1Attack, 2}, {C1Release, 50}, {DeEss, -2}, {SatMix, 0.15}, {PlateSize, 0.7}, {PlateDecay, 0.6},
            {PlateLevel, -30}, {EchoDivision, kEighth}, {EchoFeedback, 0.15}, {EchoLevel, -27}}},
          {"Gritty",
           "Gritty lead: raw mids, hard 8:1, heavy grit, a short plate and a 1/8 echo.",
           {{LowShelf, 0}, {Body, 1}, {Mud, -1.5}, {Honk, 0.5}, {Presence, 2.5}, {Air, 1.5}, {C1Attack, 2},
            {C1Target, 8}, {C2Target, 3.5}, {SatAir, 0.05}, {SatType, kGrit}, {SatDrive, 1.6}, {SatMix, 0.4},
            {PlateDecay, 0.8}, {PlateLevel, -25}, {EchoDivision, kEighth}, {EchoFeedback, 0.2},
            {EchoLevel, -25}}},
          {"Breathy Whisper",
           "Breathy whispered lead: soft lows, lifted air, firm de-essing, slow 3:1, a dark plate.",
           {{LowShelf, -2}, {Body, 0}, {Mud, -2}, {Honk, -1}, {Presence, 1}, {Air, 3.5}, {LowCut, 1.1},
            {Dynamics, 1.3}, {C1Ratio, 3}, {C1Attack, 12}, {C1Release, 100}, {C1Target, 4}, {C2Ratio, 2.5},
            {C2Target, 4}, {DeEss, -3}, {SatAir, 0}, {SatMix, 0.15}, {PlateSize, 0.9}, {PlateDecay, 1.5},
            {PlatePreDelay, 25}, {PlateLevel, -22}, {PlateDamping, 0.55}, {EchoLevel, kOff}}},
          {"Lo-Fi",
           "Lo-fi lead: thinned lows, a 9 kHz band limit, tape drive, gentle 4:1 and a small dark plate.",
           {{LowShelf, -2}, {Body, 0}, {Mud, -1}, {Honk, 1}, {Presence, 1}, {Air, -2}, {LowCut, 1.4},
            {LowCutSlope, 24}, {HighCutHz, 9000}, {HighCutSlope, 24}, {Dynamics, 1}, {C1Ratio, 4}, {C1Attack, 8},
            {C1Target, 5}, {SatAir, 0}, {SatType, kTape}, {SatDrive, 1.5}, {SatMix, 0.45}, {PlateSize, 0.7},
            {PlateLevel, -25}, {PlateDamping, 0.6}, {EchoLevel, kOff}}},
          {"Hook Stack",
           "Stacked hook vocal: lows thinned to sit behind the lead, bright air, 6:1 glue, a wide plate and echo, a light double.",
           {{LowShelf, -2.5}, {Body, -0.5}, {Mud, -2.5}, {Presence, 2}, {Air, 3.5}, {LowCut, 1.3},
            {LowCutSlope, 24}, {C1Ratio, 6}, {C1Target, 6}, {C2Target, 4}, {DeEss, -2.5}, {SatAir, 0.1},
            {PlateSize, 1.1}, {PlateDecay, 1.8}, {PlatePreDelay, 25}, {PlateLevel, -18}, {EchoFeedback, 0.3},
            {EchoLevel, -22}, {EchoCross, 0.7}, {Adt, -20}}},
          {"Harmonies",
           "Harmony layer: lows and presence eased back, smooth air, gentle 4:1, a long wide plate and a wide double.",
           {{LowShelf, -2}, {Body, -0.5}, {Mud, -2}, {Honk, -1}, {Presence, 0.5}, {Air, 2.5}, {LowCut, 1.3},
            {LowCutSlope, 24}, {Dynamics, 1}, {C1Ratio, 4}, {C1Attack, 10}, {C1Target, 5}, {C2Target, 4},
            {DeEss, -2.5}, {SatAir, 0.05}, {SatMix, 0.15}, {PlateSize, 1.3}, {PlateDecay, 2.4},
            {PlatePreDelay, 30}, {PlateLevel, -17}, {EchoLevel, -28}, {Adt, -20}}},
          {"Ad-Libs",
           "Ad-lib layer: thin lows, mid bite, a hard 10:1 catch with grit, a throw echo and a plate.",
           {{LowShelf, -3}, {Body, -1}, {Mud, -2}, {Honk, 0}, {Presence, 3}, {Air, 2.5}, {LowCut, 1.5},
            {LowCutSlope, 24}, {C1Ratio, 10}, {C1Attack, 2}, {C1Target, 8}, {SatType, kGrit}, {SatDrive, 1.4},
            {SatMix, 0.35}, {PlateDecay, 1.3}, {PlateLevel, -19}, {EchoFeedback, 0.35}, {EchoLevel, -18},
            {EchoCross, 0.8}}},
          {"Doubles",
           "Double-track layer: lows and presence trimmed to tuck under the lead, firm 6:1, stronger de-essing, dry.",
           {{LowShelf, -3}, {Body, -0.5}, {Mud, -2.5}, {Honk, -1}, {Presence, 0.5}, {Air, 1.5}, {LowCut, 1.4},
            {LowCutSlope, 24}, {C1Ratio, 6}, {C2Target, 4}, {DeEss, -3}, {SatAir, 0.05}, {SatMix, 0.15},
            {PlateDecay, 0.9}, {PlateLevel, -28}, {EchoLevel, kOff}}},
          {"Tuned Melodic Lead",
           "Pitch-corrected melodic lead: polished presence and air, smooth 6:1, firm de-essing for tuned sibilants, a plate and a 1/4 echo.",
           {{Body, 0.5}, {Presence, 2.5}, {PresenceHz, 4000}, {Air, 4}, {C1Ratio, 6}, {C1Target, 6},
            {C2Target, 3.5}, {DeEss, -2.5}, {SatAir, 0.15}, {PlateDecay, 1.6}, {PlatePreDelay, 25},
            {PlateLevel, -20}, {EchoFeedback, 0.3}, {EchoLevel, -22}, {EchoCross, 0.5}}},
          {"Live Performance",
           "Live stage vocal: lows held back, presence for the room, firm 6:1 and 4:1 leveling, a short bright plate.",
           {{LowShelf, -1.5}, {Body, 0}, {Mud, -2.5}, {Honk, -1.5}, {Presence, 2.5}, {Air, 2}, {LowCut, 1.2},
            {C1Ratio, 6}, {C1Attack, 3}, {C1Target, 6}, {C2Ratio, 4}, {C2Target, 4}, {DeEss, -2},
            {SatAir, 0.05}, {SatMix, 0.15}, {PlateSize, 0.9}, {PlateDecay, 1.1}, {PlatePreDelay, 15},
            {PlateLevel, -23}, {PlateDamping, 0.3}, {EchoLevel, kOff}}},
      },
      femaleVariant,
  };
}

// The two Industry families whose designed rows are fixed are given in full.
constexpr StyleValues kSlapbackRecipe = {
    0, 0, -2, -1, 2, 1.5, 0, 0, 1, 0, 0, 24, 1, 6, 3, 60, 6, 1, 3, 3, 1,
    0, 0.08, 1, 1.1, 0.3, 0.6, 0.6, 10, -30, 0.55, 300, 1, 110, 0.05, -20, 0, 5000, 0, -100, 0};
constexpr StyleValues kTelephoneRecipe = {
    -6, -6, 0, 3, 2, -6, 0, 0, 4, 48, 3400, 48, 0, 8, 3, 50, 8, 1, 3, 3, 1,
    0, 0, 2, 1.5, 0.4, 0.6, 0.5, 5, -100, 0.55, 300, 1, 80, 0.05, -24, 0, 3000, 0, -100, 0};

template <std::size_t N>
std::vector<Set> wholeRecipe(const std::array<double, N>& v) {
  std::vector<Set> out;
  for (std::size_t i = 0; i < N; ++i) out.push_back({static_cast<int>(i), v[i]});
  return out;
}

Category<kStyleCount> industryCategory() {
  using namespace st;
  return {
      "Industry",
      {"Light: same recipe at about 60 % intensity.", "Medium: the recipe as designed.",
       "Heavy: about 1.3x EQ and 1.35x compression, more color.",
       "Wet: the recipe with a bigger, longer space.", nullptr},
      kIndustryStart,
      {
          {"FET into Opto",
           "Fast FET-style 6:1 peak catch into a smooth 3:1 opto-style leveler, presence and air lifted, a medium plate.",
           {{Presence, 2.5}, {Air, 2.5}, {C1Ratio, 6}, {C1Attack, 1.5}, {C1Release, 60}, {C1Target, 6},
            {C2Target, 4}}},
          {"Fast FET Grab",
           "Fast FET grab: 8:1 with a 0.5 ms attack that flattens every peak, bright presence, a short plate.",
           {{Mud, -2}, {Presence, 3}, {C1Ratio, 8}, {C1Attack, 0.5}, {C1Release, 50}, {C1Target, 8},
            {SatDrive, 1.2}, {PlateDecay, 1}, {PlateLevel, -24}}},
          {"NY Parallel Punch",
           "Parallel punch: a crushed 10:1 stage blended at half under the dry vocal, upper mids lifted.",
           {{Body, 0.5}, {Presence, 2.5}, {Air, 2}, {C1Ratio, 10}, {C1Attack, 1}, {C1Release, 60}, {C1Target, 10},
            {C1Amount, 0.5}, {SatDrive, 1.2}, {SatMix, 0.3}}},
          {"British Console",
           "British console channel: body, presence at 3.2 kHz, 4:1 with a slow attack, tube drive at a firm blend.",
           {{Body, 1}, {Mud, -1}, {Presence, 2.5}, {PresenceHz, 3200}, {Air, 1.5}, {C1Attack, 10},
            {C1Release, 100}, {SatDrive, 1.3}, {SatMix, 0.3}, {PlateDecay, 1.2}}},
          {"Vintage Console",
           "Vintage console: warm body, rolled top under a 15 kHz cut, tape drive and slow 4:1 leveling.",
           {{LowShelf, 0.5}, {Body, 1.5}, {Mud, -1}, {Honk, 0}, {Presence, 1.5}, {Air, 1}, {HighCutHz, 15000},
            {HighCutSlope, 12}, {C1Attack, 12}, {C1Release, 120}, {DeEss, -0.5}, {SatAir, 0}, {SatType, kTape},
            {SatDrive, 1.4}, {SatMix, 0.35}, {PlateDamping, 0.5}}},
          {"Tube EQ Air Lift",
           "Tube EQ air lift: a 5 dB shelf at 12 kHz over a firm low boost with the mud dipped, tube warmth.",
           {{LowShelf, 1}, {Body, 0.5}, {Mud, -1.5}, {Air, 5}, {AirHz, 12000}, {SatAir, 0.2}, {SatDrive, 1.1},
            {SatMix, 0.25}, {PlateDamping, 0.3}}},
          {"Radio Ready",
           "Radio-ready lead: lean lows, forward presence and air, 6:1 into 4:1, firm de-essing.",
           {{LowShelf, -1}, {Mud, -2}, {Honk, -1.5}, {Presence, 3}, {Air, 3}, {LowCut, 1.3}, {C1Ratio, 6},
            {C1Attack, 3}, {C1Target, 7}, {C2Ratio, 4}, {C2Target, 4}, {DeEss, -2}, {SatAir, 0.1},
            {PlateDecay, 1.1}, {PlateLevel, -24}}},
          {"Classic Plate",
           "Classic lead plate: 2.2 s decay with 30 ms of pre-delay, clean 4:1, no echo.",
           {{PlateSize, 1.1}, {PlateDecay, 2.2}, {PlatePreDelay, 30}, {PlateLevel, -18}, {PlateLowCut, 200},
            {EchoLevel, kOff}}},
          {"Slapback", "Fifties slapback: a 110 ms mono slap echo, tape color and a small plate.",
           wholeRecipe(kSlapbackRecipe)},
          {"Echo Throw",
           "Echo throw: a loud quarter-note echo with long feedback, ducked under the vocal, a light plate.",
           {{PlateDecay, 1.2}, {PlateLevel, -26}, {EchoFeedback, 0.4}, {EchoLevel, -16}, {EchoCross, 0.5},
            {EchoHighCut, 5000}, {Duck, 8}}},
          {"Dotted Eighth Bounce",
           "Dotted-eighth bounce: a ping-pong dotted-eighth echo, lightly ducked, over a short plate.",
           {{PlateDecay, 1.1}, {PlateLevel, -25}, {EchoDivision, kDottedEighth}, {EchoFeedback, 0.35},
            {EchoLevel, -19}, {EchoCross, 0.8}, {Duck, 5}}},
          {"Tape Warmth",
           "Tape warmth: body and a softened top, tape saturation at a high blend, slow 4:1.",
           {{Body, 1}, {Presence, 1.5}, {Air, -1}, {C1Attack, 10}, {C1Release, 100}, {SatAir, 0},
            {SatType, kTape}, {SatDrive, 1.4}, {SatMix, 0.4}, {PlateDamping, 0.5}}},
          {"Vari-Mu Glue",
           "Vari-mu glue: slow 2:1 into 2:1 that holds the whole take together, tube color.",
           {{C1Ratio, 2}, {C1Attack, 20}, {C1Release, 150}, {C1Target, 4}, {C2Ratio, 2}, {C2Target, 4},
            {SatDrive, 1.2}, {SatMix, 0.3}}},
          {"Modern Hit",
           "Modern hit lead: scooped mud, bright presence and air, 6:1 control, exciter, a plate and a 1/4 echo.",
           {{LowShelf, -0.5}, {Mud, -3}, {Honk, -1.5}, {Presence, 3}, {Air, 4}, {LowCut, 1.2}, {C1Ratio, 6},
            {C1Attack, 3}, {C1Target, 7}, {C2Target, 3.5}, {DeEss, -2}, {SatAir, 0.2}, {PlateDecay, 1.3}}},
          {"Big Hook",
           "Big hook: body and air, 6:1 into 4:1, a large plate, a 1/4 echo and a wide double.",
           {{Body, 1}, {Mud, -2}, {Presence, 2.5}, {Air, 3.5}, {C1Ratio, 6}, {C1Target, 7}, {C2Ratio, 4},
            {C2Target, 4}, {DeEss, -1.5}, {SatAir, 0.15}, {PlateSize, 1.2}, {PlateDecay, 1.8},
            {PlatePreDelay, 30}, {PlateLevel, -18}, {EchoFeedback, 0.3}, {EchoLevel, -23}, {EchoCross, 0.6},
            {Adt, -18}}},
          {"Telephone", "Telephone voice: band-limited to 400 Hz - 3.4 kHz with steep cuts, grit and a short slap.",
           wholeRecipe(kTelephoneRecipe)},
          {"Megaphone",
           "Megaphone: honking mids between steep cuts, a 10:1 crush, heavy grit and a thin slap.",
           {{LowShelf, -6}, {Body, -4}, {Mud, 1}, {Honk, 4}, {Presence, 3}, {Air, -6}, {LowCut, 4},
            {LowCutSlope, 48}, {HighCutHz, 4500}, {HighCutSlope, 48}, {Dynamics, 0}, {C1Ratio, 10},
            {C1Attack, 2}, {C1Target, 9}, {DeEss, 0}, {SatAir, 0}, {SatType, kGrit}, {SatDrive, 2},
            {SatMix, 0.6}, {PlateLevel, kOff}, {EchoDivision, kSlap}, {SlapMs, 90}, {EchoFeedback, 0.05},
            {EchoLevel, -26}, {EchoCross, 0}, {EchoHighCut, 3500}}},
          {"Lo-Fi Tape",
           "Lo-fi tape: thinned lows, an 8 kHz band limit, worn tape drive, a small dark plate.",
           {{LowShelf, -2}, {Body, 0}, {Mud, -0.5}, {Honk, 1.5}, {Presence, 1}, {Air, -3}, {LowCut, 2},
            {LowCutSlope, 24}, {HighCutHz, 8000}, {HighCutSlope, 24}, {SatAir, 0}, {SatType, kTape},
            {SatDrive, 1.6}, {SatMix, 0.5}, {PlateSize, 0.7}, {PlateDecay, 1}, {PlateLevel, -25},
            {PlateDamping, 0.6}, {EchoLevel, kOff}}},
          {"Dark Moody",
           "Dark and moody: heavy body, muted top, a long dark plate and a half-note echo.",
           {{LowShelf, 1}, {Body, 1.5}, {Presence, 0.5}, {Air, -2}, {C1Attack, 8}, {SatAir, 0}, {SatType, kTape},
            {SatMix, 0.25}, {PlateSize, 1.2}, {PlateDecay, 2.4}, {PlatePreDelay, 30}, {PlateLevel, -19},
            {PlateDamping, 0.6}, {EchoDivision, kHalf}, {EchoFeedback, 0.3}, {EchoLevel, -24},
            {EchoHighCut, 3000}}},
          {"Intimate Close-Mic",
           "Intimate close-mic: proximity lows eased, mud cleared, silky air, slow 4:1, firm de-essing, a tiny room.",
           {{LowShelf, -1.5}, {Body, 0}, {Mud, -2.5}, {Presence, 1.5}, {Air, 2.5}, {C1Attack, 8},
            {C1Release, 90}, {DeEss, -2}, {SatMix, 0.15}, {PlateSize, 0.7}, {PlateDecay, 0.8},
            {PlatePreDelay, 10}, {PlateLevel, -28}, {EchoLevel, kOff}}},
          {"Live Room",
           "Live room: a natural 1.2 s room close behind the voice, 4:1 with a slow attack, no echo.",
           {{C1Attack, 10}, {C1Release, 100}, {PlateSize, 0.8}, {PlateDecay, 1.2}, {PlatePreDelay, 15},
            {PlateLevel, -20}, {PlateDamping, 0.5}, {PlateLowCut, 200}, {EchoLevel, kOff}}},
          {"Stadium Hall",
           "Stadium hall: a huge 3.5 s space with 60 ms of pre-delay and a half-note echo behind it.",
           {{Presence, 2.5}, {Air, 2.5}, {C1Ratio, 6}, {C1Target, 6}, {PlateSize, 1.5}, {PlateDecay, 3.5},
            {PlatePreDelay, 60}, {PlateLevel, -17}, {PlateDamping, 0.4}, {PlateLowCut, 300},
            {EchoDivision, kHalf}, {EchoFeedback, 0.3}, {EchoLevel, -24}, {EchoHighCut, 4500}}},
          {"Slowed Reverb",
           "Slowed and reverbed: a soft top, a 4 s wash with a long ducked half-note echo.",
           {{Body, 0.5}, {Presence, 1}, {Air, -1}, {C1Attack, 10}, {SatAir, 0}, {SatType, kTape},
            {PlateSize, 1.4}, {PlateDecay, 4}, {PlatePreDelay, 50}, {PlateLevel, -15}, {PlateDamping, 0.5},
            {EchoDivision, kHalf}, {EchoFeedback, 0.4}, {EchoLevel, -20}, {EchoHighCut, 4000}, {Duck, 4}}},
          {"Dry Upfront",
           "Dry and upfront: presence and air forward, 6:1 into 4:1, no reverb, delay or double.",
           {{LowShelf, -0.5}, {Mud, -2}, {Presence, 2.5}, {Air, 2.5}, {C1Ratio, 6}, {C1Attack, 3},
            {C1Target, 7}, {C2Ratio, 4}, {C2Target, 4}, {DeEss, -1.5}, {SatAir, 0.1}, {PlateLevel, kOff},
            {EchoLevel, kOff}}},
          {"Full Chain Max",
           "Everything at once: scooped mud, bright presence and air, 10:1 into 4:1, heavy drive, plate, echo and double.",
           {{LowShelf, -1}, {Mud, -3}, {Honk, -1.5}, {Presence, 3}, {Air, 3.5}, {LowCut, 1.2}, {Dynamics, 1.3},
            {C1Ratio, 10}, {C1Attack, 1}, {C1Release, 60}, {C1Target, 9}, {C2Ratio, 4}, {C2Target, 5},
            {DeEss, -2.5}, {SatAir, 0.2}, {SatDrive, 1.5}, {SatMix, 0.4}, {PlateDecay, 1.5}, {PlateLevel, -20},
            {EchoFeedback, 0.3}, {EchoLevel, -23}, {Adt, -22}}},
      },
      industryVariant,
  };
}

// ---------------------------------------------------------------------------------------
// FX presets.

constexpr FxValues kFxStart = {4, 3, 60, 5, 1, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, kTube, 1, 0.2, 1,
                               1.2, 25, -23, 0.35, 250, 0, kQuarter, 0, 0.25, -25, 0.3, 0, 5000, 0,
                               -100, 1, 0, 0};
// Designed rows fixed in full; the rest of their category starts from them.
constexpr FxValues kHardSRecipe = {4, 3, 60, 5, 1, 3, 3, 1, 1, 1, -4.5, 9, 3, 8, 0, 0, 1, 0.18, 1,
                                   1.1, 25, -23, 0.35, 400, 6500, 4, 0, 0.22, -26, 0.3, 400, 4500,
                                   0, -100, 1, 0, 0};
constexpr FxValues kRaspyStorytellerRecipe = {4, 3, 60, 4, 1, 3, 4, 1, 1, 1, -1, 0, 0, 0, 0.1, 2,
                                              1.1, 0.18, 1, 1.6, 25, -22, 0.35, 250, 0, 4, 0, 0.25,
                                              -24, 0.3, 0, 5000, 0, -22, 0.8, 0, 0};
constexpr FxValues kVintagePlateRecipe = {4, 3, 60, 5, 1, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0.06, 0, 1,
                                          0.2, 1, 2.5, 87, -20, 0.35, 180, 0, 4, 0, 0.2, -100, 0.3,
                                          0, 5000, 0, -100, 1, 0, 0};
// Tube Warmth's designed row: its Driven variant is a fixed row.
constexpr FxValues kTubeWarmthRecipe = {4, 3, 60, 5, 1, 3, 4, 1, 1, 1, 0, 0, 0, 0, 0.03, 0, 1.2,
                                        0.35, 1, 1.2, 25, -23, 0.35, 250, 0, 4, 0, 0.25, -25, 0.3,
                                        0, 5000, 0, -100, 1, 0, 0};

FxValues withRecipe(FxValues start, const std::vector<Set>& sets) {
  for (const Set& s : sets) start[s.index] = s.value;
  return start;
}

FxValues fenoVariant(FxValues v, int variant) {
  using namespace fx;
  static constexpr double kTreatment[5] = {0.5, 0.75, 1.0, 1.3, 1.6};
  const double k = kTreatment[variant];
  v[DeEss] *= k;
  v[DeEss2Range] = std::min(14.0, v[DeEss2Range] * k);
  v[Band2Range] = std::min(10.0, v[Band2Range] * k);
  v[Band1Range] = std::min(12.0, v[Band1Range] * k);
  if (variant == 3) {  // Extreme: firmer leveling and peak control, darker tails
    v[C1Ratio] += 1;
    v[C1Target] += 1;
    v[C2Target] += 1;
    v[Rider] *= 1.15;
    const double plateTop = v[PlateHighCut] > 0 ? v[PlateHighCut] : plateHighCutBySize(v[PlateSize]);
    v[PlateHighCut] = 0.8 * plateTop;
    v[PlateDamping] = std::min(0.95, v[PlateDamping] + 0.1);
    v[EchoHighCut] *= 0.8;
  } else if (variant == 4) {  // Max: firmest leveling and peak control
    v[C1Ratio] += 2;
    v[C1Target] += 2;
    v[C2Target] += 2;
    v[Rider] *= 1.3;
  }
  return v;
}

FxValues leadVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Dry
      v[PlateLevel] = kOff;
      v[EchoLevel] = kOff;
      v[Adt] = kOff;
      break;
    case 1:  // Tight
      v[C1Target] += 1.5;
      v[C2Target] += 1;
      v[PlateDecay] *= 0.7;
      v[PlatePreDelay] *= 0.6;
      v[PlateLevel] = raised(v[PlateLevel], -3);
      v[EchoLevel] = raised(v[EchoLevel], -3);
      v[EchoFeedback] *= 0.7;
      break;
    case 3:  // Wide
      v[Adt] = isOff(v[Adt]) ? -20 : v[Adt];
      v[AdtWidth] = 1;
      v[EchoLevel] = onAt(v[EchoLevel], -24);
      v[EchoCross] = 1;
      break;
    case 4:  // Wet
      v[PlateDecay] *= 1.4;
      v[PlateLevel] = isOff(v[PlateLevel]) ? -22 : v[PlateLevel] + 3;
      v[EchoLevel] = isOff(v[EchoLevel]) ? -24 : v[EchoLevel] + 3;
      v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.1);
      break;
    default:  // Classic: as designed
      break;
  }
  return v;
}

FxValues hookVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Tight: firmer and drier
      v[C1Target] += 1.5;
      v[C2Target] += 1;
      v[PlateDecay] *= 0.75;
      v[PlateLevel] = raised(v[PlateLevel], -4);
      v[EchoLevel] = raised(v[EchoLevel], -4);
      v[Adt] = raised(v[Adt], -3);
      break;
    case 2:  // Wide
      v[Adt] = isOff(v[Adt]) ? -20 : v[Adt] + 4;
      v[AdtWidth] = 1;
      v[EchoLevel] = onAt(v[EchoLevel], -23);
      v[EchoCross] = 1;
      break;
    case 3:  // Huge
      v[C1Ratio] = std::min(12.0, v[C1Ratio] + 2);
      v[C1Target] *= 1.3;
      v[C2Target] += 1;
      v[SatAir] = std::min(1.0, v[SatAir] + 0.15);
      v[Adt] = isOff(v[Adt]) ? -20 : v[Adt] + 3;
      v[AdtWidth] = 1;
      v[PlateSize] = std::min(1.5, v[PlateSize] * 1.15);
      v[PlateDecay] *= 1.3;
      v[PlateLevel] = isOff(v[PlateLevel]) ? -20 : v[PlateLevel] + 2;
      break;
    case 4:  // Wet
      v[PlateDecay] *= 1.4;
      v[PlateLevel] = isOff(v[PlateLevel]) ? -22 : v[PlateLevel] + 3;
      v[EchoLevel] = isOff(v[EchoLevel]) ? -24 : v[EchoLevel] + 3;
      v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.1);
      break;
    default:  // Classic: as designed
      break;
  }
  return v;
}

FxValues dynamicsVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Light
      v[C1Target] *= 0.6;
      v[C2Target] *= 0.6;
      break;
    case 2:  // Heavy
      v[C1Target] *= 1.4;
      v[C2Target] *= 1.4;
      break;
    case 3:  // Parallel: the peak stage crushed and blended under the dry vocal
      v[C1Ratio] = std::max(10.0, v[C1Ratio]);
      v[C1Attack] = std::min(1.0, v[C1Attack]);
      v[C1Target] *= 2;
      v[C1Amount] = 0.5;
      break;
    case 4:  // Slam
      v[C1Target] *= 1.8;
      v[C2Target] *= 1.8;
      v[C1Ratio] *= 1.5;
      v[C2Ratio] += 1;
      v[SatDrive] *= 1.3;
      break;
    default:  // Medium: as designed
      break;
  }
  return v;
}

FxValues spaceVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Short
      v[PlateDecay] *= 0.6;
      v[PlateLevel] = raised(v[PlateLevel], -2);
      v[EchoLevel] = raised(v[EchoLevel], -2);
      v[EchoFeedback] *= 0.7;
      break;
    case 2:  // Long
      v[PlateDecay] = std::min(8.0, v[PlateDecay] * 1.4);
      v[PlatePreDelay] = std::min(150.0, v[PlatePreDelay] + 20);
      break;
    case 3:  // Ducked
      v[Duck] = std::max(v[Duck], 12.0);
      v[PlateLevel] = raised(v[PlateLevel], 2);
      v[EchoLevel] = raised(v[EchoLevel], 2);
      break;
    case 4:  // Drenched
      v[PlateDecay] = std::min(8.0, v[PlateDecay] * 1.5);
      v[PlateLevel] = isOff(v[PlateLevel]) ? -16 : v[PlateLevel] + 8;
      v[EchoLevel] = isOff(v[EchoLevel]) ? -18 : v[EchoLevel] + 8;
      v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.15);
      break;
    default:  // Medium: as designed
      break;
  }
  return v;
}

FxValues colorVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Subtle: half the saturation
      v[SatMix] *= 0.5;
      break;
    case 2:  // Driven
      v[SatDrive] *= 1.5;
      v[SatMix] = std::min(1.0, v[SatMix] * 1.4);
      break;
    case 3:  // Crushed
      v[SatDrive] *= 2.5;
      v[SatMix] = 0.9;
      break;
    case 4:  // Vintage: tape, a darker top, a slap echo
      v[SatType] = kTape;
      v[SatAir] = 0;
      if (!isOff(v[PlateLevel])) v[PlateHighCut] = 5000;
      v[EchoDivision] = kSlap;
      v[SlapMs] = 110;
      v[EchoFeedback] = 0.1;
      v[EchoLevel] = onAt(v[EchoLevel], -22);
      v[EchoCross] = 0;
      v[EchoHighCut] = std::min(v[EchoHighCut], 3500.0);
      break;
    default:  // Medium: as designed
      break;
  }
  return v;
}

Category<kFxCount> fenoCategory() {
  using namespace fx;
  return {
      "FENO",
      {"Light: about half the de-essing and mud stripping.", "Firm: three quarters of the full treatment.",
       "Heavy: the recipe as designed.",
       "Extreme: about 1.3x deeper de-essing and mud stripping, firmer leveling and peak control, darker tails.",
       "Max: about 1.6x, firmest leveling and peak control - for the harshest, muddiest takes."},
      kHardSRecipe,
      {
          {"Hard S", "For hard, splashy S: deep de-essing and a wide top-band range, low mids stripped, dark returns.",
           {}},
          {"Whistle S",
           "For whistling, needle-thin S: the deepest de-essing with a wide top-band range, light mud work, darker returns.",
           {{DeEss, -5}, {DeEss2Range, 9.5}, {Band2Range, 2}, {Band1Range, 4}, {PlateHighCut, 6000},
            {EchoHighCut, 4000}}},
          {"Bright Mic",
           "For a bright, brittle microphone: the 3.5 kHz band tamed, firm de-essing, dark plate and echo returns.",
           {{DeEss, -3}, {DeEss2Range, 7}, {Band2Range, 6}, {Band1Range, 5}, {PlateHighCut, 6000},
            {EchoHighCut, 4000}}},
          {"Proximity Boom",
           "For a singer too close to the mic: deep low-mid stripping, steadier leveling, lean returns cut at 500 Hz.",
           {{DeEss, -2}, {DeEss2Range, 5}, {Band2Range, 2}, {Band1Range, 8.5}, {C2Target, 4}, {PlateLowCut, 500},
            {PlateHighCut, 0}, {EchoLowCut, 500}}},
          {"Boxy Room",
           "For a boxy, untreated room: the low-mid box stripped, a small plate kept low so the room is not doubled.",
           {{DeEss, -2}, {DeEss2Range, 6}, {Band2Range, 3}, {Band1Range, 8}, {PlateSize, 0.8}, {PlateDecay, 0.9},
            {PlateLevel, -26}, {PlateLowCut, 350}, {PlateHighCut, 0}}},
          {"Chesty Baritone",
           "For a deep, chesty voice: low mids stripped, gentle de-essing, steady 4:1 leveling, returns kept out of the lows.",
           {{DeEss, -2}, {DeEss2Range, 5}, {Band2Range, 1}, {Band1Range, 8}, {C1Target, 5}, {C2Target, 4},
            {PlateLowCut, 450}, {EchoLowCut, 450}}},
          {"Bright Soprano",
           "For a bright, high voice: piercing upper mids and sibilants held down, little mud work, a longer, darker plate.",
           {{DeEss, -4.5}, {DeEss2Range, 8.5}, {Band2Range, 6}, {Band1Range, 3}, {PlateDecay, 1.6},
            {PlateLevel, -21}, {PlateLowCut, 300}, {PlateHighCut, 7000}}},
          {"Spitfire",
           "For fast, spitting bars: quick de-essing and a 6:1 peak catch, mud stripped, a short low plate and no echo.",
           {{DeEss, -4}, {DeEss2Range, 8}, {Band2Range, 3}, {Band1Range, 6}, {C1Ratio, 6}, {C1Attack, 1},
            {C1Release, 50}, {C1Target, 6}, {PlateDecay, 0.8}, {PlateLevel, -27}, {EchoLevel, kOff}}},
          {"Melodic Silk",
           "For sung melodies: smooth de-essing and upper-mid control, light tape, a longer plate and a dotted-eighth echo.",
           {{DeEss, -3.5}, {DeEss2Range, 8}, {Band2Range, 4}, {Band1Range, 5}, {C1Attack, 5}, {SatAir, 0.05},
            {SatType, kTape}, {SatMix, 0.15}, {PlateDecay, 1.8}, {PlateLevel, -21}, {PlateLowCut, 300},
            {PlateHighCut, 7000}, {EchoDivision, kDottedEighth}, {EchoLevel, -24}, {EchoHighCut, 5000}}},
          {"Night Haze",
           "For dark late-night tracks: sibilants and mud held, a long dark plate and a slow half-note echo.",
           {{DeEss, -3}, {DeEss2Range, 8}, {Band2Range, 3}, {Band1Range, 6}, {PlateDecay, 2}, {PlateLevel, -21},
            {PlateDamping, 0.5}, {PlateHighCut, 5500}, {EchoDivision, kHalf}, {EchoFeedback, 0.3},
            {EchoLevel, -24}, {EchoHighCut, 3500}}},
      },
      fenoVariant,
  };
}

Category<kFxCount> leadCategory() {
  using namespace fx;
  return {
      "Lead",
      {"Dry: the dynamics and color only, no reverb, delay or double.",
       "Tight: firmer compression, shorter and lower space.", "Classic: the recipe as designed.",
       "Wide: adds a wide double and a ping-pong echo.", "Wet: longer, louder reverb and echo."},
      kRaspyStorytellerRecipe,
      {
          {"Raspy Storyteller",
           "Raspy narrative lead: grit saturation, 4:1 control, a medium plate, a 1/4 echo and a narrow double.", {}},
          {"Night Drive",
           "Smooth night-drive lead: tape warmth, firmer de-essing, a long dark plate and a dotted-eighth echo.",
           {{DeEss, -1.5}, {SatAir, 0.05}, {SatType, kTape}, {SatDrive, 1.2}, {SatMix, 0.25}, {PlateDecay, 2},
            {PlatePreDelay, 35}, {PlateLevel, -20}, {PlateDamping, 0.5}, {EchoDivision, kDottedEighth},
            {EchoFeedback, 0.35}, {EchoLevel, -22}, {EchoHighCut, 4000}, {Adt, kOff}, {AdtWidth, 1}}},
          {"Trap Room Squeeze",
           "Squeezed trap lead: a fast 8:1 catch, tube drive and air, a small room plate and a tight 1/8 echo.",
           {{C1Ratio, 8}, {C1Attack, 1}, {C1Release, 50}, {C1Target, 8}, {SatAir, 0.1}, {SatType, kTube},
            {SatDrive, 1.3}, {SatMix, 0.25}, {PlateSize, 0.7}, {PlateDecay, 0.8}, {PlatePreDelay, 10},
            {PlateLevel, -25}, {EchoDivision, kEighth}, {EchoLevel, -26}, {Adt, kOff}, {AdtWidth, 1}}},
          {"Neon Drip",
           "Glossy melodic lead: bright air, a big plate, a ping-pong dotted-eighth echo and a wide double.",
           {{DeEss, -1.5}, {SatAir, 0.15}, {SatType, kTube}, {SatDrive, 1.2}, {SatMix, 0.2}, {PlateSize, 1.2},
            {PlateDecay, 2.2}, {PlatePreDelay, 40}, {PlateLevel, -19}, {EchoDivision, kDottedEighth},
            {EchoFeedback, 0.4}, {EchoLevel, -21}, {EchoCross, 0.8}, {Adt, -24}, {AdtWidth, 1}}},
          {"Bronx Bark",
           "Barking East Coast lead: 8:1 punch, grit drive, a short plate and a quick 1/8 echo.",
           {{C1Ratio, 8}, {C1Attack, 2}, {C1Target, 7}, {SatDrive, 1.4}, {SatMix, 0.3}, {SatAir, 0.05},
            {PlateSize, 0.8}, {PlateDecay, 0.9}, {PlateLevel, -26}, {EchoDivision, kEighth},
            {EchoFeedback, 0.15}, {EchoLevel, -27}, {Adt, kOff}, {AdtWidth, 1}}},
          {"Glide Lead",
           "Gliding sung lead: smooth 4:1 leveling, firmer de-essing, a soft plate and a 1/4 echo.",
           {{C1Attack, 5}, {C1Target, 5}, {DeEss, -2}, {SatType, kTube}, {SatDrive, 1}, {SatMix, 0.15},
            {PlateDecay, 1.8}, {PlatePreDelay, 30}, {PlateLevel, -20}, {EchoFeedback, 0.3}, {EchoLevel, -22},
            {EchoCross, 0.6}, {Adt, kOff}, {AdtWidth, 1}}},
          {"Half-Time Rage",
           "Half-time rage lead: a 10:1 grit crush, a wide half-note echo, a plate and a wide double.",
           {{C1Ratio, 10}, {C1Attack, 1}, {C1Target, 9}, {SatDrive, 1.6}, {SatMix, 0.4}, {PlateDecay, 1.5},
            {PlateLevel, -21}, {EchoDivision, kHalf}, {EchoFeedback, 0.3}, {EchoLevel, -22}, {EchoCross, 0.8},
            {AdtWidth, 1}}},
          {"Villain Arc",
           "Dark villain lead: grit drive, 6:1 control, a long dark plate and a triplet echo.",
           {{C1Ratio, 6}, {C1Target, 6}, {SatDrive, 1.3}, {SatMix, 0.3}, {SatAir, 0}, {PlateDecay, 2.4},
            {PlateLevel, -20}, {PlateDamping, 0.6}, {PlateLowCut, 300}, {PlateHighCut, 5000},
            {EchoDivision, kTriplet}, {EchoFeedback, 0.3}, {EchoLevel, -23}, {EchoHighCut, 3000}, {Adt, kOff},
            {AdtWidth, 1}}},
          {"Uptown Classic",
           "Classic uptown lead: tape warmth, 4:1 punch, a warm plate and a mono 1/8 echo.",
           {{C1Attack, 8}, {C1Target, 5}, {SatAir, 0}, {SatType, kTape}, {SatDrive, 1.2}, {SatMix, 0.3},
            {PlateSize, 0.8}, {PlateDecay, 1.2}, {PlateLevel, -23}, {PlateDamping, 0.45},
            {EchoDivision, kEighth}, {EchoFeedback, 0.2}, {EchoLevel, -25}, {EchoCross, 0}, {Adt, kOff},
            {AdtWidth, 1}}},
          {"Double-Track Bars",
           "Double-tracked bars: 6:1 control, a full-width double, a short plate and a low 1/4 echo.",
           {{C1Ratio, 6}, {C1Target, 6}, {SatAir, 0.05}, {SatType, kTube}, {SatMix, 0.2}, {PlateDecay, 1},
            {PlateLevel, -25}, {EchoLevel, -27}, {Adt, -18}, {AdtWidth, 1}}},
      },
      leadVariant,
  };
}

Category<kFxCount> hookCategory() {
  using namespace fx;
  return {
      "Hook",
      {"Tight: firmer and drier.", "Classic: the recipe as designed.",
       "Wide: stronger, wider double and ping-pong echo.",
       "Huge: harder compression, exciter, double and a bigger space.", "Wet: longer, louder reverb and echo."},
      withRecipe(kFxStart, {{C2Target, 4}, {PlateDecay, 1.5}, {PlateLevel, -21}, {Adt, -22}}),
      {
          {"Anthem Hook",
           "Big anthem hook: 6:1 glue, bright air, a large plate, a 1/4 echo and a wide double.",
           {{C1Ratio, 6}, {C1Target, 6}, {SatAir, 0.15}, {SatDrive, 1.1}, {PlateSize, 1.2}, {PlateDecay, 2},
            {PlatePreDelay, 30}, {PlateLevel, -19}, {EchoFeedback, 0.3}, {EchoLevel, -23}, {EchoCross, 0.6},
            {Adt, -20}}},
          {"Stack Glue",
           "Glue for stacked hooks: steady 4:1 and a firmer leveler, firmer de-essing, one shared plate.",
           {{C1Attack, 8}, {C2Target, 5}, {DeEss, -2}, {DeEss2Range, 6}, {SatMix, 0.15}, {PlateDecay, 1.6},
            {PlateLevel, -20}, {EchoLevel, -26}, {Adt, kOff}}},
          {"Ad-Lib Grit",
           "Gritty ad-libs: a 10:1 catch, heavy grit, thin returns and a 1/8 echo.",
           {{C1Ratio, 10}, {C1Attack, 1}, {C1Target, 9}, {SatType, kGrit}, {SatDrive, 1.6}, {SatMix, 0.4},
            {PlateSize, 0.8}, {PlateDecay, 1}, {PlateLevel, -24}, {PlateLowCut, 400}, {EchoDivision, kEighth},
            {EchoLevel, -22}, {EchoLowCut, 500}, {Adt, kOff}}},
          {"Ad-Lib Throw",
           "Thrown ad-libs: a loud, ducked 1/4 echo with long feedback over a small plate.",
           {{C1Ratio, 6}, {C1Target, 6}, {SatDrive, 1.2}, {SatMix, 0.25}, {PlateDecay, 1.2}, {PlateLevel, -24},
            {EchoFeedback, 0.45}, {EchoLevel, -16}, {EchoCross, 0.8}, {Duck, 8}, {Adt, kOff}}},
          {"Harmony Bed",
           "Soft harmony bed: gentle 3:1, smooth top, a long wide plate and a wide double.",
           {{C1Ratio, 3}, {C1Attack, 10}, {C1Target, 4}, {DeEss, -2.5}, {DeEss2Range, 6}, {SatAir, 0.05},
            {SatMix, 0.15}, {PlateSize, 1.3}, {PlateDecay, 2.6}, {PlatePreDelay, 30}, {PlateLevel, -17},
            {PlateDamping, 0.45}, {EchoLevel, -28}, {Adt, -20}}},
          {"Melodic Chorus",
           "Melodic chorus hook: 4:1 leveling, tape sheen, a plate and a ping-pong dotted-eighth echo.",
           {{SatAir, 0.1}, {SatType, kTape}, {SatDrive, 1.1}, {SatMix, 0.25}, {PlateDecay, 1.8},
            {PlateLevel, -20}, {EchoDivision, kDottedEighth}, {EchoFeedback, 0.3}, {EchoLevel, -22},
            {EchoCross, 0.9}, {Adt, -24}}},
          {"Gang Chant",
           "Gang chant: a hard 8:1, grit, a big room plate and a full-width double.",
           {{C1Ratio, 8}, {C1Attack, 2}, {C1Target, 8}, {SatType, kGrit}, {SatDrive, 1.4}, {SatMix, 0.3},
            {PlateSize, 1.2}, {PlateDecay, 1.4}, {PlatePreDelay, 15}, {PlateLevel, -19}, {EchoLevel, kOff},
            {Adt, -16}}},
          {"Call & Response",
           "Call-and-response parts: 6:1 control, a short plate and a ducked ping-pong 1/8 echo that answers.",
           {{C1Ratio, 6}, {C1Target, 6}, {PlateDecay, 1.1}, {PlateLevel, -23}, {EchoDivision, kEighth},
            {EchoFeedback, 0.3}, {EchoLevel, -20}, {EchoCross, 1}, {Duck, 6}, {Adt, kOff}}},
          {"Background Oohs",
           "Background oohs: soft 3:1, a darker top, a long washed plate that pushes them back.",
           {{C1Ratio, 3}, {C1Attack, 15}, {C1Target, 4}, {DeEss, -2}, {SatType, kTape}, {PlateSize, 1.4},
            {PlateDecay, 3}, {PlatePreDelay, 20}, {PlateLevel, -15}, {PlateDamping, 0.55}, {PlateHighCut, 6000},
            {EchoLevel, kOff}}},
          {"Vox Throw FX",
           "Vocal throw effect: a loud half-note echo with deep feedback and a big, ducked plate.",
           {{C1Ratio, 6}, {C1Target, 6}, {PlateSize, 1.3}, {PlateDecay, 2.8}, {PlateLevel, -17},
            {EchoDivision, kHalf}, {EchoFeedback, 0.5}, {EchoLevel, -15}, {EchoCross, 0.9}, {Duck, 10},
            {Adt, kOff}}},
      },
      hookVariant,
  };
}

Category<kFxCount> dynamicsCategory() {
  using namespace fx;
  return {
      "Dynamics",
      {"Light: about 60 % of the gain reduction.", "Medium: the recipe as designed.",
       "Heavy: about 1.4x the gain reduction.", "Parallel: the peak stage crushed and blended under the dry vocal.",
       "Slam: about 1.8x the gain reduction, higher ratio, more drive."},
      kFxStart,
      {
          {"FET Into Opto", "A fast FET-style 6:1 peak catch into a smooth 3:1 opto-style leveler.",
           {{C1Ratio, 6}, {C1Attack, 1}, {C1Release, 50}, {C1Target, 6}, {C2Target, 4}}},
          {"All Buttons", "All-buttons-in aggression: 12:1 with an instant attack that bites every transient.",
           {{C1Ratio, 12}, {C1Attack, 0.5}, {C1Release, 50}, {C1Target, 9}, {SatDrive, 1.3}, {SatMix, 0.3}}},
          {"Rear Parallel", "Parallel compression: a hard 10:1 stage blended at half under the dry vocal.",
           {{C1Ratio, 10}, {C1Attack, 1}, {C1Target, 10}, {C1Amount, 0.5}}},
          {"Vari-Mu Glue", "Vari-mu-style glue: a slow 2:1 into a 2:1 leveler with a soft tube tone.",
           {{C1Ratio, 2}, {C1Attack, 20}, {C1Release, 200}, {C1Target, 3}, {C2Ratio, 2}, {C2Target, 4},
            {SatDrive, 1.1}, {SatMix, 0.25}}},
          {"Double Stage", "Two moderate stages sharing the work: a 4:1 peak stage into a 4:1 leveler.",
           {{C1Target, 4}, {C2Ratio, 4}, {C2Target, 4}}},
          {"Tube Leveler", "Tube leveler: slow 3:1 leveling with tube warmth.",
           {{C1Ratio, 3}, {C1Attack, 10}, {C1Release, 120}, {C1Target, 4}, {C2Target, 5}, {SatDrive, 1.2},
            {SatMix, 0.3}}},
          {"Auto Rider", "Rider-led leveling: a wider level ride with light compression after it.",
           {{C1Ratio, 3}, {C1Target, 3}, {C2Ratio, 2}, {C2Target, 3}, {Rider, 1.5}}},
          {"Peak Bark", "Barked peaks held: a 10:1 instant catch, a firmer plosive guard, a touch of grit.",
           {{C1Ratio, 10}, {C1Attack, 0.5}, {C1Release, 40}, {C1Target, 8}, {C2Target, 2}, {Plosive, 1.3},
            {SatType, kGrit}, {SatDrive, 1.2}}},
          {"Gentle Touch", "Gentle touch: a light 2.5:1 and a soft leveler for dynamic, natural takes.",
           {{C1Ratio, 2.5}, {C1Attack, 10}, {C1Release, 100}, {C1Target, 3}, {C2Ratio, 2}, {C2Target, 2}}},
          {"Radio Squash", "Broadcast squash: an 8:1 peak stage and a 4:1 leveler pushed hard, tube edge and air.",
           {{C1Ratio, 8}, {C1Attack, 1}, {C1Target, 8}, {C2Ratio, 4}, {C2Target, 5}, {SatAir, 0.1},
            {SatDrive, 1.3}, {SatMix, 0.3}}},
      },
      dynamicsVariant,
  };
}

Category<kFxCount> spaceCategory() {
  using namespace fx;
  return {
      "Space",
      {"Short: shorter decay, a little lower.", "Medium: the recipe as designed.",
       "Long: 1.4x the decay and more pre-delay.",
       "Ducked: the space ducks hard under the dry vocal and blooms in the gaps.",
       "Drenched: much more reverb and echo for effect moments."},
      kFxStart,
      {
          {"Vintage Plate", "Lead-vocal plate: 2.5 s decay, long (87 ms) pre-delay, low cut at 180 Hz on the return.",
           wholeRecipe(kVintagePlateRecipe)},
          {"Filtered Plate",
           "Band-limited plate: 1.8 s decay with the return cut at 600 Hz and 4.5 kHz, so it never muddies or hisses.",
           {{PlateDecay, 1.8}, {PlatePreDelay, 40}, {PlateLevel, -20}, {PlateLowCut, 600}, {PlateHighCut, 4500},
            {EchoLevel, kOff}}},
          {"Medium Room", "Medium room: a small 0.9 s space close behind the voice.",
           {{PlateSize, 0.7}, {PlateDecay, 0.9}, {PlatePreDelay, 12}, {PlateLevel, -21}, {PlateDamping, 0.5},
            {EchoLevel, kOff}}},
          {"Quarter Throw", "Quarter-note echo throw over a light plate, ducked under the vocal.",
           {{PlateLevel, -25}, {EchoFeedback, 0.35}, {EchoLevel, -20}, {EchoCross, 0.5}, {Duck, 6}}},
          {"Dotted Bounce", "A ping-pong dotted-eighth echo over a light plate.",
           {{PlateLevel, -25}, {EchoDivision, kDottedEighth}, {EchoFeedback, 0.35}, {EchoLevel, -21},
            {EchoCross, 0.9}}},
          {"Half-Note Hall", "A hall-sized 3 s plate with a half-note echo behind it.",
           {{PlateSize, 1.4}, {PlateDecay, 3}, {PlatePreDelay, 50}, {PlateLevel, -19}, {EchoDivision, kHalf},
            {EchoFeedback, 0.3}, {EchoLevel, -24}}},
          {"Ducked Wash", "A loud, long wash ducked 10 dB under the voice, so it shows only in the gaps.",
           {{PlateSize, 1.3}, {PlateDecay, 2.8}, {PlatePreDelay, 30}, {PlateLevel, -16}, {EchoFeedback, 0.35},
            {EchoLevel, -22}, {Duck, 10}}},
          {"Tape Slap", "Tape slap: a dark 100 ms slap echo, light tape and a small plate.",
           {{SatType, kTape}, {SatMix, 0.2}, {PlateSize, 0.7}, {PlateDecay, 0.7}, {PlateLevel, -28},
            {EchoDivision, kSlap}, {SlapMs, 100}, {EchoFeedback, 0.1}, {EchoLevel, -19}, {EchoCross, 0},
            {EchoHighCut, 3500}}},
          {"Ensemble Hall", "Ensemble hall: a large 3.5 s space with a wide double for group parts.",
           {{PlateSize, 1.5}, {PlateDecay, 3.5}, {PlatePreDelay, 45}, {PlateLevel, -18}, {PlateDamping, 0.4},
            {EchoLevel, kOff}, {Adt, -22}}},
          {"Chamber Glue", "Chamber glue: a 1.4 s chamber-like plate and a low 1/8 echo that bind the vocal to the track.",
           {{PlateSize, 0.9}, {PlateDecay, 1.4}, {PlatePreDelay, 15}, {PlateLevel, -21}, {PlateDamping, 0.5},
            {EchoDivision, kEighth}, {EchoFeedback, 0.15}, {EchoLevel, -28}}},
      },
      spaceVariant,
  };
}

Category<kFxCount> colorCategory() {
  using namespace fx;
  return {
      "Color",
      {"Subtle: half the saturation.", "Medium: the recipe as designed.", "Driven: more drive and a higher blend.",
       "Crushed: heavy drive, almost fully wet.", "Vintage: tape character, darker top, a slap echo."},
      kTubeWarmthRecipe,
      {
          {"Tape Glue", "Tape glue: tape saturation at a moderate blend over a soft leveler.",
           {{SatAir, 0}, {SatType, kTape}, {SatDrive, 1.3}, {SatMix, 0.35}}},
          {"Tube Warmth", "Tube warmth: even tube harmonics at a third of the blend, a touch of air.", {}},
          {"Grit Drive", "Grit drive: hard-clipping grit blended in for edge.",
           {{SatAir, 0.05}, {SatType, kGrit}, {SatDrive, 1.5}, {SatMix, 0.3}}},
          {"Bite & Presence", "Bite and presence: tube drive with a strong air exciter that cuts through.",
           {{SatAir, 0.25}, {SatDrive, 1.3}, {SatMix, 0.25}}},
          {"Amp Crunch", "Amp crunch: amplifier-like grit at a high blend in a small room.",
           {{SatAir, 0}, {SatType, kGrit}, {SatDrive, 2.2}, {SatMix, 0.45}, {PlateSize, 0.7}, {PlateDecay, 0.8},
            {PlateLevel, -26}}},
          {"Bad Speaker", "Broken small speaker: heavy grit and a thin, dark slap in place of a reverb.",
           {{SatAir, 0}, {SatType, kGrit}, {SatDrive, 2.5}, {SatMix, 0.55}, {PlateLevel, kOff},
            {EchoDivision, kSlap}, {SlapMs, 70}, {EchoFeedback, 0.05}, {EchoLevel, -26}, {EchoCross, 0},
            {EchoLowCut, 600}, {EchoHighCut, 3000}}},
          {"Voice Note", "Phone voice note: squashed, tape-like grain, dry.",
           {{C1Target, 7}, {C2Target, 5}, {SatAir, 0}, {SatType, kTape}, {SatDrive, 1.8}, {SatMix, 0.45},
            {PlateLevel, kOff}, {EchoLevel, kOff}}},
          {"Air Shine", "Air shine: a clean exciter on the top end with only a touch of tube.",
           {{SatAir, 0.35}, {SatDrive, 1}, {SatMix, 0.15}}},
          {"Console Drive", "Console drive: a hot analog channel, tube harmonics at a high blend.",
           {{SatAir, 0.05}, {SatDrive, 1.4}, {SatMix, 0.4}}},
          {"Shimmer Comp", "Shimmer comp: firm 6:1 compression, an airy exciter and a bright, long plate.",
           {{C1Ratio, 6}, {C1Target, 6}, {C2Target, 5}, {SatAir, 0.3}, {SatDrive, 1.1}, {SatMix, 0.2},
            {PlateSize, 1.2}, {PlateDecay, 2}, {PlateLevel, -21}, {PlateDamping, 0.25}}},
      },
      colorVariant,
  };
}

// ---------------------------------------------------------------------------------------
// Rounding, checking and writing.

// Step per column: the finest change a preset designer would set by hand.
constexpr double kStyleSteps[kStyleCount] = {
    0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 10, 10, 0.01, 1, 10, 1, 0.01,  // tone
    0.1, 0.1, 1, 0.1, 0.01, 0.1, 0.1, 0.01,                     // dynamics
    0.05, 0.01, 1, 0.01, 0.01,                                  // de-esser, saturation
    0.01, 0.01, 1, 0.5, 0.01, 5,                                // plate
    1, 1, 0.01, 0.5, 0.01, 50, 0.5, 0.5, 0.1};                  // echo, duck, ADT, trim
constexpr double kFxSteps[kFxCount] = {
    0.1, 0.1, 1, 0.1, 0.01, 0.1, 0.1, 0.01, 0.01, 0.01,  // dynamics and ranges
    0.05, 0.1, 0.1, 0.1,                                 // de-essing and band ranges
    0.01, 1, 0.01, 0.01,                                 // saturation
    0.01, 0.01, 1, 0.5, 0.01, 5, 50,                     // plate
    1, 1, 0.01, 0.5, 0.01, 5, 50,                        // echo
    0.5, 0.5, 0.05, 0.1, 1};                             // duck, ADT, trim, unused

// Rounds to the step, dividing by an integral count of steps per unit where the step
// is a fraction, so 0.49 comes out as the double nearest 0.49.
double roundToStep(double v, double step) {
  if (step < 1.0) {
    const double perUnit = std::round(1.0 / step);
    return std::round(v * perUnit) / perUnit;
  }
  return std::round(v / step) * step;
}

[[noreturn]] void fail(const std::string& row, const std::string& what) {
  std::fprintf(stderr, "make_presets: %s: %s\n", row.c_str(), what.c_str());
  std::exit(1);
}

void require(bool ok, const std::string& row, const char* what) {
  if (!ok) fail(row, what);
}

bool oneOf(double v, std::initializer_list<double> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// The bounds the style rows keep, over the whole table.
void checkStyle(const std::string& row, const std::array<float, kStyleCount>& s) {
  using namespace st;
  for (int b = LowShelf; b <= Air; ++b) require(s[b] >= -7.8f && s[b] <= 6.5f, row, "gain outside -7.8..6.5");
  require(s[LowCut] >= 0.95f && s[LowCut] <= 5.0f, row, "low-cut factor outside 0.95..5");
  require(oneOf(s[LowCutSlope], {0, 12, 24, 48}) && oneOf(s[HighCutSlope], {0, 12, 24, 48}), row,
          "slope not 0, 12, 24 or 48");
  require(s[HighCutHz] == 0.0f || (s[HighCutHz] > 0.0f && s[HighCutHz] <= 15000.0f), row, "high cut");
  require(s[Dynamics] >= 0.0f && s[Dynamics] <= 1.75f, row, "dynamics factor outside 0..1.75");
  require(s[C1Ratio] >= 2.0f && s[C1Ratio] <= 10.0f, row, "comp 1 ratio outside 2..10");
  require(s[C2Ratio] >= 2.0f && s[C2Ratio] <= 4.0f, row, "comp 2 ratio outside 2..4");
  require(s[Rider] == 1.0f && s[Trim] == 0.0f, row, "rider factor must be 1 and trim 0");
  require(s[C1Amount] >= 0.0f && s[C1Amount] <= 1.0f && s[SatMix] >= 0.0f && s[SatMix] <= 1.0f, row,
          "amount or mix outside 0..1");
  require(oneOf(s[SatType], {0, 1, 2}), row, "saturation type");
  require(s[PlateSize] >= 0.5f && s[PlateSize] <= 1.5f, row, "plate size outside 0.5..1.5");
  require(s[PlateDecay] >= 0.2f && s[PlateDecay] <= 8.0f, row, "plate decay outside 0.2..8");
  require(s[PlatePreDelay] >= 0.0f && s[PlatePreDelay] <= 190.0f, row, "pre-delay");
  require(s[PlateDamping] >= 0.0f && s[PlateDamping] <= 0.95f, row, "plate damping");
  require(s[EchoFeedback] >= 0.0f && s[EchoFeedback] <= 0.9f, row, "echo feedback");
  require(s[EchoCross] >= 0.0f && s[EchoCross] <= 1.0f, row, "echo cross-feed");
  require(s[EchoDivision] >= 1.0f && s[EchoDivision] <= 8.0f, row, "echo division");
}

void checkFx(const std::string& row, const std::array<float, kFxCount>& r) {
  using namespace fx;
  require(r[C1Ratio] >= 1.5f && r[C2Ratio] >= 1.5f, row, "compressor ratio");
  require(r[C1Amount] >= 0.0f && r[C1Amount] <= 1.0f && r[SatMix] >= 0.0f && r[SatMix] <= 1.0f, row,
          "amount or mix outside 0..1");
  require(r[DeEss2Range] >= 0.0f && r[DeEss2Range] <= 14.0f && r[Band2Range] >= 0.0f &&
              r[Band2Range] <= 10.0f && r[Band1Range] >= 0.0f && r[Band1Range] <= 12.0f,
          row, "band range");
  require(oneOf(r[SatType], {0, 1, 2}), row, "saturation type");
  require(r[PlateSize] >= 0.5f && r[PlateSize] <= 1.5f, row, "plate size outside 0.5..1.5");
  require(r[PlateDecay] >= 0.2f && r[PlateDecay] <= 8.0f, row, "plate decay outside 0.2..8");
  require(r[PlatePreDelay] >= 0.0f && r[PlatePreDelay] <= 190.0f, row, "pre-delay");
  require(r[PlateDamping] >= 0.0f && r[PlateDamping] <= 0.95f, row, "plate damping");
  require(r[EchoFeedback] >= 0.0f && r[EchoFeedback] <= 0.9f, row, "echo feedback");
  require(r[EchoCross] >= 0.0f && r[EchoCross] <= 1.0f, row, "echo cross-feed");
  require(r[EchoDivision] >= 1.0f && r[EchoDivision] <= 8.0f, row, "echo division");
  require(r[AdtWidth] >= 0.0f && r[AdtWidth] <= 1.0f, row, "ADT width");
  require(r[Unused] == 0.0f, row, "the last value must be 0");
}

// The shortest fixed-point text that reads back as the same float.
std::string floatLiteral(float f) {
  if (f == 0.0f) return "0.0f";
  char buf[64];
  for (int digits = 0; digits <= 12; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, static_cast<double>(f));
    if (std::strtof(buf, nullptr) == f) break;
  }
  std::string text = buf;
  if (text.find('.') == std::string::npos) text += ".0";
  return text + "f";
}

std::string quoted(const char* text, const std::string& row) {
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) > 0x7e)
      fail(row, "text needs escaping");
  }
  return std::string("\"") + text + "\"";
}

template <std::size_t N>
std::string rowLine(const std::string& name, const std::string& description, int category,
                    const std::array<float, N>& values) {
  std::string line = "    {" + quoted(name.c_str(), name) + ", " + quoted(description.c_str(), name) + ", " +
                     std::to_string(category) + ", {";
  for (std::size_t i = 0; i < N; ++i) line += (i ? ", " : "") + floatLiteral(values[i]);
  return line + "}},\n";
}

template <std::size_t N>
std::string tableRows(const std::vector<Category<N>>& categories, const double (&steps)[N], int variants,
                      void (*check)(const std::string&, const std::array<float, N>&)) {
  std::string out;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    const Category<N>& cat = categories[c];
    out += "    // " + std::to_string(c) + " " + cat.name + "\n";
    for (const Family& family : cat.families) {
      std::array<double, N> designed = cat.start;
      for (const Set& s : family.recipe) designed[s.index] = s.value;
      for (int v = 0; v < variants; ++v) {
        const char* sentence = cat.sentences[v];
        const std::string variantName(sentence, std::strchr(sentence, ':'));
        const std::string name = std::string(family.name) + " - " + variantName;
        const std::array<double, N> raw = cat.variant(designed, v);
        std::array<float, N> values{};
        for (std::size_t i = 0; i < N; ++i) {
          const double r = roundToStep(raw[i], steps[i]);
          values[i] = static_cast<float>(r == 0.0 ? 0.0 : r);
        }
        check(name, values);
        out += rowLine(name, std::string(family.sentence) + " " + sentence, static_cast<int>(c), values);
      }
    }
  }
  return out;
}

void writeFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) fail(path, "cannot open for writing");
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    fail(path, "cannot write");
  }
}

const char* const kHeader =
    "// Generated by tools/make_presets from its family recipes and variant rules: do not edit.\n"
    "// Regenerate with `build/tools/make_presets fit/presets`.\n"
    "\n"
    "#include \"fit/presets/PresetTables.hpp\"\n"
    "\n"
    "namespace zd::fit {\n"
    "\n";

template <std::size_t N>
void checkCounts(const std::vector<Category<N>>& categories, std::size_t families, const char* table) {
  for (const auto& c : categories) {
    if (c.families.size() != families) fail(table, "wrong number of families in a category");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_presets <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];

  const std::vector<Category<kStyleCount>> style = {maleCategory(), femaleCategory(), industryCategory()};
  const std::vector<Category<kFxCount>> effects = {fenoCategory(),     leadCategory(),  hookCategory(),
                                                   dynamicsCategory(), spaceCategory(), colorCategory()};
  checkCounts(style, 25, "style");
  checkCounts(effects, 10, "fx");

  writeFile(folder + "/StylePresets.cpp",
            std::string(kHeader) + "constinit const StylePreset kStylePresets[kStylePresetCount] = {\n" +
                tableRows(style, kStyleSteps, 4, checkStyle) + "};\n\n}  // namespace zd::fit\n");
  writeFile(folder + "/FxPresets.cpp",
            std::string(kHeader) + "constinit const FxPreset kFxPresets[kFxPresetCount] = {\n" +
                tableRows(effects, kFxSteps, 5, checkFx) + "};\n\n}  // namespace zd::fit\n");
  return 0;
}
