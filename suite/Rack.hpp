#pragma once
// zd::suite::Rack: the Suite module rack, the vocal chain's insert. One record per vocal module,
// run on the chain's audio in a configurable order, with analysis passes that keep the modules'
// learned state current while the rack does not process.
//
// Threads: prepare, setParameters and every insert operation run on the thread that renders
// the chain, one at a time; the rack holds no lock. prepare allocates; the insert operations and
// setParameters never allocate, lock, log or throw.
//
// Blocks are 1..256 frames. A call outside that changes nothing and advances no state, and
// limit returns false for it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/pitch/F0Tracker.hpp"
#include "dsp/dynamics/Limiter.hpp"
#include "dsp/pitch/PitchHistogram.hpp"
#include "suite/balance/Balance.hpp"
#include "suite/balance/Bottom.hpp"
#include "suite/ChainInsert.hpp"
#include "suite/space/Chorus.hpp"
#include "suite/comp/Comp.hpp"
#include "suite/tone/DeEsser.hpp"
#include "suite/space/Doubler.hpp"
#include "suite/input/Gate.hpp"
#include "suite/input/Hiss.hpp"
#include "suite/comp/Leveler.hpp"
#include "suite/input/Mic.hpp"
#include "suite/tune/MixContext.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/comp/Multiband.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/space/Room.hpp"
#include "suite/tone/Saturate.hpp"
#include "suite/tone/Smoother.hpp"
#include "suite/tone/Softener.hpp"
#include "suite/tune/Tune.hpp"
#include "suite/fx/VocalFx.hpp"
#include "suite/input/VoiceMeter.hpp"
#include "suite/space/Widener.hpp"

namespace zd::suite {

// The numbers a module order holds, one for each module the order places (the gate, the
// in-the-mix context and the limiter have fixed places and no number). Saved states store them,
// so a module keeps its number for good; 11 names no module.
enum class ModuleId : int32_t {
  hiss = 1,
  mic = 2,
  comp = 3,
  smoother = 4,
  softener = 5,
  doubler = 6,
  chorus = 7,
  widener = 8,
  room = 9,  // the marker: what stands before it runs in processPre, the room and the rest in processPost
  vocalFx = 10,
  tune = 12,
  multiband = 13,
  deEsser = 14,
  leveler = 15,
  saturate = 16,
  balance = 17,
  bottom = 18,
};

inline constexpr int32_t idNumber(ModuleId id) noexcept { return static_cast<int32_t>(id); }
inline constexpr int32_t kHighestModuleId = idNumber(ModuleId::bottom);

// An order written with the ids' names, as the numbers the order parameters store.
template <std::size_t N>
constexpr std::array<int32_t, N> idNumbers(const ModuleId (&ids)[N]) noexcept {
  std::array<int32_t, N> numbers{};
  for (std::size_t k = 0; k < N; ++k) numbers[k] = idNumber(ids[k]);
  return numbers;
}

inline constexpr int kOrderLength = 17;  // each module once
inline constexpr int32_t kRoomMarker = idNumber(ModuleId::room);
// Also the defaults of the order parameters.
inline constexpr std::array<int32_t, kOrderLength> kDefaultOrder = idNumbers({
    ModuleId::hiss,      ModuleId::tune,      ModuleId::leveler,   ModuleId::mic,       ModuleId::deEsser,
    ModuleId::comp,      ModuleId::multiband, ModuleId::smoother,  ModuleId::balance,   ModuleId::bottom,
    ModuleId::softener,  ModuleId::saturate,  ModuleId::doubler,   ModuleId::chorus,    ModuleId::widener,
    ModuleId::room,      ModuleId::vocalFx,
});
inline constexpr int kSaturateLatency = zd::Saturator::kLatency;

class Rack final : public ChainInsert {
 public:
  Rack() noexcept;
  ~Rack() override = default;
  Rack(const Rack&) = delete;
  Rack& operator=(const Rack&) = delete;

  // lookahead: the chain engine's fixed delay before its output limiter (the gate and the
  // hiss align to it); limiterLookahead: the limiter's own lookahead. Re-applies the last
  // parameter block, so a rate change keeps the configuration.
  void prepare(double sampleRate, int32_t lookahead, int32_t limiterLookahead);
  // Applies a whole configuration between blocks. Non-finite values take their row's default.
  void setParameters(const ParamBlock& block) noexcept;
  // Fills order from order_1 .. order_17 and returns true when they are a permutation of the
  // module ids; otherwise fills the default order and returns false.
  static bool readOrder(const ParamBlock& block, int32_t order[kOrderLength]) noexcept;
  // The mix the in-the-mix context hears, read from position 0 (null: the vocal alone). The
  // buffers must outlive their use.
  void attachMixReference(const float* left, const float* right, int64_t frames) noexcept;

  bool isActive() const override;
  void analyse(const float* left, const float* right, int frames) override;
  void listen(const float* left, const float* right, int frames) override;
  void setSend(float gain) override;
  int latency() const override;
  void processPre(AudioBlock& block, int frames) override;
  void processPost(AudioBlock& block, int frames) override;
  bool limit(AudioBlock& block, int frames, PeakMeter& meter) override;
  void reset() override;

  // Runs one module of the order on the block (an id with no module runs nothing).
  void runModule(int id, AudioBlock& block, int frames) noexcept;

  // One row of the module table: a module the order places, what runs at its place and its
  // part of the rack's reset.
  struct ModuleRow {
    ModuleId id;
    const char* prefix;  // the symbol prefix of its parameters
    void (*process)(Rack& rack, AudioBlock& block, int frames) noexcept;  // null: nothing runs there
    void (*reset)(Rack& rack) noexcept;  // leaves a fully-off module as it is
  };
  static constexpr int kModuleCount = kOrderLength;
  // The module table, kModuleCount rows by id.
  static const ModuleRow kModules[];

  double sampleRate() const noexcept { return sampleRate_; }
  int32_t fixedDelay() const noexcept { return lookahead_; }
  int32_t limiterLatency() const noexcept { return limiterLookahead_; }
  const ParamBlock& parameters() const noexcept { return params_; }
  const int32_t* order() const noexcept { return order_; }
  float sendLevel() const noexcept { return send_; }

  // The voice meter the mic level estimate reads.
  const VoiceMeter& voiceMeter() const noexcept { return voiceMeter_; }
  // The module records, for the drivers and tests that look inside.
  Gate& gate() noexcept { return gate_; }
  Hiss& hiss() noexcept { return hiss_; }
  Mic& mic() noexcept { return mic_; }
  Comp& comp() noexcept { return comp_; }
  Smoother& smoother() noexcept { return smoother_; }
  Softener& softener() noexcept { return softener_; }
  Doubler& doubler() noexcept { return doubler_; }
  Chorus& chorus() noexcept { return chorus_; }
  Widener& widener() noexcept { return widener_; }
  Room& room() noexcept { return room_; }
  VocalFx& vocalFx() noexcept { return vocalFx_; }
  Limiter& limiter() noexcept { return limiter_; }
  Tune& tune() noexcept { return tune_; }
  Multiband& multiband() noexcept { return multiband_; }
  DeEsser& deEsser() noexcept { return deEsser_; }
  Leveler& leveler() noexcept { return leveler_; }
  Saturate& saturate() noexcept { return saturate_; }
  Balance& balance() noexcept { return balance_; }
  Bottom& bottom() noexcept { return bottom_; }
  MixContext& mixContext() noexcept { return mixContext_; }
  F0Tracker& pitchTracker() noexcept { return tracker_; }
  PitchHistogram& pitchHistogram() noexcept { return histogram_; }
  const float* roomInput(int channel) const noexcept { return channel == 0 ? roomInLeft_ : roomInRight_; }

 private:
  // Feeds the pitch tracker and hands each new median on (listening: from the listen pass).
  void trackPitch(const float* left, const float* right, int frames, bool listening) noexcept;
  // A new estimate made after `at` frames of a block of `frames`.
  void pitchUpdate(int at, int frames, bool listening) noexcept;
  // Module `first` comes before module `second` in the order.
  bool runsBefore(ModuleId first, ModuleId second) const noexcept;
  // The module table's cells.
  template <auto Module>
  static void processModule(Rack& rack, AudioBlock& block, int frames) noexcept;
  // Clears the module when its fade has a current or a target above 0.
  template <auto Module>
  static void resetIfFaded(Rack& rack) noexcept;
  // The tune's place also runs the pitch tracker, whether or not tune is on.
  static void runTuneSlot(Rack& rack, AudioBlock& block, int frames) noexcept;
  float micEstimateLowCut() const noexcept;
  void storeMicLevelChange(float change) noexcept;
  void referenceSlice(int frames, const float*& left, const float*& right) noexcept;

  double sampleRate_ = 48000.0;
  ParamBlock params_;
  bool paramsSet_ = false;
  bool anyModule_ = false;
  bool roomActive_ = false;
  bool tuneLatency_ = false;
  bool satLatency_ = false;
  int32_t order_[kOrderLength] = {};
  float send_ = 1.0f;
  float previousSend_ = 1.0f;
  int32_t analysisCounter_ = 0;
  VoiceMeter voiceMeter_;
  Gate gate_;
  Hiss hiss_;
  Mic mic_;
  Comp comp_;
  Smoother smoother_;
  Softener softener_;
  Doubler doubler_;
  Chorus chorus_;
  Widener widener_;
  Room room_;
  VocalFx vocalFx_;
  Limiter limiter_;
  Tune tune_;
  Multiband multiband_;
  DeEsser deEsser_;
  Leveler leveler_;
  Saturate saturate_;
  Balance balance_;
  Bottom bottom_;
  F0Tracker tracker_;
  PitchHistogram histogram_;
  MixContext mixContext_;
  bool beatRole_ = false;
  // The mix reference; 64-bit so that a long run neither overflows nor slices before it.
  const float* refLeft_ = nullptr;
  const float* refRight_ = nullptr;
  int64_t refLength_ = 0;
  int64_t refPosition_ = 0;
  float roomInLeft_[kMaxBlockFrames] = {};
  float roomInRight_[kMaxBlockFrames] = {};
  float dryLeft_[kMaxBlockFrames] = {};  // limit's copy of the block before limiting
  float dryRight_[kMaxBlockFrames] = {};
  int32_t lookahead_ = 0;
  int32_t limiterLookahead_ = 0;
};

}  // namespace zd::suite
