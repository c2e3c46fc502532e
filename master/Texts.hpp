#pragma once
// The master file job's sentences, byte for byte.

namespace zd::master::texts {

inline constexpr const char* kNoThreadForMastering = "Could not start the mastering (no thread available).";

}  // namespace zd::master::texts
