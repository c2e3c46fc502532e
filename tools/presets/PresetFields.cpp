/*
 * Maps a recipe column number to the place its value takes in a generated table row, as a pair of
 * record name and field name. The row writer calls one of the two functions for each column in
 * ascending order and turns the pair into a designated initializer, so the order of the columns
 * decides the order of the written text. Both functions keep no state and return string literals,
 * so the pointers stay valid for the whole run. A column number with no case ends the program
 * through fail.
 */
#include "tools/presets/PresetFields.hpp"

#include <string>

#include "fit/presets/PresetTables.hpp"
#include "tools/presets/PresetWriter.hpp"

namespace zd::presettool {

// Compares only the counts. A new column that raises both counts still compiles without a case
// below, and is then stopped at run time by the default branch.
static_assert(kStyleCount == zd::fit::kStyleValueCount && kFxCount == zd::fit::kFxValueCount,
              "a column for each value of a row");

// Columns 0 to 12 go to tone and 13 to 40 to recipe. Each record's columns must stay contiguous,
// because rowLine closes a record when the name changes and would open it a second time if the
// name came back.
RowField styleField(int column) {
  using namespace st;
  switch (column) {
    case LowShelf: return {"tone", "lowGain"};
    case Body: return {"tone", "bodyGain"};
    case Mud: return {"tone", "mudGain"};
    case Honk: return {"tone", "boxGain"};
    case Presence: return {"tone", "presenceGain"};
    case Air: return {"tone", "airGain"};
    case PresenceHz: return {"tone", "presenceFrequency"};
    case AirHz: return {"tone", "airFrequency"};
    case LowCut: return {"tone", "lowCutFactor"};
    case LowCutSlope: return {"tone", "lowCutSlope"};
    case HighCutHz: return {"tone", "highCutFrequency"};
    case HighCutSlope: return {"tone", "highCutSlope"};
    case Dynamics: return {"tone", "dynamicsFactor"};
    // The first column of the second record: here rowLine writes "}, .recipe = {.comp1Ratio = ".
    case C1Ratio: return {"recipe", "comp1Ratio"};
    case C1Attack: return {"recipe", "comp1Attack"};
    case C1Release: return {"recipe", "comp1Release"};
    case C1Target: return {"recipe", "comp1TargetReduction"};
    case C1Amount: return {"recipe", "comp1Amount"};
    case C2Ratio: return {"recipe", "comp2Ratio"};
    case C2Target: return {"recipe", "comp2TargetReduction"};
    case Rider: return {"recipe", "riderRangeFactor"};
    case DeEss: return {"recipe", "deEsserOffset"};
    case SatAir: return {"recipe", "saturationAir"};
    case SatType: return {"recipe", "saturationType"};
    case SatDrive: return {"recipe", "saturationDrive"};
    case SatMix: return {"recipe", "saturationMix"};
    case PlateSize: return {"recipe", "plateSize"};
    case PlateDecay: return {"recipe", "plateDecay"};
    case PlatePreDelay: return {"recipe", "platePreDelay"};
    case PlateLevel: return {"recipe", "plateLevel"};
    case PlateDamping: return {"recipe", "plateDamping"};
    case PlateLowCut: return {"recipe", "plateLowCut"};
    case EchoDivision: return {"recipe", "echoDivision"};
    case SlapMs: return {"recipe", "slapTime"};
    case EchoFeedback: return {"recipe", "echoFeedback"};
    case EchoLevel: return {"recipe", "echoLevel"};
    case EchoCross: return {"recipe", "echoCrossFeed"};
    case EchoHighCut: return {"recipe", "echoHighCut"};
    case Duck: return {"recipe", "duckDepth"};
    case Adt: return {"recipe", "adtSend"};
    case Trim: return {"recipe", "outputTrim"};
    // fail does not return, so this path needs no value.
    default: fail("style column " + std::to_string(column), "no field of the row takes it");
  }
}

// The enum is opened inside the function because st and fx share names with different numbers:
// C1Ratio is 13 there and 0 here.
RowField fxField(int column) {
  using namespace fx;
  switch (column) {
    case C1Ratio: return {"recipe", "comp1Ratio"};
    case C1Attack: return {"recipe", "comp1Attack"};
    case C1Release: return {"recipe", "comp1Release"};
    case C1Target: return {"recipe", "comp1TargetReduction"};
    case C1Amount: return {"recipe", "comp1Amount"};
    case C2Ratio: return {"recipe", "comp2Ratio"};
    case C2Target: return {"recipe", "comp2TargetReduction"};
    case Rider: return {"recipe", "riderRangeFactor"};
    case Cleanup: return {"recipe", "cleanupRangeFactor"};
    case Plosive: return {"recipe", "plosiveRangeFactor"};
    case DeEss: return {"recipe", "deEsserOffset"};
    case DeEss2Range: return {"recipe", "deEsser2Range"};
    case Band2Range: return {"recipe", "dynamicBand2Range"};
    case Band1Range: return {"recipe", "dynamicBand1Range"};
    case SatAir: return {"recipe", "saturationAir"};
    case SatType: return {"recipe", "saturationType"};
    case SatDrive: return {"recipe", "saturationDrive"};
    case SatMix: return {"recipe", "saturationMix"};
    case PlateSize: return {"recipe", "plateSize"};
    case PlateDecay: return {"recipe", "plateDecay"};
    case PlatePreDelay: return {"recipe", "platePreDelay"};
    case PlateLevel: return {"recipe", "plateLevel"};
    case PlateDamping: return {"recipe", "plateDamping"};
    case PlateLowCut: return {"recipe", "plateLowCut"};
    // A 0 is written out like other values and means the cut follows the plate size, for example
    // 8000 at size 1.
    case PlateHighCut: return {"recipe", "plateHighCut"};
    case EchoDivision: return {"recipe", "echoDivision"};
    case SlapMs: return {"recipe", "slapTime"};
    case EchoFeedback: return {"recipe", "echoFeedback"};
    case EchoLevel: return {"recipe", "echoLevel"};
    case EchoCross: return {"recipe", "echoCrossFeed"};
    case EchoLowCut: return {"recipe", "echoLowCut"};
    case EchoHighCut: return {"recipe", "echoHighCut"};
    case Duck: return {"recipe", "duckDepth"};
    case Adt: return {"recipe", "adtSend"};
    case AdtWidth: return {"recipe", "adtWidth"};
    case Trim: return {"recipe", "outputTrim"};
    // The null record makes rowLine close recipe first and write this field directly in the row,
    // as "}, .unused = 0.0f"; checkFx accepts only 0 for it.
    case Unused: return {nullptr, "unused"};
    default: fail("fx column " + std::to_string(column), "no field of the row takes it");
  }
}

}  // namespace zd::presettool
