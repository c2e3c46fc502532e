/*
 * Resets a view record to its declared defaults, which also empties its entries.
 */
#include "ui/edits/ChainView.hpp"

namespace zd::ui {

void initViewRecord(ChainView& view) { view = ChainView{}; }

}  // namespace zd::ui
