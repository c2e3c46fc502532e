#pragma once
// The Vora engine's user-facing sentences, byte for byte. Callers show them with "%s";
// the few that carry numbers are printf formats filled by the code that raises them.

namespace zd::zuzo::texts {

// Reading an audio file.
inline constexpr char kCouldNotOpenFile[] = "Could not open the file.";
inline constexpr char kFileEmpty[] = "The file is empty.";
inline constexpr char kFileTooLarge[] =
    "The file is too large (over 2 GB). Export the vocal on its own, in sections.";
inline constexpr char kNoMemoryToOpen[] = "Not enough memory to open the file.";
inline constexpr char kCouldNotReadWhole[] = "Could not read the whole file.";
inline constexpr char kTypeNotSupported[] =
    "This file type is not supported. Export the vocal as WAV, MP3, FLAC or AIFF.";
inline constexpr char kNotRecognised[] = "Not a recognised audio file. Use WAV, MP3, FLAC or AIFF.";
inline constexpr char kBadWav[] = "Could not read this WAV file (unsupported encoding or damaged).";
inline constexpr char kBadAiff[] = "Could not read this AIFF file.";
inline constexpr char kBadMp3[] = "Could not decode this MP3 file.";
inline constexpr char kBadFlac[] = "Could not decode this FLAC file.";
inline constexpr char kNoMemoryToDecode[] = "Not enough memory to decode the file.";
inline constexpr char kUnsupportedRateOrChannels[] = "Unsupported sample rate or channel count.";
// printf format: file minutes, limit minutes, rate in kHz.
inline constexpr char kKnownLengthFormat[] =
    "The file is %.0f minutes long; the limit is %.0f minutes at %.1f kHz. Export the vocal in sections.";
// printf format: limit minutes, rate in kHz.
inline constexpr char kDecodedLengthFormat[] =
    "The file is longer than %.0f minutes, the limit at %.1f kHz. Export the vocal in sections.";
inline constexpr char kNoMemoryForFile[] = "Not enough memory for this file.";
inline constexpr char kNoAudio[] = "The file contains no audio.";
// printf format: the file's channel count.
inline constexpr char kSilentChannelsFormat[] =
    "The first two channels of this %u-channel file are silent. Export the vocal as a mono or stereo file.";
// Beside a file that was read: its header's length was never filled in.
inline constexpr char kLengthNotFilledIn[] =
    "The file's length was never filled in its header: all the audio in the file was read.";

// Writing a WAV file.
inline constexpr char kNothingToSave[] = "Nothing to save.";
inline constexpr char kCouldNotCreate[] = "Could not create the file (is the folder writable?).";
// printf format: the output's folder, as the path names it.
inline constexpr char kFolderMissingFormat[] = "The folder %s does not exist.";
inline constexpr char kTooManyUnfinishedSaves[] =
    "Could not start writing: too many unfinished saves of this file next to it.";
inline constexpr char kTooLongForWav[] = "Too long for a WAV file.";
inline constexpr char kWritingFailed[] = "Writing failed (disk full?).";
inline constexpr char kCouldNotReplace[] =
    "Could not replace the existing file (is it open in another program?). Save under another name.";

// The job runner.
inline constexpr char kNoThread[] = "Could not start the preparation (no thread available).";
inline constexpr char kCouldNotReadFile[] = "Could not read the file.";
inline constexpr char kTakeNotAligned[] = "The take could not be aligned.";
inline constexpr char kNoMemoryToAlign[] = "Not enough memory to align this file.";
inline constexpr char kCouldNotAnalyze[] = "Could not analyze the file.";
inline constexpr char kProcessingFailed[] = "Processing failed.";
inline constexpr char kNoMemoryToProcess[] = "Not enough memory to process this file.";
inline constexpr char kCouldNotReadLead[] = "Could not read the lead vocal.";
inline constexpr char kLeadNotDescribed[] = "The lead vocal could not be described.";
inline constexpr char kNothingToSaveYet[] = "Nothing to save yet.";
inline constexpr char kResultChanged[] = "The result changed in the meantime - save again.";
inline constexpr char kSourceNeverOverwritten[] = "The original recording is never overwritten. Choose another name.";
inline constexpr char kSomethingWentWrong[] = "Something went wrong while preparing this file.";
// The notice of a load cancelled while the take loaded before it stays on show.
inline constexpr char kLoadCancelled[] = "Cancelled - the take you had stays loaded.";
// kNoMemoryForFile above also ends a pass that ran out of memory.

// Analysing a take.
inline constexpr char kFormatCannotBePrepared[] = "This audio format cannot be prepared.";
inline constexpr char kRecordingTooShort[] = "The recording is too short (under half a second).";
inline constexpr char kRecordingSilent[] = "The recording is silent.";

// Output names.
inline constexpr char kOutputSuffix[] = " (TESK Vora)";

}  // namespace zd::zuzo::texts
