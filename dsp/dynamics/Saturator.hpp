#pragma once
// Harmonic saturation at eight times the sample rate (three 2x half-band
// stages up and down), one of three curves around a bias point, an "air"
// excitation made from the curvature of the saturated high band, and only
// the difference it creates added to the dry signal, which is delayed by the
// same 39 samples as the oversampling chain.
//
// Threads: a record belongs to its owner's thread. prepare and configure may
// be called off the audio thread or between blocks; process allocates, locks
// and logs nothing. Owners set mixTarget and airTarget (0..1) and call
// configure after changing type or drive; mix and air glide per 32 frames.
#include <cstdint>

#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/Halfband.hpp"

namespace zd {

class Saturator {
 public:
  static constexpr int kLatency = 39;
  static constexpr int kMaxChannels = 2;

  // A 32-value ring written twice (at i and i + 32) so reads never wrap.
  struct MirrorRing {
    float values[64];
    int index;
  };
  // The two rings (first and second sample of each pair) of a decimator.
  struct MirrorRingPair {
    float first[64];
    float second[64];
    int index;
  };
  struct DcBlocker {
    float previousOut;
    float previousIn;
  };
  struct AirSection {
    BiquadCoeffs c;
    double z1;
    double z2;
  };

  // channels 1 or 2 (other values are held to that range).
  void prepare(int channels, double sampleRate) noexcept;
  // Recomputes the drive-dependent fields for the stored type; nothing else.
  void configure(float drive) noexcept;
  // Empties the running state of both channels (oversampling rings and filters, the dry ring,
  // the DC and air filter states) and keeps the type, drive, mix, air and every coefficient:
  // the owner's switch-on and reset start from silence without reconfiguring.
  void clearState() noexcept;
  // block[c] for c < channels, frames samples each, in place.
  void process(float* const* block, std::int64_t frames) noexcept;
  // process of a one-channel saturator in two halves that keep no state in common, so that a
  // whole song can go through them as a pipeline on two threads: the oversampling and shaping
  // (mix and air glide here) into `shaped` (8 frames values), then the decimation and the dry
  // sum in place. Every stretch through both halves in order gives the bits process gives.
  void shapeOversampled(const float* x, std::int64_t frames, float* shaped) noexcept;
  void decimateShaped(float* x, std::int64_t frames, const float* shaped) noexcept;

  double sampleRate = 48000.0;
  int channels = 1;
  int type = 0;  // 0 Tube, 1 Tape, 2 Grit

  // 1x -> 2x, 2x -> 4x, 4x -> 8x.
  Upsampler2x up1[kMaxChannels] = {};
  MirrorRing up2[kMaxChannels] = {};
  MirrorRing up3[kMaxChannels] = {};
  // 8x -> 4x, 4x -> 2x, 2x -> 1x.
  MirrorRingPair down3[kMaxChannels] = {};
  MirrorRingPair down2[kMaxChannels] = {};
  Downsampler2x down1[kMaxChannels] = {};

  float dry[kMaxChannels][64] = {};
  int dryIndex[kMaxChannels] = {};
  DcBlocker dc[kMaxChannels] = {};
  AirSection airFilters[kMaxChannels][2] = {};

  float dcCoef = 0.0f;
  float effectiveDrive = 1.0f;
  float drive = 1.0f;
  float bias = 0.12f;
  float curveOffset = 0.0f;
  float normaliser = 1.0f;
  float glideCoef = 0.0f;
  float mix = 0.0f;
  float mixTarget = 0.0f;
  float air = 0.0f;
  float airTarget = 0.0f;

 private:
  struct SliceScratch;
  void processSlices(float* const* block, std::int64_t frames) noexcept;
  void shapeSlices(const float* x, std::int64_t frames, float* shaped) noexcept;
  void decimateSlices(float* x, std::int64_t frames, const float* shaped) noexcept;
  void shapeSlice(int ch, const float* x, int n, SliceScratch& s) noexcept;
  template <int Channels>
  void airSlice(int m, SliceScratch& s) noexcept;
  void decimateSlice(int ch, float* x, int n, const float* shaped) noexcept;
};

}  // namespace zd
