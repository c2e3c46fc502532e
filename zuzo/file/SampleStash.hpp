#pragma once
// Float samples set aside for later in an unnamed temporary file, so that audio kept for a
// later preparation (and not read meanwhile) does not hold memory while the window plays
// and prepares. The file has no name: it goes with the last descriptor, at the latest
// when the process ends, however it ends. Where no such file can be made or written (no
// writable temporary folder, a full disk) the samples stay in memory instead, so a stash
// always holds what it was given.
//
// The folder is TMPDIR's when set, else /var/tmp (a disk on most systems, where /tmp may be
// memory itself).
//
// Keeping anew writes over the stash's own file when no copy shares it, since pages the
// file has already are much cheaper to fill than fresh ones; for the same reason the last
// file a stash let go is kept open (one at most, for the whole process) and written over by
// the next stash that needs a file.
//
// Threads: a plain value owned by one thread at a time; copies may be read on others.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace zd {

class SampleStash {
 public:
  SampleStash() = default;
  // A copy shares the file (what a stash holds never changes until it keeps anew, which
  // then writes a file of its own); a stash in memory is copied.
  SampleStash(const SampleStash& other);
  SampleStash& operator=(const SampleStash& other);
  SampleStash(SampleStash&& other) noexcept;
  SampleStash& operator=(SampleStash&& other) noexcept;
  ~SampleStash();

  // Sets the parts aside, one after another, in place of what the stash held.
  void keep(const std::vector<const std::vector<float>*>& parts);
  // One part of `count` samples made piece by piece, so that it never exists whole in
  // memory: fill(first, n, out) writes samples first .. first + n - 1 into out.
  void keepMade(std::size_t count, const std::function<void(std::size_t, std::size_t, float*)>& fill);
  // The parts as kept, into `parts` (sized as kept; their storage reused where it fits).
  // False when the stash holds nothing or a part cannot be read back; the stash is then
  // emptied, since what it held is no longer known.
  bool restore(const std::vector<std::vector<float>*>& parts);
  // One part alone, scaled by `gain` on the way in (the samples times gain, in float).
  bool restoreScaled(std::size_t part, float gain, std::vector<float>& out);
  // Samples first .. first + count - 1 of one part into out, leaving the stash as it is;
  // false when they are not all held or cannot be read.
  bool readPiece(std::size_t part, std::size_t first, std::size_t count, float* out) const noexcept;

  bool holds() const noexcept { return holding_; }
  std::size_t partCount() const noexcept { return sizes_.size(); }
  std::size_t partSize(std::size_t part) const noexcept { return part < sizes_.size() ? sizes_[part] : 0; }
  // True while the samples sit in a file rather than in memory.
  bool inFile() const noexcept { return fd_ >= 0; }
  void forget() noexcept;

 private:
  bool readPart(std::size_t part, float* out) const noexcept;
  // The file to keep into: the stash's own when no copy shares it, else a new one; -1 when
  // none can be made. Empties the stash.
  int fileToKeepInto() noexcept;
  // Ends the stash's file at `bytes`, giving back what lies past them; false when it cannot.
  bool endFileAt(std::size_t bytes) noexcept;

  int fd_ = -1;
  bool holding_ = false;
  std::vector<std::size_t> sizes_;
  std::vector<std::vector<float>> memory_;  // the parts when no file could hold them
  std::shared_ptr<const int> file_;         // owns fd_ (closes it with the last copy)
};

}  // namespace zd
