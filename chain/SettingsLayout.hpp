/*
 * Gives each of the 683 floats in a chain settings block a fixed position, and proves at compile
 * time that the positions leave no gap and no overlap. Constants in idx name single values, while
 * small constexpr functions turn a band or score figure number into an index for the repeated
 * records. The table kFields lists the same constants again as ranges in index order, each with a
 * label and a reader tag, and isValidLayout and tilesBlock walk that table from index 0 to the
 * end. SettingsDefaults.hpp builds its list from these names, and Settings takes its size and band
 * accessors from here. Adding or moving a field means changing its constant and its row in kFields
 * together, or the build stops.
 */
#pragma once
// Where every value of the chain settings block lives. This is the only file
// that spells an index as a number: readers and writers of the block use the
// names below, so an index cannot drift between the fitting and the engine.
//
// The block is 683 floats. A switch counts as on above 0.5; levels are dB,
// frequencies Hz, times ms unless the name says seconds; -100 on a send level
// means off, -99 marks a measure that was not made, -200 an empty noise point.
// Counts (notches, clicks, genre, preset numbers) are whole numbers stored as
// floats. kFields at the end tiles the block and is checked at compile time.
#include <array>
#include <cmath>
#include <cstddef>

namespace zd::chain {

// Settings allocates exactly this many floats, 683 * 4 = 2732 bytes. Because the stored block
// carries no version, changing the size or moving an index changes what already stored blocks
// mean, and nothing in their data tells which layout wrote them.
inline constexpr int kSettingsSize = 683;

namespace idx {

// --- Front end -------------------------------------------------------------
inline constexpr int kChainOn = 0;
inline constexpr int kBuiltFromStyle = 1;  // chain made from the style without a take
inline constexpr int kInputTrim = 2;
inline constexpr int kCleanupThreshold = 3;
inline constexpr int kCleanupRatio = 4;
inline constexpr int kCleanupRange = 5;
inline constexpr int kRiderTarget = 6;  // K-weighted
inline constexpr int kRiderRange = 7;
inline constexpr int kRiderGate = 8;
inline constexpr int kRiderSpeed = 9;
// The detector of this stage has its own frequency far away, at kPlosiveDetectorFrequency (466).
// While that one is 0, which is its default, changing this value moves the detector too.
inline constexpr int kPlosiveFrequency = 10;
inline constexpr int kPlosiveThreshold = 11;
// Not in the defaults list, so it starts at 0 although the frequency and threshold before it start
// at 150 and 40. The ranges of both dynamic bands, de-esser 2 and tone hold start at 0 in the same
// way.
inline constexpr int kPlosiveRange = 12;

// --- Eleven EQ band records -------------------------------------------------
// Band k occupies eqBand(k) .. eqBand(k) + 7 as {on, type, Hz, gain dB, Q,
// slope dB/oct, dynamics range dB, extra (the dynamic threshold dB)}.
inline constexpr int kEqBands = 13;
// Eight user bands plus three further ones. The records fill indices 13 to 100, so one more band
// would run into kComp1Threshold at 101; the static_assert on eqBand(kEqBandCount) below refuses
// that.
inline constexpr int kEqBandCount = 11;
// Both record kinds have field offsets 0 to 7. SettingsDefaults.hpp sizes its two default records
// with this constant and fills them by position, so a new field needs a new stride, a value in
// both records and new positions for everything behind them.
inline constexpr int kRecordStride = 8;  // EQ and bank band records alike

// These are offsets inside one record, not indices into the block: add them to eqBand(k) or pass
// them to eqField. The default record {0, 0, 1000, 0, 0.7, 24, 0, 0} is written in this same
// order, so swapping two offsets without swapping the values there would silently give a band the
// wrong defaults.
inline constexpr int kEqOn = 0;
inline constexpr int kEqType = 1;
inline constexpr int kEqFrequency = 2;
inline constexpr int kEqGain = 3;
inline constexpr int kEqQ = 4;
inline constexpr int kEqSlope = 5;
inline constexpr int kEqDynamics = 6;
inline constexpr int kEqExtra = 7;

// Band numbers, named after the user's EQ band that adjusts each.
inline constexpr int kLowCutBand = 0;
inline constexpr int kLowBand = 1;
inline constexpr int kBodyBand = 2;
inline constexpr int kMudBand = 3;
inline constexpr int kBoxBand = 4;
inline constexpr int kPresenceBand = 5;
inline constexpr int kAirBand = 6;
inline constexpr int kHighCutBand = 7;
// Equals kUserEqBandCount, because the further bands follow directly after bands 0 to 7. The first
// of them starts at index 13 + 8 * 8 = 77.
inline constexpr int kFirstFurtherBand = 8;  // 8, 9, 10: ring notches and further cuts
inline constexpr int kUserEqBandCount = 8;   // bands 0..7 carry a user adjustment
inline constexpr int kFurtherBandCount = 3;

// Does no range check. Band 3 starts at 13 + 8 * 3 = 37, but band 11 gives 101, which is
// kComp1Threshold, so a caller that loops too far would overwrite compressor settings without any
// error.
constexpr int eqBand(int band) { return kEqBands + kRecordStride * band; }
// The gain of the mud band, eqField(kMudBand, kEqGain), is 37 + 3 = 40. The field must stay in
// 0..7; a larger one lands in the next band's record.
constexpr int eqField(int band, int field) { return eqBand(band) + field; }

// Band types.
inline constexpr int kTypeBell = 0;
// The type is saved in the block as a float, so these numbers are part of the stored format:
// renumbering them would turn the bands of existing blocks into other shapes. Bell is 0 and
// therefore also what a zeroed type field means.
inline constexpr int kTypeLowShelf = 1;
inline constexpr int kTypeHighShelf = 2;
inline constexpr int kTypeLowCut = 3;
inline constexpr int kTypeHighCut = 4;
inline constexpr int kTypeNotch = 5;

// --- Compressors, de-esser 1, saturation, output ----------------------------
inline constexpr int kComp1Threshold = 101;
inline constexpr int kComp1Ratio = 102;
inline constexpr int kComp1Knee = 103;
inline constexpr int kComp1Attack = 104;
inline constexpr int kComp1Release = 105;
inline constexpr int kComp1Makeup = 106;
// The engine reads this value. A fitting value with a similar name sits at
// kComp1TypicalReductionCopy (165) and is a separate float.
inline constexpr int kComp1TypicalReduction = 107;
inline constexpr int kComp1Amount = 108;
inline constexpr int kComp2Threshold = 109;
inline constexpr int kComp2Ratio = 110;
inline constexpr int kComp2Knee = 111;
inline constexpr int kComp2Attack = 112;
inline constexpr int kComp2Release = 113;
// A second release time beside kComp2Release, both in ms. The defaults keep them far apart, 80 for
// the normal and 900 for the slow one.
inline constexpr int kComp2SlowRelease = 114;
inline constexpr int kComp2Makeup = 115;
inline constexpr int kComp2TypicalReduction = 116;
inline constexpr int kDeEsser1Frequency = 117;
inline constexpr int kDeEsser1Split = 118;
inline constexpr int kDeEsser1Threshold = 119;
inline constexpr int kDeEsser1Ratio = 120;
inline constexpr int kDeEsser1Range = 121;
inline constexpr int kDeEsser1TypicalReduction = 122;
inline constexpr int kSaturationType = 123;  // 0 tube, 1 tape, 2 grit
inline constexpr int kSaturationDrive = 124;
// Mix and air are not in the defaults list and start at 0, while drive starts at 1 and tone at
// 3200 Hz.
inline constexpr int kSaturationMix = 125;
inline constexpr int kSaturationAir = 126;
inline constexpr int kSaturationTone = 127;
inline constexpr int kOutputGain = 128;

// --- FX sends --------------------------------------------------------------
inline constexpr int kPlateSize = 129;
inline constexpr int kPlateDecay = 130;  // seconds
inline constexpr int kPlatePreDelay = 131;
inline constexpr int kPlateLowCut = 132;
inline constexpr int kPlateHighCut = 133;
inline constexpr int kPlateDamping = 134;
// Off has to be written as -100, because a zeroed send would mean 0 dB, which is full level. That
// is why the plate, echo and ADT sends all have an entry in the defaults list instead of relying
// on the 0 that unlisted indices get.
inline constexpr int kPlateSend = 135;
inline constexpr int kPlateDuckDepth = 136;
// Both beat times default to 1 and count only while kEchoFreeTime is not above 0. The block's own
// kTempo is tagged as a fitting field, so the engine does not take the tempo for these beats from
// there.
inline constexpr int kEchoTimeLeft = 137;  // beats
inline constexpr int kEchoTimeRight = 138;
inline constexpr int kEchoFreeTime = 139;  // ms; above 0 sets both lines
inline constexpr int kEchoFeedback = 140;
inline constexpr int kEchoCrossFeed = 141;
inline constexpr int kEchoInputBalance = 142;
inline constexpr int kEchoLowCut = 143;
inline constexpr int kEchoHighCut = 144;
inline constexpr int kEchoSend = 145;
inline constexpr int kEchoDuckDepth = 146;
inline constexpr int kAdtSend = 147;
inline constexpr int kAdtWidth = 148;

// --- Fitting values 149..220 ------------------------------------------------
inline constexpr int kTempo = 149;
inline constexpr int kFxExcerptLoudness = 150;
inline constexpr int kPlateReturnLoudness = 151;
inline constexpr int kPlateResponse = 152;
inline constexpr int kEchoReturnLoudness = 153;
inline constexpr int kEchoResponse = 154;
inline constexpr int kComp1WantedReduction = 155;
inline constexpr int kComp1MakeupPerDb = 156;
inline constexpr int kComp2MeanReduction = 157;
inline constexpr int kComp2MakeupPerDb = 158;
inline constexpr int kDeEssExcessTarget = 159;
inline constexpr int kVoiceF0Median = 160;
inline constexpr int kDeEssExcessBefore = 161;
inline constexpr int kDeEssExcessAfter = 162;
inline constexpr int kComp2SpreadIn = 163;
inline constexpr int kOutputLoudnessSpread = 164;
// Nothing in the block ties this float to kComp1TypicalReduction (107): writing one leaves the
// other as it was. The engine reads 107, and this one travels with the block for the fitting.
inline constexpr int kComp1TypicalReductionCopy = 165;
inline constexpr int kComp2MeanReductionCopy = 166;
inline constexpr int kDeEssMedianReduction = 167;
inline constexpr int kOutputActiveLoudness = 168;
inline constexpr int kToneFitTop = 169;
inline constexpr int kSoundingSeconds = 170;
inline constexpr int kRingNotchCount = 171;
inline constexpr int kGenre = 172;
inline constexpr int kReferenceUsed = 173;
inline constexpr int kStylePreset = 174;
// The three gain copies are separate from the gains in the band records, which live at 32 for
// body, 40 for mud and 48 for box. The tone plan reads the band records, so changing a copy alone
// does not change the sound.
inline constexpr int kBodyGainCopy = 175;
inline constexpr int kMudGainCopy = 176;
inline constexpr int kBoxGainCopy = 177;
inline constexpr int kPlosiveBurstCount = 178;
inline constexpr int kPresenceLevelSpread = 179;
inline constexpr int kInputActiveLoudness = 180;
// Bin i starts at -94 + 2.5 * i dBFS, so bin 30 starts at -19 and the 40 bins together reach up to
// +6. They fill 181 to 220, right up to kDynBand1Frequency at 221.
inline constexpr int kVoiceHistogram = 181;  // 40 bins of 2.5 dB from -94 dBFS
inline constexpr int kVoiceHistogramBins = 40;

// --- Dynamic bands, de-esser 2, output compensations --------------------------
inline constexpr int kDynBand1Frequency = 221;
inline constexpr int kDynBand1Q = 222;
inline constexpr int kDynBand1Threshold = 223;
inline constexpr int kDynBand1Range = 224;
inline constexpr int kDynBand2Frequency = 225;
inline constexpr int kDynBand2Q = 226;
inline constexpr int kDynBand2Threshold = 227;
inline constexpr int kDynBand2Range = 228;
inline constexpr int kDeEsser2Frequency = 229;
inline constexpr int kDeEsser2Split = 230;
inline constexpr int kDeEsser2Threshold = 231;
inline constexpr int kDeEsser2Range = 232;
// Each fitted threshold is a second float beside the one the engine reads, at 223, 227 and 231.
// Both members of a pair have the same default (-5, -16.5 and -6), so the defaults list must be
// changed in two places to keep a pair equal.
inline constexpr int kDynBand1FittedThreshold = 233;
inline constexpr int kDynBand2FittedThreshold = 234;
inline constexpr int kDeEsser2FittedThreshold = 235;
inline constexpr int kFxPreset = 236;
// Of the three compensation values only this one is tagged for the engine's update. The two after
// it are fitting fields.
inline constexpr int kGatedEqCompensation = 237;
inline constexpr int kCompensationToTonePath = 238;
inline constexpr int kCompensationToInput = 239;

// --- Fitting histograms and measures 240..323 --------------------------------
inline constexpr int kHistogramBins = 24;
// The three histograms lie back to back with 24 bins each: 240 to 263, 264 to 287 and 288 to 311.
// Their starts are written as plain numbers, so raising kHistogramBins alone makes the rows
// overlap in kFields and stops the build.
inline constexpr int kDynBand1Histogram = 240;
inline constexpr int kDynBand2Histogram = 264;
inline constexpr int kDeEssHistogram = 288;
inline constexpr int kComp1MakeupLight = 312;
inline constexpr int kComp1HeavyReduction = 313;
inline constexpr int kComp1MakeupHeavy = 314;
inline constexpr int kComp2MakeupLight = 315;
inline constexpr int kComp2HeavyReduction = 316;
inline constexpr int kComp2MakeupHeavy = 317;
inline constexpr int kOutputCalibrationTonePath = 318;
inline constexpr int kOutputCalibrationInput = 319;
inline constexpr int kSaturationLoudnessChange = 320;
inline constexpr int kRecipeDynamicsLevelChange = 321;
inline constexpr int kRecipeEqLevelChange = 322;
inline constexpr int kLevelMatchOffset = 323;

// --- Hum notches --------------------------------------------------------------
// Notch k is {kHumFrequencies + k, kHumDepths + k, kHumQs + k}.
inline constexpr int kHumBase = 324;  // 50 or 60 Hz family; the engine ignores it
// A whole number stored as a float, 0 by default, saying how many of the eight notch slots are in
// use. A reader must clamp it to 0..kHumMaxNotches before looping, since a ninth frequency would
// be read from index 334, which is the first depth.
inline constexpr int kHumCount = 325;
// Unlike the EQ and bank records, the notches are kept as three parallel arrays. Notch 2, for
// example, has its frequency at 328, its depth at 336 and its Q at 344.
inline constexpr int kHumFrequencies = 326;
inline constexpr int kHumDepths = 334;
inline constexpr int kHumQs = 342;
inline constexpr int kHumMaxNotches = 8;

// --- Band banks ---------------------------------------------------------------
// Bank band b (0..13) occupies bankBand(b) .. + 7 as {Hz, Q, vowel threshold,
// vowel range, vowel slope, sibilance threshold, sibilance range, sibilance
// slope}; bands 0..5 form the low bank, 6..13 the high bank.
inline constexpr int kBanksOn = 350;
// The low bank fills 351 to 398 and the high bank 399 to 462. kFields lists them as two rows of 48
// and 64 floats, not as one row per band.
inline constexpr int kBankBands = 351;
inline constexpr int kLowBankBandCount = 6;
inline constexpr int kHighBankBandCount = 8;
// Derived from the two bank sizes, so a band added to either bank moves the end of the records
// past 463 and trips the assert on kLowBankMedianReduction.
inline constexpr int kBankBandCount = kLowBankBandCount + kHighBankBandCount;
inline constexpr int kFirstHighBankBand = kLowBankBandCount;

// As with the EQ offsets, the default bank record is filled by position in this order. By default
// both thresholds are 40 dB and both ranges 0, and only the slopes differ between vowel and
// sibilance, 0.6 against 0.8.
inline constexpr int kBankFrequency = 0;
inline constexpr int kBankQ = 1;
inline constexpr int kBankVowelThreshold = 2;
inline constexpr int kBankVowelRange = 3;
inline constexpr int kBankVowelSlope = 4;
inline constexpr int kBankSibilanceThreshold = 5;
inline constexpr int kBankSibilanceRange = 6;
inline constexpr int kBankSibilanceSlope = 7;

// Takes the band number across both banks and does no range check. The first high band is 6, at
// 351 + 8 * 6 = 399, and band 14 would already be kLowBankMedianReduction.
constexpr int bankBand(int band) { return kBankBands + kRecordStride * band; }
// bankField(6, kBankSibilanceRange) is 399 + 6 = 405. Code that counts high bank bands from 0 has
// to add kFirstHighBankBand first.
constexpr int bankField(int band, int field) { return bankBand(band) + field; }

inline constexpr int kLowBankMedianReduction = 463;
inline constexpr int kHighBankSibilantReduction = 464;
inline constexpr int kHighBankVoicedReduction = 465;
inline constexpr int kPlosiveDetectorFrequency = 466;  // 0: derived from kPlosiveFrequency
inline constexpr int kEssOverVoiceBefore = 467;
inline constexpr int kEssOverVoiceAfter = 468;
// Tagged as a fitting field in kFields, so unlike kChainOn, kBanksOn and kSpectralOn this switch
// is not read by the engine.
inline constexpr int kFxOn = 469;
inline constexpr int kToneLoopPass = 470;
inline constexpr int kToneLoopMiss = 471;

// --- Spectral repair ----------------------------------------------------------
inline constexpr int kSpectralOn = 472;
inline constexpr int kResonanceF0 = 473;
inline constexpr int kResonanceDepth = 474;
inline constexpr int kResonanceMargin = 475;
inline constexpr int kResonanceLow = 476;
inline constexpr int kResonanceHigh = 477;
// Defaults to 0, as do all 52 points of kResonanceMap. The switch is what tells a map that was
// never made from one whose points happen to be 0.
inline constexpr int kResonanceMapValid = 478;
inline constexpr int kResonanceThreshold = 479;
inline constexpr int kNoiseDepth = 480;
inline constexpr int kNoiseFloor = 481;
inline constexpr int kNoiseAllowed = 482;
inline constexpr int kRoomDepth = 483;
inline constexpr int kRoomTailRatio = 484;
// The spectral stage uses this decay time, 0.5 s by default. kRoomT60 at 596 is also in seconds
// but is a fitting field, so setting that one does not affect the processing.
inline constexpr int kRoomDecay = 485;  // seconds
inline constexpr int kBreathDepth = 486;
inline constexpr int kBreathCeiling = 487;
inline constexpr int kBreathFlatness = 488;

// 52-point spectra at sixth-octave steps from 50 Hz (see spectrumPointHz).
inline constexpr int kSpectrumPoints = 52;
// Point i is at 489 + i. Point 0 stands for 50 Hz, point 6 at index 495 for 100 Hz, and point 51
// at index 540 for about 18.1 kHz.
inline constexpr int kPauseNoiseSpectrum = 489;  // -200: empty point
inline constexpr int kResonanceMap = 541;
// Declared beside the other spectra because it has the same points, but its 52 floats lie much
// later, at 623 to 674. Its row in kFields therefore comes after kRefitWanted, since the rows must
// follow the index and not the topic.
inline constexpr int kResonanceMakeup = 623;

inline constexpr int kSpectralPeaks = 593;  // three peak figures of the last render
inline constexpr int kSpectralPeakCount = 3;
inline constexpr int kRoomT60 = 596;  // seconds
inline constexpr int kRoomTail = 597;
inline constexpr int kSignalToNoise = 598;
inline constexpr int kBreathEvents = 599;

// --- Fit scorecard -------------------------------------------------------------
// Figure i of the take at scoreTake(i), of the processed output at scoreOutput(i).
inline constexpr int kScorecardValid = 600;
// Nine pairs fill 601 to 618, with the take first and the output second in each pair, so the two
// values of one figure are always neighbours.
inline constexpr int kScorecardPairs = 601;
inline constexpr int kScoreFigureCount = 9;
// The kScore names from here to kScoreLoudness are figure numbers 0 to 8, not indices into the
// block. Used directly as an index, kScoreEss would hit kCleanupThreshold at 3; pass it to
// scoreTake or scoreOutput instead.
inline constexpr int kScoreTone = 0;
inline constexpr int kScoreMud = 1;
inline constexpr int kScorePresence = 2;
inline constexpr int kScoreEss = 3;
inline constexpr int kScoreRing = 4;
inline constexpr int kScoreSpread = 5;
inline constexpr int kScoreFloor = 6;
inline constexpr int kScorePop = 7;
inline constexpr int kScoreLoudness = 8;
// For kScoreEss this gives 601 + 2 * 3 = 607, and scoreOutput gives 608. Only the ess, pop and
// loudness pairs default to -99; the other figures start at 0, so a reader has to look at
// kScorecardValid before using them.
constexpr int scoreTake(int figure) { return kScorecardPairs + 2 * figure; }
constexpr int scoreOutput(int figure) { return kScorecardPairs + 2 * figure + 1; }

inline constexpr int kIntentTone = 619;
inline constexpr int kIntentDensity = 620;
inline constexpr int kIntentDistance = 621;
inline constexpr int kRefitWanted = 622;

// --- Tail ----------------------------------------------------------------------
inline constexpr int kDeClickDepth = 675;
inline constexpr int kMouthClicks = 676;
inline constexpr int kToneHoldTarget = 677;
// Starts at 0 because the defaults list holds only the gate (-45) and the unevenness (-99, not
// measured) of the tone hold fields.
inline constexpr int kToneHoldRange = 678;
inline constexpr int kToneHoldGate = 679;
inline constexpr int kToneHoldUnevenness = 680;
inline constexpr int kDeClipThreshold = 681;  // linear peak, 0 = off
inline constexpr int kFlatTopShare = 682;

}  // namespace idx

// Frequency of point i (0..51) of the 52-point spectra: 50 * 2^(i/6) Hz.
inline double spectrumPointHz(int point) noexcept { return 50.0 * std::exp2(point / 6.0); }

// Who reads a field. The engine reads Update, TonePlan (through the update),
// EchoTime and Spectral fields; Fitting fields travel with the block unread.
enum class Reader : unsigned char { Update, TonePlan, EchoTime, Spectral, Fitting };

// One row of kFields, covering the indices first to first + count - 1. The checks below look only
// at first and count, so a wrong name or reader tag still compiles and has to be kept right by
// hand.
struct FieldRange {
  int first;
  int count;
  // The rows point at string literals, which live as long as the program, so nobody owns or frees
  // them.
  const char* name;
  Reader reader;
};

// A table is valid when every row has at least one index, lies inside the
// block, and starts after the previous row ends (sorted and disjoint).
template <std::size_t N>
constexpr bool isValidLayout(const std::array<FieldRange, N>& rows) {
  // The first index not yet covered. Starting at 0 also makes a negative first index in the first
  // row fail the order check.
  int end = 0;
  for (const FieldRange& r : rows) {
    // The count is tested first, so the subtraction in the last test stays in range. Comparing
    // against kSettingsSize - count also avoids adding first and count, which could overflow for a
    // huge row. The last row, {682, 1}, passes because 682 is not greater than 683 - 1.
    if (r.count < 1 || r.first < end || r.first > kSettingsSize - r.count) return false;
    end = r.first + r.count;
  }
  // Gaps between rows are accepted here, and an empty table counts as valid too; tilesBlock is the
  // stricter test.
  return true;
}

// A valid table that also leaves no index unnamed.
template <std::size_t N>
constexpr bool tilesBlock(const std::array<FieldRange, N>& rows) {
  // Running the weaker check first means the sums below are known to stay inside the block.
  if (!isValidLayout(rows)) return false;
  int end = 0;
  for (const FieldRange& r : rows) {
    // After the check above a row can no longer start too early, so a mismatch here is a gap. If
    // the row at 466 were missing, end would be 466 when the row starting at 467 arrives.
    if (r.first != end) return false;
    end = r.first + r.count;
  }
  // Catches indices left over behind the last row, and makes an empty table fail, since 0 is not
  // 683.
  return end == kSettingsSize;
}

namespace layout_detail {
using namespace idx;
using R = Reader;
// The array length is deduced from the rows, which is why each row spells out FieldRange:
// deduction needs elements of one type, and a bare brace list has none. Rows must stay in index
// order. Widths use the same count constants as the layout, so a changed count reaches the checks
// below.
inline constexpr std::array kFields{
    FieldRange{kChainOn, 1, "chain on", R::Update},
    FieldRange{kBuiltFromStyle, 1, "built from the style", R::Fitting},
    FieldRange{kInputTrim, 1, "input trim", R::Update},
    FieldRange{kCleanupThreshold, 1, "cleanup threshold", R::Update},
    FieldRange{kCleanupRatio, 1, "cleanup ratio", R::Update},
    FieldRange{kCleanupRange, 1, "cleanup range", R::Update},
    FieldRange{kRiderTarget, 1, "rider target", R::Update},
    FieldRange{kRiderRange, 1, "rider range", R::Update},
    FieldRange{kRiderGate, 1, "rider gate", R::Update},
    FieldRange{kRiderSpeed, 1, "rider speed", R::Update},
    FieldRange{kPlosiveFrequency, 1, "plosive band frequency", R::Update},
    FieldRange{kPlosiveThreshold, 1, "plosive threshold", R::Update},
    FieldRange{kPlosiveRange, 1, "plosive range", R::Update},
    FieldRange{eqBand(kLowCutBand), kRecordStride, "EQ band: low cut", R::TonePlan},
    FieldRange{eqBand(kLowBand), kRecordStride, "EQ band: low", R::TonePlan},
    FieldRange{eqBand(kBodyBand), kRecordStride, "EQ band: body", R::TonePlan},
    FieldRange{eqBand(kMudBand), kRecordStride, "EQ band: mud", R::TonePlan},
    FieldRange{eqBand(kBoxBand), kRecordStride, "EQ band: box", R::TonePlan},
    FieldRange{eqBand(kPresenceBand), kRecordStride, "EQ band: presence", R::TonePlan},
    FieldRange{eqBand(kAirBand), kRecordStride, "EQ band: air", R::TonePlan},
    FieldRange{eqBand(kHighCutBand), kRecordStride, "EQ band: high cut", R::TonePlan},
    FieldRange{eqBand(kFirstFurtherBand), kRecordStride, "EQ band: further 1", R::TonePlan},
    FieldRange{eqBand(kFirstFurtherBand + 1), kRecordStride, "EQ band: further 2", R::TonePlan},
    FieldRange{eqBand(kFirstFurtherBand + 2), kRecordStride, "EQ band: further 3", R::TonePlan},
    FieldRange{kComp1Threshold, 1, "comp 1 threshold", R::Update},
    FieldRange{kComp1Ratio, 1, "comp 1 ratio", R::Update},
    FieldRange{kComp1Knee, 1, "comp 1 knee", R::Update},
    FieldRange{kComp1Attack, 1, "comp 1 attack", R::Update},
    FieldRange{kComp1Release, 1, "comp 1 release", R::Update},
    FieldRange{kComp1Makeup, 1, "comp 1 make-up", R::Update},
    FieldRange{kComp1TypicalReduction, 1, "comp 1 typical reduction", R::Update},
    FieldRange{kComp1Amount, 1, "comp 1 amount", R::Update},
    FieldRange{kComp2Threshold, 1, "comp 2 threshold", R::Update},
    FieldRange{kComp2Ratio, 1, "comp 2 ratio", R::Update},
    FieldRange{kComp2Knee, 1, "comp 2 knee", R::Update},
    FieldRange{kComp2Attack, 1, "comp 2 attack", R::Update},
    FieldRange{kComp2Release, 1, "comp 2 release", R::Update},
    FieldRange{kComp2SlowRelease, 1, "comp 2 slow release", R::Update},
    FieldRange{kComp2Makeup, 1, "comp 2 make-up", R::Update},
    FieldRange{kComp2TypicalReduction, 1, "comp 2 typical reduction", R::Update},
    FieldRange{kDeEsser1Frequency, 1, "de-esser 1 detector frequency", R::Update},
    FieldRange{kDeEsser1Split, 1, "de-esser 1 split frequency", R::Update},
    FieldRange{kDeEsser1Threshold, 1, "de-esser 1 threshold", R::Update},
    FieldRange{kDeEsser1Ratio, 1, "de-esser 1 ratio", R::Update},
    FieldRange{kDeEsser1Range, 1, "de-esser 1 range", R::Update},
    FieldRange{kDeEsser1TypicalReduction, 1, "de-esser 1 typical reduction", R::Update},
    FieldRange{kSaturationType, 1, "saturation type", R::Update},
    FieldRange{kSaturationDrive, 1, "saturation drive", R::Update},
    FieldRange{kSaturationMix, 1, "saturation mix", R::Update},
    FieldRange{kSaturationAir, 1, "saturation air", R::Update},
    FieldRange{kSaturationTone, 1, "saturation tone", R::Update},
    FieldRange{kOutputGain, 1, "output gain", R::Update},
    FieldRange{kPlateSize, 1, "plate size", R::Update},
    FieldRange{kPlateDecay, 1, "plate decay", R::Update},
    FieldRange{kPlatePreDelay, 1, "plate pre-delay", R::Update},
    FieldRange{kPlateLowCut, 1, "plate low cut", R::Update},
    FieldRange{kPlateHighCut, 1, "plate high cut", R::Update},
    FieldRange{kPlateDamping, 1, "plate damping", R::Update},
    FieldRange{kPlateSend, 1, "plate send", R::Update},
    FieldRange{kPlateDuckDepth, 1, "plate duck depth", R::Update},
    FieldRange{kEchoTimeLeft, 1, "echo time left", R::EchoTime},
    FieldRange{kEchoTimeRight, 1, "echo time right", R::EchoTime},
    FieldRange{kEchoFreeTime, 1, "free echo time", R::EchoTime},
    FieldRange{kEchoFeedback, 1, "echo feedback", R::EchoTime},
    FieldRange{kEchoCrossFeed, 1, "echo cross-feed", R::EchoTime},
    FieldRange{kEchoInputBalance, 1, "echo input balance", R::EchoTime},
    FieldRange{kEchoLowCut, 1, "echo low cut", R::Update},
    FieldRange{kEchoHighCut, 1, "echo high cut", R::Update},
    FieldRange{kEchoSend, 1, "echo send", R::Update},
    FieldRange{kEchoDuckDepth, 1, "echo duck depth", R::Update},
    FieldRange{kAdtSend, 1, "ADT send", R::Update},
    FieldRange{kAdtWidth, 1, "ADT width", R::Update},
    FieldRange{kTempo, 1, "tempo", R::Fitting},
    FieldRange{kFxExcerptLoudness, 1, "FX excerpt loudness", R::Fitting},
    FieldRange{kPlateReturnLoudness, 1, "plate return loudness", R::Fitting},
    FieldRange{kPlateResponse, 1, "plate response", R::Fitting},
    FieldRange{kEchoReturnLoudness, 1, "echo return loudness", R::Fitting},
    FieldRange{kEchoResponse, 1, "echo response", R::Fitting},
    FieldRange{kComp1WantedReduction, 1, "comp 1 wanted reduction", R::Fitting},
    FieldRange{kComp1MakeupPerDb, 1, "comp 1 make-up per dB", R::Fitting},
    FieldRange{kComp2MeanReduction, 1, "comp 2 mean reduction", R::Fitting},
    FieldRange{kComp2MakeupPerDb, 1, "comp 2 make-up per dB", R::Fitting},
    FieldRange{kDeEssExcessTarget, 1, "de-ess excess target", R::Fitting},
    FieldRange{kVoiceF0Median, 1, "voice f0 median", R::Fitting},
    FieldRange{kDeEssExcessBefore, 1, "de-ess excess before", R::Fitting},
    FieldRange{kDeEssExcessAfter, 1, "de-ess excess after", R::Fitting},
    FieldRange{kComp2SpreadIn, 1, "comp 2 spread in", R::Fitting},
    FieldRange{kOutputLoudnessSpread, 1, "output loudness spread", R::Fitting},
    FieldRange{kComp1TypicalReductionCopy, 1, "comp 1 typical reduction copy", R::Fitting},
    FieldRange{kComp2MeanReductionCopy, 1, "comp 2 mean reduction copy", R::Fitting},
    FieldRange{kDeEssMedianReduction, 1, "de-ess median reduction", R::Fitting},
    FieldRange{kOutputActiveLoudness, 1, "output active loudness", R::Fitting},
    FieldRange{kToneFitTop, 1, "tone fit top", R::Fitting},
    FieldRange{kSoundingSeconds, 1, "sounding seconds", R::Fitting},
    FieldRange{kRingNotchCount, 1, "ring notch count", R::Fitting},
    FieldRange{kGenre, 1, "genre", R::Fitting},
    FieldRange{kReferenceUsed, 1, "reference used", R::Fitting},
    FieldRange{kStylePreset, 1, "style preset", R::Fitting},
    FieldRange{kBodyGainCopy, 1, "body gain copy", R::Fitting},
    FieldRange{kMudGainCopy, 1, "mud gain copy", R::Fitting},
    FieldRange{kBoxGainCopy, 1, "box gain copy", R::Fitting},
    FieldRange{kPlosiveBurstCount, 1, "plosive burst count", R::Fitting},
    FieldRange{kPresenceLevelSpread, 1, "presence level spread", R::Fitting},
    FieldRange{kInputActiveLoudness, 1, "input active loudness", R::Fitting},
    FieldRange{kVoiceHistogram, kVoiceHistogramBins, "voice level histogram", R::Fitting},
    FieldRange{kDynBand1Frequency, 1, "dynamic band 1 frequency", R::Update},
    FieldRange{kDynBand1Q, 1, "dynamic band 1 Q", R::Update},
    FieldRange{kDynBand1Threshold, 1, "dynamic band 1 threshold", R::Update},
    FieldRange{kDynBand1Range, 1, "dynamic band 1 range", R::Update},
    FieldRange{kDynBand2Frequency, 1, "dynamic band 2 frequency", R::Update},
    FieldRange{kDynBand2Q, 1, "dynamic band 2 Q", R::Update},
    FieldRange{kDynBand2Threshold, 1, "dynamic band 2 threshold", R::Update},
    FieldRange{kDynBand2Range, 1, "dynamic band 2 range", R::Update},
    FieldRange{kDeEsser2Frequency, 1, "de-esser 2 detector frequency", R::Update},
    FieldRange{kDeEsser2Split, 1, "de-esser 2 split frequency", R::Update},
    FieldRange{kDeEsser2Threshold, 1, "de-esser 2 threshold", R::Update},
    FieldRange{kDeEsser2Range, 1, "de-esser 2 range", R::Update},
    FieldRange{kDynBand1FittedThreshold, 1, "dynamic band 1 fitted threshold", R::Fitting},
    FieldRange{kDynBand2FittedThreshold, 1, "dynamic band 2 fitted threshold", R::Fitting},
    FieldRange{kDeEsser2FittedThreshold, 1, "de-esser 2 fitted threshold", R::Fitting},
    FieldRange{kFxPreset, 1, "FX preset", R::Fitting},
    FieldRange{kGatedEqCompensation, 1, "gated EQ output compensation", R::Update},
    FieldRange{kCompensationToTonePath, 1, "compensation to the tone path", R::Fitting},
    FieldRange{kCompensationToInput, 1, "compensation to the input", R::Fitting},
    FieldRange{kDynBand1Histogram, kHistogramBins, "dynamic band 1 histogram", R::Fitting},
    FieldRange{kDynBand2Histogram, kHistogramBins, "dynamic band 2 histogram", R::Fitting},
    FieldRange{kDeEssHistogram, kHistogramBins, "de-esser histogram", R::Fitting},
    FieldRange{kComp1MakeupLight, 1, "comp 1 light make-up", R::Fitting},
    FieldRange{kComp1HeavyReduction, 1, "comp 1 heavy reduction", R::Fitting},
    FieldRange{kComp1MakeupHeavy, 1, "comp 1 heavy make-up", R::Fitting},
    FieldRange{kComp2MakeupLight, 1, "comp 2 light make-up", R::Fitting},
    FieldRange{kComp2HeavyReduction, 1, "comp 2 heavy reduction", R::Fitting},
    FieldRange{kComp2MakeupHeavy, 1, "comp 2 heavy make-up", R::Fitting},
    FieldRange{kOutputCalibrationTonePath, 1, "output calibration, tone path", R::Fitting},
    FieldRange{kOutputCalibrationInput, 1, "output calibration, input", R::Fitting},
    FieldRange{kSaturationLoudnessChange, 1, "saturation loudness change", R::Fitting},
    FieldRange{kRecipeDynamicsLevelChange, 1, "recipe dynamics level change", R::Fitting},
    FieldRange{kRecipeEqLevelChange, 1, "recipe EQ level change", R::Fitting},
    FieldRange{kLevelMatchOffset, 1, "level-match offset", R::Fitting},
    FieldRange{kHumBase, 1, "hum base frequency", R::Fitting},
    FieldRange{kHumCount, 1, "hum notch count", R::Update},
    FieldRange{kHumFrequencies, kHumMaxNotches, "hum notch frequencies", R::Update},
    FieldRange{kHumDepths, kHumMaxNotches, "hum notch depths", R::Update},
    FieldRange{kHumQs, kHumMaxNotches, "hum notch Qs", R::Update},
    FieldRange{kBanksOn, 1, "band banks on", R::Update},
    FieldRange{bankBand(0), kRecordStride * kLowBankBandCount, "low bank bands", R::Update},
    FieldRange{bankBand(kFirstHighBankBand), kRecordStride * kHighBankBandCount, "high bank bands", R::Update},
    FieldRange{kLowBankMedianReduction, 1, "low bank median reduction", R::Fitting},
    FieldRange{kHighBankSibilantReduction, 1, "high bank sibilant reduction", R::Fitting},
    FieldRange{kHighBankVoicedReduction, 1, "high bank voiced reduction", R::Fitting},
    FieldRange{kPlosiveDetectorFrequency, 1, "plosive detector frequency", R::Update},
    FieldRange{kEssOverVoiceBefore, 1, "ess over voice before", R::Fitting},
    FieldRange{kEssOverVoiceAfter, 1, "ess over voice after", R::Fitting},
    FieldRange{kFxOn, 1, "FX on", R::Fitting},
    FieldRange{kToneLoopPass, 1, "tone loop pass", R::Fitting},
    FieldRange{kToneLoopMiss, 1, "tone loop miss", R::Fitting},
    FieldRange{kSpectralOn, 1, "spectral repair on", R::Update},
    FieldRange{kResonanceF0, 1, "resonance f0", R::Spectral},
    FieldRange{kResonanceDepth, 1, "resonance depth", R::Spectral},
    FieldRange{kResonanceMargin, 1, "resonance margin", R::Spectral},
    FieldRange{kResonanceLow, 1, "resonance range low", R::Spectral},
    FieldRange{kResonanceHigh, 1, "resonance range high", R::Spectral},
    FieldRange{kResonanceMapValid, 1, "resonance map valid", R::Spectral},
    FieldRange{kResonanceThreshold, 1, "resonance threshold", R::Spectral},
    FieldRange{kNoiseDepth, 1, "noise reduction depth", R::Spectral},
    FieldRange{kNoiseFloor, 1, "noise floor level", R::Spectral},
    FieldRange{kNoiseAllowed, 1, "noise reduction allowed", R::Spectral},
    FieldRange{kRoomDepth, 1, "room reduction depth", R::Spectral},
    FieldRange{kRoomTailRatio, 1, "room tail ratio", R::Spectral},
    FieldRange{kRoomDecay, 1, "room decay time", R::Spectral},
    FieldRange{kBreathDepth, 1, "breath reduction depth", R::Spectral},
    FieldRange{kBreathCeiling, 1, "breath level ceiling", R::Spectral},
    FieldRange{kBreathFlatness, 1, "breath flatness threshold", R::Spectral},
    FieldRange{kPauseNoiseSpectrum, kSpectrumPoints, "pause noise spectrum", R::Spectral},
    FieldRange{kResonanceMap, kSpectrumPoints, "resonance prominence map", R::Spectral},
    FieldRange{kSpectralPeaks, kSpectralPeakCount, "spectral peak figures", R::Fitting},
    FieldRange{kRoomT60, 1, "room T60", R::Fitting},
    FieldRange{kRoomTail, 1, "room tail", R::Fitting},
    FieldRange{kSignalToNoise, 1, "signal to noise", R::Fitting},
    FieldRange{kBreathEvents, 1, "breath events", R::Fitting},
    FieldRange{kScorecardValid, 1, "scorecard valid", R::Fitting},
    FieldRange{kScorecardPairs, 2 * kScoreFigureCount, "scorecard pairs", R::Fitting},
    FieldRange{kIntentTone, 1, "intent tone", R::Fitting},
    FieldRange{kIntentDensity, 1, "intent density", R::Fitting},
    FieldRange{kIntentDistance, 1, "intent distance", R::Fitting},
    FieldRange{kRefitWanted, 1, "re-fit wanted", R::Fitting},
    FieldRange{kResonanceMakeup, kSpectrumPoints, "resonance make-up map", R::Spectral},
    FieldRange{kDeClickDepth, 1, "de-click depth", R::Spectral},
    FieldRange{kMouthClicks, 1, "mouth click count", R::Fitting},
    FieldRange{kToneHoldTarget, 1, "tone hold target", R::Update},
    FieldRange{kToneHoldRange, 1, "tone hold range", R::Update},
    FieldRange{kToneHoldGate, 1, "tone hold gate", R::Update},
    FieldRange{kToneHoldUnevenness, 1, "tone hold unevenness", R::Fitting},
    FieldRange{kDeClipThreshold, 1, "de-clip threshold", R::Update},
    FieldRange{kFlatTopShare, 1, "flat-top share", R::Fitting},
};
}  // namespace layout_detail

// A reference, so there is still just one table in the program. It brings the name into zd::chain
// while the using-directive for idx and the short alias R stay inside layout_detail.
inline constexpr const auto& kFields = layout_detail::kFields;

// tilesBlock would reject the same tables, but failing here first tells an overlap or a wrong
// order apart from a mere gap.
static_assert(isValidLayout(kFields), "settings fields must be sorted, disjoint and inside the block");
static_assert(tilesBlock(kFields), "every index of the settings block must belong to one named field");

// The record layouts the tone plan, the banks and the hum notches rely on.
static_assert(idx::eqBand(idx::kEqBandCount) == idx::kComp1Threshold);
// 326 + 8 = 334. tilesBlock alone would still pass if a new named field were put between two of
// these arrays; this and the following asserts also pin which field comes next.
static_assert(idx::kHumFrequencies + idx::kHumMaxNotches == idx::kHumDepths);
// 334 + 8 = 342, so notch k keeps the same distance of 8 between its frequency, depth and Q.
static_assert(idx::kHumDepths + idx::kHumMaxNotches == idx::kHumQs);
// 342 + 8 = 350, so the last Q sits directly before the switch of the band banks.
static_assert(idx::kHumQs + idx::kHumMaxNotches == idx::kBanksOn);
// 351 + 8 * 14 = 463. It fails when a bank size or the record stride changes without the fields
// behind the banks moving along.
static_assert(idx::bankBand(idx::kBankBandCount) == idx::kLowBankMedianReduction);
// 489 + 52 = 541. Both spectra share kSpectrumPoints, so a finer grid would need every later index
// moved.
static_assert(idx::kPauseNoiseSpectrum + idx::kSpectrumPoints == idx::kResonanceMap);
static_assert(idx::kResonanceMap + idx::kSpectrumPoints == idx::kSpectralPeaks);
// 623 + 52 = 675. The third spectrum needs its own assert because it is not next to the other two.
static_assert(idx::kResonanceMakeup + idx::kSpectrumPoints == idx::kDeClickDepth);
// scoreOutput(8) is 601 + 16 + 1 = 618, the last slot of the scorecard, so a tenth figure would
// write over kIntentTone at 619 unless the fields behind it move.
static_assert(idx::scoreOutput(idx::kScoreFigureCount - 1) + 1 == idx::kIntentTone);

}  // namespace zd::chain
