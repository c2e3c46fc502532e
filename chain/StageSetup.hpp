#pragma once
// How the settings block, the controls and the manual overrides become the parameters of each
// chain stage. The engine's update calls these in chain order; the fitting configures its own
// one-channel stage instances with the same functions, so every stage is set up in one place.
//
// None of them touches audio or a stage's running state: they write targets, coefficients and
// enables; force makes every smoothed value jump to its target. Readers clamp what they read.
#include "chain/dynamics/BandBank.hpp"
#include "chain/front/Cleanup.hpp"
#include "chain/Controls.hpp"
#include "chain/repair/DeClip.hpp"
#include "chain/dynamics/DynamicEq.hpp"
#include "chain/fx/FxSends.hpp"
#include "chain/front/GainGlide.hpp"
#include "chain/front/HumNotches.hpp"
#include "chain/Overrides.hpp"
#include "chain/front/PlosiveGuard.hpp"
#include "chain/front/Rider.hpp"
#include "chain/Settings.hpp"
#include "chain/front/SlopeFilter.hpp"
#include "chain/repair/Repair.hpp"
#include "chain/dynamics/ToneHold.hpp"
#include "chain/TonePlan.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/dynamics/Saturator.hpp"

namespace zd::chain {

// The spectral repair's own copy of the block and its switch (on while the chain is on and the
// block asks for it); a switch from off to on resets it. Then its update. The copy is the
// block's even while the chain is off, so that the latency the repair would carry is known.
void setSpectral(Spectral& spectral, const Settings& s, bool chainOn);
// The de-clip's threshold from the block; whether the stage runs is its owner's choice.
void setDeClip(DeClip& declip, const Settings& s) noexcept;
void setInputGain(GainGlide& gain, const Settings& s, const Overrides& o, bool force) noexcept;
void setCleanup(Cleanup& cleanup, const Settings& s, const Controls& c, const Overrides& o) noexcept;
// As above with the compressors' make-up sum given (the fitting passes the previous pass's).
void setCleanup(Cleanup& cleanup, const Settings& s, const Controls& c, const Overrides& o,
                float compressorMakeupDb) noexcept;
void setHumNotches(HumNotches& notches, const Settings& s, const Controls& c, bool force) noexcept;
void setRider(Rider& rider, const Settings& s, const Controls& c, const Overrides& o) noexcept;
void setPlosiveGuard(PlosiveGuard& guard, const Settings& s, const Controls& c, const Overrides& o) noexcept;
// The cut filters and the nine EQ bands from the tone plan; with the cut gate off every band
// is passed switched off and without dynamics.
void setPlanStages(SlopeFilter& lowCut, SlopeFilter& highCut, CorrectiveEq& corrective, ToneEq& tone,
                   const TonePlan& plan, const Controls& c, bool force) noexcept;
void setDynamicBands(DynamicBand& band1, DynamicBand& band2, const Settings& s, bool force) noexcept;
void setComp1(CompressorCore& comp, const Settings& s, const Controls& c, const Overrides& o, double rate,
              bool force) noexcept;
void setComp2(CompressorCore& comp, const Settings& s, const Controls& c, const Overrides& o, double rate,
              bool force) noexcept;
void setDeEsser1(DeEsser& deEsser, const Settings& s, const Controls& c, const Overrides& o, double rate) noexcept;
void setDeEsser2(DeEsser& deEsser, const Settings& s, const Controls& c, double rate) noexcept;
void setLowBank(BandBank& bank, const Settings& s, const Controls& c) noexcept;
void setToneHold(ToneHold& hold, const Settings& s, const Controls& c) noexcept;
// The high bank's thresholds follow the tone EQ: each band's vowel and sibilance thresholds are
// raised by how far the planned tone bands lift that band's frequency above the stored ones.
void setHighBank(BandBank& bank, const Settings& s, const Controls& c, const Overrides& o, const TonePlan& plan,
                 double rate) noexcept;
// dB the planned tone bands (2, 5, 6) lift frequency f over the settings' own records of them.
double highBankShiftDb(const Settings& s, const TonePlan& plan, bool cutGate, double rate, double f) noexcept;
// Response in dB at f of one EQ band record {on, type, Hz, gain, Q, ...} as a biquad.
double bandResponseDb(const float* band, double rate, double f) noexcept;
void setSaturator(Saturator& saturator, const Settings& s, const Controls& c, const Overrides& o,
                  bool force) noexcept;
void setOutputGain(GainGlide& gain, const Settings& s, const Controls& c, const Overrides& o, bool force) noexcept;
void setFxSends(FxSends& sends, const Settings& s, const Controls& c, bool force) noexcept;

}  // namespace zd::chain
