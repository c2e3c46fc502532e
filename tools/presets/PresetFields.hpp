#pragma once
// Where each column of the recipes lands in a table row: the field of fit/presets/
// PresetTables.hpp that takes it. The rows are written with these names, so the compiler holds
// every row to the records: a name out of the declaration order or of no field is an error,
// and so is a field no column fills.

namespace zd::presettool {

// record: the member record of the row the field sits in, or null for a field of the row itself.
struct RowField {
  const char* record;
  const char* name;
};

// The field of a style preset row (StylePreset) and of an FX preset row (FxPreset) that takes a
// column; a column without one stops the program.
RowField styleField(int column);
RowField fxField(int column);

}  // namespace zd::presettool
