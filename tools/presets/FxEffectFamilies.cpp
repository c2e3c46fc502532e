// The FX families of the Dynamics, Space and Color categories and their variant rules.
#include <algorithm>

#include "tools/presets/PresetFamilies.hpp"

namespace zd::presettool {
namespace {

// Designed rows fixed in full.
constexpr FxValues kVintagePlateRecipe = {4, 3, 60, 5, 1, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0.06, 0, 1,
                                          0.2, 1, 2.5, 87, -20, 0.35, 180, 0, 4, 0, 0.2, -100, 0.3,
                                          0, 5000, 0, -100, 1, 0, 0};
// Tube Warmth's designed row: its Driven variant is a fixed row.
constexpr FxValues kTubeWarmthRecipe = {4, 3, 60, 5, 1, 3, 4, 1, 1, 1, 0, 0, 0, 0, 0.03, 0, 1.2,
                                        0.35, 1, 1.2, 25, -23, 0.35, 250, 0, 4, 0, 0.25, -25, 0.3,
                                        0, 5000, 0, -100, 1, 0, 0};

// Works on a copy of the family's row and changes how hard the two compressor stages work. Light,
// Heavy and Slam scale the targets by a factor, so the balance between the stages stays as
// designed; Parallel treats the first stage only.
FxValues dynamicsVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Light
      // Only the targets shrink: FET Into Opto goes from 6 and 4 to 3.6 and 2.4. Ratios and times
      // stay, so the compressor keeps its character and merely does less.
      v[C1Target] *= 0.6;
      v[C2Target] *= 0.6;
      break;
    case 2:  // Heavy
      v[C1Target] *= 1.4;
      v[C2Target] *= 1.4;
      break;
    case 3:  // Parallel: the peak stage crushed and blended under the dry vocal
      // A floor at 10: a 6:1 family is pushed up to 10, while All Buttons keeps its 12.
      v[C1Ratio] = std::max(10.0, v[C1Ratio]);
      // The matching ceiling for the attack: 10 drops to 1, but a family already at 0.5 is not
      // slowed down.
      v[C1Attack] = std::min(1.0, v[C1Attack]);
      // Doubles whatever the family has, so Rear Parallel goes from 10 to 20. The second stage
      // keeps its target.
      v[C1Target] *= 2;
      // Set outright, not scaled: a family designed at half, such as Rear Parallel, would
      // otherwise fall to a quarter.
      v[C1Amount] = 0.5;
      break;
    case 4:  // Slam
      v[C1Target] *= 1.8;
      v[C2Target] *= 1.8;
      // The first ratio is multiplied and the second gets a fixed step, so a hard first stage
      // grows most: Radio Squash goes from 8 and 4 to 12 and 5. Neither result is capped.
      v[C1Ratio] *= 1.5;
      v[C2Ratio] += 1;
      v[SatDrive] *= 1.3;
      break;
    // Variant 1 has no case of its own and arrives here, as does any number outside the list.
    default:  // Medium: as designed
      break;
  }
  return v;
}

// Reshapes the plate and echo returns of a copied row and leaves dynamics and color untouched. The
// on or off state of a return matters here, because several families have their echo switched off.
FxValues spaceVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Short
      v[PlateDecay] *= 0.6;
      // The offset is signed, so -2 lowers the level. Going through the helper, not plain
      // subtraction, marks these as levels that may hold the off value.
      v[PlateLevel] = raised(v[PlateLevel], -2);
      v[EchoLevel] = raised(v[EchoLevel], -2);
      v[EchoFeedback] *= 0.7;
      break;
    case 2:  // Long
      // The cap matters only for a designed decay above about 5.7; Ensemble Hall goes from 3.5 to
      // 4.9.
      v[PlateDecay] = std::min(8.0, v[PlateDecay] * 1.4);
      // An added 20, not a factor, so a close room moves too: Medium Room goes from 12 to 32, and
      // the 87 of Vintage Plate becomes 107.
      v[PlatePreDelay] = std::min(150.0, v[PlatePreDelay] + 20);
      break;
    case 3:  // Ducked
      // A minimum: Quarter Throw at 6 and Ducked Wash at 10 both rise to 12, while a family
      // designed with deeper ducking would keep it.
      v[Duck] = std::max(v[Duck], 12.0);
      v[PlateLevel] = raised(v[PlateLevel], 2);
      v[EchoLevel] = raised(v[EchoLevel], 2);
      break;
    case 4:  // Drenched
      v[PlateDecay] = std::min(8.0, v[PlateDecay] * 1.5);
      // Adding 8 to the off value would not give a usable level, so an off return is switched on
      // at a fixed one. Medium Room, designed without an echo, gets one at -18 from the next line;
      // Ducked Wash moves its plate from -16 to -8.
      v[PlateLevel] = isOff(v[PlateLevel]) ? -16 : v[PlateLevel] + 8;
      v[EchoLevel] = isOff(v[EchoLevel]) ? -18 : v[EchoLevel] + 8;
      // The cap holds the feedback below 1, however high the designed value is. Quarter Throw goes
      // from 0.35 to 0.5.
      v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.15);
      break;
    default:  // Medium: as designed
      break;
  }
  return v;
}

// Changes the saturation of a copied row. Only Vintage reaches further, into the plate and the
// echo.
FxValues colorVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Subtle: half the saturation
      v[SatMix] *= 0.5;
      break;
    case 2:  // Driven
      v[SatDrive] *= 1.5;
      // The blend rises by a smaller factor than the drive and stops at 1, which takes a designed
      // value above about 0.71. Bad Speaker goes from 0.55 to 0.77 while its drive goes from 2.5
      // to 3.75.
      v[SatMix] = std::min(1.0, v[SatMix] * 1.4);
      break;
    case 3:  // Crushed
      v[SatDrive] *= 2.5;
      // A fixed blend, so the families end up equally wet and differ by type and drive: Air Shine
      // jumps from 0.15 to 0.9.
      v[SatMix] = 0.9;
      break;
    case 4:  // Vintage: tape, a darker top, a slap echo
      v[SatType] = kTape;
      // Removes the exciter entirely, so even Air Shine with its 0.35 loses it here.
      v[SatAir] = 0;
      // Skipped for an off plate, so Bad Speaker and Voice Note keep their own value.
      if (!isOff(v[PlateLevel])) v[PlateHighCut] = 5000;
      // The echo is replaced as a set: division, time, feedback and cross are overwritten
      // together, so nothing of a longer, wider echo is left in the slap. The time goes with the
      // slap division, as in Bad Speaker, which sets both.
      v[EchoDivision] = kSlap;
      v[SlapMs] = 110;
      v[EchoFeedback] = 0.1;
      v[EchoLevel] = onAt(v[EchoLevel], -22);
      v[EchoCross] = 0;
      // Only ever darkens: 5000 comes down to 3500, while the 3000 of Bad Speaker stays.
      v[EchoHighCut] = std::min(v[EchoHighCut], 3500.0);
      break;
    default:  // Medium: as designed
      break;
  }
  return v;
}

}  // namespace

Category<kFxCount> dynamicsCategory() {
  using namespace fx;
  // The five descriptions follow the variant numbers 0 to 4, and slot 1 is the unchanged row.
  // Families list differences from kFxStart, which spaceCategory shares, so a change to that row
  // reaches both categories.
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
  // Vintage Plate passes a complete row in place of a list of differences, so later edits to
  // kFxStart do not move it; the families after it do follow that row. Those meant to have no echo
  // set EchoLevel to kOff explicitly.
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
  // This category starts from the Tube Warmth row, not from kFxStart. Tube Warmth therefore has an
  // empty list although it stands second, and the other families inherit its values wherever they
  // list none: Air Shine names no type and so keeps the one in that row. Retuning Tube Warmth
  // retunes its neighbours too.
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

}  // namespace zd::presettool
