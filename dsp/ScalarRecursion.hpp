#pragma once
// GCC's straight-line vectorizer may pack a recursive filter's two states into one vector,
// which puts shuffles in the recursion's path and slows the loop down; a function marked
// ZD_SCALAR_RECURSION keeps its statements scalar. The arithmetic is the same either way.
// Other compilers get nothing (clang does not know the attribute).
#if defined(__GNUC__) && !defined(__clang__)
#define ZD_SCALAR_RECURSION __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define ZD_SCALAR_RECURSION
#endif
