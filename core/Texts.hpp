/*
 * Holds the fixed texts the plug-in object hands to its host and user, together with the keywords
 * and names used for saved state and chain files. The descriptive getters, the port and state
 * descriptions and the status messages in the plug-in object read from here. State keys and labels
 * are parallel arrays joined only by their index.
 */
#pragma once
// The plug-in object's own texts.

namespace zd::core::texts {

inline constexpr const char* kPluginName = "TESK Vora";
inline constexpr const char* kPluginLabel = "TESK";
inline constexpr const char* kPluginDescription =
    "Listens to a vocal for 30 seconds, then builds and runs a full professional vocal chain. ZUZO turns a raw "
    "vocal file into a clean, even, mix-ready one. SUITE adds gate, compressor, tone, space, limiter and "
    "tempo-synced vocal effects. MASTER listens to the whole song on the master bus and masters it, with a mix "
    "report.";
inline constexpr const char* kPluginMaker = "Orlenby";
inline constexpr const char* kPluginHomePage = "";
inline constexpr const char* kPluginLicense = "Personal use";

// Set as the status when a new sample rate cancels a running take or reference capture.
inline constexpr const char* kRateChangedWhileListening =
    "The sample rate changed while TESK was listening: start the listen again.";
// Set when the song listener reports that preparing for the new rate reset its listen.
inline constexpr const char* kRateChangedWhileSongListen =
    "The sample rate changed while TESK listened to the song: press LISTEN TO THE SONG again.";

// Audio ports: name, symbol.
inline constexpr const char* kOutputLeftName = "Output Left";
inline constexpr const char* kOutputLeftSymbol = "out_left";
inline constexpr const char* kOutputRightName = "Output Right";
inline constexpr const char* kOutputRightSymbol = "out_right";
inline constexpr const char* kInputLeftName = "Input Left";
inline constexpr const char* kInputLeftSymbol = "in_left";
inline constexpr const char* kInputRightName = "Input Right";
inline constexpr const char* kInputRightSymbol = "in_right";
// The sidechain pair forms inputs 2 and 3, after the main pair; initAudioPort adds the sidechain
// hint to both.
inline constexpr const char* kSidechainLeftName = "Reference Sidechain";
inline constexpr const char* kSidechainLeftSymbol = "sc_left";
inline constexpr const char* kSidechainRightName = "Reference Sidechain Right";
inline constexpr const char* kSidechainRightSymbol = "sc_right";

// State keys and labels, in state index order.
inline constexpr const char* kStateKeys[8] = {"sets", "reference", "model", "levels",
                                              "zuzo", "suite", "master", "chain"};
// Entry i describes kStateKeys[i], so the two arrays have to be reordered together. Index 4, for
// example, pairs "zuzo" with the page settings. initState reads both with one index, which it
// limits to 7.
inline constexpr const char* kStateLabels[8] = {
    "Learned vocal chain",
    "Captured reference",
    "Learned voice model",
    "Matched preset levels",
    "Vora page settings",
    "Suite: learned levels and editor",
    "Master: what was heard and the chain built on it",
    "Chains: the name this instance's chain is saved under",
};

// State restores.
inline constexpr const char* kOlderSetsFormat =
    "TESK was updated: press LISTEN & MIX once to rebuild this vocal's chain.";

// Chain name sources, as the "chain" state key and the chain files write them (index 1..4;
// any other source is "none").
inline constexpr const char* kChainSourceKeywords[5] = {"none", "file", "track", "time", "user"};

// Chain files.
inline constexpr const char* kChainFileHeader = "TESK chain 1";
inline constexpr const char* kChainFilePluginVersion = "2.6.8";
inline constexpr const char* kChainFileExtension = ".teskchain";
inline constexpr const char* kChainsFolderName = "chains";
inline constexpr const char* kChainTimeNamePrefix = "TESK ";
inline constexpr const char* kChainEmptyName = "chain";
// The trailing space is part of the text, so whatever is appended needs no separator.
inline constexpr const char* kChainWriteFailed = "could not write ";

}  // namespace zd::core::texts
