// Times the window's part in handling a big file: loading it given on the command line (fresh
// memory) until its first rows are painted, scrolling, each panel action with its undo and
// redo, saving, clearing, and loading again. Not a test: run it by hand, beside
// `cat FILE > /dev/null` and bench/run.sh for the batch times.
//
//   window_bench FILE [OUTPUT]     (OUTPUT defaults to FILE.saved, removed afterwards)
#include <time.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/fake_dialogs.h"
#include "support/gui_test_support.h"
#include "text/file_names.h"
#include "ui/panel/action_panel.h"
#include "ui/window/application.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

namespace {

using vellumtrim::TActionPanel;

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
  std::printf("%-36s %8.3f s wall %8.3f s processor\n", name,
              static_cast<double>(timer.nsecsElapsed()) / 1e9, ProcessorSeconds() - processorStart);
  std::fflush(stdout);
}

// A panel action as bench/run.sh runs it through the batch command.
struct TAction {
  const char* name;
  void (TActionPanel::*handler)(QObject*);
  QString input;  // the input dialog's answer, for prepend and append
};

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

  std::unique_ptr<vellumtrim::TForm1> created;
  Time("command line: load, first paint", [&] {
    created = std::make_unique<vellumtrim::TForm1>(dialogs, input);
    created->resize(vellumtrim::TForm1::kDesignClientSize);
    created->show();
    Settle(*created);
  });
  vellumtrim::TForm1& form = *created;
  std::printf("%-36s %8d\n", "lines", form.Lines().LineCount());
  QListView& list = *form.ListBox1();
  Time("scroll to the end", [&] {
    list.scrollToBottom();
    Settle(form);
  });
  Time("page up 100 times", [&] {
    for (int i = 0; i < 100; ++i) {
      list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
      Settle(form);
    }
  });

  TActionPanel& panel = form.Panel();
  FieldNamed(form, "Edit5")->setText(QStringLiteral("From:"));
  const TAction actions[] = {
      {"keep", &TActionPanel::SpeedButton11Click, {}},
      {"delete-every", &TActionPanel::SpeedButton3Click, {}},
      {"prepend", &TActionPanel::SpeedButton6Click, QStringLiteral("#")},
      {"append", &TActionPanel::SpeedButton7Click, QStringLiteral(";")},
      {"delete-first", &TActionPanel::SpeedButton8Click, {}},
      {"delete-last", &TActionPanel::SpeedButton16Click, {}},
      {"delete-at", &TActionPanel::SpeedButton17Click, {}},
      {"semicolon-after", &TActionPanel::SpeedButton13Click, {}},
      {"semicolon-before", &TActionPanel::SpeedButton14Click, {}},
      {"semicolon-before-from-25", &TActionPanel::SpeedButton15Click, {}},
  };
  // Each action starts from the loaded lines: its undo brings them back.
  for (const TAction& action : actions) {
    if (!action.input.isNull()) dialogs.inputAnswers = {action.input};
    const std::string name = action.name;
    Time((name + ", paint").c_str(), [&] {
      form.RunGuarded([&] { (panel.*action.handler)(nullptr); });
      Settle(form);
    });
    Time("  undo, paint", [&] {
      form.Work().Undo();
      Settle(form);
    });
    Time("  redo, paint", [&] {
      form.Work().Redo();
      Settle(form);
    });
    form.Work().Undo();
  }

  QLineEdit target(vellumtrim::FileNameText(output));
  Time("save (handler)", [&] { form.RunGuarded([&] { form.SpeedButton2Click(&target); }); });
  dialogs.confirmAnswers = {true};
  Time("clear (handler), paint", [&] {
    form.SpeedButton5Click(nullptr);
    Settle(form);
  });
  QLineEdit source(vellumtrim::FileNameText(input));
  Time("load again (handler), first paint", [&] {
    form.RunGuarded([&] { form.SpeedButton1Click(&source); });
    Settle(form);
  });
  std::remove(output.c_str());
  for (const QString& shown : dialogs.shown) std::printf("%s\n", shown.toUtf8().constData());
  return 0;
}
