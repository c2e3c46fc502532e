#pragma once
// Runs the fits of one build side by side: each fit of the work list on a thread of its own, a
// bounded number at once, every finished block handed to the caller's thread as it comes, the
// first job's always before any other.
//
// Threads: `fit` and `mayStart` run on the fit threads (with one fit at a time, on the caller's
// thread); `store` always on the caller's thread, one call at a time. The fits read what they
// share and write only their own block, so a job's block is the same whichever thread fits it
// and whatever runs beside it. Each fit runs in the preparation's arena
// (zuzo/prepare/PrepareThreads.hpp), where the work it splits shares the arena's threads
// with the other fits: a fit at once per thread of the arena at most.
#include <cstdint>
#include <functional>

#include "chain/Settings.hpp"

namespace zd::fit {

// How many fits one build runs at once on a take of `samples` samples: `threads` (0 or less:
// the cores this process may run on), no more than the jobs, and no more than the fits whose
// working memory fits the build's memory budget (one fit at least).
int fitsAtOnce(int threads, int jobs, std::uint64_t samples) noexcept;

// The working memory one fit needs on a take of `samples` samples, as the budget counts it.
std::uint64_t fitWorkingBytes(std::uint64_t samples) noexcept;

struct LearnFitCalls {
  // Fits job `job` into `block`. May throw; the throw ends the build as described below.
  std::function<void(int job, chain::Settings& block)> fit;
  // Whether a job that has not started yet may start (false once the build is cancelled).
  std::function<bool()> mayStart;
  // Stores a finished job's block; false when no further block is to be stored.
  std::function<bool(int job, const chain::Settings& block)> store;
};

// Fits jobs 0..count-1, at most `atOnce` at a time, starting them in order, and stores each
// block as its fit ends; a block that ends before job 0's waits for it. The threads of the
// later jobs run at a lower priority than job 0's, so that on a busy machine they take their
// time from it last. With `atOnce` 1 the jobs
// run one after another on the caller's thread, each stored before the next starts. Returns once
// every fit that started has ended and every block that may be stored is stored. A fit that
// throws stops the start of further jobs; the others that run still end and are stored (none
// when it was job 0), and the first throw is then passed on.
void runLearnFits(int count, int atOnce, const LearnFitCalls& calls);

}  // namespace zd::fit
