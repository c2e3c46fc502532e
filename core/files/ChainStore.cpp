/*
 * Decides when a chain file is due and prepares the text used to compare contents. The gate's
 * check notes changes and answers; its caller then reports the outcome through saved or failed,
 * which set what the next check compares against. The gate takes no lock itself.
 */
#include "core/files/ChainStore.hpp"

#include <sys/stat.h>

#include "core/files/RegularFileText.hpp"

namespace zd {

namespace {

constexpr size_t kReadLimit = 16u * 1024u * 1024u;

}  // namespace

std::uint32_t chainFingerprint(std::uint32_t changeCounter, std::uint32_t learnedCounter,
                               std::uint32_t publishedResults) noexcept {
  return changeCounter + learnedCounter * 1000003u + publishedResults * 7919u;
}

bool ChainWriteGate::check(std::uint32_t fingerprint, Clock::time_point now, const Conditions& c) noexcept {
  // Noted before the conditions are tested, so the quiet wait also runs while autosave is off.
  if (fingerprint != seenFingerprint) {
    seenFingerprint = fingerprint;
    changeTime = now;
  }
  if (!c.activated || !c.autosave || c.changeCounter == 0 || fingerprint == savedFingerprint) return false;
  if (c.force) return true;
  return now - changeTime > kQuiet;
}

void ChainWriteGate::saved(std::uint32_t fingerprint, Clock::time_point now, bool written) noexcept {
  savedFingerprint = fingerprint;
  if (written) writeTime = now;
}

// This base lies ahead of now, so the signed difference in check stays negative for 28 s; a forced
// check ignores it.
void ChainWriteGate::failed(Clock::time_point now) noexcept { changeTime = now + kRetryDelay; }

std::string withoutSavedLine(const std::string& text) {
  const size_t start = text.find("\nsaved=");
  if (start == std::string::npos) return text;
  // Searching from start + 1 skips the line feed before "saved=": "a\nsaved=x\nb" becomes "a\nb".
  const size_t end = text.find('\n', start + 1);
  std::string out = text.substr(0, start);
  if (end != std::string::npos) out.append(text, end, std::string::npos);
  return out;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool readChainFileText(const std::string& path, std::string& text) {
  return readRegularFileText(path, kReadLimit, text);
}

}  // namespace zd
