#pragma once
// What the master section knows about a song: 303 floats addressed through
// MeasurementLayout.hpp. A plain value: copied freely, stored in the plug-in
// state as its 303 floats, sanitised after every measuring pass and restore.
#include <array>
#include <cstddef>
#include <type_traits>

#include "master/MeasurementLayout.hpp"

namespace zd::master {

struct Measurement {
  std::array<float, measure::kCount> values;

  // The defaults: nothing measured (valid 0), 48 kHz, loudness −70 LUFS, peaks −100.
  Measurement();

  float& operator[](int i) { return values[static_cast<std::size_t>(i)]; }
  float operator[](int i) const { return values[static_cast<std::size_t>(i)]; }
  float* data() { return values.data(); }
  const float* data() const { return values.data(); }
  static constexpr int size() { return measure::kCount; }

  // Limits every field to its range (NaN to the field's substitute), renormalises
  // the loudness distribution when it sums above 1.01, then clears the valid flag
  // when fewer than 1 s or fewer than 4 active frames were measured. Returns the
  // sanitised active-frame count.
  float sanitize();

  // Fills the band deviations and the mean offset from the band levels against
  // the reference curve (the offset is the mean over the bands 99 Hz..8 kHz).
  void compareToReference();
};

static_assert(sizeof(Measurement) == sizeof(float) * measure::kCount);
static_assert(std::is_trivially_copyable_v<Measurement>);

// Weighted mean deviation from the reference inside a report band (0..8, clamped).
float bandDeviation(const Measurement& m, int reportBand);

}  // namespace zd::master
