/*
 * Turns the saved records into text and back, checking and limiting what it reads. Apart from the
 * chain name, a record is flattened into one float array, which FloatText writes as hexadecimal
 * words; several layouts put a version first and a length before each block. The decoders check
 * version and lengths before they use the blocks, then fill missing values with defaults and hold
 * others in range. The chain name has its own form, with bars between version, source keyword and
 * hexadecimal bytes. Nothing here locks or keeps state, so callers pass in stable data and install
 * the results themselves.
 */
#include "core/state/StateKeys.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/state/FloatText.hpp"
#include "core/state/LearnedLevelsRepair.hpp"
#include "core/ParamRows.hpp"
#include "core/Parameters.hpp"
#include "core/state/StateMigration.hpp"
#include "core/Texts.hpp"

namespace zd {

// The match is exact, including case. An unknown word gives kChainSourceNone, which
// decodeChainName turns into kChainSourceTime.
int chainNameSourceFromKeyword(const std::string& keyword) {
  for (int source = kChainSourceFile; source <= kChainSourceUser; ++source) {
    if (keyword == core::texts::kChainSourceKeywords[source]) return source;
  }
  return kChainSourceNone;
}

// A source outside the known range uses entry 0, so the table is never indexed past its ends.
const char* chainNameSourceKeyword(int source) {
  return core::texts::kChainSourceKeywords[source >= kChainSourceFile && source <= kChainSourceUser ? source : 0];
}

namespace state {

namespace {

constexpr float kSetsVersion = 2.0f;
constexpr float kVersion1 = 1.0f;
constexpr int kMaxSetsFloats = 2 + kSlotCount * 1024;  // 10242
constexpr int kMaxBlockLength = 1024;
constexpr int kMaxLevelFloats = 2 + 7 * kMaxLevelRecords;  // 226
constexpr int kMaxSuiteFloats = 2052;
constexpr int kMaxSuiteLevels = 900;
constexpr float kMaxSuiteCount = 1000.0f;
constexpr int kMaxMasterFloats = 2056;
constexpr int kVocalInMixFloats = 6;

float asFloat(int32_t x) { return static_cast<float>(x); }

// "<count>:" and the words of values, assembled as one array.
std::string encodeArray(const std::vector<float>& values) {
  return encodeFloats(values.data(), static_cast<int>(values.size()));
}

// An empty vector may pass a null pointer here; with n at 0 the range is empty and nothing is
// read.
void append(std::vector<float>& out, const float* values, int n) { out.insert(out.end(), values, values + n); }

// Holding the value to 16 bits keeps the two halves from overlapping when decodeLevels joins them:
// 70000 becomes 65535 and -5 becomes 0.
uint32_t hashHalf(float x) { return static_cast<uint32_t>(std::clamp(truncatedInt(x), 0, 0xFFFF)); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Casting NaN or an out-of-range float to an integer is undefined, so those cases are settled
// first. The upper test uses 2147483648 because INT32_MAX has no exact float. In range, the
// fraction is dropped: -2.7 gives -2.
int32_t truncatedInt(float x) noexcept {
  if (std::isnan(x)) return 0;
  if (x <= -2147483648.0f) return INT32_MIN;
  if (x >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(x);
}

// ----- sets -----

std::string encodeSets(const chain::Settings* slots) {
  std::vector<float> out;
  out.reserve(2 + kSlotCount * chain::Settings::kSize);
  out.push_back(kSetsVersion);
  // The slot size is stored so that decodeSets can step through text whose slots have another
  // length.
  out.push_back(static_cast<float>(chain::Settings::kSize));
  for (int s = 0; s < kSlotCount; ++s) append(out, slots[s].data(), chain::Settings::kSize);
  return encodeArray(out);
}

// slots must have room for kSlotCount entries. They are written only when the result is Restored.
SetsRestore decodeSets(const char* text, chain::Settings* slots, double sampleRate) {
  FloatReader reader;
  const int count = reader.decode(text, kMaxSetsFloats);
  if (count <= 1) return SetsRestore::Ignored;
  const float* v = reader.values.data();
  if (v[0] != kSetsVersion) return SetsRestore::OlderFormat;
  const int n = truncatedInt(v[1]);
  // The bounds keep the stride n positive and the slot offsets within what the reader may hold.
  if (n < 1 || n > kMaxBlockLength) return SetsRestore::Ignored;
  for (int s = 0; s < kSlotCount; ++s) {
    chain::Settings& block = slots[s];
    block = chain::Settings();
    // Slot s needs 2 + (s + 1) * n floats. With n = 100 and 150 floats, slot 0 needs 102 and is
    // read; slot 1 needs 202, so it gets defaults and is switched off.
    if (count >= 2 + (s + 1) * n) {
      // A longer stored slot loses its tail, a shorter one leaves defaults in the remaining
      // fields. Only a short slot that is on has those fields derived anew.
      std::copy_n(v + 2 + s * n, std::min(n, chain::Settings::kSize), block.data());
      if (n < chain::Settings::kSize && block.isOn(chain::idx::kChainOn)) rederiveChainSettings(block, n, sampleRate);
    } else {
      block[chain::idx::kChainOn] = 0.0f;
    }
  }
  return SetsRestore::Restored;
}

// ----- reference, model -----

std::string encodeReference(const fit::ReferenceProfile& profile) {
  return encodeFloats(profile.values, fit::ReferenceProfile::kSize);
}

fit::ReferenceProfile decodeReference(const char* text) {
  fit::ReferenceProfile profile;
  // The count is not looked at: values the text does not supply keep what the constructor gave
  // them.
  decodeFloats(text, profile.values, fit::ReferenceProfile::kSize);
  return profile;
}

std::string encodeVoiceModel(const analysis::VoiceModel& model) {
  return encodeFloats(model.data(), analysis::VoiceModel::kSize);
}

analysis::VoiceModel decodeVoiceModel(const char* text) {
  analysis::VoiceModel model;
  decodeFloats(text, model.data(), analysis::VoiceModel::kSize);
  return model;
}

// ----- levels -----

std::string encodeLevels(const std::vector<fit::LevelMatch>& matches) {
  std::vector<float> out;
  out.reserve(2 + 7 * matches.size());
  out.push_back(kVersion1);
  out.push_back(static_cast<float>(matches.size()));
  for (const fit::LevelMatch& m : matches) {
    // A float holds whole numbers exactly only up to 2^24, so the 32-bit hash travels as two
    // halves: 0x12345678 becomes 4660 and 22136.
    const float record[7] = {asFloat(m.genre),
                             asFloat(m.target),
                             asFloat(m.stylePreset),
                             asFloat(m.fxPreset),
                             static_cast<float>(m.settingsHash >> 16),
                             static_cast<float>(m.settingsHash & 0xFFFFu),
                             m.offsetDb};
    append(out, record, 7);
  }
  return encodeArray(out);
}

bool decodeLevels(const char* text, std::vector<fit::LevelMatch>& matches) {
  matches.clear();
  float v[kMaxLevelFloats];
  const int count = decodeFloats(text, v, kMaxLevelFloats);
  if (count < 2 || v[0] != kVersion1) return false;
  const int n = std::min(truncatedInt(v[1]), kMaxLevelRecords);
  // Record r ends at float 9 + 7 * r, so cut text keeps its complete records. With 20 floats and
  // three declared, the ends are 9, 16 and 23, and two records are read.
  for (int r = 0; r < n && count >= 9 + 7 * r; ++r) {
    const float* f = v + 2 + 7 * r;
    fit::LevelMatch m;
    m.genre = truncatedInt(f[0]);
    m.target = truncatedInt(f[1]);
    m.stylePreset = truncatedInt(f[2]);
    m.fxPreset = truncatedInt(f[3]);
    // Each half is one 16-bit word; anything outside that range is held at its ends.
    m.settingsHash = (hashHalf(f[4]) << 16) | hashHalf(f[5]);
    m.offsetDb = std::clamp(f[6], -24.0f, 24.0f);
    matches.push_back(m);
  }
  return true;
}

// ----- zuzo -----

std::string encodeVoraSettings(const prep::Settings& s) {
  float values[1 + prep::kControlCount] = {kVersion1};
  // The order of kControlFields fixes each control's place in the text; changing it would give
  // saved values to other controls.
  for (int i = 0; i < prep::kControlCount; ++i) values[1 + i] = s.*prep::kControlFields[i];
  return encodeFloats(values, 1 + prep::kControlCount);
}

bool decodeVoraSettings(const char* text, prep::Settings& s) {
  // A text of the first layout ends before de-breath, which then keeps its default.
  float v[1 + prep::kControlCount] = {};
  v[1 + static_cast<int>(prep::Control::debreath)] = prep::ruleOf(prep::Control::debreath).byDefault;
  const int count = decodeFloats(text, v, 1 + prep::kControlCount);
  // The count includes the version, so kControlCount floats means that just the last control is
  // absent. Anything shorter is refused, and s stays untouched.
  if (count < prep::kControlCount || v[0] != kVersion1) return false;
  for (int i = 0; i < prep::kControlCount; ++i)
    s.*prep::kControlFields[i] = prep::heldInRange(prep::kControlRules[i], v[1 + i]);
  return true;
}

// ----- suite -----

std::string encodeSuite(const suite::LearnedLevels& levels, const float* editorValues, int editorCount,
                        const std::vector<float>& snapshot) {
  // Levels, editor values and snapshot each follow their own length, which is how decodeSuite
  // finds the next part.
  std::vector<float> out;
  out.reserve(4 + suite::LearnedLevels::kSize + editorCount + snapshot.size());
  out.push_back(kVersion1);
  out.push_back(static_cast<float>(suite::LearnedLevels::kSize));
  append(out, levels.values, suite::LearnedLevels::kSize);
  out.push_back(static_cast<float>(editorCount));
  append(out, editorValues, editorCount);
  out.push_back(static_cast<float>(snapshot.size()));
  append(out, snapshot.data(), static_cast<int>(snapshot.size()));
  return encodeArray(out);
}

// Only the levels are required. Text may end after them or after the editor values and still gives
// true, with the later parts left at their defaults.
bool decodeSuite(const char* text, SuiteRestore& out) {
  out = SuiteRestore();
  FloatReader reader;
  const int count = reader.decode(text, kMaxSuiteFloats);
  if (count <= 1) return false;
  const float* v = reader.values.data();
  if (v[0] != kVersion1 || !(v[1] >= 0.0f && v[1] <= static_cast<float>(kMaxSuiteLevels))) return false;
  const int k = truncatedInt(v[1]);
  if (count < k + 2) return false;

  std::copy_n(v + 2, std::min(k, suite::LearnedLevels::kSize), out.levels.values);
  // Runs after the copy because some checks compare values across the block, including defaults
  // left by a short one.
  sanitizeLearnedLevels(out.levels);

  const int editorAt = k + 2;
  if (count <= editorAt) return true;
  const float e = v[editorAt];
  if (e >= 0.0f && e <= kMaxSuiteCount) {
    // Limited by what the text still holds, what it declares and what the array can take.
    out.editorCount = std::min({count - (editorAt + 1), truncatedInt(e), kEditorValueCount});
    for (int i = 0; i < out.editorCount; ++i) {
      const float x = v[editorAt + 1 + i];
      // Values outside -1..100 become 0 instead of the nearest end: 3.6 gives 4, 250 gives 0.
      out.editorValues[i] = x >= -1.0f && x <= 100.0f ? std::round(x) : 0.0f;
    }
  }

  // Steps over the declared editor values, not just those kept, since the text may hold more than
  // editorCount. With editorAt at 215 and 40 declared, the snapshot length is at 256.
  const int snapshotAt = editorAt + 1 + truncatedInt(std::clamp(e, 0.0f, kMaxSuiteCount));
  if (count <= snapshotAt) return true;
  const float lv = v[snapshotAt];
  const int l = std::min(lv >= 0.0f && lv <= kMaxSuiteCount ? truncatedInt(lv) : 0, count - (snapshotAt + 1));
  // Set even if the length is refused below, so the caller can tell an unusable snapshot from text
  // that ends before it.
  out.snapshotRead = true;
  if (l >= kMinSnapshotLength && l <= kSnapshotLength) {
    out.snapshot.resize(kSnapshotLength);
    for (int i = 0; i < kSnapshotLength; ++i) {
      const uint32_t index = kModuleParamFirst + static_cast<uint32_t>(i);
      // Entry i belongs to parameter kModuleParamFirst + i. A snapshot that is short but long
      // enough is filled up with parameter defaults.
      out.snapshot[i] = i < l ? normalizeParameterValue(index, v[snapshotAt + 1 + i]) : parameterDefault(index);
    }
  }
  return true;
}

// ----- master -----

std::string encodeMaster(const MasterRecords& r) {
  // Without a measurement the text is empty, which setState takes as a request to clear.
  if (r.measurement[0] < 0.5f) return std::string();
  std::vector<float> out;
  out.reserve(3 + master::Measurement::size() + master::ChainSettings::size() + kVocalInMixFloats + 1);
  out.push_back(kVersion1);
  out.push_back(static_cast<float>(master::Measurement::size()));
  append(out, r.measurement.data(), master::Measurement::size());
  out.push_back(static_cast<float>(master::ChainSettings::size()));
  append(out, r.settings.data(), master::ChainSettings::size());
  const master::VocalInMix& m = r.vocalInMix;
  const float vocal[kVocalInMixFloats] = {m.heard != 0 ? 1.0f : 0.0f, asFloat(m.instancesHeard), m.vocalLevel,
                                          m.matched != 0 ? 1.0f : 0.0f, m.medianGain, m.levelInMix};
  out.push_back(static_cast<float>(kVocalInMixFloats));
  append(out, vocal, kVocalInMixFloats);
  return encodeArray(out);
}

// Measurement and settings are required, the vocal block is optional. A false result may leave out
// partly filled, so it must not be used then.
bool decodeMaster(const char* text, MasterRecords& out) {
  out = MasterRecords();
  FloatReader reader;
  const int count = reader.decode(text, kMaxMasterFloats);
  if (count <= 1 || reader.values[0] != kVersion1) return false;
  // Skips the version, so the reader stands on the first block's length.
  reader.position = 1;
  if (!reader.readBlock(out.measurement.data(), master::Measurement::size())) return false;
  if (!reader.readBlock(out.settings.data(), master::ChainSettings::size())) return false;

  const master::VocalInMix defaults;
  // readBlock overwrites only the values it has, so a shorter block leaves these defaults in the
  // rest.
  float v[kVocalInMixFloats] = {0.0f, 0.0f, defaults.vocalLevel, 0.0f, defaults.medianGain, defaults.levelInMix};
  if (reader.readBlock(v, kVocalInMixFloats)) {
    master::VocalInMix& m = out.vocalInMix;
    m.heard = v[0] > 0.5f ? 1 : 0;
    m.instancesHeard = truncatedInt(std::clamp(v[1], 0.0f, 99.0f));
    m.vocalLevel = std::clamp(v[2], -70.0f, 10.0f);
    m.matched = v[3] > 0.5f ? 1 : 0;
    m.medianGain = std::clamp(v[4], -60.0f, 60.0f);
    m.levelInMix = std::clamp(v[5], -60.0f, 60.0f);
  }
  out.measurement.sanitize();
  out.settings.sanitize();
  return true;
}

// ----- chain -----

std::string encodeChainName(const std::string& name, int source) {
  if (name.empty()) return std::string();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "1|";
  text += chainNameSourceKeyword(source);
  text += '|';
  // Two digits per byte keep bars and control characters in a name out of the text: "Ab" is
  // written as 4162.
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);  // bytes from 0x80 up stay two digits
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// name and source are assigned only at the end, so a refused text leaves both unchanged.
bool decodeChainName(const char* text, std::string& name, int& source) {
  if (text == nullptr) return false;
  const char* first = std::strchr(text, '|');
  if (first == nullptr) return false;
  const char* second = std::strchr(first + 1, '|');
  if (second == nullptr || first - text != 1 || text[0] != '1') return false;

  std::string decoded;
  const char* p = second + 1;
  // p[1] is read only when p[0] is not the terminator, so the loop cannot run past the end. A
  // single digit left over is ignored.
  for (; p[0] != '\0' && p[1] != '\0'; p += 2) {
    const int hi = hexDigit(p[0]);
    const int lo = hexDigit(p[1]);
    if (hi < 0 || lo < 0) return false;
    if (decoded.size() >= kMaxChainNameBytes) return false;
    decoded += static_cast<char>((hi << 4) | lo);
  }
  if (decoded.empty()) return false;

  const int fromKeyword = chainNameSourceFromKeyword(std::string(first + 1, second));
  name = std::move(decoded);
  // An unknown keyword does not cost the name; it is only labelled with the time source.
  source = fromKeyword != kChainSourceNone ? fromKeyword : kChainSourceTime;
  return true;
}

}  // namespace state
}  // namespace zd
