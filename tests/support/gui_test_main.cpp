#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/temporary_folder.h"
#include "ui/window/application.h"

namespace {

// Windows read their settings file while they are created and write it when they close:
// every test gets a settings folder of its own, never the user's.
class TFreshSettingsFolder final : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    m_folder = std::make_unique<TTemporaryFolder>();
    setenv("XDG_CONFIG_HOME", m_folder->Root().c_str(), 1);
  }
  void OnTestEnd(const testing::TestInfo&) override { m_folder.reset(); }

  std::unique_ptr<TTemporaryFolder> m_folder;
};

}  // namespace

// The window needs an application object for the whole run, and no display: the offscreen
// platform is forced, also while the test runner only lists the tests.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new TFreshSettingsFolder);
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  vellumtrim::TApplication application(toolkitArgc, toolkitArgv);
  return RUN_ALL_TESTS();
}
