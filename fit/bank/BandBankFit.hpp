#pragma once
// zd::fit::fitBandBank: fits the thresholds and ranges of one dynamic band bank to a take.
// Each band gets a vowel side that holds its level's spread over the vowels to a target and a
// sibilance side that holds it down in the esses; the searches run on a zd::fit::BankSim, and
// every pass is checked by rendering the take through the real bank (up to three passes, the
// later ones correcting the thresholds). On return the samples hold the take through the
// fitted bank.
//
// Threads: runs on the fit's thread, its bands fitted side by side in the arena the fit is in
// (each on its own record); touches only its arguments; allocates per call. Reports
// no failure: bands it cannot judge keep their sides off.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/dynamics/BandBank.hpp"
#include "fit/bank/BankProbe.hpp"
#include "fit/bank/BankRender.hpp"

namespace zd::fit {

// bands: count records of eight floats in the settings block (fields 2..7 are rewritten).
// The per-band arrays (vowelTargets, vowelRanges, essTargets, essRanges, essMaxDrop) may each
// be null; without essTargets the sibilance side is never fitted. vowelReductionOut and
// essReductionOut (may be null) receive the median bank reduction on Voiced and on Sibilant
// blocks. label heads the diagnostic lines. probe: stretches picked beforehand, or null.
void fitBandBank(const analysis::TakeAnalysis& take, std::vector<float>& samples, int32_t blockSize, float* bands,
                 int32_t count, const chain::BankTiming& timing, double sampleRate, const float* vowelTargets,
                 const float* vowelRanges, const float* essTargets, const float* essRanges,
                 float* vowelReductionOut, float* essReductionOut, const char* label, const BankProbe* probe,
                 const float* essMaxDrop);

// The same fit with the check render given (a test counts the renders through it).
void fitBandBank(const analysis::TakeAnalysis& take, std::vector<float>& samples, int32_t blockSize, float* bands,
                 int32_t count, const chain::BankTiming& timing, double sampleRate, const float* vowelTargets,
                 const float* vowelRanges, const float* essTargets, const float* essRanges,
                 float* vowelReductionOut, float* essReductionOut, const char* label, const BankProbe* probe,
                 const float* essMaxDrop, const BankRender& render);

}  // namespace zd::fit
