// Chain names of the plug-in instances of one process are kept apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/ChainNameRegistry.hpp"

using zd::ChainNameRegistry;

TEST(ChainNameRegistry, TwoInstancesReleaseAndCase) {
  int a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(ChainNameRegistry::claim("Lead", &a), "Lead");
  EXPECT_EQ(ChainNameRegistry::claim("Lead", &b), "Lead (2)");
  EXPECT_EQ(ChainNameRegistry::claim("lead", &d), "lead") << "names differ by case";

  ChainNameRegistry::remove(&a);
  ChainNameRegistry::remove(&a);  // a second remove finds no row
  EXPECT_EQ(ChainNameRegistry::claim("Lead", &c), "Lead");

  // Claiming again drops the old row first, so b keeps "Lead (2)" and holds one row.
  EXPECT_EQ(ChainNameRegistry::claim("Lead", &b), "Lead (2)");
  EXPECT_EQ(ChainNameRegistry::claim("Lead", &a), "Lead (3)");

  // c moves to another name; its old one is free again.
  EXPECT_EQ(ChainNameRegistry::claim("Double", &c), "Double");
  EXPECT_EQ(ChainNameRegistry::claim("Lead", &d), "Lead");

  for (const int* owner : {&a, &b, &c, &d}) ChainNameRegistry::remove(owner);
  EXPECT_EQ(ChainNameRegistry::claim("Lead", &a), "Lead");
  EXPECT_EQ(ChainNameRegistry::claim("Double", &b), "Double");
  ChainNameRegistry::remove(&a);
  ChainNameRegistry::remove(&b);
}

TEST(ChainNameRegistry, FullRangeTakesTheLastNameAnyway) {
  std::vector<char> owners(1001);
  for (int i = 0; i < 999; ++i) {
    const std::string expected = i == 0 ? "Full" : "Full (" + std::to_string(i + 1) + ")";
    ASSERT_EQ(ChainNameRegistry::claim("Full", &owners[i]), expected);
  }
  EXPECT_EQ(ChainNameRegistry::claim("Full", &owners[999]), "Full (999)");
  EXPECT_EQ(ChainNameRegistry::claim("Full", &owners[1000]), "Full (999)");

  // Dropping one of the duplicates frees nothing: the other still holds the name.
  ChainNameRegistry::remove(&owners[999]);
  char late = 0;
  EXPECT_EQ(ChainNameRegistry::claim("Full", &late), "Full (999)");
  ChainNameRegistry::remove(&late);
  ChainNameRegistry::remove(&owners[5]);
  EXPECT_EQ(ChainNameRegistry::claim("Full", &late), "Full (6)");
  ChainNameRegistry::remove(&late);
  for (char& owner : owners) ChainNameRegistry::remove(&owner);
}
