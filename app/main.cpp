#include <string>

#include "ui/dialogs/qt_dialogs.h"
#include "ui/window/application.h"
#include "ui/window/main_form.h"

int main(int argc, char** argv) {
  // The first argument goes to the file system as the bytes it came in; the toolkit sees no
  // argument at all, so that none of them is taken for one of its own options.
  const std::string commandLineFile = argc > 1 ? std::string(argv[1]) : std::string();
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};

  vellumtrim::TApplication application(toolkitArgc, toolkitArgv);
  // The desktop entry's id, so that a desktop shell matches the window to its entry.
  vellumtrim::TApplication::setDesktopFileName(QStringLiteral(VELLUMTRIM_APP_ID));
  vellumtrim::TQtDialogs dialogs(vellumtrim::ApplicationTitleText());
  application.SetErrorDialogs(&dialogs);

  vellumtrim::TForm1 form(dialogs, commandLineFile);
  form.show();
  application.exec();
  return 0;
}
