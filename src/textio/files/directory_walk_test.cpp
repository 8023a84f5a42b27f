/*
 * Checks the art name test and the offset of a path below its root on fixed strings, without
 * touching the disk.
 */
#include "textio/files/directory_walk.h"

#include <gtest/gtest.h>

#include <string>

namespace kromatix {
namespace {

TEST(IsArtName, EndsInDotAnsInAnyCase) {
  const struct {
    std::string name;
    bool art;
  } cases[] = {
      {"menu.ans", true}, {"MENU.ANS", true},   {"x.AnS", true},    {".ans", true},
      {"a.b.ans", true},  {"ans", false},       {"menu.an", false}, {"menu.ansi", false},
      {"menuans", false}, {"menu.ans~", false}, {"", false},        {"a.pcb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsArtName(c.name), c.art) << c.name;
}

TEST(BelowRoot, AfterTheRootAndOneSeparator) {
  EXPECT_EQ(BelowRoot("art"), 4u);
  // The root's own separator is already in its size, so none is added.
  EXPECT_EQ(BelowRoot("art/"), 4u);
  EXPECT_EQ(BelowRoot("/"), 1u);
  EXPECT_EQ(BelowRoot("."), 2u);
}

}  // namespace
}  // namespace kromatix
