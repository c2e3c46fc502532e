// The plug-in's state texts as a host hands them back: the first byte picks the key, the rest
// is the text (a C string, so it ends at the first NUL). Beyond not crashing, each reader keeps
// its promises: what it installs is finite and within its caps, and what it installs, written
// out and read back, is what it installed.
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "core/state/StateKeys.hpp"
#include "fuzz/FuzzCheck.hpp"

namespace {

using namespace zd;
using namespace zd::state;

// Works on whatever can be indexed, such as a data() pointer or a vector. The caller must pass an
// n the values really hold; with n = 0 nothing is read and the answer is true.
template <typename Floats>
bool allFinite(const Floats& values, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// Only a full Restored goes on to the checks; any other result ends the run. The input is not
// compared with its encoding, so an accepted text may be spelled differently from what encodeSets
// writes. What must hold is that the written text decodes and encodes to itself.
void sets(const char* text) {
  // decodeSets gets only a pointer, so the vector must already hold all kSlotCount blocks.
  std::vector<chain::Settings> slots(kSlotCount);
  if (decodeSets(text, slots.data(), 48000.0) != SetsRestore::Restored) return;
  for (const chain::Settings& block : slots) ZD_FUZZ_EXPECT(allFinite(block.values, chain::Settings::kSize));
  const std::string once = encodeSets(slots.data());
  std::vector<chain::Settings> again(kSlotCount);
  ZD_FUZZ_EXPECT(decodeSets(once.c_str(), again.data(), 48000.0) == SetsRestore::Restored);
  ZD_FUZZ_EXPECT(encodeSets(again.data()) == once);
}

// The decoder returns a profile and no verdict, so there is no early return: whatever any text
// yields, garbage included, must be finite and stable once written.
void reference(const char* text) {
  const fit::ReferenceProfile profile = decodeReference(text);
  ZD_FUZZ_EXPECT(allFinite(profile.values, fit::ReferenceProfile::kSize));
  const std::string once = encodeReference(profile);
  ZD_FUZZ_EXPECT(encodeReference(decodeReference(once.c_str())) == once);
}

void model(const char* text) {
  const analysis::VoiceModel voice = decodeVoiceModel(text);
  ZD_FUZZ_EXPECT(allFinite(voice.data(), analysis::VoiceModel::kSize));
  const std::string once = encodeVoiceModel(voice);
  ZD_FUZZ_EXPECT(encodeVoiceModel(decodeVoiceModel(once.c_str())) == once);
}

void levels(const char* text) {
  std::vector<fit::LevelMatch> matches;
  if (!decodeLevels(text, matches)) return;
  ZD_FUZZ_EXPECT(matches.size() <= static_cast<std::size_t>(kMaxLevelRecords));
  // A NaN fails this too, since it compares false with both bounds, so no separate finite check is
  // needed.
  for (const fit::LevelMatch& m : matches) ZD_FUZZ_EXPECT(m.offsetDb >= -24.0f && m.offsetDb <= 24.0f);
  const std::string once = encodeLevels(matches);
  std::vector<fit::LevelMatch> again;
  ZD_FUZZ_EXPECT(decodeLevels(once.c_str(), again));
  ZD_FUZZ_EXPECT(encodeLevels(again) == once);
}

void vora(const char* text) {
  prep::Settings settings;
  if (!decodeVoraSettings(text, settings)) return;
  for (int i = 0; i < prep::kControlCount; ++i) {
    const float v = settings.*prep::kControlFields[i];
    // A value passes when holding it to its control's range changes nothing. Rule i must therefore
    // describe field i: the two tables are walked in step.
    ZD_FUZZ_EXPECT(std::isfinite(v) && prep::heldInRange(prep::kControlRules[i], v) == v);
  }
  const std::string once = encodeVoraSettings(settings);
  prep::Settings again;
  ZD_FUZZ_EXPECT(decodeVoraSettings(once.c_str(), again));
  ZD_FUZZ_EXPECT(encodeVoraSettings(again) == once);
}

void suiteKey(const char* text) {
  SuiteRestore restore;
  if (!decodeSuite(text, restore)) return;
  // The count is checked before it is handed to encodeSuite below, together with the values it
  // counts.
  ZD_FUZZ_EXPECT(restore.editorCount >= 0 && restore.editorCount <= kEditorValueCount);
  // A snapshot is all or nothing: absent, or exactly the full length.
  ZD_FUZZ_EXPECT(restore.snapshot.empty() || restore.snapshot.size() == static_cast<std::size_t>(kSnapshotLength));
  ZD_FUZZ_EXPECT(allFinite(restore.levels.values, suite::LearnedLevels::kSize));
  ZD_FUZZ_EXPECT(allFinite(restore.snapshot, static_cast<int>(restore.snapshot.size())));
  const std::string once = encodeSuite(restore.levels, restore.editorValues, restore.editorCount, restore.snapshot);
  SuiteRestore again;
  ZD_FUZZ_EXPECT(decodeSuite(once.c_str(), again));
  ZD_FUZZ_EXPECT(encodeSuite(again.levels, again.editorValues, again.editorCount, again.snapshot) == once);
}

void masterKey(const char* text) {
  MasterRecords records;
  if (!decodeMaster(text, records)) return;
  ZD_FUZZ_EXPECT(allFinite(records.measurement.data(), master::Measurement::size()));
  ZD_FUZZ_EXPECT(allFinite(records.settings.data(), master::ChainSettings::size()));
  const std::string once = encodeMaster(records);
  if (once.empty()) return;  // nothing measured: the key is not written at all
  MasterRecords again;
  ZD_FUZZ_EXPECT(decodeMaster(once.c_str(), again));
  ZD_FUZZ_EXPECT(encodeMaster(again) == once);
}

// Unlike the other readers, this compares the decoded name and source themselves, not a second
// encoding of them.
void chainName(const char* text) {
  std::string name;
  int source = 0;
  if (!decodeChainName(text, name, source)) return;
  ZD_FUZZ_EXPECT(!name.empty() && name.size() <= kMaxChainNameBytes);
  // The range test relies on the file source having the lowest number and the user source the
  // highest.
  ZD_FUZZ_EXPECT(source >= kChainSourceFile && source <= kChainSourceUser);
  const std::string once = encodeChainName(name, source);
  std::string again;
  int againSource = 0;
  ZD_FUZZ_EXPECT(decodeChainName(once.c_str(), again, againSource));
  ZD_FUZZ_EXPECT(again == name && againSource == source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // Without a first byte there is no key to pick, and size - 1 would wrap around.
  if (size == 0) return 0;
  // The copy supplies the closing NUL that the raw bytes lack. An input of one byte gives its
  // reader an empty text.
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  using Reader = void (*)(const char*);
  // The order gives the first byte its meaning: with eight readers, byte 10 picks 10 % 8 = 2,
  // model. Adding or moving an entry sends existing inputs to other readers.
  static constexpr Reader kReaders[] = {sets, reference, model, levels, vora, suiteKey, masterKey, chainName};
  kReaders[data[0] % std::size(kReaders)](text.c_str());
  return 0;
}
