// Times the window's part in handling a big file: loading it given on the command line (fresh
// memory) until the window is first painted, until the file's first rows are (shown while the
// rest loads) and until the whole list is, scrolling, each
// panel action with its undo and redo, saving, clearing, and loading again. Each action is
// set beside the batch command doing the same to the same file (read, write and flush), run
// right after it, with the ratio of the two; every step prints the process's peak memory
// during it (the undone version of the step before included, which stays until the next change
// is done) and its present memory, in files' sizes. Not a test: run it by hand.
//
//   window_bench FILE [OUTPUT]     (OUTPUT defaults to FILE.saved, removed afterwards)
//
// The batch command is taken from the environment's VELLUMTRIM_BATCH, else from the build
// tree beside this program (batch/vellumtrim-batch); BATCH=none leaves it out. TYPING_BEFORE
// set also times the three keys through the item view's own search, for comparison.
// VELLUMTRIM_BENCH_LOAD set ends it after the load and the batch command's copy of the file
// into a pipe, which the load is set beside.
#include <sys/stat.h>
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/operation_catalogue.h"
#include "files/text_settings.h"
#include "support/fake_dialogs.h"
#include "support/figure_wait.h"
#include "support/gui_test_support.h"
#include "text/file_names.h"
#include "ui/panel/action_panel.h"
#include "ui/window/application.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"
#include "ui/work/work_progress_dialog.h"
#include "ui/work/work_runner.h"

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

double g_fileBytes = 1;

// Makes the peak memory start again from the present (Linux's clear_refs), so that each step
// shows its own peak.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The process's peak and present memory (VmHWM, VmRSS), in bytes.
std::pair<double, double> Memory() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double peak = 0;
  double now = 0;
  while (status >> key) {
    double kib = 0;
    if (key == "VmHWM:" && status >> kib) peak = kib * 1024;
    if (key == "VmRSS:" && status >> kib) now = kib * 1024;
  }
  return {peak, now};
}

// Ends a row with the memory since the peak was last reset.
void EndRowWithMemory() {
  const auto [peak, now] = Memory();
  std::printf(" | peak %.2f, now %.2f x file\n", peak / g_fileBytes, now / g_fileBytes);
  std::fflush(stdout);
}

// One step's row: wall time, and processor time, which a busy machine inflates less; the
// batch command's wall time and the ratio when given; memory.
void Report(const char* name, double wall, double processor, double batchSeconds = 0) {
  std::printf("%-36s %7.3f s wall %7.3f s cpu", name, wall, processor);
  if (batchSeconds > 0) {
    std::printf(" | batch %7.3f s, window/batch %5.2f", batchSeconds, wall / batchSeconds);
  }
  EndRowWithMemory();
}

template <typename Step>
void Time(const char* name, Step step) {
  ResetPeak();
  QElapsedTimer timer;
  timer.start();
  const double processorStart = ProcessorSeconds();
  step();
  Report(name, static_cast<double>(timer.nsecsElapsed()) / 1e9,
         ProcessorSeconds() - processorStart);
}

// The batch command's wall time for one run of `arguments` over input, or 0 without it.
double BatchSeconds(const QString& batch, const std::string& input, const std::string& output,
                    const QStringList& arguments) {
  if (batch.isEmpty()) return 0;
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(batch, QStringList{QString::fromStdString(input), QStringLiteral("-o"),
                                   QString::fromStdString(output)} +
                           arguments);
  if (!process.waitForFinished(-1) || process.exitCode() != 0) {
    std::fprintf(stderr, "the batch command failed: %s\n", batch.toUtf8().constData());
    return 0;
  }
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::remove(output.c_str());
  return seconds;
}

// The batch command's wall time for a copy of input, read in `encoding`, into a pipe whose
// reader throws it away (`vellumtrim-batch FILE -o - | cat > /dev/null`), or 0 without it.
double BatchCopyToPipeSeconds(const QString& batch, const std::string& input,
                              const std::string& encoding) {
  if (batch.isEmpty()) return 0;
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(
      QStringLiteral("/bin/sh"),
      QStringList{QStringLiteral("-c"),
                  QStringLiteral("\"$0\" \"$1\" --encoding \"$2\" -o - | cat > /dev/null"), batch,
                  QString::fromStdString(input), QString::fromStdString(encoding)});
  if (!process.waitForFinished(-1) || process.exitCode() != 0) {
    std::fprintf(stderr, "the batch command's copy into a pipe failed: %s\n",
                 batch.toUtf8().constData());
    return 0;
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Notes the time of the first paint of a widget that `picks` chooses.
class TFirstPaint final : public QObject {
 public:
  TFirstPaint(const QElapsedTimer& clock, std::function<bool(const QObject*)> picks)
      : m_clock(clock), m_picks(std::move(picks)) {
    qApp->installEventFilter(this);
  }
  double Seconds() const { return m_seconds; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (m_seconds < 0 && event->type() == QEvent::Paint && m_picks(watched)) {
      m_seconds = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
      qApp->removeEventFilter(this);
    }
    return false;
  }

 private:
  const QElapsedTimer& m_clock;
  std::function<bool(const QObject*)> m_picks;
  double m_seconds = -1;
};

bool IsMainWindow(const QObject* widget) {
  return qobject_cast<const vellumtrim::TForm1*>(widget) != nullptr;
}

// Rows of the file: those the window shows while the file loads, or the loaded list's.
bool IsListWithRows(const QObject* widget) {
  const auto* view = qobject_cast<const QListView*>(widget->parent());
  return view != nullptr && view->viewport() == widget && view->model() != nullptr &&
         view->model()->rowCount() > 0;
}

// Types `keys` into the list, one press and release each, quicker than the keyboard input
// interval, as the window gets them; prints the longest time that one key held the window's
// thread, and the row the keys left selected. `search` stands in for the list's own search.
void TimeTyping(const char* name, QListView& list, const QString& keys,
                const std::function<void(const QString&)>& search = {}) {
  list.setFocus();
  list.setCurrentIndex(list.model()->index(0, 0));
  ResetPeak();
  double longest = 0;
  const double processorStart = ProcessorSeconds();
  QElapsedTimer all;
  all.start();
  for (const QChar key : keys) {
    QElapsedTimer timer;
    timer.start();
    if (search) {
      search(QString(key));
    } else {
      const auto code = static_cast<Qt::Key>(key.toUpper().unicode());
      QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(key));
      QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(key));
      QCoreApplication::sendEvent(&list, &press);
      QCoreApplication::sendEvent(&list, &release);
    }
    QCoreApplication::processEvents();
    longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  std::printf("%-36s %7.3f s wall %7.3f s cpu | longest key %.3f s, row %d", name,
              static_cast<double>(all.nsecsElapsed()) / 1e9, ProcessorSeconds() - processorStart,
              longest, list.currentIndex().row());
  EndRowWithMemory();
}

// Runs the steps one after another, each followed by the window's paint; prints the longest
// time one step held the window's thread.
void TimeLongestStep(const char* name, QWidget& window,
                     const std::vector<std::function<void()>>& steps) {
  ResetPeak();
  double longest = 0;
  for (const std::function<void()>& step : steps) {
    QElapsedTimer timer;
    timer.start();
    step();
    Settle(window);
    longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  std::printf("%-36s longest step %.3f s", name, longest);
  EndRowWithMemory();
}

void PressKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(&widget, &press);
  QCoreApplication::sendEvent(&widget, &release);
}

// A panel action as bench/run.sh runs it through the batch command.
struct TAction {
  const char* name;
  void (TActionPanel::*handler)(QObject*);
  QString input;  // the input dialog's answer, for prepend and append
  const char* option;
  std::vector<const char*> fields;  // the fields whose texts the option takes, in order
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [OUTPUT]\n", argv[0]);
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QElapsedTimer sinceStart;
  sinceStart.start();
  const std::string input = argv[1];
  const std::string output = argc > 2 ? argv[2] : input + ".saved";
  const std::string batchOutput = output + ".batch";
  struct stat status {};
  if (stat(input.c_str(), &status) != 0) {
    std::fprintf(stderr, "cannot read %s\n", input.c_str());
    return 2;
  }
  g_fileBytes = static_cast<double>(status.st_size);
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  vellumtrim::TApplication application(toolkitArgc, toolkitArgv);
  TFakeDialogs dialogs;
  application.SetErrorDialogs(&dialogs);
  QString batch = QString::fromLocal8Bit(qgetenv("VELLUMTRIM_BATCH"));
  if (batch.isEmpty()) {
    batch =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../../batch/vellumtrim-batch");
  }
  if (batch == QStringLiteral("none") || !QFileInfo(batch).isExecutable()) batch.clear();
  std::printf(
      "file %.0f MiB; batch command %s\n", g_fileBytes / (1 << 20),
      batch.isEmpty() ? "left out" : QFileInfo(batch).canonicalFilePath().toUtf8().constData());

  std::unique_ptr<vellumtrim::TForm1> created;
  TFirstPaint firstPaint(sinceStart, IsMainWindow);
  TFirstPaint firstRows(sinceStart, IsListWithRows);
  ResetPeak();
  QElapsedTimer loadTimer;
  loadTimer.start();
  const double loadProcessorStart = ProcessorSeconds();
  created = std::make_unique<vellumtrim::TForm1>(dialogs, input);
  created->resize(vellumtrim::TForm1::kDesignClientSize);
  created->show();
  Settle(*created);
  const double loadSeconds = static_cast<double>(loadTimer.nsecsElapsed()) / 1e9;
  const double loadProcessorSeconds = ProcessorSeconds() - loadProcessorStart;
  const double allRowsSeconds = static_cast<double>(sinceStart.nsecsElapsed()) / 1e9;
  // The window reads the file as its settings say; the batch command reads it so too.
  const std::string encoding = vellumtrim::ReadTextSettings().encoding;
  Report("command line: load, all rows", loadSeconds, loadProcessorSeconds,
         BatchCopyToPipeSeconds(batch, input, encoding));
  vellumtrim::TForm1& form = *created;
  std::printf("%-36s %7.3f s from the start\n", "  window first painted", firstPaint.Seconds());
  std::printf("%-36s %7.3f s from the start\n", "  first rows painted", firstRows.Seconds());
  std::printf("%-36s %7.3f s from the start\n", "  all rows painted", allRowsSeconds);
  std::printf("%-36s %8d\n", "lines", form.Lines().LineCount());
  std::printf("%-36s %s\n", "  read as, the batch's copy too", encoding.c_str());
  if (std::getenv("VELLUMTRIM_BENCH_LOAD") != nullptr) return 0;

  // The rewrites of "Заменить", "Извлечь совпадения" and the list's menu, each beside the batch
  // command with the same texts, run right after it so that both see the machine alike. Each
  // starts from the loaded lines: its undo brings them back. With VELLUMTRIM_BENCH_REWRITES
  // set, the bench ends after them, within the memory of one load and one change.
  const QString pieces = QString::fromUtf8(" шт");
  const QString counted = QString::fromUtf8("([0-9]+) шт");
  const QString email = QString::fromUtf8(vellumtrim::kEmailPattern.data(),
                                          static_cast<qsizetype>(vellumtrim::kEmailPattern.size()));
  const auto plain = [&](vellumtrim::TOperationId id) {
    return [&form, id] { form.RunGuarded([&] { form.RunPlainRewrite(id); }); };
  };
  struct TRow {
    const char* name;
    std::function<void()> run;
    QStringList arguments;
  };
  const TRow rewrites[] = {
      {"replace",
       [&] {
         dialogs.replaceAnswers = {vellumtrim::TReplaceChoice{pieces, " pcs", false, false}};
         form.RunGuarded([&] { form.Replace().Run(); });
       },
       {"--replace", pieces, " pcs"}},
      {"replace-matching",
       [&] {
         dialogs.replaceAnswers = {vellumtrim::TReplaceChoice{counted, "$1 pcs", false, true}};
         form.RunGuarded([&] { form.Replace().Run(); });
       },
       {"--replace-matching", counted, "$1 pcs"}},
      {"extract-matching",
       [&] {
         dialogs.extractAnswers = {vellumtrim::TExtractChoice{email, false}};
         form.RunGuarded([&] { form.Extract().Run(); });
       },
       {"--extract-matching", email}},
      {"trim", plain(vellumtrim::TOperationId::TrimSpaces), {"--trim"}},
      {"delete-blank", plain(vellumtrim::TOperationId::DeleteBlankLines), {"--delete-blank"}},
      {"upper", plain(vellumtrim::TOperationId::UpperCase), {"--upper"}},
      {"lower", plain(vellumtrim::TOperationId::LowerCase), {"--lower"}},
  };
  // VELLUMTRIM_BENCH_ROWS, a list of rows' names separated by commas, runs those alone (a
  // dialog's count by its name and "-count": "replace-count").
  const QStringList only =
      QString::fromLocal8Bit(qgetenv("VELLUMTRIM_BENCH_ROWS")).split(',', Qt::SkipEmptyParts);
  const auto runRows = [&](std::span<const TRow> rows) {
    for (const TRow& row : rows) {
      if (!only.isEmpty() && !only.contains(QString::fromUtf8(row.name))) continue;
      ResetPeak();
      QElapsedTimer timer;
      timer.start();
      const double processorStart = ProcessorSeconds();
      row.run();
      Settle(form);
      const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e9;
      const double processor = ProcessorSeconds() - processorStart;
      Report((std::string(row.name) + ", paint").c_str(), wall, processor,
             BatchSeconds(batch, input, batchOutput, row.arguments));
      form.Work().Undo();
      Settle(form);
    }
  };
  // With VELLUMTRIM_BENCH_SORTS set, the sorts and the lists of "Сортировка и списки" instead,
  // then the end: a sort by the language holds its keys beside the lines. Set to "lists", the
  // sorts are left out, so that a big file stays within the memory of the lines and a table;
  // set to "bytes", the sorts by bytes and by number alone, whose keys are the lines or short;
  // set to "language", the sorts by the language alone, which make a key for each distinct line.
  // The list that "Вычесть список…" takes away and "Оставить общие…" keeps is the file
  // VELLUMTRIM_BENCH_LIST names, if any (bench/run.sh makes one of every 10th line of the
  // corpus).
  if (const char* sortsOnly = std::getenv("VELLUMTRIM_BENCH_SORTS"); sortsOnly != nullptr) {
    const auto sort = [&](vellumtrim::TSortOrder order) {
      return [&form, &dialogs, order] {
        dialogs.sortAnswers = {vellumtrim::TSortChoice{order, false, false}};
        form.RunGuarded([&] { form.Sorts().Sort(); });
      };
    };
    std::vector<TRow> sorts = {
        {"sort-bytes", sort(vellumtrim::TSortOrder::Bytes), {"--sort-bytes"}},
        {"sort", sort(vellumtrim::TSortOrder::Language), {"--sort"}},
        {"sort-numeric", sort(vellumtrim::TSortOrder::Number), {"--sort-numeric"}},
        {"sort-natural", sort(vellumtrim::TSortOrder::Natural), {"--sort-natural"}},
        {"delete-duplicates",
         [&] { form.RunGuarded([&] { form.Sorts().DeleteDuplicates(); }); },
         {"--delete-duplicates"}},
    };
    if (std::string_view(sortsOnly) == "lists") sorts.erase(sorts.begin(), sorts.end() - 1);
    if (std::string_view(sortsOnly) == "bytes") sorts = {sorts[0], sorts[2]};
    if (std::string_view(sortsOnly) == "language") sorts = {sorts[1], sorts[3]};
    if (const char* list = std::getenv("VELLUMTRIM_BENCH_LIST"); list != nullptr) {
      sorts.push_back({"subtract",
                       [&form, &dialogs, list] {
                         dialogs.fileAnswers = {std::string(list)};
                         form.RunGuarded([&] {
                           form.Sorts().CompareWithList(vellumtrim::TOperationId::SubtractList);
                         });
                       },
                       {"--subtract", QString::fromLocal8Bit(list)}});
      sorts.push_back({"intersect",
                       [&form, &dialogs, list] {
                         dialogs.fileAnswers = {std::string(list)};
                         form.RunGuarded([&] {
                           form.Sorts().CompareWithList(vellumtrim::TOperationId::IntersectList);
                         });
                       },
                       {"--intersect", QString::fromLocal8Bit(list)}});
    }
    runRows(sorts);
    for (const QString& shown : dialogs.shown) std::printf("%s\n", shown.toUtf8().constData());
    return 0;
  }
  runRows(rewrites);

  // The replace and extract dialogs' counts as the user types, as the filter dialog's below: the
  // keys of the text come one after another, each stopping the count before, and the figures are
  // timed from the last key.
  const auto timeCount = [&](const char* name, const QString& text, auto preview) {
    for (qsizetype keys = 1; keys < text.size(); ++keys) {
      preview(text.left(keys), [](const QString&, bool) {});
    }
    TFigureWait wait;
    QElapsedTimer sinceKey;
    double first = -1;
    sinceKey.start();
    preview(text, [&](const QString& shown, bool final) {
      if (first < 0) first = static_cast<double>(sinceKey.nsecsElapsed()) / 1e9;
      wait.Show()(shown, final);
    });
    const QString figure = wait.Final();
    std::printf("%-36s %7.3f s to the first figure, %7.3f s to the last: %s",
                (std::string(name) + ", count").c_str(), first,
                static_cast<double>(sinceKey.nsecsElapsed()) / 1e9, figure.toUtf8().constData());
    EndRowWithMemory();
  };
  const struct {
    const char* name;
    vellumtrim::TReplaceChoice choice;
  } replaceCounts[] = {
      {"replace", {pieces, " pcs", false, false}},
      {"replace-any-case", {pieces, " pcs", true, false}},
      {"replace-matching", {counted, "$1 pcs", false, true}},
  };
  for (const auto& [name, choice] : replaceCounts) {
    if (!only.isEmpty() && !only.contains(QString::fromUtf8(name) + "-count")) continue;
    dialogs.replaceAnswers = {std::nullopt};
    dialogs.whileReplaceOpen =
        [&, &choice = choice,
         &name = name](const vellumtrim::TChoicePreview<vellumtrim::TReplaceChoice>& preview) {
          timeCount(name, choice.text, [&](const QString& text, vellumtrim::TShowFigure show) {
            vellumtrim::TReplaceChoice typed = choice;
            typed.text = text;
            preview(typed, std::move(show));
          });
        };
    ResetPeak();
    form.RunGuarded([&] { form.Replace().Run(); });
  }
  dialogs.whileReplaceOpen = nullptr;
  if (only.isEmpty() || only.contains(QStringLiteral("extract-matching-count"))) {
    dialogs.extractAnswers = {std::nullopt};
    dialogs.whileExtractOpen =
        [&](const vellumtrim::TChoicePreview<vellumtrim::TExtractChoice>& preview) {
          timeCount("extract-matching", email,
                    [&](const QString& text, vellumtrim::TShowFigure show) {
                      preview(vellumtrim::TExtractChoice{text, false}, std::move(show));
                    });
        };
    ResetPeak();
    form.RunGuarded([&] { form.Extract().Run(); });
    dialogs.whileExtractOpen = nullptr;
  }

  if (std::getenv("VELLUMTRIM_BENCH_REWRITES") != nullptr) {
    for (const QString& shown : dialogs.shown) std::printf("%s\n", shown.toUtf8().constData());
    return 0;
  }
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

  // Three letters: one that begins many lines, then two that with it begin none, so that the
  // last two searches run to their bound.
  const QString keys = QStringLiteral("\u0441\u0449\u0449");  // "сщщ"
  TimeTyping("type 3 keys in the list", list, keys);
  if (std::getenv("TYPING_BEFORE") != nullptr) {
    TimeTyping("  the item view's own search", list, keys,
               [&](const QString& key) { list.QAbstractItemView::keyboardSearch(key); });
  }

  TimeLongestStep(
      "keys End, Home, PageDown, Down", form,
      {[&] { PressKey(list, Qt::Key_End); }, [&] { PressKey(list, Qt::Key_Home); },
       [&] { PressKey(list, Qt::Key_PageDown); }, [&] { PressKey(list, Qt::Key_Down); }});
  const auto choose = [&](const char* text) {
    for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
      if (action->text() == QString::fromUtf8(text)) action->trigger();
    }
  };
  TimeLongestStep("encoding UTF-8, judged, back", form,
                  {[&] { choose("UTF-8"); }, [&] { choose("Определять по файлу"); },
                   [&] { choose("Windows-1251"); }});

  TActionPanel& panel = form.Panel();
  FieldNamed(form, "Edit5")->setText(QStringLiteral("From:"));
  const TAction actions[] = {
      {"prepend", &TActionPanel::SpeedButton6Click, QStringLiteral("#"), "--prepend", {}},
      {"append", &TActionPanel::SpeedButton7Click, QStringLiteral(";"), "--append", {}},
      {"keep", &TActionPanel::SpeedButton11Click, {}, "--keep", {"Edit5"}},
      {"delete-every", &TActionPanel::SpeedButton3Click, {}, "--delete-every", {"Edit1", "Edit2"}},
      {"delete-first", &TActionPanel::SpeedButton8Click, {}, "--delete-first", {"Edit3"}},
      {"delete-last", &TActionPanel::SpeedButton16Click, {}, "--delete-last", {"Edit12"}},
      {"delete-at", &TActionPanel::SpeedButton17Click, {}, "--delete-at", {"Edit13", "Edit14"}},
      {"semicolon-after", &TActionPanel::SpeedButton13Click, {}, "--semicolon-after", {"Edit10"}},
      {"semicolon-before", &TActionPanel::SpeedButton14Click, {}, "--semicolon-before", {"Edit11"}},
      {"semicolon-before-from-25",
       &TActionPanel::SpeedButton15Click,
       {},
       "--semicolon-before-from-25",
       {"Edit11"}},
  };
  // Each action starts from the loaded lines: its undo brings them back. The batch command
  // runs right after it, on the same texts, so that both see the machine alike.
  for (const TAction& action : actions) {
    if (!action.input.isNull()) dialogs.inputAnswers = {action.input};
    QStringList arguments{QString::fromLatin1(action.option)};
    if (!action.input.isNull()) arguments.append(action.input);
    for (const char* field : action.fields) arguments.append(FieldNamed(form, field)->text());
    const std::string name = action.name;
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    const double processorStart = ProcessorSeconds();
    form.RunGuarded([&] { (panel.*action.handler)(nullptr); });
    Settle(form);
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double processor = ProcessorSeconds() - processorStart;
    Report((name + ", paint").c_str(), wall, processor,
           BatchSeconds(batch, input, batchOutput, arguments));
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

  // The line filter dialog's choices, beside the batch command's filters with the same texts.
  struct TFilter {
    const char* name;
    vellumtrim::TLineFilterChoice choice;
    QStringList arguments;
  };
  const QString goods = QString::fromUtf8("товар");
  const QString pattern = QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2} (ERROR|WARN)");
  const TFilter filters[] = {
      {"filter: delete containing",
       {QStringLiteral("From:"), true, false, false},
       {QStringLiteral("--delete-containing"), QStringLiteral("From:")}},
      {"filter: keep matching",
       {pattern, false, false, true},
       {QStringLiteral("--keep-matching"), pattern}},
      {"filter: keep in any case",
       {goods, false, true, false},
       {QStringLiteral("--ignore-case"), QStringLiteral("--keep"), goods}},
  };
  for (const TFilter& filter : filters) {
    dialogs.filterAnswers = {filter.choice};
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    const double processorStart = ProcessorSeconds();
    form.RunGuarded([&] { form.LineFilter().Run(); });
    Settle(form);
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double processor = ProcessorSeconds() - processorStart;
    Report((std::string(filter.name) + ", paint").c_str(), wall, processor,
           BatchSeconds(batch, input, batchOutput, filter.arguments));
    form.Work().Undo();
    Settle(form);
  }

  // The filter dialog's count as the user types: the keys of each choice's text come one
  // after another, each stopping the count of the one before, and the figures are timed from
  // the last key: the first that says something, and the last.
  for (const TFilter& filter : filters) {
    dialogs.filterAnswers = {std::nullopt};
    dialogs.whileFilterOpen =
        [&](const vellumtrim::TChoicePreview<vellumtrim::TLineFilterChoice>& preview) {
          vellumtrim::TLineFilterChoice typed = filter.choice;
          for (qsizetype keys = 1; keys < filter.choice.text.size(); ++keys) {
            typed.text = filter.choice.text.left(keys);
            preview(typed, [](const QString&, bool) {});
          }
          TFigureWait wait;
          QElapsedTimer sinceKey;
          double first = -1;
          sinceKey.start();
          preview(filter.choice, [&](const QString& text, bool final) {
            if (first < 0) first = static_cast<double>(sinceKey.nsecsElapsed()) / 1e9;
            wait.Show()(text, final);
          });
          const QString figure = wait.Final();
          std::printf("%-36s %7.3f s to the first figure, %7.3f s to the last: %s",
                      (std::string(filter.name) + ", count").c_str(), first,
                      static_cast<double>(sinceKey.nsecsElapsed()) / 1e9,
                      figure.toUtf8().constData());
          EndRowWithMemory();
        };
    ResetPeak();
    form.RunGuarded([&] { form.LineFilter().Run(); });
  }
  dialogs.whileFilterOpen = nullptr;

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
  // Escape at the bar, opened at once, as the keyboard sends it to what has the focus: the
  // load stops and the list stays as it was, here the lines with "From:".
  form.RunGuarded([&] { panel.SpeedButton11Click(nullptr); });
  const int linesBefore = form.Lines().LineCount();
  vellumtrim::TWorkRunner& runner = form.Work().Runner();
  QElapsedTimer sinceEscape;
  runner.SetScript([&] {
    if (sinceEscape.isValid()) return;
    runner.OpenDialog();
    QCoreApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    sinceEscape.start();
    QCoreApplication::sendEvent(
        focused != nullptr ? focused : static_cast<QWidget*>(runner.Dialog()), &press);
  });
  ResetPeak();
  QElapsedTimer loading;
  loading.start();
  form.RunGuarded([&] { form.SpeedButton1Click(&source); });
  runner.SetScript({});
  std::printf("%-36s %7.3f s wall | Escape to the end %.3f s, lines %d before, %d after",
              "load, Escape at the bar", static_cast<double>(loading.nsecsElapsed()) / 1e9,
              sinceEscape.isValid() ? static_cast<double>(sinceEscape.nsecsElapsed()) / 1e9 : -1,
              linesBefore, form.Lines().LineCount());
  EndRowWithMemory();
  std::remove(output.c_str());
  for (const QString& shown : dialogs.shown) std::printf("%s\n", shown.toUtf8().constData());
  return 0;
}
