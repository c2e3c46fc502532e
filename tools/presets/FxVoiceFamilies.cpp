// The FX families of the FENO, Lead and Hook categories and their variant rules.
#include <algorithm>

#include "tools/presets/PresetFamilies.hpp"

namespace zd::presettool {
namespace {

// Designed rows fixed in full; the rest of their category starts from them.
constexpr FxValues kHardSRecipe = {4, 3, 60, 5, 1, 3, 3, 1, 1, 1, -4.5, 9, 3, 8, 0, 0, 1, 0.18, 1,
                                   1.1, 25, -23, 0.35, 400, 6500, 4, 0, 0.22, -26, 0.3, 400, 4500,
                                   0, -100, 1, 0, 0};
// The values are positional and have to stay in the order of the fx indices. As the starting row
// of the Lead category it already carries grit and a narrow double, so a Lead family that wants
// neither has to override both.
constexpr FxValues kRaspyStorytellerRecipe = {4, 3, 60, 4, 1, 3, 4, 1, 1, 1, -1, 0, 0, 0, 0.1, 2,
                                              1.1, 0.18, 1, 1.6, 25, -22, 0.35, 250, 0, 4, 0, 0.25,
                                              -24, 0.3, 0, 5000, 0, -22, 0.8, 0, 0};

// Scales the corrective treatment of a copied row by one factor per variant, then adds extra steps
// for the two strongest. The variant indexes a table of five, so it must lie between 0 and 4;
// there is no default branch to catch other values.
FxValues fenoVariant(FxValues v, int variant) {
  using namespace fx;
  // Slot 2 holds 1.0, which makes Heavy the designed recipe; the slots below it weaken the
  // treatment and those above it strengthen it.
  static constexpr double kTreatment[5] = {0.5, 0.75, 1.0, 1.3, 1.6};
  const double k = kTreatment[variant];
  // The amount is negative, so a larger factor means deeper de-essing: Whistle S goes from -5 to
  // -2.5 in Light and to -8 in Max.
  v[DeEss] *= k;
  // The cap catches the strongest case: the 9.5 of Whistle S becomes 12.35 in Extreme, but in Max
  // 15.2 is held to 14.
  v[DeEss2Range] = std::min(14.0, v[DeEss2Range] * k);
  v[Band2Range] = std::min(10.0, v[Band2Range] * k);
  // Here too the cap takes effect at the top: Proximity Boom goes from 8.5 to 11.05 in Extreme,
  // and 13.6 is held to 12 in Max.
  v[Band1Range] = std::min(12.0, v[Band1Range] * k);
  if (variant == 3) {  // Extreme: firmer leveling and peak control, darker tails
    // Fixed steps on top of the scaling above: Spitfire goes from a ratio and target of 6 to 7
    // each.
    v[C1Ratio] += 1;
    v[C1Target] += 1;
    v[C2Target] += 1;
    v[Rider] *= 1.15;
    // A stored 0, as in Proximity Boom and Boxy Room, is not a frequency but leaves the top to be
    // worked out from the plate size. Scaling it directly would give 0 again and the tail would
    // not get darker, so the size-based value is looked up first.
    const double plateTop = v[PlateHighCut] > 0 ? v[PlateHighCut] : plateHighCutBySize(v[PlateSize]);
    // Writes an explicit frequency, so a row that held 0 no longer depends on the plate size. A
    // designed 6000 becomes 4800.
    v[PlateHighCut] = 0.8 * plateTop;
    // Adds damping on top of the lower cut, 0.5 to 0.6 for Night Haze, and stops at 0.95.
    v[PlateDamping] = std::min(0.95, v[PlateDamping] + 0.1);
    v[EchoHighCut] *= 0.8;
  } else if (variant == 4) {  // Max: firmest leveling and peak control
    // Max takes these larger steps in place of those of Extreme, not in addition: Spitfire's ratio
    // goes from 6 to 8. The returns keep their designed tone, because darkening belongs to Extreme
    // alone.
    v[C1Ratio] += 2;
    v[C1Target] += 2;
    v[C2Target] += 2;
    v[Rider] *= 1.3;
  }
  return v;
}

// Moves a lead between dry and wet on a copy of its row. Tight is the one case that also changes
// the compression; the others touch only the plate, the echo and the double.
FxValues leadVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Dry
      // The three returns have to go off together for a dry result. Their other settings stay in
      // the row but the levels decide.
      v[PlateLevel] = kOff;
      v[EchoLevel] = kOff;
      v[Adt] = kOff;
      break;
    case 1:  // Tight
      // Adds fixed amounts, so light and heavy families tighten by the same step: a target of 5
      // becomes 6.5 and one of 8 becomes 9.5.
      v[C1Target] += 1.5;
      v[C2Target] += 1;
      // Decay and pre-delay shrink together so the plate also starts sooner: Night Drive goes from
      // 2 and 35 to 1.4 and 21.
      v[PlateDecay] *= 0.7;
      v[PlatePreDelay] *= 0.6;
      v[PlateLevel] = raised(v[PlateLevel], -3);
      v[EchoLevel] = raised(v[EchoLevel], -3);
      v[EchoFeedback] *= 0.7;
      break;
    case 3:  // Wide
      // Adds a double only where there is none: Night Drive gets one at -20, while Double-Track
      // Bars keeps its own -18. The width on the next line is widened in both cases.
      v[Adt] = isOff(v[Adt]) ? -20 : v[Adt];
      v[AdtWidth] = 1;
      v[EchoLevel] = onAt(v[EchoLevel], -24);
      // Full cross gives the ping-pong echo, even for Uptown Classic, whose designed 0 is a mono
      // echo.
      v[EchoCross] = 1;
      break;
    case 4:  // Wet
      // No cap is applied to the decay: Villain Arc goes from 2.4 to 3.36.
      v[PlateDecay] *= 1.4;
      // An off return comes on at a fixed level, since adding 3 to the off value would not make it
      // audible. One that is on rises from its own level, such as Neon Drip's plate from -19 to
      // -16.
      v[PlateLevel] = isOff(v[PlateLevel]) ? -22 : v[PlateLevel] + 3;
      v[EchoLevel] = isOff(v[EchoLevel]) ? -24 : v[EchoLevel] + 3;
      v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.1);
      break;
    // Variant 2 arrives here. The unchanged slot is not the same in each category: it is 2 for
    // Lead and 1 for Hook.
    default:  // Classic: as designed
      break;
  }
  return v;
}

// Works like leadVariant but also treats the double as a main part of the sound, moving its level
// in Tight, Wide and Huge. A hook family may have its double or its echo switched off, so those
// steps deal with the off value.
FxValues hookVariant(FxValues v, int variant) {
  using namespace fx;
  switch (variant) {
    case 0:  // Tight: firmer and drier
      v[C1Target] += 1.5;
      v[C2Target] += 1;
      v[PlateDecay] *= 0.75;
      v[PlateLevel] = raised(v[PlateLevel], -4);
      v[EchoLevel] = raised(v[EchoLevel], -4);
      // Pulls the double back by less than the plate and echo above, which drop by 4, so a tight
      // hook still keeps some of its width.
      v[Adt] = raised(v[Adt], -3);
      break;
    case 2:  // Wide
      // Unlike the Wide case in leadVariant, a double that is already on gets louder: Gang Chant
      // goes from -16 to -12. One that is off, as in Stack Glue, starts at -20.
      v[Adt] = isOff(v[Adt]) ? -20 : v[Adt] + 4;
      v[AdtWidth] = 1;
      v[EchoLevel] = onAt(v[EchoLevel], -23);
      v[EchoCross] = 1;
      break;
    case 3:  // Huge
      // The cap keeps hard families in range: Anthem Hook goes from 6 to 8, and Ad-Lib Grit from
      // 10 to 12, exactly the limit.
      v[C1Ratio] = std::min(12.0, v[C1Ratio] + 2);
      // The first target is scaled while the second gets a fixed step, so families already pushed
      // hard move most: Ad-Lib Grit goes from 9 to 11.7.
      v[C1Target] *= 1.3;
      v[C2Target] += 1;
      v[SatAir] = std::min(1.0, v[SatAir] + 0.15);
      v[Adt] = isOff(v[Adt]) ? -20 : v[Adt] + 3;
      v[AdtWidth] = 1;
      // The cap decides for the largest plate: Background Oohs at 1.4 would reach 1.61 and is held
      // to 1.5, while 1.3 gives 1.495.
      v[PlateSize] = std::min(1.5, v[PlateSize] * 1.15);
      v[PlateDecay] *= 1.3;
      // Raises the plate by 2, from -19 to -17 for Anthem Hook. An off plate would come on at -20,
      // because a huge hook needs a space.
      v[PlateLevel] = isOff(v[PlateLevel]) ? -20 : v[PlateLevel] + 2;
      break;
    case 4:  // Wet
      v[PlateDecay] *= 1.4;
      v[PlateLevel] = isOff(v[PlateLevel]) ? -22 : v[PlateLevel] + 3;
      v[EchoLevel] = isOff(v[EchoLevel]) ? -24 : v[EchoLevel] + 3;
      // The limit keeps the feedback below 1. Vox Throw FX, with a designed 0.5, reaches 0.6.
      v[EchoFeedback] = std::min(0.9, v[EchoFeedback] + 0.1);
      break;
    default:  // Classic: as designed
      break;
  }
  return v;
}

}  // namespace

Category<kFxCount> fenoCategory() {
  using namespace fx;
  // Slot 2 is the designed recipe, matching the factor 1.0 in fenoVariant. Hard S is the starting
  // row itself, and the others list their differences from it. Three of them set PlateHighCut to 0
  // or a higher value because the base row already has a dark plate; without such an override they
  // would inherit it.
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
  // The starting row is Raspy Storyteller, which brings grit and a double along. That is why the
  // families without a double set Adt to kOff, and why Bronx Bark gets its grit without naming a
  // type. Half-Time Rage lists only the width and so takes the level of its double from the base
  // row. Dropping one of these overrides brings the base value back.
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
  // The base is built on the spot: kFxStart with a firmer leveler, a plate and a double at -22. A
  // family that lists no Adt therefore has a double, as Background Oohs does, and one that should
  // have none must set it to kOff. Changes to kFxStart reach this category through the values that
  // are not replaced here.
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

}  // namespace zd::presettool
