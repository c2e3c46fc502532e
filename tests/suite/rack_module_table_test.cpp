// The rack's module table walked row by row against the numbers an order may hold, the
// default order, the order parameters and the module parameters' symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "suite/ModuleParams.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/Rack.hpp"

namespace {

using zd::suite::kDefaultOrder;
using zd::suite::kHighestModuleId;
using zd::suite::kOrderLength;
using zd::suite::ModuleId;
using zd::suite::ParamBlock;
using zd::suite::Rack;
namespace idx = zd::suite::idx;

bool hasSymbol(const std::string& symbol) {
  return std::any_of(std::begin(zd::kModuleParams), std::end(zd::kModuleParams),
                     [&](const zd::ParamSpec& p) { return symbol == p.symbol; });
}

TEST(RackModuleTable, EveryRowIsOneModuleOfTheOrder) {
  std::set<int32_t> ids;
  for (int r = 0; r < Rack::kModuleCount; ++r) {
    const Rack::ModuleRow& row = Rack::kModules[r];
    const int32_t id = zd::suite::idNumber(row.id);
    EXPECT_TRUE(ids.insert(id).second) << "two rows for id " << id;
    EXPECT_GE(id, 1) << row.prefix;
    EXPECT_LE(id, kHighestModuleId) << row.prefix;
    EXPECT_NE(row.reset, nullptr) << row.prefix;
    // Only the room's place, the marker, runs nothing.
    EXPECT_EQ(row.process == nullptr, row.id == ModuleId::room) << row.prefix;
    ASSERT_NE(row.prefix, nullptr);
    EXPECT_EQ(row.prefix[std::strlen(row.prefix) - 1], '_') << row.prefix;
    EXPECT_TRUE(hasSymbol(std::string(row.prefix) + "on")) << row.prefix << " names no module's switch";
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kOrderLength));

  // The default order holds each row once, and the order parameters default to it.
  EXPECT_EQ(std::set<int32_t>(kDefaultOrder.begin(), kDefaultOrder.end()), ids);
  for (int k = 0; k < kOrderLength; ++k) {
    const zd::ParamSpec& p = zd::kModuleParams[idx::order1 + static_cast<std::size_t>(k)];
    EXPECT_EQ(p.def, static_cast<float>(kDefaultOrder[static_cast<std::size_t>(k)])) << p.symbol;
    EXPECT_EQ(p.max, static_cast<float>(kHighestModuleId)) << p.symbol;
  }

  // An order takes exactly the table's numbers: each number put first, swapped with its place
  // in the default order.
  for (int32_t n = 0; n <= kHighestModuleId + 1; ++n) {
    ParamBlock b = ParamBlock::defaults();
    const auto at = std::find(kDefaultOrder.begin(), kDefaultOrder.end(), n);
    if (at != kDefaultOrder.end()) {
      b[idx::order1 + static_cast<std::size_t>(at - kDefaultOrder.begin())] = b[idx::order1];
    }
    b[idx::order1] = static_cast<float>(n);
    int32_t order[kOrderLength] = {};
    EXPECT_EQ(Rack::readOrder(b, order), ids.count(n) == 1) << n;
  }
}

}  // namespace
