#pragma once
// One plug-in instance's shared record in the process-wide entry list: what the
// instance hears (a decimated mono ring, its sample count and timeline position,
// two levels, three flags) and what a master instance has published about the song.
//
// Threads: the owner's audio path writes the ring, written and position; the
// owner's service thread writes the published block; other instances' service
// threads read everything without a lock. Every shared field is its own atomic,
// so a reader may see a mix of old and new fields but never a torn value. Ring
// samples are relaxed atomics: a window copied while the writer runs may hold
// samples newer than the count it was copied against, which the matchers accept.
// The writer state belongs to the ring's writer alone.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "master/MeasurementLayout.hpp"

namespace zd::master {

// Working state of whatever writes an entry's ring (decimation filters and the
// like); cleared with the ring. The phase counter comes last.
struct RingWriterState {
  std::array<float, 256> work{};
  std::uint32_t phase = 0;
};

struct Entry {
  static constexpr std::int64_t kRingSize = 163840;
  // Longest span a reader may copy back from the newest sample, so that the
  // writer, running ahead, has room before it overwrites what is being read.
  static constexpr std::int64_t kMaxWindow = kRingSize - 4096;  // 159,744
  static constexpr int kMaxDecimation = 4;
  static constexpr double kMaxDecimatedRate = 16000.0;

  // Published by a master instance.
  std::atomic<std::uint8_t> glueActive{0};
  std::atomic<std::uint8_t> resultValid{0};
  std::atomic<float> targetLufs{-14.0f};
  std::atomic<float> glueAmount{0.0f};
  std::atomic<float> plr{0.0f};
  std::atomic<float> lra{0.0f};
  std::array<std::atomic<float>, kReportBandCount> bandDeviations{};  // dB, report band order

  // What the instance is and hears.
  std::atomic<std::uint8_t> masterFlag{0};
  std::atomic<std::uint8_t> preferredFlag{0};
  std::atomic<std::uint8_t> activeFlag{0};
  std::atomic<float> level{-70.0f};        // LUFS of the instance's own signal
  std::atomic<float> outputLevel{-70.0f};  // LUFS by which masters are ranked

  std::vector<std::atomic<float>> ring;    // mono, at the decimated rate, written cyclically
  std::atomic<std::int64_t> written{0};    // samples since the last prepare
  std::atomic<std::int64_t> position{-1};  // full-rate timeline position of the newest sample

  RingWriterState writer;

  std::atomic<std::int32_t> decimation{2};        // halvings from the sample rate, 0..4
  std::atomic<double> decimatedRate{12000.0};     // Hz
  std::atomic<double> sampleRate{48000.0};        // Hz

  Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  // Fewest halvings (at most 4) that bring the rate to 16 kHz or below.
  static int decimationFor(double sampleRate);

  // Sets the rates for sampleRate and restarts the ring: writer state cleared,
  // written 0, position −1. Called by the owner while its ring writer is idle.
  void prepare(double sampleRate);

  // Ring writer: appends count samples and then publishes the new count and the
  // timeline position of the newest sample.
  void append(const float* samples, int count, std::int64_t newestPosition);

  // Copies the count samples that end endOffset samples before the newest into
  // out (resized to count). False, leaving out alone, when count or endOffset is
  // negative or count + endOffset exceeds kMaxWindow or the written count.
  bool copyWindow(std::int64_t count, std::int64_t endOffset, std::vector<float>& out) const;
};

static_assert(std::atomic<float>::is_always_lock_free && sizeof(std::atomic<float>) == sizeof(float));
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free);

}  // namespace zd::master
