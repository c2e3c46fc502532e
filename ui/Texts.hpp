/*
 * Holds the window's wording as string constants, grouped by the part of the page that shows them.
 * Some are plain sentences; others are printf formats, whose arguments must match in number, order
 * and type. A percent sign is doubled in a format and single in a plain text, so the two kinds
 * must not be mixed up. Others carry a Dear ImGui ID: nothing from ## or ### on is drawn, ##
 * leaves the caption in the ID, and ### makes the ID from that point on alone. Changing such a
 * tail changes the widget's identity.
 */
#pragma once
// The user interface's own sentences and names, as the window shows them.

namespace zd::ui::texts {

inline constexpr const char* kPageWindow = "TESK";
inline constexpr const char* kEngineUnreachable =
    "TESK' engine is not reachable from this window. Close and reopen the plugin window.";

// Amount card.
inline constexpr const char* kAmountNumber = "2";
inline constexpr const char* kAmountTitle = "HOW MUCH";
// The two leading spaces are part of the text: they keep it off a title drawn just before it on
// the same line.
inline constexpr const char* kAmountSubtitle = "  (each starts where TESK recommends; double-click = reset)";
inline constexpr const char* kCleanupLabel = "Clean-up";
inline constexpr const char* kCleanupTooltip =
    "Noise reduction (learned from the noise in the pauses), mains hum and steady whine,\n"
    "clicks between the phrases, quieter pauses.";
inline constexpr const char* kLevelLabel = "Level";
inline constexpr const char* kLevelTooltip =
    "Evens out the volume: every phrase to the same level, lines that trail off,\n"
    "loud and quiet syllables. Also tames pops and the tallest peaks.";
inline constexpr const char* kDeessLabel = "De-ess";
inline constexpr const char* kDeessTooltip =
    "Turns down harsh \"s\", \"sh\" and \"t\" sounds, measured against the voice around them.";
inline constexpr const char* kDemudLabel = "De-mud";
inline constexpr const char* kDemudTooltip =
    "Boom and mud: corrective EQ against a natural voice, and the low end\n"
    "and low mids eased back only where they build up.";
inline constexpr const char* kDebreathLabel = "De-breath";
// The three figures lie on one straight line of 0.08 dB per percent: 75 gives 6 dB, 100 gives 8
// and 150 gives 12, so a changed depth touches them all. The percent signs are single, so this has
// to be shown as plain text: read as a printf format, "% i" would ask for an argument.
inline constexpr const char* kDebreathTooltip =
    "(2.1) The breaths between the phrases, found by their sound and place: down 8 dB at 100 %, 12 dB at 150 %\n"
    "(75 % is the 6 dB TESK 2.0 applied). The words around them are never touched.";
// Takes the percentage itself, not a fraction: 75.0 gives "75%", while 0.75 would give "1%".
inline constexpr const char* kAmountFormat = "%.0f%%";
inline constexpr const char* kAmountOff = "off";
inline constexpr const char* kTargetCaption = "Loudness of the result";
// Starts with ##, so a combo with this label draws no caption beside it; the text serves as its
// ID.
inline constexpr const char* kTargetCombo = "##preptarget";
// The figures in these captions are only words. Nothing here ties them to the LUFS value a choice
// sets, so caption and value have to be changed together.
inline constexpr const char* kTargetHot = "-14 LUFS (hot)";
inline constexpr const char* kTarget16 = "-16 LUFS";
inline constexpr const char* kTargetStandard = "-18 LUFS (standard)";
inline constexpr const char* kTarget20 = "-20 LUFS";
inline constexpr const char* kTargetQuiet = "-23 LUFS (quiet)";
// The value brings its own minus sign: -1.0 gives "Peaks stay under -1 dBFS." Decimals are rounded
// away, so -1.2 would read the same.
inline constexpr const char* kCeilingFormat = "Peaks stay under %.0f dBFS.";

// Listen card.
inline constexpr const char* kListenNumber = "3";
inline constexpr const char* kListenTitle = "LISTEN";
inline constexpr const char* kListenSubtitle =
    "  top: the original at the same loudness, with the level ride TESK applied (green) - bottom: prepared";
inline constexpr const char* kWavePanel = "##prepwave";
inline constexpr const char* kWaveTooltip = "Click anywhere to listen from there";
inline constexpr const char* kWaveWorking = "Working on it...";
inline constexpr const char* kWaveNothing = "Nothing to show.";
inline constexpr const char* kWaveEmpty = "Load a vocal file to see and hear the result here.";
inline constexpr const char* kLaneOriginal = "ORIGINAL";
inline constexpr const char* kLanePrepared = "PREPARED";
// The button shows the words before ##. With two marks the whole string makes the ID, so the PLAY
// and PLAYING forms have different IDs although their tails are equal.
inline constexpr const char* kPlayPrepared = "PLAY PREPARED##pp";
inline constexpr const char* kPlayingPrepared = "PLAYING PREPARED##pp";
inline constexpr const char* kPlayOriginal = "PLAY ORIGINAL##po";
inline constexpr const char* kPlayingOriginal = "PLAYING ORIGINAL##po";
inline constexpr const char* kStop = "STOP##ps";
inline constexpr const char* kFromStart = "FROM START##pz";
inline constexpr const char* kOriginalTooltip = "The untouched recording, played at the same loudness as the prepared one";
// Takes two finished texts, not numbers: "0:05.3" and "3:25.4" give "0:05.3 / 3:25.4".
inline constexpr const char* kPlayTimeFormat = "%s / %s";
inline constexpr const char* kClockFormat = "%d:%04.1f";
inline constexpr const char* kStallNote = "No sound? The sound output is not running.";
inline constexpr const char* kStallAdvice = "Close TESK Vora and open it again.";
inline constexpr const char* kPlaysThrough = "Plays through your speakers or headphones.";
inline constexpr const char* kPlaysSilently = "No sound device found: playing silently.";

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
// The sign is part of the text, so the spread goes in as a positive size: 3.2 gives "+/- 3.2 dB".
inline constexpr const char* kValuePlusMinusDb = "+/- %.1f dB";
inline constexpr const char* kValueWholeDb = "%.0f dB";
// The + flag prints a sign on gains as well as on cuts: 2.0 gives "+2.0 dB", -1.5 gives "-1.5 dB"
// and zero gives "+0.0 dB".
inline constexpr const char* kValueSignedDb = "%+.1f dB";
inline constexpr const char* kValueDbfs = "%.1f dBFS";
// Both kHz formats expect a value already divided by 1000: 7200 Hz goes in as 7.2. This one rounds
// it to "7 kHz", the next keeps "7.2 kHz".
inline constexpr const char* kFrequencyWholeKhz = "%.0f kHz";
inline constexpr const char* kFrequencyKhz = "%.1f kHz";
inline constexpr const char* kFrequencyHz = "%.0f Hz";
inline constexpr const char* kWarnNoVoice =
    "No singing or rapping was found in this file: only its level and peaks were set.";
inline constexpr const char* kWarnClipped =
    "Clipped: the recording hits full scale. That distortion stays - record with less gain.";
inline constexpr const char* kWarnUnderTarget =
    "Its peaks keep it a little under the loudness target (turn LEVEL up to control them).";
// First the gap, then the level reached: with a target of -18 LUFS and a gap of 1.5 LU the
// arguments are 1.5 and -19.5.
inline constexpr const char* kWarnUnderTargetBy = "Its peaks keep it %.1f LU under the loudness target: about %.1f LUFS.";
inline constexpr const char* kGroupClean = "Clean";
inline constexpr const char* kGroupTone = "Tone";
inline constexpr const char* kGroupLevel = "Level";
inline constexpr const char* kGroupDeEss = "De-ess";
inline constexpr const char* kGroupAlign = "Align";
inline constexpr const char* kEntryJoin = ", ";
// Takes a finished frequency text, such as "80 Hz" made with kFrequencyHz, not a number.
inline constexpr const char* kEntryLowCut = "low cut %s";
inline constexpr const char* kEntryHum = "%.0f Hz hum notched";
// The minus is literal, so the reduction goes in positive: 12 gives "noise -12 dB", while -12
// would give "noise --12 dB". The closing %s takes a note or an empty string; the two notes below
// bring their own leading space and brackets.
inline constexpr const char* kEntryNoise = "noise -%.0f dB%s";
inline constexpr const char* kNoiseLightUnsteady = " (kept light: the background is not steady)";
inline constexpr const char* kNoiseLightNoPauses = " (kept light: no pauses to learn it from)";
inline constexpr const char* kEntryPausesSilent = "pauses already silent";
inline constexpr const char* kEntrySteadyTone = "a steady tone at %s";
inline constexpr const char* kEntrySteadyTones = "%d steady tones";
inline constexpr const char* kEntryPauses = "pauses -%.0f dB";
// Count, plural ending, reduction: 12, "s" and 8 give "12 breaths -8 dB". A count of 1 takes an
// empty ending and reads "1 breath -8 dB".
inline constexpr const char* kEntryBreaths = "%d breath%s -%.0f dB";
inline constexpr const char* kEntryClicks = "%d click%s";
inline constexpr const char* kEntryPops = "%d pop%s";
// Prints no unit, like the boom and mud entries below. The unit stands apart in kToneUnit, with
// its leading space, ready to follow a finished text.
inline constexpr const char* kEntryEq = "%s %s %+.1f";
inline constexpr const char* kEntryRings = "%d ring%s notched";
inline constexpr const char* kEntryBoom = "boom under %s up to -%.1f";
inline constexpr const char* kEntryMud = "mud build-ups up to -%.1f";
inline constexpr const char* kToneUnit = " dB";
// Two gains that show their own signs, then the phrase count and its plural ending: -3, 4.5, 12
// and "s" give "ride -3.0 to +4.5 dB over 12 phrases".
inline constexpr const char* kEntryRide = "ride %+.1f to %+.1f dB over %d phrase%s";
// Both minus signs are literal, so both sizes go in positive: 2.5 and 6 give "peaks -2.5 dB (max
// -6.0)".
inline constexpr const char* kEntryPeaks = "peaks -%.1f dB (max -%.1f)";
inline constexpr const char* kEntryHeadroom = "+%.1f dB headroom (phase rotation)";
inline constexpr const char* kEntryLimiter = "limiter max -%.1f dB";
// The quoted "s" is the sound itself, not a plural ending, and the %s is a finished frequency
// text. The arguments 14, "7.2 kHz", 3 and 6.5 give: 14 "s" sounds at 7.2 kHz, -3.0 dB (max -6.5).
inline constexpr const char* kEntryDeEss = "%d \"s\" sounds at %s, -%.1f dB (max -%.1f)";
inline constexpr const char* kEntryAlign = "to %s, up to %.0f ms";
inline constexpr const char* kNothingNeeded = "nothing needed";
inline constexpr const char* kLevelOff = "off";
// Fills the %s right after a counted noun. For a count of 1 that slot still needs an argument, an
// empty string.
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
// The trailing spaces set off whatever text is put behind it.
inline constexpr const char* kLeadMenuItem = "Lead:  ";
inline constexpr const char* kLeadReading = "Reading the lead...";
inline constexpr const char* kLeadNone = "No lead: takes keep their timing.";
inline constexpr const char* kLeadClearId = "##leadclear";
inline constexpr const char* kLeadClearTooltip =
    "No lead: takes are prepared as they are (the loaded one is done again)";
// The reason is joined on directly, so the colon and the trailing space have to stay.
inline constexpr const char* kAlignLeadErrorPrefix = "Lead not loaded: ";
inline constexpr const char* kAlignPickHint = "Pick the lead vocal; every double you load then lands on its timing.";
inline constexpr const char* kAlignHardlyTogether =
    "They hardly sing together (%.1f s): same song position for both?";
inline constexpr const char* kAlignAligned = "Aligned: moved up to %.0f ms (typically %.0f), %.1f s sung together.";
// The fit goes in as a percentage: 62.0 gives "fit 62 %", while a fraction of 0.62 would read "fit
// 1 %".
inline constexpr const char* kAlignPoorFit =
    "Timed, but these may not be the same words (fit %.0f %%) - listen first.";
inline constexpr const char* kAlignNotAlignedPrefix = "Not aligned (prepared as it is): ";
inline constexpr const char* kAlignLining = "Lining the take up with the lead...";
// Before a double is loaded: no take yet, or the take on show is the lead itself.
inline constexpr const char* kAlignBeforeDouble = "Takes loaded now are lined up with the lead.";
// Four arguments in this order: a finished sentence for the first line, the ms behind the lead,
// the ms ahead of it, and the fit in percent. The words give the direction, so both times go in
// positive; a minus sign would contradict "behind" or "ahead".
inline constexpr const char* kAlignResultTooltip =
    "%s\n\nThe take sat up to %.0f ms behind the lead and up to %.0f ms ahead of it.\n"
    "Fit of the two performances: %.0f %%. Pitch and tone were not changed - only the timing.";

// File panels.
inline constexpr const char* kSavePanelTitle = "Save the prepared vocal";
inline constexpr const char* kOpenPanelTitle = "Load a raw vocal recording";
// The same list of formats stands in kLoadTooltip, kFormatHint and kFooterTagline, so a change in
// the file types that can be read touches all four texts.
inline constexpr const char* kOpenPanelMessage = "A WAV, MP3, FLAC or AIFF file - the original is never changed";
// Caption of the save panel's one file type.
inline constexpr const char* kSavePanelFilter = "WAV";

// Load card. The progress line is a format: the word, then the percentage ("%%" shows as "%").
inline constexpr const char* kLoadCardNumber = "1";
inline constexpr const char* kLoadCardTitle = "LOAD A RAW VOCAL";
// The word goes in without dots, which the format adds: "Preparing" and 42.0 give "Preparing...
// 42 %".
inline constexpr const char* kProgressFormat = "%s...  %.0f %%";
inline constexpr const char* kProgressLoading = "Loading";
inline constexpr const char* kProgressAnalyzing = "Analyzing";
inline constexpr const char* kProgressPreparing = "Preparing";
inline constexpr const char* kCancelButton = "Cancel##prep";
// An ID with no visible words. The captions below hold no ID part, so drawing one or another of
// them leaves the button's identity alone.
inline constexpr const char* kLoadButtonId = "##prepload";
inline constexpr const char* kLoadDropHere = "DROP IT HERE";
inline constexpr const char* kLoadAnother = "LOAD ANOTHER FILE";
inline constexpr const char* kLoadVocal = "LOAD VOCAL FILE";
inline constexpr const char* kLoadTooltip =
    "Pick a WAV, MP3, FLAC or AIFF file in the file manager's window.\n"
    "Or copy the file's path in the file manager (Ctrl+C) and press Ctrl+V here.";
inline constexpr const char* kLoadMenuId = "##prepmenu";
inline constexpr const char* kLoadMenuItemId = "##prepmenuload";
// Ends in two spaces, which keep it apart from text joined on behind it.
inline constexpr const char* kLoadMenuLoad = "Load  ";
inline constexpr const char* kLoadMenuDisabled = "Load the copied file";
inline constexpr const char* kLoadMenuHelp =
    "In the file manager: copy the audio file (Ctrl+C),\nthen right-click this button again.";
inline constexpr const char* kNoticePrefix = "Not loaded - ";
// Why a paste or a drop loaded nothing, shown after kNoticePrefix (and the name in quotes,
// when there is one). A file that is not audio gets the reader's own sentence.
inline constexpr const char* kPasteNamesNoFile =
    "The clipboard names no file. Copy the audio file in the file manager (Ctrl+C), then press Ctrl+V here.";
inline constexpr const char* kPathIsFolder = "This is a folder. Copy or drop the audio file itself.";
inline constexpr const char* kPathIsGone = "The file is not there any more (moved or deleted?).";
// One file left over gets its own sentence, because the counted one below is worded for several:
// three files dropped leave two, "2 more dropped files".
inline constexpr const char* kDropOneOtherLeft = "Only the first file dropped is loaded.";
// Format: how many other files were dropped with the one loaded.
inline constexpr const char* kDropOthersLeftFormat = "%d more dropped files: only the first one is loaded.";
// Format: the name of the file that stays loaded.
inline constexpr const char* kStillLoadedTooltip = "Still loaded: %s\n(click to hide this note)";
inline constexpr const char* kCloseButtonId = "##prepclose";
inline constexpr const char* kUnloadTooltip = "Unload this file (a saved WAV stays where it is)";
inline constexpr const char* kPanelFailedWithFile =
    "No file window? Drag a file here, or copy it in the file manager and right-click the button.";
// Adjacent literals are joined with nothing between them, so the space after "and" at the end of
// the first piece is needed.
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
// A format: the name of the file SAVE will write.
inline constexpr const char* kSaveTooltipReady = "Saves next to the original as \"%s\" - the original is never changed";
inline constexpr const char* kSaveTooltipSaving = "Saving...";
inline constexpr const char* kSaveTooltipBusy = "TESK is still preparing the take - a moment";
// The "1" is the number on the load card (kLoadCardNumber), and "above" is its place on the page.
// Renumbering or moving the cards means rewording this.
inline constexpr const char* kSaveTooltipLoadFirst =
    "Load a raw vocal file first (1, above): TESK prepares it, then this saves the result next to it";
inline constexpr const char* kSaveAsButton = "Save as...";
inline constexpr const char* kBitsComboId = "##prepbits";
inline constexpr const char* kBits24 = "24-bit";
inline constexpr const char* kBits32 = "32-bit float";
inline constexpr const char* kBits16 = "16-bit";
// The saved file's text is joined on directly, so the trailing space has to stay.
inline constexpr const char* kSavedPrefix = "Saved: ";
inline constexpr const char* kSaveHint = "Written next to the original, at its sample rate. Drag it onto a new track.";

// Header.
inline constexpr const char* kBadgeWord = "TESK";
inline constexpr const char* kBrandWord = "ZUZO";
inline constexpr const char* kTaglineTop = "RAW VOCAL IN";
inline constexpr const char* kTaglineBottom = "MIX-READY WAV OUT";
// Unlike the other IDs here it has no ## in front, so a widget that draws its label would show
// this word.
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
// Dear ImGui finds a popup by its ID: opening and beginning it take the same string at the same
// level of the ID stack, or the popup does not appear. The same goes for the other menu IDs in
// these texts.
inline constexpr const char* kThemePopupId = "##themepop";
inline constexpr const char* kThemeTooltipLight =
    "Theme: LIGHT - click for DARK / LIGHT and the SOFTNESS slider\n(remembered on this computer)";
inline constexpr const char* kThemeTooltipDark =
    "Theme: DARK - click for DARK / LIGHT and the SOFTNESS slider\n(remembered on this computer)";
inline constexpr const char* kThemeCaption = "THEME";
// The six leading spaces are as many as in kThemeIconRoom. They push the word to the right to
// leave room in front of it, so the three strings have to change together.
inline constexpr const char* kThemeDarkButton = "      DARK##tmd";
inline constexpr const char* kThemeLightButton = "      LIGHT##tml";
inline constexpr const char* kThemeDarkWord = "DARK";
inline constexpr const char* kThemeLightWord = "LIGHT";
inline constexpr const char* kThemeIconRoom = "      ";
// Takes an unsigned number and builds a name from it: 3 gives "tab3".
inline constexpr const char* kThemeArtFormat = "tab%u";
inline constexpr const char* kSoftnessCaptionLight = "SOFTNESS  (white ... gray)";
inline constexpr const char* kSoftnessCaptionDark = "SOFTNESS  (black ... charcoal)";
inline constexpr const char* kSoftnessSliderId = "##themesoft";
// Takes a whole percentage as an int: 60 gives "60 %". A float argument would not match %d.
inline constexpr const char* kSoftnessFormat = "%d %%";
inline constexpr const char* kSoftnessTooltipLight =
    "Softness of the LIGHT theme: to the right the white cards turn a calmer light gray\n"
    "(Ctrl+click to type a value; remembered on this computer)";
inline constexpr const char* kSoftnessTooltipDark =
    "Softness of the DARK theme: to the right the black and gray turn a little lighter\n"
    "(Ctrl+click to type a value; remembered on this computer)";
inline constexpr const char* kSoftnessReset = "RESET##tsr";
// The 60 here and the 0 in the DARK text are written out, not filled in by an argument. If a
// theme's own softness changes, its sentence has to be edited too.
inline constexpr const char* kSoftnessResetTooltipLight = "Back to the LIGHT theme's own softness (60 %%)";
inline constexpr const char* kSoftnessResetTooltipDark = "Back to the DARK theme's own softness (0 %%)";

// Footer.
inline constexpr const char* kFooterTagline =
    "WAV, MP3, FLAC or AIFF in  -  a clean, even, mix-ready WAV out. The original is never changed.";
// The version is typed out as part of the text, so a new version number has to be entered here by
// hand.
inline constexpr const char* kFooterVersion = "TESK Vora 1.0.0";

// Tooltip of the size button over the header badge; %s is the current size's letter.
inline constexpr const char* kWindowSizeTooltip = "Window size %s\nClick: S, M, L, XL in turn; right-click: M";

// Edit history. The entry label of several changes is their count followed by the suffix.
inline constexpr const char* kChangesSuffix = " changes";
// The entry's label follows directly: with a label of "3 changes" the line reads "Undo: 3
// changes".
inline constexpr const char* kUndoPrefix = "Undo: ";
inline constexpr const char* kRedoPrefix = "Redo: ";
inline constexpr const char* kUndoShortcut = "Ctrl+Z";

// Knob menu. The default item reads kKnobMenuDefault, the value, then kKnobMenuDefaultId.
inline constexpr const char* kKnobMenuId = "##knobmenu";
inline constexpr const char* kKnobMenuDefault = "Back to default  (";
// Closes the bracket and sets the ID. With a value text of "75%" the item shows "Back to default
// (75%)", and since ### drops what stands before it from the ID, the item stays the same one
// whatever the value is.
inline constexpr const char* kKnobMenuDefaultId = ")###kdef";
inline constexpr const char* kKnobMenuTypeHint = "Type a value, then Enter:";
inline constexpr const char* kKnobMenuField = "##kedit";
// Format: the lowest and the highest value texts.
inline constexpr const char* kKnobMenuRange = "from %s to %s";
inline constexpr const char* kKnobMenuFineHint = "Fine: hold Shift while dragging or turning the wheel";
// Holds the ID alone, to go behind a caption that changes with the entry to undo. The ### keeps
// the item's ID the same whichever label stands in front.
inline constexpr const char* kKnobMenuUndoId = "###kundo";

}  // namespace zd::ui::texts
