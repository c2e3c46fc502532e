#pragma once
// zd::chain::Settings: the one record that describes a whole fitted vocal
// chain, 683 floats with no header or version. The fitting and the running
// chain write it, the plug-in stores it, the engine reads it; it is copied
// and stored whole. Indices and their meaning are in SettingsLayout.hpp.
//
// Readers never validate the block: every reader clamps the values it uses,
// so any float pattern gives a defined chain.
#include <type_traits>

#include "chain/SettingsDefaults.hpp"
#include "chain/SettingsLayout.hpp"

namespace zd::chain {

struct Settings {
  static constexpr int kSize = kSettingsSize;

  float values[kSize];

  // Writes every index: the listed defaults, 0 everywhere else.
  constexpr Settings() noexcept : values{} {
    for (const DefaultValue& d : kDefaultValues) values[d.index] = d.value;
  }

  constexpr float& operator[](int index) noexcept { return values[index]; }
  constexpr const float& operator[](int index) const noexcept { return values[index]; }

  float* data() noexcept { return values; }
  const float* data() const noexcept { return values; }
  static constexpr int size() noexcept { return kSize; }

  // The eight floats of EQ band record `band` (0..10), bank band `band`
  // (0..13), fields as idx::kEq* and idx::kBank*.
  float* eqBand(int band) noexcept { return values + idx::eqBand(band); }
  const float* eqBand(int band) const noexcept { return values + idx::eqBand(band); }
  float* bankBand(int band) noexcept { return values + idx::bankBand(band); }
  const float* bankBand(int band) const noexcept { return values + idx::bankBand(band); }

  // A switch counts as on above 0.5.
  constexpr bool isOn(int index) const noexcept { return values[index] > 0.5f; }
};

static_assert(sizeof(Settings) == kSettingsSize * 4, "the block is exactly 683 floats");
static_assert(std::is_trivially_copyable_v<Settings>);
static_assert(std::is_standard_layout_v<Settings>);

}  // namespace zd::chain
