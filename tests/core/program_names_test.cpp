/*
 * Checks the texts made from the program's path and from an error message: the title and the
 * settings name both drop the folder, but the title is cut at the first dot and the settings name
 * at the last.
 */
#include "core/program_names.h"

#include <gtest/gtest.h>

using namespace vellumtrim;

namespace {

TEST(ProgramNamesTest, TitleIsTheBareNameCutAtTheFirstDotInLowerCase) {
  EXPECT_EQ(ApplicationTitle("/usr/bin/vellumtrim"), "Vellumtrim");
  EXPECT_EQ(ApplicationTitle("C/LINES.EXE"), "Lines");
  EXPECT_EQ(ApplicationTitle("my.tool.bin"), "My");
  EXPECT_EQ(ApplicationTitle("vellumtrim"), "Vellumtrim");
}

TEST(ProgramNamesTest, SettingsNameReplacesTheLastExtension) {
  EXPECT_EQ(SettingsFileNameFor("/usr/bin/vellumtrim"), "vellumtrim.INI");
  EXPECT_EQ(SettingsFileNameFor("/opt/RovaRure.exe"), "RovaRure.INI");
  EXPECT_EQ(SettingsFileNameFor("RovaRure"), "RovaRure.INI");
  EXPECT_EQ(SettingsFileNameFor("a.b.c"), "a.b.INI");
}

// The last byte decides: '/' (0x2F) lies just above '.' (0x2E) and gets a period, ')' and '!' lie
// below and get none. 0xE0 must compare as unsigned, or it would count as negative.
TEST(ProgramNamesTest, ErrorBoxAppendsAPeriodAfterBytesAboveThePeriod) {
  EXPECT_EQ(ErrorBoxText("Cannot open file x"), "Cannot open file x.");
  EXPECT_EQ(ErrorBoxText("List index out of bounds (3)"), "List index out of bounds (3)");
  EXPECT_EQ(ErrorBoxText("done!"), "done!");
  EXPECT_EQ(ErrorBoxText("ends in blank "), "ends in blank ");
  EXPECT_EQ(ErrorBoxText("period."), "period.");
  EXPECT_EQ(ErrorBoxText("slash/"), "slash/.");
  EXPECT_EQ(ErrorBoxText("7"), "7.");
  EXPECT_EQ(ErrorBoxText("\xE0"), "\xE0.");
  EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
