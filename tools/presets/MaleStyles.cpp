// The Male style families and their variants: Clean, Thick, Crisp, Spacey.
#include <algorithm>

#include "tools/presets/PresetFamilies.hpp"

namespace zd::presettool {
namespace {

// The starting recipe is the designed row of the category's first family.
constexpr StyleValues kMaleStart = {
    -1, 0.5, -2.5, -1.5, 2.5, 3, 0, 0, 1.15, 0, 0, 24, 1, 8, 5, 60, 7, 1, 3, 3, 1,
    -1, 0.15, 0, 1.2, 0.25, 1, 1, 20, -22, 0.35, 250, 4, 0, 0.25, -24, 0.3, 8000, 0, -100, 0};

// Applies a variant mostly by adding fixed steps, where industryVariant mostly multiplies. The
// difference matters for settings at 0: a flat band or an unused SatAir does move here. It also
// means that a family with small moves changes by the same amount as one with large moves. The
// function works on its own copy of the row, so variants never build on each other; Spacey starts
// from the designed numbers and not from Crisp.
StyleValues maleVariant(StyleValues v, int variant) {
  using namespace st;
  // Here the unchanged version is number 0, while in industryVariant it is number 1, so a variant
  // number has no shared meaning across categories. It follows the order of the descriptions in
  // maleCategory.
  switch (variant) {
    case 1:  // Thick
      // Low end and body go up in fixed steps, so Hard Street's LowShelf of 0 becomes 1 and its
      // Body of 1.5 becomes 3.
      v[LowShelf] += 1;
      v[Body] += 1.5;
      // Takes out some mud to make up for the added body: Rage goes from -3 to -4. Without this
      // step the two boosts above would build up in the low mids.
      v[Mud] -= 1;
      // Lowers the cut a little so that it does not remove the weight just added, but not below
      // 0.95. Doubles goes from 1.5 to 1.4, while Southern Bounce's 1.05 ends right at the floor.
      // Because this is a maximum, a designed value under 0.95 would be lifted to it.
      v[LowCut] = std::max(0.95, v[LowCut] - 0.1);
      // Drive is scaled and has no upper limit here: Rage's 1.6 becomes 1.92, so a family with a
      // hotter drive also gets the higher result.
      v[SatDrive] *= 1.2;
      // The blend takes a fixed step, so a light 0.15 becomes 0.25 and gains far more in
      // proportion than Lo-Fi, which goes from 0.45 to 0.55. It stops at 1.0.
      v[SatMix] = std::min(1.0, v[SatMix] + 0.1);
      break;
    case 2:  // Crisp
      // Neither band is limited. Rage, with Presence 3.5 and Air 4, reaches 5 and 5.5, so raising
      // those designed values also raises the top of Crisp.
      v[Presence] += 1.5;
      v[Air] += 1.5;
      // DeEss grows stronger as it gets more negative, so the step is subtracted. It balances the
      // extra presence and air, which would otherwise bring sibilants forward: Doubles goes from
      // -3 to -4.5.
      v[DeEss] -= 1.5;
      // Families that set SatAir to 0, such as Gangsta Dark, get 0.05 in this variant, and 0.2
      // becomes 0.25.
      v[SatAir] = std::min(1.0, v[SatAir] + 0.05);
      break;
    case 3:  // Spacey
      // The decay is multiplied, so long plates gain the most: Cloud Rap goes from 2.8 to 3.92 and
      // Battle Freestyle only from 0.5 to 0.7. Unlike Wet in industryVariant, there is no upper
      // limit.
      v[PlateDecay] *= 1.4;
      v[PlatePreDelay] += 10;
      // The off test comes first because an offset makes sense only for a real level. Cloud Rap's
      // plate goes from -17 to -14, and a plate that is off would start at -22.
      v[PlateLevel] = isOff(v[PlateLevel]) ? -22 : v[PlateLevel] + 3;
      // This switches on an echo that the family left out, so dry recipes such as Boom Bap or
      // Doubles get one at -24 in Spacey. An echo in use goes up by 3, for example from -22 to
      // -19.
      v[EchoLevel] = isOff(v[EchoLevel]) ? -24 : v[EchoLevel] + 3;
      // Needs no off test, since the line above leaves an echo running in either case. A feedback
      // of 0.4 becomes 0.5, and the limit of 0.9 keeps the repeats fading.
      v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.1);
      // Sets a minimum width instead of adding to it: Old School 90s goes from a mono 0 to 0.6,
      // while Afro Melodic keeps its 0.9.
      v[EchoCross] = std::max(v[EchoCross], 0.6);
      // The double works like the plate and echo levels: off becomes -20, and Hook Stack's -20
      // becomes -17. As a result, each Spacey version has a double, even where the family has
      // none.
      v[Adt] = isOff(v[Adt]) ? -20 : v[Adt] + 3;
      break;
    // Variant 0 and numbers without a case leave the row as it came in.
    default:  // Clean: as designed
      break;
  }
  return v;
}

}  // namespace

// Returns the category in the same layout as industryCategory, also with 25 families. Trap Lead
// has an empty list of changes because kMaleStart is its designed row, so tuning Trap Lead means
// editing kMaleStart. The other families name settings with absolute values: Melodic Trap's 4:1 is
// C1Ratio 4. When one of these values changes, check its description too, since many texts quote
// ratios, cut frequencies or echo lengths that nothing here compares with the numbers.
Category<kStyleCount> maleCategory() {
  using namespace st;
  // The values are matched by position, so their order must follow the members of Category. The
  // four descriptions stand in the order of the numbers that maleVariant switches on, and nullptr
  // takes the fifth place. maleVariant is handed over as a function and not called here, so the
  // rows below stay as designed. It lives in the unnamed namespace, which leaves the returned
  // category as the way for other source files to reach it.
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

}  // namespace zd::presettool
