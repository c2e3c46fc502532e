#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <span>
#include <vector>

#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"

namespace {

// Noise with a few loud, tiny and zero samples: every rounding between sections shows.
template <typename Sample>
std::vector<Sample> testSignal(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 0.3);
  std::vector<Sample> x(n);
  for (auto& v : x) v = static_cast<Sample>(g(rng));
  if (n > 40) {
    x[3] = static_cast<Sample>(7.5);
    x[17] = static_cast<Sample>(1e-30);
    x[18] = static_cast<Sample>(0.0);
    x[n - 1] = static_cast<Sample>(-3.0);
  }
  return x;
}

// Sections that keep their states busy: a deep cut, a resonant high-pass, a shelf and a
// plain low-pass.
std::vector<zd::BiquadCoeffs> testSections() {
  using namespace zd::BiquadType;
  return {zd::designBiquad(bell, 48000.0, 1000.0, 8.0, -18.0), zd::designHighPass(0.01, 0.1),
          zd::designBiquad(highShelf, 48000.0, 6000.0, 0.7, 6.0), zd::designBiquad(lowPass, 48000.0, 300.0, 0.7, 0.0),
          zd::designBiquad(bell, 48000.0, 120.0, 2.0, 9.0)};
}

template <typename Sample>
bool sameBits(const std::vector<Sample>& a, const std::vector<Sample>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Sample)) == 0;
}

bool sameState(const zd::BiquadSection& a, const zd::BiquadSection& b) {
  return std::memcmp(&a.z1, &b.z1, sizeof(double)) == 0 && std::memcmp(&a.z2, &b.z2, sizeof(double)) == 0;
}

// The reference: one pass per section, a step per sample, each output rounded to the
// buffer's type before the next section reads it.
template <typename Sample>
void stepThrough(std::vector<zd::BiquadSection>& sections, std::vector<Sample>& x) {
  for (zd::BiquadSection& s : sections) {
    for (Sample& v : x) v = static_cast<Sample>(s.process(v));
  }
}

template <typename Sample>
void expectRunIsTheStep(const char* type) {
  for (const zd::BiquadCoeffs& c : testSections()) {
    const std::vector<Sample> input = testSignal<Sample>(5000, 1);
    std::vector<zd::BiquadSection> stepped = {zd::BiquadSection{c}};
    std::vector<Sample> expected = input;
    stepThrough(stepped, expected);

    zd::BiquadSection whole{c};
    std::vector<Sample> once = input;
    whole.run(once.data(), once.size());
    EXPECT_TRUE(sameBits(once, expected)) << type << " b0 " << c.b0;
    EXPECT_TRUE(sameState(whole, stepped[0])) << type << " b0 " << c.b0;

    // Split anywhere (an empty piece included), the run goes on from where it stopped.
    zd::BiquadSection pieces{c};
    std::vector<Sample> split = input;
    const std::size_t cuts[] = {0, 1, 1, 2345, 5000};
    for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) pieces.run(split.data() + cuts[k], cuts[k + 1] - cuts[k]);
    EXPECT_TRUE(sameBits(split, expected)) << type << " b0 " << c.b0;
    EXPECT_TRUE(sameState(pieces, stepped[0])) << type << " b0 " << c.b0;
  }
}

TEST(DspBiquadSection, WholeBufferRunIsTheStepBitForBit) {
  expectRunIsTheStep<float>("float");
  expectRunIsTheStep<double>("double");
}

// Depths 1 to 9 reach every fixed depth the cascade runs in and its groups of four.
template <typename Sample>
void expectCascadeIsOnePassPerSection(const char* type) {
  const std::vector<zd::BiquadCoeffs> designs = testSections();
  for (std::size_t depth = 0; depth <= 9; ++depth) {
    std::vector<zd::BiquadSection> stepped;
    for (std::size_t k = 0; k < depth; ++k) stepped.push_back(zd::BiquadSection{designs[k % designs.size()]});
    std::vector<zd::BiquadSection> cascade = stepped;
    // States already under way: the cascade picks each up where it is.
    for (std::size_t k = 0; k < depth; ++k) {
      cascade[k].z1 = stepped[k].z1 = 0.01 * static_cast<double>(k + 1);
      cascade[k].z2 = stepped[k].z2 = -0.002 * static_cast<double>(k);
    }
    const std::vector<Sample> input = testSignal<Sample>(3000, 2);
    std::vector<Sample> expected = input;
    stepThrough(stepped, expected);
    std::vector<Sample> got = input;
    zd::runCascade(std::span<zd::BiquadSection>(cascade), got.data(), got.size());
    EXPECT_TRUE(sameBits(got, expected)) << type << " depth " << depth;
    for (std::size_t k = 0; k < depth; ++k) EXPECT_TRUE(sameState(cascade[k], stepped[k])) << type << " section " << k;
  }
}

TEST(DspBiquadSection, CascadeIsOneWholePassPerSection) {
  expectCascadeIsOnePassPerSection<float>("float");
  expectCascadeIsOnePassPerSection<double>("double");
}

}  // namespace
