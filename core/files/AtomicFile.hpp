#pragma once
// Whole-file replacement through a temporary file beside the target: the
// target holds either its old content or the complete new text, never a part.
//
// Threads: any thread may call these. A process-wide atomic counter gives
// concurrent writers distinct temporary names; when two writers target the
// same path the last rename wins.
#include <cstdint>
#include <string>

namespace zd {

// Writes `text` to `target` through "<target>.<pid>-<n>.tmp" and a rename.
// Returns true when the target now holds exactly the text. On any failure the
// temporary file is deleted and the old target is left as it was. Temporaries of
// the target that killed writers left (no process holds their lock) are removed first.
bool writeFileAtomically(const std::string& target, const std::string& text);

// The temporary name for one attempt: target + ".<pid>-<counter>.tmp".
std::string atomicTempName(const std::string& target, unsigned long pid, std::uint32_t counter);

// The counter value the next write attempt of this process will take.
std::uint32_t nextAtomicTempCounter();

}  // namespace zd
