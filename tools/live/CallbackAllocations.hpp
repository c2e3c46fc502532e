#pragma once
// Allocations made on a live tool's callback thread are counted: the callback must make none.
// The global operator new of the executable counts while the calling thread is marked.

namespace zd::live {

// Marks (or unmarks) the calling thread as the audio callback.
void markCallbackThread(bool onCallback) noexcept;

// Allocations counted on marked threads so far.
long callbackAllocations() noexcept;

}  // namespace zd::live
