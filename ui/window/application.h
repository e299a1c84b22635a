#pragma once

#include <QApplication>
#include <string>

namespace vellumtrim {

class TDialogs;

// The application object. An error that escapes any handler of any object ends up here:
// it is shown in the error box and the message loop goes on.
class TApplication final : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Where errors are shown; until one is set they are written to the standard error.
  void SetErrorDialogs(TDialogs* dialogs) { m_dialogs = dialogs; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TDialogs* m_dialogs = nullptr;
};

// The application's title: the program file's name without its folder, cut at its first
// ".", the first letter in upper case and the rest in lower case ("vellumtrim": "Vellumtrim").
QString ApplicationTitleText();

}  // namespace vellumtrim
