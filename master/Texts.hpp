/*
 * Holds the section's wording as compile-time C strings: whole sentences, printf-style formats,
 * and fragments that are joined into one line. The conversions in a format are a contract with the
 * code that fills it: an f conversion takes a double (a float is promoted), the single %d takes an
 * int and the single %s a C string. Their number, order and type must change together with that
 * code. Many fragments carry their own leading space, comma, dash or full stop, so the choice and
 * order of the pieces decides the punctuation of the finished line.
 */
#pragma once
// The master section's sentences and format strings, byte for byte.

namespace zd::master::texts {

inline constexpr const char* kNoThreadForMastering = "Could not start the mastering (no thread available).";

// ----- song report -----
// A line made of several texts is built by appending them in order; a display name or
// a service name is appended as text, never used as a format.

inline constexpr const char* kNothingMeasured =
    "Nothing measured yet. Press LISTEN TO THE SONG and play the song from the top.";

// Takes integrated loudness, true peak and loudness range in that order. All three are doubles, so
// swapped arguments still compile and only print wrong figures.
inline constexpr const char* kLoudness =
    "Loudness: %.1f LUFS integrated, true peak %.1f dBTP, loudness range %.1f LU.";

// The target is rounded to a whole number here and in the next two formats, so a custom target of
// -13.6 reads as -14.
inline constexpr const char* kWithinTarget = "Within half a dB of the %.0f LUFS target.";
// Distance first, then target. The word gives the direction, so the distance has to be positive:
// 2.3 and -14 read "2.3 dB under the -14 LUFS target."
inline constexpr const char* kUnderTarget = "%.1f dB under the %.0f LUFS target.";
inline constexpr const char* kOverTarget =
    "%.1f dB over the %.0f LUFS target (louder than this the services turn it down themselves).";

// The plus flag prints a sign on gains too, as in +4.2 or -1.5. The second value is a positive
// amount of reduction.
inline constexpr const char* kGainToTarget =
    "Gain to the target: %+.1f dB after TONE, DYNAMICS and GLUE; the limiter takes about %.1f dB off the "
    "loudest peaks.";

// Takes the same two values in the same order as kGainToTarget, so one argument list fits either
// format.
inline constexpr const char* kGainToTargetSafetyLimit =
    "Gain to the target: %+.1f dB after TONE, DYNAMICS and GLUE; LIMITER is off - only a 0 dBTP safety limit "
    "holds the peaks, taking about %.1f dB off the loudest.";

inline constexpr const char* kTouchesPeak =
    "The mix already touches %.1f dBTP: there may be clipping in it before TESK - check the mix bus.";

// The ratio is true peak minus integrated loudness: -1 dBTP at -9 LUFS gives 8.0 dB.
inline constexpr const char* kPlrDense =
    "Peak-to-loudness ratio %.1f dB: the mix is already dense; the limiter is given little to do.";
inline constexpr const char* kPlrDynamic =
    "Peak-to-loudness ratio %.1f dB: a dynamic mix; expect the limiter to work on the drums.";

// Band line: display name + kBandAgainstReference + verdict + TONE part.
inline constexpr const char* kBandAgainstReference = ": %+.1f dB against the reference, ";
// The verdicts carry no closing punctuation, because a TONE part or kFullStop follows: ": +2.4 dB
// against the reference, " + "a little strong" + ".".
inline constexpr const char* kOnTheMark = "on the mark";
inline constexpr const char* kALittleStrong = "a little strong";
inline constexpr const char* kALittleLight = "a little light";
inline constexpr const char* kStrong = "strong";
inline constexpr const char* kVeryStrong = "very strong";
inline constexpr const char* kLight = "light";
inline constexpr const char* kVeryLight = "very light";
// The verb carries the sign, so pass the size of the correction; a negative value would read "adds
// -0.8 dB". Both TONE parts bring their own full stop, so kFullStop must not follow them.
inline constexpr const char* kToneAdds = " - TONE adds %.1f dB at %.0f Hz.";
inline constexpr const char* kToneTakes = " - TONE takes %.1f dB at %.0f Hz.";
inline constexpr const char* kFullStop = ".";

// Takes the jump, then the largest dip. The 3.3 kHz is plain text that matches row 5 of kToneBands
// (3300 Hz); moving that band means editing this sentence as well.
inline constexpr const char* kHarshnessDipped =
    "Harshness: 2.5-5 kHz jumps %.1f dB above its typical level in the loud moments - DE-HARSH dips up to "
    "%.1f dB at 3.3 kHz only then.";
inline constexpr const char* kHarshnessCalm =
    "Harshness: 2.5-5 kHz stays within %.1f dB of its typical level - nothing to tame.";
// The 7 kHz is likewise fixed text, matching row 6 of kToneBands (7000 Hz), and 5-9 kHz matches
// the sibilance row of kReportBands.
inline constexpr const char* kSibilanceDipped =
    "Sibilance: 5-9 kHz spikes %.1f dB above typical - DE-HARSH dips up to %.1f dB at 7 kHz on those moments.";
inline constexpr const char* kSibilanceCalm = "Sibilance: 5-9 kHz stays within %.1f dB of its typical level.";

// Dynamics line: kDynamics + (region name + kRegionSpread), joined by kListSeparator, + kFullStop.
inline constexpr const char* kDynamics = "Dynamics: ";
// Region names are lower case because they stand after "Dynamics: " or a separator, as in
// "Dynamics: lows 6 dB between quiet and loud, mids 8 dB between quiet and loud".
inline constexpr const char* kRegionLows = "lows";
inline constexpr const char* kRegionMids = "mids";
inline constexpr const char* kRegionHighs = "highs";
inline constexpr const char* kRegionSpread = " %.0f dB between quiet and loud";
inline constexpr const char* kListSeparator = ", ";

// First half of a sentence that kDynamicsReductions finishes, hence the trailing space. Each half
// takes three values, which must list the bands in the same order.
inline constexpr const char* kDynamicsRatios = "DYNAMICS glues the three bands (%.1f:1, %.1f:1, %.1f:1), about ";
inline constexpr const char* kDynamicsReductions = "%.1f / %.1f / %.1f dB on the loud moments.";
inline constexpr const char* kDynamicsLeftOutForLoudness =
    "DYNAMICS left out: its band split raised the peaks the limiter had to take, and the song came out louder "
    "without it.";
// Takes the three planned moves, unlike kDynamicsLeftOutForLoudness, which has no conversions. It
// fits the case kLittleBandMoveDb describes, such as 0.4 / 0.6 / 0.3 dB, where no band passes 1
// dB.
inline constexpr const char* kDynamicsLeftOut =
    "DYNAMICS left out: the three bands would move only %.1f / %.1f / %.1f dB on the loud moments, less than "
    "the band split itself would reshape the peaks.";

inline constexpr const char* kLraEven =
    "Loudness range %.1f LU: a very even song (or one that was already limited hard).";
inline constexpr const char* kLraWide =
    "Loudness range %.1f LU: big level differences between sections; streaming normalisation goes by the "
    "whole song.";

// An open sentence that needs kLowMakesMono or kLowIsOff to close it. The value is a positive
// distance, since "under" already says the side is the weaker one. The 120 Hz repeats
// kFirstCrossoverHz as text.
inline constexpr const char* kLowEndStereo = "Low end: stereo content below 120 Hz sits only %.0f dB under the centre";
inline constexpr const char* kLowMakesMono = " - LOW makes it mono below %.0f Hz.";
inline constexpr const char* kLowIsOff = " - stereo bass smears on club systems and in mono; LOW is off.";
// Also left open: kLowTidies closes it, or kFullStop when there is nothing to add.
inline constexpr const char* kLowEndCentred = "Low end: the bass is centred (side %.0f dB under the mid below 120 Hz)";
inline constexpr const char* kLowTidies = " - LOW tidies below %.0f Hz.";

inline constexpr const char* kMonoSource =
    "Stereo: none - a mono file; the master carries it on both channels and WIDTH has no sides to work on.";
// Start of the stereo line. Correlation gets two decimals because its whole range is only -1 to 1.
inline constexpr const char* kStereo = "Stereo: correlation %.2f, side %.0f dB under the mid";
inline constexpr const char* kSummedToMono = ", summed to mono it loses %.1f dB";
// Differs from kWidthPullsAfterWide only in its lead-in: a dash here, a comma there because " -
// very wide" has already used the dash.
inline constexpr const char* kWidthPullsAfterMono = " - WIDTH pulls the sides in by %.1f dB.";
inline constexpr const char* kCheckPhase = " - check phase between doubled tracks.";
// Stays open so that kWidthOpens can follow: " - a narrow mix, WIDTH opens the sides by 1.5 dB."
inline constexpr const char* kNarrowMix = " - a narrow mix";
inline constexpr const char* kWidthOpens = ", WIDTH opens the sides by %.1f dB.";
inline constexpr const char* kHealthy = " - healthy.";
inline constexpr const char* kVeryWide = " - very wide";
inline constexpr const char* kWidthPullsAfterWide = ", WIDTH pulls the sides in by %.1f dB.";

// The level is printed with its own sign, for example -42 dBFS; kDcTakenOff takes the same single
// value.
inline constexpr const char* kDcOffset =
    "DC offset: %.0f dBFS on the mix - something in the chain adds a constant; it eats headroom.";
inline constexpr const char* kDcTakenOff =
    "DC offset: %.0f dBFS on the mix - taken off before mastering; the master carries none.";
inline constexpr const char* kDcNone = "DC offset: none.";

// The doubled percent sign prints one literal %. The mix must arrive as a percentage: 25 reads "25
// %", while a fraction of 0.25 would print as "0 %".
inline constexpr const char* kGlue =
    "GLUE: tape saturation at %.0f %% mix, drive %.2f - a touch of density and harmonics.";

// Takes the ceiling, then the expected loudness. The 3 ms look-ahead is fixed text and does not
// follow a setting.
inline constexpr const char* kLimiter =
    "LIMITER: true-peak ceiling %.1f dBTP, 3 ms look-ahead, programme-dependent release; expected %.1f LUFS at "
    "the output.";

inline constexpr const char* kTargetNotReachedPush =
    "The song reaches %.1f LUFS and not the %.1f LUFS target: more loudness would take over %.0f dB of limiting "
    "at its loudest moments.";
// One decimal is enough to show a miss larger than kTargetMissLu: -14.12 against -14.0 prints as
// -14.1 and -14.0.
inline constexpr const char* kTargetNotReached =
    "The song reaches %.1f LUFS and not the %.1f LUFS target: the gain to target is at its largest.";

inline constexpr const char* kNoVocalHeard =
    "Vocal: no TESK vocal instance was heard while listening - put TESK on the vocal track too and it reports "
    "how the vocal sits in the mix.";
// Count line: kVocalCount (into a 96-byte buffer) + kVocalLoudest.
inline constexpr const char* kVocalCount = "Vocal: %d TESK vocal instance%s heard; ";
// Fills the %s of kVocalCount, giving "1 TESK vocal instance heard" or "3 TESK vocal instances
// heard". Even an 11-character int with the plural needs only 48 bytes including the terminator,
// well inside the 96.
inline constexpr const char* kOneInstance = "";
inline constexpr const char* kManyInstances = "s";
inline constexpr const char* kVocalLoudest = "the loudest measures %.1f LUFS at its insert.";
// The vocal verdicts print a distance under the mix, so a level of -3 LU against the song has to
// be passed as 3.0.
inline constexpr const char* kVocalOnTop =
    "The vocal sits %.1f LU under the mix: on top of everything - try 1-2 dB less on the vocal fader.";
inline constexpr const char* kVocalRight =
    "The vocal sits %.1f LU under the mix: right where a lead rap vocal usually is (2-4 LU).";
// This verdict and kVocalBuried take a second value, the suggested fader move in whole dB; the two
// before them take only the distance.
inline constexpr const char* kVocalALittleBuried =
    "The vocal sits %.1f LU under the mix: a little buried - try %.0f dB more on the vocal fader.";
inline constexpr const char* kVocalBuried =
    "The vocal sits %.1f LU under the mix: buried - raise the vocal (about %.0f dB) or pull the beat down.";
inline constexpr const char* kVocalNotMatched =
    "The vocal's level inside the mix could not be matched (play the song with the vocal track unmuted while "
    "listening).";

// ----- streaming notes -----

// Services line: opening + (service name + amount + limited mark), joined by kListSeparator, + kServicesTail.
inline constexpr const char* kServicesExpected = "Streaming (2026), from the expected %.1f LUFS / %.1f dBTP: ";
// Takes the same loudness and peak pair as kServicesExpected; only the stated source of the
// figures differs.
inline constexpr const char* kServicesMeasured = "Streaming (2026), from the measured %.1f LUFS / %.1f dBTP: ";
// Stands in place of kServiceGain after a service name. A -9 LUFS master against the -14 reference
// gives "Spotify -5.0 dB".
inline constexpr const char* kAsItIs = " as it is";
inline constexpr const char* kServiceGain = " %+.1f dB";
inline constexpr const char* kLimitedMark = " (limited)";
// Opens with its own semicolon, so no kListSeparator belongs before it. SoundCloud is named here,
// so listing it among the services as well would mention it twice.
inline constexpr const char* kServicesTail = "; SoundCloud plays it as it is.";

inline constexpr const char* kLouderThanReferences =
    "Louder than the references: the services turn it down - nothing is lost but headroom, and the loud sound "
    "of the master itself stays.";
// Example from kStreamingServices: a master at -18 LUFS and -1 dBTP is 2 dB short of Apple Music's
// -16, but has only 1 dB left to its 0 dBTP limit.
inline constexpr const char* kQuieterThanReferences =
    "Quieter than some references: those services turn it up only as far as its peaks allow, so a quiet "
    "master plays quieter than the songs around it.";
// A -14 LUFS master peaking at -2 dBTP needs 3 dB to reach -11, which would put its peaks at +1
// dBTP, past the -1 limit.
inline constexpr const char* kServiceLimits =
    "Spotify's Loud setting would run its own limiter on this master (its peaks would pass -1 dBTP when "
    "turned up).";

// Only the master's own peak is filled in; the delivery limits are written out and must be edited
// by hand if they change.
inline constexpr const char* kPeaksMeetLimits =
    "Peaks: %.1f dBTP meets every service's delivery limit (-1 dBTP; Spotify asks -2 dBTP of a master louder "
    "than -14 LUFS).";
// Peaks over: kPeaksAbove + the names joined by kListSeparator + kPeaksAboveTail.
inline constexpr const char* kPeaksAbove = "Peaks: %.1f dBTP is above what ";
// Starts with a space because it follows the last service name directly.
inline constexpr const char* kPeaksAboveTail =
    " ask for (-1 dBTP; Spotify -2 dBTP above -14 LUFS) - transcoding to AAC / Ogg can clip; lower the ceiling.";

// ----- master file job and engine -----
inline constexpr const char* kFileHoldsNoAudio = "The file holds no audio.";
// The messages from here on contain no conversions, so they are complete without formatting.
inline constexpr const char* kUnusualSampleRate = "Unusual sample rate.";
inline constexpr const char* kShorterThanTwoSeconds = "The file is shorter than two seconds.";
inline constexpr const char* kOnlyDc = "The file holds only a steady offset (DC) and no sound to master.";
inline constexpr const char* kTooLittleToMeasure = "Too little audio to measure (the file is silent or far too short).";
inline constexpr const char* kCouldNotReadFile = "Could not read the file.";
inline constexpr const char* kCouldNotAnalyzeFile = "Could not analyze the file.";
inline constexpr const char* kNoMemoryForFile = "Not enough memory for this file.";
inline constexpr const char* kNoMemoryToProcess = "Not enough memory to process this file.";
inline constexpr const char* kProcessingFailed = "Processing failed.";
inline constexpr const char* kMasteringWentWrong = "Something went wrong while mastering this file.";
inline constexpr const char* kNothingToSaveYet = "Nothing to save yet.";
inline constexpr const char* kResultChanged = "The result changed in the meantime - save again.";

// The master service pass.
inline constexpr const char* kTooLittleOfTheSong =
    "Too little of the song was heard: press LISTEN TO THE SONG and play it from the top (at least 20 seconds).";

}  // namespace zd::master::texts
