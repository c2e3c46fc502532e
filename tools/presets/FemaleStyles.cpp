// The Female style families and their variants: Clean, Silky, Bright, Airy.
#include <algorithm>

#include "tools/presets/PresetFamilies.hpp"

namespace zd::presettool {
namespace {

// The starting recipe is the designed row of the category's first family.
constexpr StyleValues kFemaleStart = {
    -1, 1, -2, -1.5, 2, 3, 3500, 0, 1, 0, 0, 24, 1.2, 8, 4, 60, 7, 1, 3, 3, 1,
    -1.5, 0.15, 0, 1.1, 0.2, 1, 1, 20, -22, 0.35, 250, 4, 0, 0.25, -24, 0.3, 8000, 0, -100, 0};

// Turns one family's row into the requested variant. The row arrives by value, so the edits touch
// a copy and the designed row stays available for the other variants. Most steps add to or scale
// what the family already has, which keeps the families apart from each other; only the saturation
// type is overwritten outright. The case numbers match the positions of the descriptions in
// femaleCategory. None of the cases changes the echo values, so a family designed without an echo
// stays without one in each variant.
StyleValues femaleVariant(StyleValues v, int variant) {
  using namespace st;
  switch (variant) {
    case 1:  // Silky
      // A relative cut: a family at 2.5 goes to 2, and Harmonies at 0.5 goes to 0. There is no
      // lower limit, so a designed value below 0.5 would turn into a dip.
      v[Presence] -= 0.5;
      // Lowers the top by one step whatever its sign: 3.5 becomes 2.5, and Lo-Fi, already at -2,
      // goes to -3.
      v[Air] -= 1;
      // De-essing is stored as a negative amount, so subtracting makes it stronger: -2 becomes
      // -3.5 and the -3 of Breathy Whisper becomes -4.5. Adding here would weaken it.
      v[DeEss] -= 1.5;
      // This is the leveling half of the variant's description. It raises the second stage's
      // target only, for example from 3.5 to 4.5, and leaves its ratio and the first stage alone.
      v[C2Target] += 1;
      // Overwrites the family's own type, so Drill, Hard Bars, Gritty and Ad-Libs lose their grit
      // here. SatDrive is not reset with it: Gritty carries its drive of 1.6 into the tape
      // setting.
      v[SatType] = kTape;
      // A floor, not a boost: a family at 0.15 rises to 0.25 so that the tape color can be heard,
      // while Lo-Fi keeps its 0.45. Both arguments of std::max must have the same type, so the
      // literal has to stay a double.
      v[SatMix] = std::max(v[SatMix], 0.25);
      break;
    case 2:  // Bright
      // Presence and air rise by the same step, so the balance between them stays as designed: 3
      // and 4 in Club Party become 4.5 and 5.5.
      v[Presence] += 1.5;
      v[Air] += 1.5;
      // Deepens the de-essing by the same 1.5 that the two lines above add to the top. Change the
      // three together, or the extra brightness also brings up the sibilants.
      v[DeEss] -= 1.5;
      break;
    case 3:  // Airy
      // Lifts only the air band and leaves presence alone, which is what separates this variant
      // from Bright. Cloud Dreamy goes from 4 to 6; no upper limit is applied.
      v[Air] += 2;
      // A small fixed step, 0.2 to 0.25 for Club Party. The cap at 1 takes effect only for a
      // designed value above 0.95.
      v[SatAir] = std::min(1.0, v[SatAir] + 0.05);
      // The cap of 1.5 leaves little headroom: a designed size of 1.3 gives 1.495, and anything
      // above about 1.304 ends at 1.5 exactly.
      v[PlateSize] = std::min(1.5, v[PlateSize] * 1.15);
      // Scales, so short plates stay short next to long ones: 0.7 becomes 0.945 and the 3 of Cloud
      // Dreamy becomes 4.05. Unlike the size, the decay has no cap here.
      v[PlateDecay] *= 1.35;
      // Adds a fixed amount, so short pre-delays grow by a larger share: 15 becomes 25, while 40
      // becomes 50.
      v[PlatePreDelay] += 10;
      // An off plate has no level worth adding 2 to, so it is switched on at -22 instead, since
      // this variant promises a bigger space. A plate that is on moves up from its own level, for
      // example from -19 to -17.
      v[PlateLevel] = isOff(v[PlateLevel]) ? -22 : v[PlateLevel] + 2;
      break;
    // Variant 0 lands here, and so does any number without a case: the row is returned unchanged
    // instead of raising an error.
    default:  // Clean: as designed
      break;
  }
  return v;
}

}  // namespace

// Builds the category by value on each call: name, variant descriptions, starting row, families
// and the variant rule. The rule is passed as a function, not run here, so the table holds
// designed rows only. The using directive brings the value indices and choices such as kTape and
// kOff into scope, which lets the overrides be written by name.
Category<kStyleCount> femaleCategory() {
  using namespace st;
  // The braces are filled by position, so this order has to follow the members of Category. The
  // descriptions line up with the cases of femaleVariant: Clean is slot 0, Silky 1, Bright 2, Airy
  // 3, and the fifth slot is nullptr because there is no fifth variant. Each family lists only its
  // differences from kFemaleStart. The empty list of Trap Queen Lead therefore means the starting
  // row itself, and editing kFemaleStart also shifts each other family wherever it lists no value
  // of its own. A family without an echo has to say so with EchoLevel set to kOff.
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

}  // namespace zd::presettool
