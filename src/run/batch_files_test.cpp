/*
 * Checks that names packed into the single buffer of BatchFiles by AddBatchFile are read back
 * unchanged by NextBatchFile, which walks the records by an offset the caller starts at 0.
 */
#include "run/batch_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kromatix {
namespace {

TEST(BatchFiles, RecordsComeBackInOrderWithTheirPlaceAndError) {
  BatchFiles files;
  AddBatchFile(files, "a.ans");
  // An empty name still takes a record, its head and a NUL, so it does not end the list.
  AddBatchFile(files, "");
  // Offset 4 is just past "art/", so "2/menu.ans" is the part kept.
  AddBatchFile(files, "art/2/menu.ans", 4);
  AddBatchFile(files, "art/locked", kBaseNameOnly, 13);
  AddBatchFile(files, "-");
  EXPECT_EQ(files.count, 5u);
  EXPECT_TRUE(files.standardInput);
  struct Expected {
    std::string name;
    size_t keptFrom;
    int listError;
  };
  const std::vector<Expected> expected = {{"a.ans", kBaseNameOnly, 0},
                                          {"", kBaseNameOnly, 0},
                                          {"art/2/menu.ans", 4, 0},
                                          {"art/locked", kBaseNameOnly, 13},
                                          {"-", kBaseNameOnly, 0}};
  size_t offset = 0;
  BatchFile file;
  for (const Expected& want : expected) {
    ASSERT_TRUE(NextBatchFile(files, offset, file));
    EXPECT_EQ(file.name, want.name);
    EXPECT_EQ(file.keptFrom, want.keptFrom);
    EXPECT_EQ(file.listError, want.listError);
  }
  EXPECT_FALSE(NextBatchFile(files, offset, file));
}

}  // namespace
}  // namespace kromatix
