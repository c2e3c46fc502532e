// Every fixed sentence and name the reader, writer, runner, take analysis, alignment, plug-in
// object, state code and chain fitting can give, typed out as data. The other tests compare what
// the code says with these constants, so this table is what makes a changed word fail: each row
// holds the text as it is meant to read and checks the constant against it.
#include <gtest/gtest.h>

#include <string_view>

#include "core/Texts.hpp"
#include "fit/Texts.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/align/AlignTexts.hpp"

namespace {

// One row of the table: two labels for the failure message and the two texts to compare. The rows
// are built with positional braces, so the order of the members must match the order in the row
// macros; swapping two members of the same type would still compile and would mix up the message
// or the two sides of the check. The views own nothing, which is enough here because string
// literals and namespace-scope constants last as long as the program.
struct FixedText {
  // The area the text belongs to, such as "reader" or "chain files". It appears only in the
  // failure message and takes no part in the comparison, so several rows can share one value.
  const char* where;
  // The constant's name as spelled in the row, subscript included, so a failure in an array points
  // at the exact element, for example "kStateKeys[3]".
  const char* constant;
  // The text as the program's constant holds it. Format constants are stored unexpanded, so the
  // check covers the placeholders too: kFolderMissingFormat must still contain "%s", and a changed
  // precision such as "%.1f" in place of "%.0f" fails its row.
  std::string_view code;
  // The expected text, typed out in the row and not taken from the constant, since a value derived
  // from it would change along with it and the check could not fail. Long sentences are split over
  // several literals, which the compiler joins with nothing in between, so the space at a break
  // has to stand inside one of the pieces.
  std::string_view text;
};

// A macro is used because a function could not see how its argument was spelled: #name turns the
// token into a string, while the same token after the namespace names the constant itself. Both
// come from one argument, so the label cannot drift from the constant that is checked. A constant
// that is renamed or removed stops the build until its row is changed. The three macros differ
// only in the namespace they look in, so a row must use the one whose namespace declares its
// constant.
#define ROWZUZO(where, name, text) FixedText{where, #name, zd::zuzo::texts::name, text}
// The argument may carry a subscript, because it is pasted in as plain tokens: kStateKeys[3]
// becomes zd::core::texts::kStateKeys[3] with the label "kStateKeys[3]". Each element of such an
// array therefore has its own row tied to its index, and reordering the array fails the rows even
// when no word has changed.
#define ROWCORE(where, name, text) FixedText{where, #name, zd::core::texts::name, text}
// For example, ROWFIT("listen", kReadingFile, "Reading the file...") becomes FixedText{"listen",
// "kReadingFile", zd::fit::texts::kReadingFile, "Reading the file..."}.
#define ROWFIT(where, name, text) FixedText{where, #name, zd::fit::texts::name, text}

// clang-format off
const FixedText kFixedTexts[] = {
    ROWZUZO("reader", kCouldNotOpenFile, "Could not open the file."),
    ROWZUZO("reader", kFileEmpty, "The file is empty."),
    ROWZUZO("reader", kFileTooLarge,
           "The file is too large (over 2 GB). Export the vocal on its own, in sections."),
    ROWZUZO("reader", kNoMemoryToOpen, "Not enough memory to open the file."),
    ROWZUZO("reader", kCouldNotReadWhole, "Could not read the whole file."),
    ROWZUZO("reader", kTypeNotSupported,
           "This file type is not supported. Export the vocal as WAV, MP3, FLAC or AIFF."),
    ROWZUZO("reader", kNotRecognised, "Not a recognised audio file. Use WAV, MP3, FLAC or AIFF."),
    ROWZUZO("reader", kBadWav, "Could not read this WAV file (unsupported encoding or damaged)."),
    ROWZUZO("reader", kBadAiff, "Could not read this AIFF file."),
    ROWZUZO("reader", kBadMp3, "Could not decode this MP3 file."),
    ROWZUZO("reader", kBadFlac, "Could not decode this FLAC file."),
    ROWZUZO("reader", kNoMemoryToDecode, "Not enough memory to decode the file."),
    ROWZUZO("reader", kUnsupportedRateOrChannels, "Unsupported sample rate or channel count."),
    ROWZUZO("reader", kKnownLengthFormat,
           "The file is %.0f minutes long; the limit is %.0f minutes at %.1f kHz. Export the vocal in "
           "sections."),
    ROWZUZO("reader", kDecodedLengthFormat,
           "The file is longer than %.0f minutes, the limit at %.1f kHz. Export the vocal in sections."),
    ROWZUZO("reader", kNoMemoryForFile, "Not enough memory for this file."),
    ROWZUZO("reader", kNoAudio, "The file contains no audio."),
    ROWZUZO("reader", kSilentChannelsFormat,
           "The first two channels of this %u-channel file are silent. Export the vocal as a mono or stereo "
           "file."),
    ROWZUZO("reader", kLengthNotFilledIn,
           "The file's length was never filled in its header: all the audio in the file was read."),
    ROWZUZO("writer", kNothingToSave, "Nothing to save."),
    ROWZUZO("writer", kCouldNotCreate, "Could not create the file (is the folder writable?)."),
    ROWZUZO("writer", kFolderMissingFormat, "The folder %s does not exist."),
    ROWZUZO("writer", kTooLongForWav, "Too long for a WAV file."),
    ROWZUZO("writer", kWritingFailed, "Writing failed (disk full?)."),
    ROWZUZO("writer", kCouldNotReplace,
           "Could not replace the existing file (is it open in another program?). Save under another name."),
    ROWZUZO("writer", kOutputSuffix, " (TESK Vora)"),
    ROWZUZO("runner", kNoThread, "Could not start the preparation (no thread available)."),
    ROWZUZO("runner", kCouldNotReadFile, "Could not read the file."),
    ROWZUZO("runner", kTakeNotAligned, "The take could not be aligned."),
    ROWZUZO("runner", kNoMemoryToAlign, "Not enough memory to align this file."),
    ROWZUZO("runner", kCouldNotAnalyze, "Could not analyze the file."),
    ROWZUZO("runner", kProcessingFailed, "Processing failed."),
    ROWZUZO("runner", kNoMemoryToProcess, "Not enough memory to process this file."),
    ROWZUZO("runner", kCouldNotReadLead, "Could not read the lead vocal."),
    ROWZUZO("runner", kLeadNotDescribed, "The lead vocal could not be described."),
    ROWZUZO("runner", kNothingToSaveYet, "Nothing to save yet."),
    ROWZUZO("runner", kResultChanged, "The result changed in the meantime - save again."),
    // a sentence of this system's own: no fixed text is given for it
    ROWZUZO("runner", kSourceNeverOverwritten,
           "The original recording is never overwritten. Choose another name."),
    ROWZUZO("runner", kSomethingWentWrong, "Something went wrong while preparing this file."),
    // a sentence of this system's own: no fixed text is given for it
    ROWZUZO("runner", kLoadCancelled, "Cancelled - the take you had stays loaded."),
    ROWZUZO("take analysis", kFormatCannotBePrepared, "This audio format cannot be prepared."),
    ROWZUZO("take analysis", kRecordingTooShort, "The recording is too short (under half a second)."),
    ROWZUZO("take analysis", kRecordingSilent, "The recording is silent."),
    ROWZUZO("alignment", kAlignLeadUnreadable, "The lead vocal could not be read."),
    ROWZUZO("alignment", kAlignNothingToAlign, "There is nothing to align."),
    ROWZUZO("alignment", kAlignTakeNotDescribed, "The take could not be described."),
    ROWZUZO("alignment", kAlignNoMatch, "The two could not be matched."),
    ROWZUZO("alignment", kAlignNotRendered, "The aligned take could not be rendered."),
    ROWCORE("plug-in", kPluginName, "TESK Vora"),
    ROWCORE("plug-in", kPluginLabel, "TESK"),
    ROWCORE("plug-in", kPluginDescription,
           "Listens to a vocal for 30 seconds, then builds and runs a full professional vocal chain. ZUZO "
           "turns a raw vocal file into a clean, even, mix-ready one. SUITE adds gate, compressor, tone, "
           "space, limiter and tempo-synced vocal effects. MASTER listens to the whole song on the master "
           "bus and masters it, with a mix report."),
    ROWCORE("plug-in", kPluginMaker, "Orlenby"),
    ROWCORE("plug-in", kPluginHomePage, ""),
    ROWCORE("plug-in", kPluginLicense, "Personal use"),
    ROWCORE("plug-in", kRateChangedWhileListening,
           "The sample rate changed while TESK was listening: start the listen again."),
    ROWCORE("plug-in", kRateChangedWhileSongListen,
           "The sample rate changed while TESK listened to the song: press LISTEN TO THE SONG again."),
    ROWCORE("ports", kOutputLeftName, "Output Left"),
    ROWCORE("ports", kOutputLeftSymbol, "out_left"),
    ROWCORE("ports", kOutputRightName, "Output Right"),
    ROWCORE("ports", kOutputRightSymbol, "out_right"),
    ROWCORE("ports", kInputLeftName, "Input Left"),
    ROWCORE("ports", kInputLeftSymbol, "in_left"),
    ROWCORE("ports", kInputRightName, "Input Right"),
    ROWCORE("ports", kInputRightSymbol, "in_right"),
    ROWCORE("ports", kSidechainLeftName, "Reference Sidechain"),
    ROWCORE("ports", kSidechainLeftSymbol, "sc_left"),
    ROWCORE("ports", kSidechainRightName, "Reference Sidechain Right"),
    ROWCORE("ports", kSidechainRightSymbol, "sc_right"),
    ROWCORE("state", kStateKeys[0], "sets"),
    ROWCORE("state", kStateKeys[1], "reference"),
    ROWCORE("state", kStateKeys[2], "model"),
    ROWCORE("state", kStateKeys[3], "levels"),
    ROWCORE("state", kStateKeys[4], "zuzo"),
    ROWCORE("state", kStateKeys[5], "suite"),
    ROWCORE("state", kStateKeys[6], "master"),
    ROWCORE("state", kStateKeys[7], "chain"),
    ROWCORE("state", kStateLabels[0], "Learned vocal chain"),
    ROWCORE("state", kStateLabels[1], "Captured reference"),
    ROWCORE("state", kStateLabels[2], "Learned voice model"),
    ROWCORE("state", kStateLabels[3], "Matched preset levels"),
    ROWCORE("state", kStateLabels[4], "Vora page settings"),
    ROWCORE("state", kStateLabels[5], "Suite: learned levels and editor"),
    ROWCORE("state", kStateLabels[6], "Master: what was heard and the chain built on it"),
    ROWCORE("state", kStateLabels[7], "Chains: the name this instance's chain is saved under"),
    ROWCORE("state", kChainSourceKeywords[0], "none"),
    ROWCORE("state", kChainSourceKeywords[1], "file"),
    ROWCORE("state", kChainSourceKeywords[2], "track"),
    ROWCORE("state", kChainSourceKeywords[3], "time"),
    ROWCORE("state", kChainSourceKeywords[4], "user"),
    ROWCORE("state", kOlderSetsFormat, "TESK was updated: press LISTEN & MIX once to rebuild this vocal's chain."),
    ROWCORE("chain files", kChainFileHeader, "TESK chain 1"),
    ROWCORE("chain files", kChainFilePluginVersion, "2.6.8"),
    ROWCORE("chain files", kChainFileExtension, ".teskchain"),
    ROWCORE("chain files", kChainsFolderName, "chains"),
    ROWCORE("chain files", kChainTimeNamePrefix, "TESK "),
    ROWCORE("chain files", kChainEmptyName, "chain"),
    ROWCORE("chain files", kChainWriteFailed, "could not write "),
    ROWFIT("listen", kFinishReferenceFirst, "Finish or cancel the reference capture first."),
    ROWFIT("listen", kFinishListenFirst, "Finish or cancel the listen that is running first."),
    ROWFIT("listen", kReadingFile, "Reading the file..."),
    ROWFIT("listen", kFileNotRead, "The file could not be read."),
    ROWFIT("listen", kListenAlreadyRunning, "A listen is already running."),
    ROWFIT("listen", kListeningToFile, "Listening to the file..."),
    ROWFIT("listen", kNotEnoughVocalInFile,
           "Not enough singing or rapping in the file: it needs at least 5 seconds of vocal."),
    ROWFIT("re-fit", kRefittingToIntent, "Re-fitting the chain to your intent..."),
    ROWFIT("re-fit", kRefittingAsStyleAsks, "Fitting the chain as the style asks again..."),
    ROWFIT("learn", kAnalyzingTake, "Analyzing the take..."),
    ROWFIT("learn", kStillListeningFormat,
           "Heard %.0f s, but only %.0f s of it sounded like a voice. Still listening - keep the vocal playing."),
    ROWFIT("learn", kNoVocalDetected,
           "Not enough singing or rapping was detected. Play a section where the vocal is clearly present, then try "
           "again."),
    ROWFIT("learn", kNoPitchedVoice,
           "The take has no pitched voice: it sounds whispered or unvoiced. Sing or speak out loud, then try again."),
    ROWFIT("learn", kAnalyzingReference, "Analyzing the reference..."),
    ROWFIT("learn", kReferenceCaptured,
           "Reference captured. Press LISTEN & MIX on your vocal to build a chain that matches it."),
    ROWFIT("learn", kNoClearReference,
           "No clear vocal in the reference. Use an isolated, professionally mixed vocal (acapella)."),
    ROWFIT("learn", kBuildingChain, "Building the vocal chain..."),
    ROWFIT("learn", kNotEnoughMemoryToBuild, "Not enough memory to build the vocal chain."),
};
// clang-format on

#undef ROWZUZO
#undef ROWCORE
#undef ROWFIT

// Walks the whole table in one test. Only constants with a row are checked, so a new constant, or
// a new element in one of the arrays, needs a row of its own here. A deliberate change of wording
// has to be made twice, in the constant and in its row.
TEST(FixedTexts, EveryConstantReadsAsWritten) {
  for (const FixedText& row : kFixedTexts) {
    // Both sides are string views, so length and characters are compared; with plain char pointers
    // EXPECT_EQ would compare addresses. Spaces at the ends count: kChainTimeNamePrefix is "TESK "
    // with five characters, and "TESK" with four would fail. EXPECT lets the loop go on after a
    // mismatch, so one run reports every changed text, each with a label such as "chain files:
    // kChainFileExtension".
    EXPECT_EQ(row.code, row.text) << row.where << ": " << row.constant;
  }
}

}  // namespace
