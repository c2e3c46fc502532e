/*
 * Names the suite-wide parameter indices that the lane's set-up and control update pass to
 * VocalFx::param, which subtracts idx::vfxFirst to find the row in the lane's copy. The numbers
 * are positions in a shared table, so changing one makes the lane read another parameter. The enum
 * separately numbers the effects for the step states and the active mask.
 */
#pragma once
// The suite indices of the vocal FX lane's parameters (its copy holds 109..367).
#include <cstddef>

namespace zd::suite::vfx {

inline constexpr std::size_t on = 109;
inline constexpr std::size_t len = 110;
inline constexpr std::size_t tapeOn = 111;
inline constexpr std::size_t tapeTime = 112;
inline constexpr std::size_t tapeCurve = 113;
// VocalFx has a member with this same name, as it does for bendTime and bendMix, so the vfx::
// prefix is needed inside its methods.
inline constexpr std::size_t tapeStart = 114;
inline constexpr std::size_t tapeSteps = 115;
inline constexpr std::size_t stutOn = 116;
inline constexpr std::size_t stutDiv = 117;
inline constexpr std::size_t stutGate = 118;
inline constexpr std::size_t stutDecay = 119;
inline constexpr std::size_t stutMix = 120;
inline constexpr std::size_t stutSteps = 121;
// The low-pass rows precede the high-pass rows, the reverse of their order in Effect.
inline constexpr std::size_t alpOn = 122;
inline constexpr std::size_t alpShape = 123;
inline constexpr std::size_t alpRate = 124;
inline constexpr std::size_t alpFrom = 125;
inline constexpr std::size_t alpTo = 126;
inline constexpr std::size_t alpRes = 127;
inline constexpr std::size_t alpSteps = 128;
inline constexpr std::size_t ahpOn = 129;
inline constexpr std::size_t ahpShape = 130;
inline constexpr std::size_t ahpRate = 131;
inline constexpr std::size_t ahpFrom = 132;
inline constexpr std::size_t ahpTo = 133;
inline constexpr std::size_t ahpRes = 134;
inline constexpr std::size_t ahpSteps = 135;
inline constexpr std::size_t fadeOn = 136;
inline constexpr std::size_t fadeShape = 137;
inline constexpr std::size_t fadeRate = 138;
inline constexpr std::size_t fadeDepth = 139;
inline constexpr std::size_t fadeSteps = 140;
inline constexpr std::size_t panOn = 141;
inline constexpr std::size_t panSig = 142;
inline constexpr std::size_t panRate = 143;
inline constexpr std::size_t panShape = 144;
inline constexpr std::size_t panDepth = 145;
inline constexpr std::size_t panPhase = 146;
inline constexpr std::size_t panSmooth = 147;
inline constexpr std::size_t panSteps = 148;
// The bend's rows do not follow on from the pan's: 149 to 319 have no name here.
inline constexpr std::size_t bendOn = 320;
inline constexpr std::size_t bendShape = 321;
inline constexpr std::size_t bendDepth = 322;
inline constexpr std::size_t bendTime = 323;
inline constexpr std::size_t bendMix = 324;
inline constexpr std::size_t bendSteps = 325;

// Bit j of activeMask.
enum Effect { kStutter = 0, kTape = 1, kHighPass = 2, kLowPass = 3, kPan = 4, kFade = 5, kBend = 6 };

}  // namespace zd::suite::vfx
