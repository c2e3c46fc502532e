#pragma once
// The pieces of the chain-file store that need no plug-in: the change fingerprint, the
// decision when a write is due, and the comparison text of a chain file.
//
// The decision is a plain value with explicit times, so that its timing can be driven by a
// test clock. One ChainWriteGate belongs to one plug-in object and is touched only by the
// thread that runs its autosave (the service thread, then once the destroying thread).
#include <chrono>
#include <cstdint>
#include <string>

namespace zd {

// counter + learned * 1000003 + published * 7919, wrapping in 32 bits.
std::uint32_t chainFingerprint(std::uint32_t changeCounter, std::uint32_t learnedCounter,
                               std::uint32_t publishedResults) noexcept;

struct ChainWriteGate {
  using Clock = std::chrono::steady_clock;

  // How long the setting must stay unchanged before an unforced write.
  static constexpr std::chrono::nanoseconds kQuiet{1999999999};
  // After a failed write the quiet wait starts this far ahead, so the retry follows about
  // 30 s later unless a new change restarts the wait.
  static constexpr std::chrono::seconds kRetryDelay{28};

  std::uint32_t seenFingerprint = 0;   // seen at the previous check
  std::uint32_t savedFingerprint = 0;  // of the text last written or found unchanged
  Clock::time_point changeTime{};      // when the fingerprint last changed (or the retry base)
  Clock::time_point writeTime{};       // of the last successful write

  // What a check needs to know besides the fingerprint.
  struct Conditions {
    bool activated = false;
    bool autosave = true;
    std::uint32_t changeCounter = 0;
    bool force = false;
  };

  // Notes the fingerprint at `now` (a new value restarts the quiet wait) and says whether a
  // write is due: activated, autosave on, at least one change, a fingerprint other than the
  // saved one and, unless forced, more than the quiet wait since the last change.
  bool check(std::uint32_t fingerprint, Clock::time_point now, const Conditions& conditions) noexcept;

  // The text for this fingerprint is on disk (written now, or found unchanged).
  void saved(std::uint32_t fingerprint, Clock::time_point now, bool written) noexcept;

  // The write at `now` failed: the next unforced attempt waits for the retry base.
  void failed(Clock::time_point now) noexcept;
};

// The text without its saved= line: from the first line feed that is followed by "saved="
// up to, not including, the next line feed (or to the end). Unchanged when there is none.
std::string withoutSavedLine(const std::string& text);

// True when path names a regular file (links followed).
bool isRegularFile(const std::string& path);

// Reads a file whole in pieces of 8192 bytes, stopping once more than 16 MiB are read.
// False when it cannot be opened.
bool readChainFileText(const std::string& path, std::string& text);

}  // namespace zd
