// Work names per station: two holders never share a name, a name nobody holds is taken
// again with what its stopped holder left removed first, and such leftovers are named.
#include "platform/files/work_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vortel::files {
namespace {

WorkName claim(const testing::TempDir& dir, std::string_view base) {
  auto claimed = WorkName::claim(Env::posix(), dir.path(), base);
  if (!claimed) throw std::runtime_error(claimed.error().describe());
  return std::move(*claimed);
}

std::vector<std::string> leftovers(const testing::TempDir& dir) {
  auto left = leftover_work_files(Env::posix(), dir.path());
  EXPECT_TRUE(left) << left.error().describe();
  return left ? *left : std::vector<std::string>{};
}

TEST(WorkFiles, HoldersNeverShareANameAndTheLastTakesTheClaimFileAway) {
  testing::TempDir dir;
  std::optional<WorkName> first(claim(dir, "TEMPHONE"));
  std::optional<WorkName> second(claim(dir, "TEMPHONE"));
  EXPECT_EQ(first->name(), "TEMPHONE_1");
  EXPECT_EQ(second->name(), "TEMPHONE_2");
  EXPECT_EQ(claim(dir, "TMPQUERY").name(), "TMPQUERY_1");  // each work table on its own
  first.reset();
  EXPECT_EQ(claim(dir, "TEMPHONE").name(), "TEMPHONE_1");  // free again
  EXPECT_TRUE(dir.exists("TEMPHONE.LCK"));
  second.reset();
  EXPECT_FALSE(dir.exists("TEMPHONE.LCK"));
  EXPECT_FALSE(dir.exists("TMPQUERY.LCK"));
}

TEST(WorkFiles, WhatAStoppedHolderLeftIsNamedAndGoesWithTheNextHolder) {
  testing::TempDir dir;
  for (const char* name : {"TEMPAPPT_1.DBF", "TEMPAPPT_1.NTX.new", "tempappt_2.dbt", "appt.dbf",
                           "TEMPAPPT.DBF.bak", "GFPHONE_3.DBF"})
    dir.write(name, "x");
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"GFPHONE_3.DBF", "TEMPAPPT_1.DBF",
                                                      "TEMPAPPT_1.NTX.new", "tempappt_2.dbt"}));
  // The first holder takes slot 1 and clears it; slot 2 nobody holds is still left over.
  WorkName holder = claim(dir, "TEMPAPPT");
  EXPECT_EQ(holder.name(), "TEMPAPPT_1");
  EXPECT_FALSE(dir.exists("TEMPAPPT_1.DBF"));
  EXPECT_FALSE(dir.exists("TEMPAPPT_1.NTX.new"));
  // A held slot's files are its holder's work, not leftovers.
  dir.write("TEMPAPPT_1.DBF", "in use");
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"GFPHONE_3.DBF", "tempappt_2.dbt"}));
  ASSERT_TRUE(remove_leftover_work_files(Env::posix(), dir.path(), "TEMPAPPT").ok());
  EXPECT_TRUE(dir.exists("TEMPAPPT_1.DBF"));
  EXPECT_FALSE(dir.exists("tempappt_2.dbt"));
  EXPECT_TRUE(dir.exists("GFPHONE_3.DBF"));  // another work table's: not asked for
  EXPECT_TRUE(dir.exists("appt.dbf"));
  EXPECT_TRUE(dir.exists("TEMPAPPT.DBF.bak"));
  // With no claim file at all nobody holds a slot: everything of the table goes.
  dir.write("TEMPHELP_4.DBF", "x");
  ASSERT_TRUE(remove_leftover_work_files(Env::posix(), dir.path(), "TEMPHELP").ok());
  EXPECT_FALSE(dir.exists("TEMPHELP_4.DBF"));
  EXPECT_FALSE(dir.exists("TEMPHELP.LCK"));
}

TEST(WorkFiles, OnlyTheWorkTablesNamesWithASlotCount) {
  const struct {
    const char* file;
    bool work;
  } kCases[] = {
      {"TEMPHONE_1.DBF", true},    {"tmpquery_250.dbt", true}, {"TEMPAPPT_7.NTX.new", true},
      {"TEMPHONE.DBF", false},     {"PHONE_1.DBF", false},     {"TEMPHONE_0.DBF", false},
      {"TEMPHONE_251.DBF", false}, {"TEMPHONE_1X.DBF", false}, {"TEMPHONE_.DBF", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(is_work_file(c.file), c.work) << c.file;
  // Any file of a work table, its bare name included, is none of the user's tables.
  for (const char* file : {"TEMPAPPT.DBF", "tempappt.ntx.new", "TMPQUERY_3.DBF"})
    EXPECT_TRUE(is_work_table_file(file)) << file;
  for (const char* file : {"phone.dbf", "TEMPAPPTS.DBF", "appt.dbf"})
    EXPECT_FALSE(is_work_table_file(file)) << file;
}

}  // namespace
}  // namespace vortel::files
