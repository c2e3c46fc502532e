#pragma once
// The page footer: a rule over the page's width, the tagline and the version text.
// The UI object draws it (ZandrelUI::drawFooter).

namespace zd::ui {

// Units from the page's top left corner.
inline constexpr float kFooterRuleLeft = 16.0f;
inline constexpr float kFooterRuleRight = 944.0f;
inline constexpr float kFooterRuleY = 694.0f;
inline constexpr float kFooterTextLeft = 18.0f;
inline constexpr float kFooterTextRight = 942.0f;
inline constexpr float kFooterTextY = 701.0f;

}  // namespace zd::ui
