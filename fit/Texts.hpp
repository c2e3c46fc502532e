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
inline constexpr const char* kNotEnoughMemoryToBuild = "Not enough memory to build the vocal chain.";

}  // namespace zd::fit::texts
