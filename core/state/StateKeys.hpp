#pragma once
// The text forms of the plug-in's state keys, apart from the plug-in object: each key's
// writer and its reader with every check, cap and repair the restore applies. The plug-in
// takes its locks, calls these on copies and installs the results (PluginState.cpp).
//
// Pure functions; any thread. Malformed text never raises: a reader says whether there is
// anything to install and leaves its output in a defined state either way.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"
#include "fit/running/LevelMatch.hpp"
#include "fit/measure/ReferenceProfile.hpp"
#include "master/ChainSettings.hpp"
#include "master/Measurement.hpp"
#include "master/Records.hpp"
#include "suite/LearnedLevels.hpp"
#include "zuzo/VoraSettings.hpp"

namespace zd {

// Chain-name sources.
inline constexpr int kChainSourceNone = 0;
inline constexpr int kChainSourceFile = 1;
inline constexpr int kChainSourceTrack = 2;
inline constexpr int kChainSourceTime = 3;
inline constexpr int kChainSourceUser = 4;

// "file" 1, "track" 2, "time" 3, "user" 4, anything else 0.
int chainNameSourceFromKeyword(const std::string& keyword);
// The keyword of a source; "none" for anything but 1..4.
const char* chainNameSourceKeyword(int source);

namespace state {

inline constexpr int kSlotCount = 10;

// Truncates toward zero; NaN is 0 and values no int32 holds go to the nearest end.
int32_t truncatedInt(float x) noexcept;

// --- "sets": [2.0, 683, ten blocks] -----------------------------------------------------
std::string encodeSets(const chain::Settings* slots);  // kSlotCount blocks

enum class SetsRestore {
  Ignored,      // nothing to install (too short, or a block length out of 1..1024)
  OlderFormat,  // a format before this one: the learned slots must be emptied
  Restored,     // slots holds the ten blocks to install
};
// slots: kSlotCount blocks, each filled from the text or left an empty default.
SetsRestore decodeSets(const char* text, chain::Settings* slots, double sampleRate);

// --- "reference" and "model": the floats over the defaults, no version ------------------
std::string encodeReference(const fit::ReferenceProfile& profile);
fit::ReferenceProfile decodeReference(const char* text);
std::string encodeVoiceModel(const analysis::VoiceModel& model);
analysis::VoiceModel decodeVoiceModel(const char* text);

// --- "levels": [1.0, n, seven floats per record] -----------------------------------------
inline constexpr int kMaxLevelRecords = 32;
std::string encodeLevels(const std::vector<fit::LevelMatch>& matches);
// True when the list is to replace the stored one (at most 32 records).
bool decodeLevels(const char* text, std::vector<fit::LevelMatch>& matches);

// --- "zuzo": [1.0, the six Vora controls] ------------------------------------------------
std::string encodeVoraSettings(const prep::Settings& settings);
// True when settings holds controls to install (ranged, before the runner's own rounding).
bool decodeVoraSettings(const char* text, prep::Settings& settings);

// --- "suite": [1.0, k, k levels, e, e editor values, l, l module parameters] -----------
inline constexpr int kEditorValueCount = 24;
inline constexpr int kMinSnapshotLength = 327;
inline constexpr int kSnapshotLength = 368;  // one per module parameter

std::string encodeSuite(const suite::LearnedLevels& levels, const float* editorValues, int editorCount,
                        const std::vector<float>& snapshot);

struct SuiteRestore {
  suite::LearnedLevels levels;  // repaired
  int editorCount = 0;          // editor values to store, from the first
  float editorValues[kEditorValueCount] = {};
  bool snapshotRead = false;    // the snapshot is to be replaced by `snapshot` (maybe empty)
  std::vector<float> snapshot;  // empty, or all 368 module parameters normalised
};
// True when there is anything to install.
bool decodeSuite(const char* text, SuiteRestore& out);

// --- "master": [1.0, 303, measurement, 94, chain settings, 6, vocal in mix] -------------
struct MasterRecords {
  master::Measurement measurement;
  master::ChainSettings settings;
  master::VocalInMix vocalInMix;
};
// Empty when nothing was measured (float 0 below 0.5).
std::string encodeMaster(const MasterRecords& records);
// True when both blocks were read; the records are then sanitised.
bool decodeMaster(const char* text, MasterRecords& out);

// --- "chain": "1|keyword|hex bytes of the name" ------------------------------------------
inline constexpr size_t kMaxChainNameBytes = 200;
// Empty for an empty name.
std::string encodeChainName(const std::string& name, int source);
// True when the text names a chain of 1..200 bytes; the source is 3 (time) when the keyword
// names none. Every byte must be two hexadecimal digits; one trailing character is ignored.
bool decodeChainName(const char* text, std::string& name, int& source);

}  // namespace state
}  // namespace zd
