/*
 * Moves a take's source samples between memory and a stash, and packs mostly-zero figures into
 * index and value pairs. stashSource copies the samples out, setSourceAside then drops them from
 * memory, and bringSourceBack refills them; sourceAside tells the readers which place to use. A
 * changed source needs forgetKeptSource first, because stashSource writes nothing while the stash
 * still holds.
 */
#include "zuzo/prepare/Session.hpp"

#include <algorithm>
#include <bit>
#include <vector>

namespace zd::prep {

void SparseFigure::keep(const std::vector<float>& figure, float amount) {
  takenFor = amount;
  size = figure.size();
  at.clear();
  values.clear();
  // For example {0, 0, 3, 0} leaves size 4, at {2} and values {3}.
  for (std::size_t i = 0; i < figure.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(figure[i]) == 0u) continue;  // +0; -0 and NaN are kept
    at.push_back(static_cast<std::uint32_t>(i));
    values.push_back(figure[i]);
  }
  at.shrink_to_fit();
  values.shrink_to_fit();
}

void SparseFigure::expandInto(std::vector<float>& figure) const {
  // The +0 fill restores the points keep skipped and overwrites whatever the caller's vector held.
  figure.assign(size, 0.0f);
  for (std::size_t k = 0; k < at.size(); ++k) figure[at[k]] = values[k];
}

void Session::releaseAudio() noexcept {
  loaded = false;
  source.clear();
  forgetKeptSource();
  analysedCopy.clear();
  working.clear();
  workingKept.forget();
  cachedCleanup = -1.0f;
  cleanupFigures = CleanupFigures{};
  forgetSnapshots();
}

std::int64_t Session::sourceFrames() const noexcept {
  if (source.channels <= 0) return 0;
  if (!sourceAside) return static_cast<std::int64_t>(source.left.size());
  return sourceKept.partCount() > 0 && sourceKept.holds() ? static_cast<std::int64_t>(sourceKept.partSize(0)) : 0;
}

void Session::stashSource() {
  if (sourceResident || sourceAside || source.channels <= 0 || sourceKept.holds()) return;
  std::vector<const std::vector<float>*> parts{&source.left};
  if (source.channels == 2) parts.push_back(&source.right);
  sourceKept.keep(parts);
}

void Session::setSourceAside() {
  if (sourceResident || sourceAside || source.channels <= 0) return;
  stashSource();
  // Swapping with an empty vector gives the storage back; clear() would keep the capacity.
  std::vector<float>().swap(source.left);
  std::vector<float>().swap(source.right);
  sourceAside = true;
}

bool Session::bringSourceBack() {
  if (!sourceAside) return true;
  std::vector<std::vector<float>*> parts{&source.left};
  // The channel count stays in source while the samples are away, so it still tells how many parts
  // to read.
  if (source.channels == 2) parts.push_back(&source.right);
  sourceAside = false;
  // The stash stays as it is, so the next time the source goes aside it is not written again.
  if (!sourceKept.restore(parts)) {
    source.clear();
    forgetKeptSource();
    return false;
  }
  return true;
}

bool Session::readSource(int channel, std::size_t first, std::size_t count, float* out) const noexcept {
  if (sourceAside) return sourceKept.readPiece(static_cast<std::size_t>(channel), first, count, out);
  const std::vector<float>& samples = channel == 0 ? source.left : source.right;
  // Testing first on its own keeps the subtraction from wrapping, and first + count is never
  // formed, so it cannot overflow. With 100 samples, first 90 and count 11 fail, as 11 > 10.
  if (first > samples.size() || count > samples.size() - first) return false;
  std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first), count, out);
  return true;
}

void Session::forgetKeptSource() noexcept {
  sourceKept.forget();
  sourceAside = false;
}

}  // namespace zd::prep
