// The Industry style families and their variants: Light, Medium, Heavy, Wet.
#include <algorithm>

#include "tools/presets/PresetFamilies.hpp"

namespace zd::presettool {
namespace {

// The starting recipe is the designed row of the category's first family.
constexpr StyleValues kIndustryStart = {
    0, 0, -1.5, -1, 2, 2, 0, 0, 1, 0, 0, 24, 1, 4, 5, 80, 5, 1, 3, 3, 1,
    -1, 0.05, 0, 1.1, 0.2, 1, 1.4, 25, -22, 0.35, 250, 4, 0, 0.25, -25, 0.3, 6000, 0, -100, 0};

// Turns a family's designed row into one of four versions by editing its own copy. v comes in by
// value, so the caller's row keeps its numbers and can be passed in again for the next variant.
// Light and Heavy mostly multiply, which keeps the sign of a setting and leaves a zero at zero;
// Wet edits just plate and echo settings. Ratios, attack and release times are not edited in any
// case, and neither are choices such as SatType and EchoDivision, which are stored as plain
// numbers in the same row and would turn into another choice if scaled.
StyleValues industryVariant(StyleValues v, int variant) {
  using namespace st;
  // The number matches the position in the description list that industryCategory returns, so the
  // cases and the texts have to be reordered together.
  switch (variant) {
    case 0:  // Light: every move at 60 %
      // Walks the st indices from LowShelf to Air, so the gain bands must stay next to each other;
      // an index added between them would be scaled too. Boosts and cuts both shrink towards 0:
      // Presence 2.5 becomes 1.5 and Mud -2 becomes -1.2.
      for (int b = LowShelf; b <= Air; ++b) v[b] *= 0.6;
      // LowCut goes through toward1 with the same factor instead of a plain product, because 1.3 *
      // 0.6 would give 0.78 and carry the setting across 1.
      v[LowCut] = toward1(v[LowCut], 0.6);
      // A family that sets Dynamics to 0, as Megaphone does, keeps 0 here and in Heavy.
      v[Dynamics] *= 0.6;
      // The compressors are eased through their targets alone: C1Target 6 becomes 3.6 while a 6:1
      // ratio stays 6:1.
      v[C1Target] *= 0.6;
      v[C2Target] *= 0.6;
      // The families give DeEss as zero or a negative number, so the product moves it up towards
      // 0: -2 becomes -1.2, which is milder.
      v[DeEss] *= 0.6;
      v[SatAir] *= 0.6;
      // SatDrive keeps its designed value in Light; the color is reduced through the blend, for
      // example from 0.4 to 0.24.
      v[SatMix] *= 0.6;
      // Levels are shifted, not multiplied: they are negative, so -20 * 0.6 would give -12 and
      // make the plate louder. They go through raised because a level can also hold kOff, which is
      // a marker and not a loudness.
      v[PlateLevel] = raised(v[PlateLevel], -4);
      v[EchoLevel] = raised(v[EchoLevel], -4);
      v[Adt] = raised(v[Adt], -4);
      break;
    case 2:  // Heavy
      // Cuts deepen as boosts grow: Modern Hit's Air goes from 4 to 5.2 and its Mud from -3 to
      // -3.9. The bands have no limit here, so the largest gain in a family decides how far Heavy
      // reaches.
      for (int b = LowShelf; b <= Air; ++b) v[b] *= 1.3;
      // The ceiling is applied after the scaling, for families that already start high, such as
      // Megaphone with 4. Write such limits with a decimal point: std::min needs both arguments to
      // have one type, and an int would not match the double.
      v[LowCut] = std::min(5.0, toward1(v[LowCut], 1.3));
      // Full Chain Max goes from 1.3 to 1.69 and stays under the limit, which starts to act above
      // about 1.35.
      v[Dynamics] = std::min(1.75, v[Dynamics] * 1.3);
      v[C1Target] *= 1.35;
      v[C2Target] *= 1.35;
      v[DeEss] *= 1.3;
      v[SatDrive] *= 1.15;
      // A blend cannot pass 1.0. Megaphone's 0.6 becomes 0.75, and the limit acts for designed
      // values above 0.8.
      v[SatMix] = std::min(1.0, v[SatMix] * 1.25);
      break;
    case 3:  // Wet
      // A plate that is already at 1.5, as in Stadium Hall, cannot grow, so its Wet version
      // differs through decay, pre-delay and level instead. A size of 1.2 becomes 1.38.
      v[PlateSize] = std::min(1.5, v[PlateSize] * 1.15);
      // Slowed Reverb's 4 becomes 5.6; the limit acts for designed decays above about 5.7.
      v[PlateDecay] = std::min(8.0, v[PlateDecay] * 1.4);
      v[PlatePreDelay] += 15;
      // A family without a plate, such as Dry Upfront, gets one at -24, so Wet adds a space there
      // too. A plate in use goes up by 3, for example from -18 to -15.
      v[PlateLevel] = isOff(v[PlateLevel]) ? -24 : v[PlateLevel] + 3;
      v[EchoLevel] = raised(v[EchoLevel], 2);
      // Has to follow the line above, since it tests the level that raised has just returned. The
      // feedback of an echo that is off stays as designed. The limit keeps feedback below 1, the
      // point where repeats no longer die away.
      if (!isOff(v[EchoLevel])) v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.1);
      break;
    // Variant 1 ends up here, as does any number without a case of its own.
    default:  // Medium: as designed
      break;
  }
  return v;
}

// The two Industry families whose designed rows are fixed are given in full.
constexpr StyleValues kSlapbackRecipe = {
    0, 0, -2, -1, 2, 1.5, 0, 0, 1, 0, 0, 24, 1, 6, 3, 60, 6, 1, 3, 3, 1,
    0, 0.08, 1, 1.1, 0.3, 0.6, 0.6, 10, -30, 0.55, 300, 1, 110, 0.05, -20, 0, 5000, 0, -100, 0};
// The numbers are positional, 41 in each full row, so they must follow the order of the st
// indices: a setting inserted in the middle shifts the ones after it in kIndustryStart and both
// full recipes. Edits to kIndustryStart do not change the numbers here.
constexpr StyleValues kTelephoneRecipe = {
    -6, -6, 0, 3, 2, -6, 0, 0, 4, 48, 3400, 48, 0, 8, 3, 50, 8, 1, 3, 3, 1,
    0, 0, 2, 1.5, 0.4, 0.6, 0.5, 5, -100, 0.55, 300, 1, 80, 0.05, -24, 0, 3000, 0, -100, 0};

}  // namespace

// Builds the whole category as one value: name, variant descriptions, starting row, families and
// the variant function. A family holds a name, a description and pairs of setting and value. The
// values are absolute, not offsets: Classic Plate's 2.2 s decay is written as 2.2. The list has 25
// families, and kStyleCount is fixed at compile time, so a family cannot be added or dropped
// without looking at that count.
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

}  // namespace zd::presettool
