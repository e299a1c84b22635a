#include <gtest/gtest.h>

#include <cstdlib>

#include "application.h"

// The window needs an application object for the whole run, and no display: the offscreen
// platform is forced, also while the test runner only lists the tests.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  vellumtrim::TApplication application(toolkitArgc, toolkitArgv);
  return RUN_ALL_TESTS();
}
