#pragma once
// The user interface's own sentences and names, as the window shows them.

namespace zd::ui_texts {

inline constexpr const char* kPageWindow = "TESK";
inline constexpr const char* kEngineUnreachable =
    "TESK' engine is not reachable from this window. Close and reopen the plugin window.";

// File panels.
inline constexpr const char* kSavePanelTitle = "Save the prepared vocal";
inline constexpr const char* kOpenPanelTitle = "Load a raw vocal recording";
inline constexpr const char* kOpenPanelMessage = "A WAV, MP3, FLAC or AIFF file - the original is never changed";
// Caption of the save panel's one file type.
inline constexpr const char* kSavePanelFilter = "WAV";

// Header.
inline constexpr const char* kBadgeWord = "TESK";
inline constexpr const char* kBrandWord = "ZUZO";
inline constexpr const char* kTaglineTop = "RAW VOCAL IN";
inline constexpr const char* kTaglineBottom = "MIX-READY WAV OUT";
inline constexpr const char* kSizeButtonId = "tesk";
inline constexpr const char* kLogoButtonId = "##logo";
inline constexpr const char* kLogoTooltip = "Orlenby";

// Words of the status pill.
inline constexpr const char* kPillNoFile = "NO FILE";
inline constexpr const char* kPillLoading = "LOADING";
inline constexpr const char* kPillAnalyzing = "ANALYZING";
inline constexpr const char* kPillPreparing = "PREPARING";
inline constexpr const char* kPillPrepared = "PREPARED";
inline constexpr const char* kPillPlayingOriginal = "PLAYING ORIGINAL";
inline constexpr const char* kPillPlayingPrepared = "PLAYING PREPARED";
inline constexpr const char* kPillCantPrepare = "CAN'T PREPARE";
inline constexpr const char* kPillSaving = "SAVING";
inline constexpr const char* kPillAligning = "ALIGNING";

// Theme button and popup. The RESET tooltips are formats ("%%" shows as "%").
inline constexpr const char* kThemeButtonId = "##theme";
inline constexpr const char* kThemePopupId = "##themepop";
inline constexpr const char* kThemeTooltipLight =
    "Theme: LIGHT - click for DARK / LIGHT and the SOFTNESS slider\n(remembered on this computer)";
inline constexpr const char* kThemeTooltipDark =
    "Theme: DARK - click for DARK / LIGHT and the SOFTNESS slider\n(remembered on this computer)";
inline constexpr const char* kThemeCaption = "THEME";
inline constexpr const char* kThemeDarkButton = "      DARK##tmd";
inline constexpr const char* kThemeLightButton = "      LIGHT##tml";
inline constexpr const char* kThemeDarkWord = "DARK";
inline constexpr const char* kThemeLightWord = "LIGHT";
inline constexpr const char* kThemeIconRoom = "      ";
inline constexpr const char* kThemeArtFormat = "tab%u";
inline constexpr const char* kSoftnessCaptionLight = "SOFTNESS  (white ... gray)";
inline constexpr const char* kSoftnessCaptionDark = "SOFTNESS  (black ... charcoal)";
inline constexpr const char* kSoftnessSliderId = "##themesoft";
inline constexpr const char* kSoftnessFormat = "%d %%";
inline constexpr const char* kSoftnessTooltipLight =
    "Softness of the LIGHT theme: to the right the white cards turn a calmer light gray\n"
    "(Ctrl+click to type a value; remembered on this computer)";
inline constexpr const char* kSoftnessTooltipDark =
    "Softness of the DARK theme: to the right the black and gray turn a little lighter\n"
    "(Ctrl+click to type a value; remembered on this computer)";
inline constexpr const char* kSoftnessReset = "RESET##tsr";
inline constexpr const char* kSoftnessResetTooltipLight = "Back to the LIGHT theme's own softness (60 %%)";
inline constexpr const char* kSoftnessResetTooltipDark = "Back to the DARK theme's own softness (0 %%)";

// Footer.
inline constexpr const char* kFooterTagline =
    "WAV, MP3, FLAC or AIFF in  -  a clean, even, mix-ready WAV out. The original is never changed.";
inline constexpr const char* kFooterVersion = "TESK Vora 1.0.0";

// Tooltip of the size button over the header badge; %s is the current size's letter.
inline constexpr const char* kWindowSizeTooltip = "Window size %s\nClick: S, M, L, XL in turn; right-click: M";

}  // namespace zd::ui_texts
