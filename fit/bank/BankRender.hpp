#pragma once
// One render of a mono take through a real one-channel zd::chain::BandBank set from band
// records with both amounts 1 and no threshold offset: what the bank fit checks each pass with.
#include <cstdint>
#include <functional>
#include <vector>

#include "chain/dynamics/BandBank.hpp"

namespace zd::fit {

// Processes samples in place in blocks of blockSize (the last one shorter) and writes the
// bank's mean reduction (dB) of each block into blockReductions.
void renderThroughBank(std::vector<float>& samples, int32_t blockSize, const float* bands, int32_t count,
                       const chain::BankTiming& timing, double sampleRate, std::vector<float>& blockReductions);

// The render the bank fit calls; renderThroughBank unless a caller (a test) puts its own.
using BankRender = std::function<void(std::vector<float>& samples, int32_t blockSize, const float* bands,
                                      int32_t count, const chain::BankTiming& timing, double sampleRate,
                                      std::vector<float>& blockReductions)>;

}  // namespace zd::fit
