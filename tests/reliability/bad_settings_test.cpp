// Settings files that no run of the program wrote: the window still starts, with the
// defaults where nothing readable is found, and its close keeps every foreign byte.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>

#include "files/settings_file.h"
#include "support/fake_dialogs.h"
#include "support/gui_test_support.h"
#include "support/temporary_folder.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"

namespace {

using vellumtrim::SettingsFilePath;
using vellumtrim::TForm1;

// Replaces the whole settings file, creating its folder first if needed.
void WriteSettings(const std::string& bytes) {
  std::filesystem::create_directories(vellumtrim::SettingsFolder());
  WriteBytes(SettingsFilePath(), bytes);
}

TEST(BadSettingsTest, BinaryGarbageGivesTheDefaultsAndSurvivesTheClose) {
  std::string garbage;
  // 7919 is odd, so each run of 256 steps yields every byte value once, line ends and brackets
  // included, and the garbage is the same in each run.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  // The explicit length of 11 keeps the zero bytes, one of which sits inside the section name.
  garbage += std::string("\0[Paths\0]=\r", 11);
  WriteSettings(garbage);
  TFakeDialogs dialogs;
  {
    TForm1 form(dialogs);
    EXPECT_EQ(form.OpenDialog1().FileName(), "");
    EXPECT_EQ(FieldNamed(form, "Edit6")->text(), QString());
    // Gives the close a value to store, so the checks below can find it behind the garbage.
    form.OpenDialog1().SetFileName("/mail/in.mbx");
    EXPECT_TRUE(form.RunGuarded([&] { form.FormClose(&form); }));
  }
  EXPECT_TRUE(dialogs.Errors().empty());
  const std::string after = ReadBytes(SettingsFilePath());
  EXPECT_EQ(after.substr(0, garbage.size()), garbage) << "the foreign bytes stay in front";
  EXPECT_EQ(vellumtrim::ReadSetting("Paths", "OpenDialog", "absent"), "/mail/in.mbx");
}

TEST(BadSettingsTest, AMegabyteLineIsReadCutAndForeignOnesAreKept) {
  // 1 << 20 is 1048576 characters, of which the form is expected to take the first 2047.
  const std::string huge(1 << 20, 'p');
  const std::string foreign = "[Foreign]\nbig=" + std::string(1 << 20, 'f') + "\n";
  WriteSettings(foreign + "[Paths]\nOpenDialog=" + huge + "\n");
  TFakeDialogs dialogs;
  {
    TForm1 form(dialogs);
    EXPECT_EQ(form.OpenDialog1().FileName(), std::string(2047, 'p'));
    EXPECT_EQ(FieldNamed(form, "Edit6")->text().size(), 2047) << "the fallback to the open dialog";
    EXPECT_TRUE(form.RunGuarded([&] { form.FormClose(&form); }));
  }
  EXPECT_TRUE(dialogs.Errors().empty());
  const std::string after = ReadBytes(SettingsFilePath());
  // The foreign line must come back at its full length: the cut applies to a value being read, not
  // to lines carried over when the file is rewritten.
  EXPECT_EQ(after.substr(0, foreign.size()), foreign);
  EXPECT_EQ(vellumtrim::ReadSetting("Paths", "OpenDialog", ""), std::string(2047, 'p'));
}

}  // namespace
