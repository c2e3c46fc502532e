#pragma once
// How the analysis hands out work whose pieces do not depend on each other: a split (may
// be null) runs it as its caller chooses (in fixed chunks over a pool of threads, say). It
// must call work(begin, end) once for every chunk [0, chunk), [chunk, 2 chunk), ... of
// [0, count) and return when all are done; the calls may run side by side. A result is the
// same whatever the split does.
#include <cstdint>
#include <functional>

namespace zd::analysis {

using FrameWork = std::function<void(std::int64_t begin, std::int64_t end)>;
using FrameSplit = std::function<void(std::int64_t count, std::int64_t chunk, const FrameWork& work)>;

}  // namespace zd::analysis
