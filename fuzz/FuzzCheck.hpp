#pragma once
// What every fuzz target shares: a broken promise of a parser aborts at once, so that libFuzzer
// keeps the input as a reproducer and the seed run fails its test.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// The input's bytes as every target receives them (libFuzzer's entry point).
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size);

namespace zd::fuzz {

[[noreturn]] inline void broken(const char* promise, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, promise);
  std::abort();
}

}  // namespace zd::fuzz

#define ZD_FUZZ_EXPECT(condition) \
  ((condition) ? static_cast<void>(0) : ::zd::fuzz::broken(#condition, __FILE__, __LINE__))
