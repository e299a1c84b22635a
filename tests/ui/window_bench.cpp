// Times the window's part in handling a big file: loading it into the list and showing it,
// scrolling to its end and back, saving it, clearing it. Not a test: run it by hand.
//
//   window_bench FILE [OUTPUT]     (OUTPUT defaults to FILE.saved, removed afterwards)
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/line_file.h"
#include "support/fake_dialogs.h"
#include "text/file_names.h"
#include "text/windows_1251.h"
#include "ui/window/application.h"
#include "ui/window/main_form.h"

namespace {

// Answers every dialog with "cancel" or "yes"; reports errors on the standard error.
// Lets the window lay out and paint what it shows now.
void Settle(QWidget& window) {
  QCoreApplication::processEvents();
  window.grab();
}

double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wall time, and processor time, which a busy machine inflates less.
template <typename Step>
void Time(const char* name, Step step) {
  QElapsedTimer timer;
  timer.start();
  const double processorStart = ProcessorSeconds();
  step();
  std::printf("%-28s %8.3f s wall %8.3f s processor\n", name,
              static_cast<double>(timer.nsecsElapsed()) / 1e9, ProcessorSeconds() - processorStart);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [OUTPUT]\n", argv[0]);
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string input = argv[1];
  const std::string output = argc > 2 ? argv[2] : input + ".saved";
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  vellumtrim::TApplication application(toolkitArgc, toolkitArgv);
  TFakeDialogs dialogs;
  application.SetErrorDialogs(&dialogs);

  {
    vellumtrim::TLineList bare;
    Time("load into a bare list", [&] { vellumtrim::LoadLinesFromFile(bare, input); });
    Time("save from a bare list", [&] { vellumtrim::SaveLinesToFile(bare, output); });
  }

  vellumtrim::TForm1 form(dialogs);
  form.resize(vellumtrim::TForm1::kDesignClientSize);
  form.show();
  Settle(form);
  QListView& list = *form.ListBox1();
  QLineEdit source(vellumtrim::FileNameText(input));
  QLineEdit target(vellumtrim::FileNameText(output));

  Time("load (handler)", [&] { form.RunGuarded([&] { form.SpeedButton1Click(&source); }); });
  Time("first paint after load", [&] { Settle(form); });
  std::printf("%-28s %8d\n", "lines", form.Lines().LineCount());
  Time("scroll to the end", [&] {
    list.scrollToBottom();
    Settle(form);
  });
  Time("select the last row", [&] {
    list.setCurrentIndex(list.model()->index(list.model()->rowCount() - 1, 0));
    Settle(form);
  });
  Time("page up 100 times", [&] {
    for (int i = 0; i < 100; ++i) {
      list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
      Settle(form);
    }
  });
  Time("drag to the middle", [&] {
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    Settle(form);
  });
  Time("change one line", [&] { form.Lines().SetLine(form.Lines().LineCount() - 1, "changed"); });
  Time("paint the change", [&] { Settle(form); });
  Time("change another line", [&] { form.Lines().SetLine(form.Lines().LineCount() / 2, "changed"); });
  Time("paint that change", [&] { Settle(form); });
  Time("rewrite every line, paint", [&] {
    form.Lines().RewriteLines([](std::string_view line) {
      vellumtrim::TLinePieces pieces;
      pieces.part[0] = "#";
      pieces.part[1] = line;
      pieces.count = 2;
      return pieces;
    });
    Settle(form);
  });
  Time("save (handler)", [&] { form.RunGuarded([&] { form.SpeedButton2Click(&target); }); });
  dialogs.confirmAnswers = {true};
  Time("clear (handler) and paint", [&] {
    form.SpeedButton5Click(nullptr);
    Settle(form);
  });
  std::remove(output.c_str());
  for (const QString& shown : dialogs.shown) std::printf("%s\n", shown.toUtf8().constData());
  return 0;
}
