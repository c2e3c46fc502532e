#pragma once
// The chain fitting's status sentences, byte for byte, as the status line shows them.

namespace zd::fit::texts {

// Learning from a file.
inline constexpr const char* kFinishReferenceFirst = "Finish or cancel the reference capture first.";
inline constexpr const char* kFinishListenFirst = "Finish or cancel the listen that is running first.";
inline constexpr const char* kReadingFile = "Reading the file...";
inline constexpr const char* kFileNotRead = "The file could not be read.";
inline constexpr const char* kListenAlreadyRunning = "A listen is already running.";
inline constexpr const char* kListeningToFile = "Listening to the file...";
inline constexpr const char* kNotEnoughVocalInFile =
    "Not enough singing or rapping in the file: it needs at least 5 seconds of vocal.";

// Fitting the learned chain again for the intent controls.
inline constexpr const char* kRefittingToIntent = "Re-fitting the chain to your intent...";
inline constexpr const char* kRefittingAsStyleAsks = "Fitting the chain as the style asks again...";

// The learn jobs.
inline constexpr const char* kAnalyzingTake = "Analyzing the take...";
// printf format: the seconds heard, then the seconds that sounded like a voice.
inline constexpr const char* kStillListeningFormat =
    "Heard %.0f s, but only %.0f s of it sounded like a voice. Still listening - keep the vocal playing.";
inline constexpr const char* kNoVocalDetected =
    "Not enough singing or rapping was detected. Play a section where the vocal is clearly present, then try again.";
// A take that sounds for long enough but has no pitched voice in it (a whisper, a noise).
inline constexpr const char* kNoPitchedVoice =
    "The take has no pitched voice: it sounds whispered or unvoiced. Sing or speak out loud, then try again.";
inline constexpr const char* kAnalyzingReference = "Analyzing the reference...";
inline constexpr const char* kReferenceCaptured =
    "Reference captured. Press LISTEN & MIX on your vocal to build a chain that matches it.";
inline constexpr const char* kNoClearReference =
    "No clear vocal in the reference. Use an isolated, professionally mixed vocal (acapella).";
inline constexpr const char* kBuildingChain = "Building the vocal chain...";
// A re-fit or a learn job that ran out of memory.
inline constexpr const char* kNotEnoughMemoryToBuild = "Not enough memory to build the vocal chain.";

}  // namespace zd::fit::texts
