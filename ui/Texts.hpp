#pragma once
// The user interface's own sentences and names, as the window shows them.

namespace zd::ui_texts {

inline constexpr const char* kPageWindow = "TESK";
inline constexpr const char* kEngineUnreachable =
    "TESK' engine is not reachable from this window. Close and reopen the plugin window.";

// Report card. Entry and row formats are printf formats of the card's figures.
inline constexpr const char* kReportNumber = "4";
inline constexpr const char* kReportTitle = "WHAT IT DID";
inline constexpr const char* kReportPlaceholder =
    "After a file is loaded, the measurements before and after and every correction TESK made appear here.";
inline constexpr const char* kReportBefore = "before";
inline constexpr const char* kReportAfter = "after";
inline constexpr const char* kRowLoudness = "Loudness";
inline constexpr const char* kRowPhraseSpread = "Phrase spread";
inline constexpr const char* kRowSyllableSpread = "Syllable spread";
inline constexpr const char* kRowNoiseVsVoice = "Noise vs voice";
inline constexpr const char* kRowSibilanceVsVoice = "\"S\" vs voice";
inline constexpr const char* kRowLowMids = "Low mids";
inline constexpr const char* kRowHighestPeak = "Highest peak";
inline constexpr const char* kValueLufs = "%.1f LUFS";
inline constexpr const char* kValueDb = "%.1f dB";
inline constexpr const char* kValuePlusMinusDb = "+/- %.1f dB";
inline constexpr const char* kValueWholeDb = "%.0f dB";
inline constexpr const char* kValueSignedDb = "%+.1f dB";
inline constexpr const char* kValueDbfs = "%.1f dBFS";
inline constexpr const char* kFrequencyWholeKhz = "%.0f kHz";
inline constexpr const char* kFrequencyKhz = "%.1f kHz";
inline constexpr const char* kFrequencyHz = "%.0f Hz";
inline constexpr const char* kWarnNoVoice =
    "No singing or rapping was found in this file: only its level and peaks were set.";
inline constexpr const char* kWarnClipped =
    "Clipped: the recording hits full scale. That distortion stays - record with less gain.";
inline constexpr const char* kWarnUnderTarget =
    "Its peaks keep it a little under the loudness target (turn LEVEL up to control them).";
inline constexpr const char* kGroupClean = "Clean";
inline constexpr const char* kGroupTone = "Tone";
inline constexpr const char* kGroupLevel = "Level";
inline constexpr const char* kGroupDeEss = "De-ess";
inline constexpr const char* kGroupAlign = "Align";
inline constexpr const char* kEntryJoin = ", ";
inline constexpr const char* kEntryLowCut = "low cut %s";
inline constexpr const char* kEntryHum = "%.0f Hz hum notched";
inline constexpr const char* kEntryNoise = "noise -%.0f dB%s";
inline constexpr const char* kNoiseLightUnsteady = " (kept light: the background is not steady)";
inline constexpr const char* kNoiseLightNoPauses = " (kept light: no pauses to learn it from)";
inline constexpr const char* kEntryPausesSilent = "pauses already silent";
inline constexpr const char* kEntrySteadyTone = "a steady tone at %s";
inline constexpr const char* kEntrySteadyTones = "%d steady tones";
inline constexpr const char* kEntryPauses = "pauses -%.0f dB";
inline constexpr const char* kEntryBreaths = "%d breath%s -%.0f dB";
inline constexpr const char* kEntryClicks = "%d click%s";
inline constexpr const char* kEntryPops = "%d pop%s";
inline constexpr const char* kEntryEq = "%s %s %+.1f";
inline constexpr const char* kEntryRings = "%d ring%s notched";
inline constexpr const char* kEntryBoom = "boom under %s up to -%.1f";
inline constexpr const char* kEntryMud = "mud build-ups up to -%.1f";
inline constexpr const char* kToneUnit = " dB";
inline constexpr const char* kEntryRide = "ride %+.1f to %+.1f dB over %d phrase%s";
inline constexpr const char* kEntryPeaks = "peaks -%.1f dB (max -%.1f)";
inline constexpr const char* kEntryHeadroom = "+%.1f dB headroom (phase rotation)";
inline constexpr const char* kEntryLimiter = "limiter max -%.1f dB";
inline constexpr const char* kEntryDeEss = "%d \"s\" sounds at %s, -%.1f dB (max -%.1f)";
inline constexpr const char* kEntryAlign = "to %s, up to %.0f ms";
inline constexpr const char* kNothingNeeded = "nothing needed";
inline constexpr const char* kLevelOff = "off";
inline constexpr const char* kPluralS = "s";

// Align card.
inline constexpr const char* kAlignNumber = "5";
inline constexpr const char* kAlignTitle = "ALIGN TO LEAD";
inline constexpr const char* kAlignSubtitle = "doubles, harmonies, ad-libs";
// The lead button keeps one ID ("###lead") whatever its caption says.
inline constexpr const char* kLeadButtonReading = "READING...###lead";
inline constexpr const char* kLeadButtonLoaded = "LEAD FILE...###lead";
inline constexpr const char* kLeadButtonPick = "PICK THE LEAD###lead";
inline constexpr const char* kLeadButtonTooltip =
    "The lead vocal, exported from the same song position as the takes.\n"
    "Every take you load from then on is timed to it, syllable by syllable.\n"
    "Right-click: use the file you copied in the file manager.";
inline constexpr const char* kLeadMenuId = "##leadmenu";
inline constexpr const char* kLeadMenuEmpty = "Copy the lead's file in the file manager first";
inline constexpr const char* kLeadMenuItem = "Lead:  ";
inline constexpr const char* kLeadReading = "Reading the lead...";
inline constexpr const char* kLeadNone = "No lead: takes keep their timing.";
inline constexpr const char* kLeadClearId = "##leadclear";
inline constexpr const char* kLeadClearTooltip =
    "No lead: takes are prepared as they are (the loaded one is done again)";
inline constexpr const char* kAlignLeadErrorPrefix = "Lead not loaded: ";
inline constexpr const char* kAlignPickHint = "Pick the lead vocal; every double you load then lands on its timing.";
inline constexpr const char* kAlignHardlyTogether =
    "They hardly sing together (%.1f s): same song position for both?";
inline constexpr const char* kAlignAligned = "Aligned: moved up to %.0f ms (typically %.0f), %.1f s sung together.";
inline constexpr const char* kAlignPoorFit =
    "Timed, but these may not be the same words (fit %.0f %%) - listen first.";
inline constexpr const char* kAlignNotAlignedPrefix = "Not aligned (prepared as it is): ";
inline constexpr const char* kAlignLining = "Lining the take up with the lead...";
inline constexpr const char* kAlignLoadHint =
    "Load a double, harmony or ad-lib take above: it is lined up with the lead first.";
inline constexpr const char* kAlignResultTooltip =
    "%s\n\nThe take sat up to %.0f ms behind the lead and up to %.0f ms ahead of it.\n"
    "Fit of the two performances: %.0f %%. Pitch and tone were not changed - only the timing.";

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
