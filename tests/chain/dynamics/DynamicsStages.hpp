/*
 * Gives a test one list of drivers it can treat alike: it prepares a stage, configures it with a
 * rising step count, feeds it blocks and asks at the end whether the stage did anything. Step 0
 * matters for the EQ drivers, since only there are bands set by force; later steps let them glide.
 * Audio is handed to the wrapped stage unchanged, and the stage objects stay public so a test can
 * look inside them. Two drivers share the bank type, so the list holds six entries for five stage
 * types.
 */
#pragma once
// The five dynamics stages behind one small driver interface, each set up with its dynamic
// parts working, so that one table of tests runs over all of them.
#include <memory>
#include <string>
#include <vector>

#include "chain/dynamics/BandBank.hpp"
#include "chain/dynamics/DynamicEq.hpp"
#include "chain/dynamics/ToneHold.hpp"

namespace dyntest {

struct StageDriver {
  virtual ~StageDriver() = default;
  virtual void prepare(int channels, double rate) = 0;
  // Settings vary a little with step, so that repeated calls move the stage.
  virtual void configure(int step) = 0;
  virtual void process(zd::AudioBlock block, int frames) = 0;
  virtual void clear() = 0;
  // Some dynamic cut happened (or, for the tone hold, the correction moved).
  virtual bool worked() const = 0;
  std::string name;
};

// Slot 5 is filled with 0 and has no parameter here. The array reference makes the compiler reject
// a plan that is not eight floats long.
inline void planBand(float (&b)[8], float on, float type, float hz, float gain, float q, float range, float thr) {
  const float v[8] = {on, type, hz, gain, q, 0.0f, range, thr};
  for (int i = 0; i < 8; ++i) b[i] = v[i];
}

template <typename Eq>
struct EqDriver : StageDriver {
  struct Band {
    float type, hz, gain, q, range, thr;
  };
  Eq eq;
  std::vector<Band> bands;
  // The name belongs to the base class, so it is set in the body and not in the initialiser list.
  EqDriver(std::string n, std::vector<Band> b) : bands(std::move(b)) { name = std::move(n); }
  void prepare(int channels, double rate) override { eq.prepare(channels, rate); }
  void configure(int step) override {
    for (std::size_t k = 0; k < bands.size(); ++k) {
      const Band& b = bands[k];
      float plan[8];
      // The frequency cycles through three values: a 300 Hz band is asked for at 300, 303 and 306
      // Hz, then at 300 again.
      planBand(plan, 1, b.type, b.hz * (1.0f + 0.01f * static_cast<float>(step % 3)), b.gain, b.q, b.range, b.thr);
      eq.setBand(static_cast<int>(k), plan, step == 0);
      // Steps 4, 9, 14 and so on also call the detector design directly, outside a band request.
      if (step % 5 == 4) eq.setDetector(static_cast<int>(k));
    }
  }
  void process(zd::AudioBlock block, int frames) override { eq.process(block, frames); }
  void clear() override { eq.clear(); }
  bool worked() const override {
    for (std::size_t k = 0; k < bands.size(); ++k) {
      if (eq.reductionMeter(static_cast<int>(k)) > 0.1f) return true;
    }
    return false;
  }
};

// Needs its own configure because this stage takes its plan through set; the frequency runs
// through 1000, 1010 and 1020 Hz.
struct DynamicBandDriver : EqDriver<zd::chain::DynamicBand> {
  DynamicBandDriver() : EqDriver("dynamic band", {{0, 1000, 0, 1, 6, -15}}) {}
  void configure(int step) override {
    float plan[8];
    planBand(plan, 1, 0, 1000.0f + 10.0f * static_cast<float>(step % 3), 0, 1, 6, -15);
    eq.set(0, plan, step == 0);
  }
};

struct ToneHoldDriver : StageDriver {
  zd::chain::ToneHold hold;
  ToneHoldDriver() { name = "tone hold"; }
  void prepare(int channels, double rate) override { hold.prepare(channels, rate); }
  void configure(int step) override {
    // Even steps ask for 6 and odd steps for 8, so each new step moves the target.
    hold.setTarget(step % 2 ? 8.0f : 6.0f);
    hold.setRange(6.0f);
    hold.setGate(-50.0f);
  }
  void process(zd::AudioBlock block, int frames) override { hold.process(block, frames); }
  void clear() override { hold.clear(); }
  // A correction in either direction counts, hence the test against zero and not a threshold.
  bool worked() const override { return hold.gainInUse != 0.0f; }
};

struct BankDriver : StageDriver {
  zd::chain::BandBank bank;
  zd::chain::BankTiming timing;
  int bands;
  BankDriver(std::string n, const zd::chain::BankTiming& t, int count) : timing(t), bands(count) { name = std::move(n); }
  void prepare(int channels, double rate) override { bank.prepare(channels, timing, rate); }
  void configure(int step) override {
    // Room for eight rows, so a driver must not be built with more than eight bands.
    float rows[8 * 8];
    for (int j = 0; j < bands; ++j) {
      // Bands sit 300 Hz apart: eight of them reach 2400 Hz, or 2448 Hz at the widest step.
      const float hz = 300.0f * static_cast<float>(j + 1) * (1.0f + 0.01f * static_cast<float>(step % 3));
      const float row[8] = {hz, 2.0f, -12.0f, 4.0f, 0.6f, -18.0f, 6.0f, 0.8f};
      for (int i = 0; i < 8; ++i) rows[8 * j + i] = row[i];
    }
    // The last argument shifts threshold B, so on odd steps it stands at -17 instead of -18.
    bank.setBands(rows, bands, 1.0f, 1.0f, step % 2 ? 1.0f : 0.0f);
  }
  void process(zd::AudioBlock block, int frames) override { bank.process(block, frames); }
  void clear() override { bank.clear(); }
  bool worked() const override { return bank.reductionMeter > 0.1f; }
};

// Each call builds new stages, so no state passes from one caller to the next.
inline std::vector<std::unique_ptr<StageDriver>> allStages() {
  using Corr = EqDriver<zd::chain::CorrectiveEq>;
  using Tone = EqDriver<zd::chain::ToneEq>;
  std::vector<std::unique_ptr<StageDriver>> s;
  s.push_back(std::make_unique<Corr>("corrective EQ", std::vector<Corr::Band>{{0, 300, 3, 1, 4, -6},
                                                                             {1, 120, -2, 0.7f, 3, -10},
                                                                             {2, 8000, 2, 0.7f, 6, -20},
                                                                             {5, 1000, 0, 4, 0, 0},
                                                                             {0, 2500, -3, 2, 6, -12},
                                                                             {0, 5000, 0, 2, 6, -15}}));
  s.push_back(std::make_unique<DynamicBandDriver>());
  s.push_back(std::make_unique<Tone>("tone EQ", std::vector<Tone::Band>{{1, 150, 2, 0.7f, 0, 0},
                                                                       {0, 1500, -2, 1, 3, -8},
                                                                       {2, 10000, 3, 0.7f, 4, -20}}));
  s.push_back(std::make_unique<ToneHoldDriver>());
  s.push_back(std::make_unique<BankDriver>("low bank", zd::chain::kLowBankTiming, 6));
  s.push_back(std::make_unique<BankDriver>("high bank", zd::chain::kHighBankTiming, 8));
  return s;
}

}  // namespace dyntest
