/*
 * Gives the rack one flat array of settings, so that a whole configuration can be copied, repaired
 * and handed on as a unit, and names the slots that the rack reads. The array takes its size from
 * the parameter table, and slot i belongs to row i of that table. The constants in idx are fixed
 * positions in the same table, so a row that moves there needs its constant moved here too.
 */
#pragma once
// zd::suite::ParamBlock: the rack's whole configuration, one float per module parameter, laid
// out like plug-in parameters 62..429 (suite index = parameter - 62). Booleans are on above
// 0.5; list and integer values are stored as floats. A plain value, copied freely.
#include <cstddef>

#include "suite/ModuleParams.hpp"

namespace zd::suite {

struct ParamBlock {
  static constexpr std::size_t kSize = kModuleParamCount;
  // A new block holds zeros, which need not be the rows' defaults or even lie in their ranges;
  // defaults() gives a usable start.
  float values[kSize] = {};

  // Neither operator checks the index, so the caller must keep it below kSize.
  float& operator[](std::size_t i) noexcept { return values[i]; }
  float operator[](std::size_t i) const noexcept { return values[i]; }
  // A NaN compares false and so reads as off, and exactly 0.5 is off too.
  bool on(std::size_t i) const noexcept { return values[i] > 0.5f; }

  // Every value at its row's default.
  static ParamBlock defaults() noexcept;
  // A non-finite value takes its row's default (ranges are left as they are).
  void replaceNonFinite() noexcept;
};

// The suite indices the rack reads by name.
namespace idx {
// Adding 62 gives the plug-in parameter: order1 at 347 is parameter 409. The numbers have gaps,
// because slots without a name here still exist in the block and are copied with it.
inline constexpr std::size_t suiteOn = 0;
inline constexpr std::size_t gateOn = 1;
inline constexpr std::size_t gateAuto = 2;
inline constexpr std::size_t gateThr = 3;
inline constexpr std::size_t gateMargin = 4;
inline constexpr std::size_t gateRange = 5;
inline constexpr std::size_t gateRatio = 6;
inline constexpr std::size_t gateAtt = 7;
inline constexpr std::size_t gateHold = 8;
inline constexpr std::size_t gateRel = 9;
inline constexpr std::size_t gateHyst = 10;
inline constexpr std::size_t gateLook = 11;
inline constexpr std::size_t gateSchp = 12;
inline constexpr std::size_t gateSclp = 13;
inline constexpr std::size_t micOn = 14;
inline constexpr std::size_t micGain = 15;
inline constexpr std::size_t micHpf = 16;
inline constexpr std::size_t micProx = 17;
inline constexpr std::size_t micMud = 18;
inline constexpr std::size_t micPres = 19;
inline constexpr std::size_t micAir = 20;
inline constexpr std::size_t compOn = 21;
inline constexpr std::size_t compModel = 22;
inline constexpr std::size_t compThr = 23;
inline constexpr std::size_t compRatio = 24;
inline constexpr std::size_t compAtt = 25;
inline constexpr std::size_t compRel = 26;
inline constexpr std::size_t compAutorel = 27;
inline constexpr std::size_t compKnee = 28;
inline constexpr std::size_t compMakeup = 29;
inline constexpr std::size_t compAutomk = 30;
inline constexpr std::size_t compMix = 31;
inline constexpr std::size_t compDet = 32;
inline constexpr std::size_t compSchp = 33;
inline constexpr std::size_t compScemph = 34;
inline constexpr std::size_t compRange = 35;
inline constexpr std::size_t compColor = 36;
inline constexpr std::size_t smoothOn = 39;
inline constexpr std::size_t softOn = 48;
inline constexpr std::size_t dblOn = 55;
inline constexpr std::size_t choOn = 64;
inline constexpr std::size_t widOn = 74;
inline constexpr std::size_t roomOn = 83;
inline constexpr std::size_t limOn = 99;
inline constexpr std::size_t limAuto = 100;
inline constexpr std::size_t limAmount = 101;
inline constexpr std::size_t limThr = 102;
inline constexpr std::size_t limCeil = 103;
inline constexpr std::size_t limRel = 104;
inline constexpr std::size_t limAutorel = 105;
inline constexpr std::size_t limMakeup = 106;
inline constexpr std::size_t limKnee = 107;
inline constexpr std::size_t limTp = 108;
inline constexpr std::size_t vfxOn = 109;
// Equal to vfxOn, so the lane's own switch is the first value copied. From 109 to the last slot,
// 367, there are 259 values, and the span takes in the slots of the modules named below.
inline constexpr std::size_t vfxFirst = 109;  // the vocal FX lane keeps 109..367
inline constexpr std::size_t hissOn = 149;
inline constexpr std::size_t hissAuto = 150;
inline constexpr std::size_t hissDepth = 151;
inline constexpr std::size_t hissSens = 152;
inline constexpr std::size_t hissRel = 153;
inline constexpr std::size_t hissFloor = 154;
inline constexpr std::size_t hissFrom = 155;
inline constexpr std::size_t tuneOn = 172;
inline constexpr std::size_t mbOn = 179;
inline constexpr std::size_t mbAuto = 180;
// Holds a choice from 0 to 4, not a number of bands; Multiband::bandCountFor turns it into one.
inline constexpr std::size_t mbBands = 181;
inline constexpr std::size_t mbModel = 182;
inline constexpr std::size_t mbAmount = 183;
inline constexpr std::size_t mbRatio = 184;
inline constexpr std::size_t mbAttack = 185;
inline constexpr std::size_t mbRelease = 186;
inline constexpr std::size_t mbKnee = 187;
inline constexpr std::size_t mbMakeup = 188;
inline constexpr std::size_t mbMix = 189;
inline constexpr std::size_t mbLow = 190;
inline constexpr std::size_t mbHigh = 191;
inline constexpr std::size_t mbRange = 192;
// Band n sits at mbTrim1 + n - 1, so band 16 is at 208, directly before mbThr1.
inline constexpr std::size_t mbTrim1 = 193;  // mb_trim1 .. mb_trim16 are 193..208
inline constexpr std::size_t mbThr1 = 209;   // mb_thr1 .. mb_thr16 are 209..224
inline constexpr std::size_t deOn = 225;
inline constexpr std::size_t levOn = 234;
inline constexpr std::size_t levAuto = 235;
inline constexpr std::size_t levTarget = 236;
inline constexpr std::size_t levRange = 237;
inline constexpr std::size_t levSpeed = 238;
inline constexpr std::size_t levGate = 239;
inline constexpr std::size_t levAmount = 240;
inline constexpr std::size_t satOn = 241;
inline constexpr std::size_t balOn = 248;
inline constexpr std::size_t micAutocut = 303;
inline constexpr std::size_t ctxOn = 304;
// Above 0.5 the role is Beat, and the rack then leaves its mix context out of the processing.
inline constexpr std::size_t ctxRole = 305;
inline constexpr std::size_t deAfreq = 326;
inline constexpr std::size_t botOn = 327;
// Each slot holds a module number, and its place in the run is the place in the chain.
// Rack::readOrder turns down the whole run if one entry is unusable.
inline constexpr std::size_t order1 = 347;  // order_1 .. order_17 are 347..363
inline constexpr std::size_t tracking = 364;
}  // namespace idx

}  // namespace zd::suite
