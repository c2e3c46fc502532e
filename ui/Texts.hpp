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

// Load card. The progress line is a format: the word, then the percentage ("%%" shows as "%").
inline constexpr const char* kLoadCardNumber = "1";
inline constexpr const char* kLoadCardTitle = "LOAD A RAW VOCAL";
inline constexpr const char* kProgressFormat = "%s...  %.0f %%";
inline constexpr const char* kProgressLoading = "Loading";
inline constexpr const char* kProgressAnalyzing = "Analyzing";
inline constexpr const char* kProgressPreparing = "Preparing";
inline constexpr const char* kCancelButton = "Cancel##prep";
inline constexpr const char* kLoadButtonId = "##prepload";
inline constexpr const char* kLoadDropHere = "DROP IT HERE";
inline constexpr const char* kLoadAnother = "LOAD ANOTHER FILE";
inline constexpr const char* kLoadVocal = "LOAD VOCAL FILE";
inline constexpr const char* kLoadTooltip =
    "Pick a WAV, MP3, FLAC or AIFF file in the file manager's window.\n"
    "Or copy the file's path in the file manager (Ctrl+C) and press Ctrl+V here.";
inline constexpr const char* kLoadMenuId = "##prepmenu";
inline constexpr const char* kLoadMenuItemId = "##prepmenuload";
inline constexpr const char* kLoadMenuLoad = "Load  ";
inline constexpr const char* kLoadMenuDisabled = "Load the copied file";
inline constexpr const char* kLoadMenuHelp =
    "In the file manager: copy the audio file (Ctrl+C),\nthen right-click this button again.";
inline constexpr const char* kNoticePrefix = "Not loaded - ";
// Format: the name of the file that stays loaded.
inline constexpr const char* kStillLoadedTooltip = "Still loaded: %s\n(click to hide this note)";
inline constexpr const char* kCloseButtonId = "##prepclose";
inline constexpr const char* kUnloadTooltip = "Unload this file (a saved WAV stays where it is)";
inline constexpr const char* kPanelFailedWithFile =
    "No file window? Drag a file here, or copy it in the file manager and right-click the button.";
inline constexpr const char* kPanelFailedNoFile =
    "The file window did not open. Drag the file onto this window, or copy it in the file manager and "
    "right-click the button.";
inline constexpr const char* kFormatHint = "WAV, MP3, FLAC or AIFF. Pick the file - the original is never changed.";
// Format: format name, rate in kHz, channels word, length.
inline constexpr const char* kFactsFormat = "%s  |  %.1f kHz  |  %s  |  %s";
inline constexpr const char* kStereo = "stereo";
inline constexpr const char* kMono = "mono";
// Format: whole minutes, remaining seconds.
inline constexpr const char* kLengthFormat = "%d:%04.1f";
inline constexpr const char* kVerdictSame = "Same on both sides: prepared as mono.";
inline constexpr const char* kVerdictLeft = "Vocal on the left only: prepared as mono.";
inline constexpr const char* kVerdictRight = "Vocal on the right only: prepared as mono.";
inline constexpr const char* kVerdictStereo = "A real stereo recording: kept in stereo.";

// Save card.
inline constexpr const char* kSaveCardNumber = "6";
inline constexpr const char* kSaveCardTitle = "SAVE";
inline constexpr const char* kSaveButtonId = "##prepsave";
inline constexpr const char* kSaveCaption = "SAVE MIX-READY WAV";
inline constexpr const char* kSavingCaption = "SAVING...";
inline constexpr const char* kSaveTooltipReady =
    "Saves next to the original as \"<name> (TESK Vora).wav\" - the original is never changed";
inline constexpr const char* kSaveTooltipSaving = "Saving...";
inline constexpr const char* kSaveTooltipBusy = "TESK is still preparing the take - a moment";
inline constexpr const char* kSaveTooltipLoadFirst =
    "Load a raw vocal file first (1, above): TESK prepares it, then this saves the result next to it";
inline constexpr const char* kSaveAsButton = "Save as...";
inline constexpr const char* kBitsComboId = "##prepbits";
inline constexpr const char* kBits24 = "24-bit";
inline constexpr const char* kBits32 = "32-bit float";
inline constexpr const char* kBits16 = "16-bit";
inline constexpr const char* kSavedPrefix = "Saved: ";
inline constexpr const char* kSaveHint = "Written next to the original, at its sample rate. Drag it onto a new track.";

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
