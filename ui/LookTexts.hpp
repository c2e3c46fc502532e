#pragma once
// Texts the look kit shows.

namespace zd::texts {

// Tooltip of the size button; %s is the current size's letter.
inline constexpr const char* kWindowSizeTooltip = "Window size %s\nClick: S, M, L, XL in turn; right-click: M";

}  // namespace zd::texts
