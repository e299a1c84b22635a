/*
 * Runs each change of the list over a version of its own and puts the result on show as one undo
 * step. Change, Load and Clear first build the session that the new lines will have, then hand
 * Replace a way to start the version and a way to fill it. Replace does the costly part on the
 * worker, note included, and commits once that has ended. Save reads the shown lines in place and
 * makes no step.
 */
#include "ui/work/list_work.h"

#include <QScopeGuard>
#include <exception>
#include <optional>
#include <utility>

#include "core/line_list.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

const QString kChanging = QStringLiteral("Изменение списка...");
const QString kLoading = QStringLiteral("Загрузка файла...");
const QString kSaving = QStringLiteral("Сохранение файла...");

}  // namespace

TListWork::TListWork(QWidget& window, std::function<void()> redoLost)
    : m_redoLost(std::move(redoLost)), m_runner(window) {
  // One shot that every Replace starts anew, so the wait counts from the end of the last change.
  m_spareMemoryTimer.setSingleShot(true);
  m_spareMemoryTimer.setInterval(kSpareMemoryKeptMs);
  QObject::connect(&m_spareMemoryTimer, &QTimer::timeout, &m_spareMemoryTimer, [this] {
    // The work's thread has the store while work runs: try again later.
    if (m_runner.Busy()) {
      m_spareMemoryTimer.start();
    } else {
      m_spareMemory.Idle();
    }
  });
}

// Null while the history's note holds no TVersionNote; the callers then fall back to an empty
// value or do nothing.
const TListWork::TVersionNote* TListWork::ShownNote() const {
  return std::any_cast<TVersionNote>(&m_history.Note());
}

TListWork::TVersionNote* TListWork::ShownNote() {
  return std::any_cast<TVersionNote>(&m_history.Note());
}

const std::any& TListWork::Note() const {
  static const std::any kNone;
  const TVersionNote* note = ShownNote();
  return note != nullptr ? note->owner : kNone;
}

const TSession& TListWork::Session() const {
  static const TSession kNone;
  const TVersionNote* note = ShownNote();
  return note != nullptr ? note->session : kNone;
}

void TListWork::Change(const std::function<void(TLineList&)>& change) {
  TSession session = Session();
  // The first break stays: a change after a Clear still reports Clear.
  if (session.broken == TSessionBreak::None) session.broken = TSessionBreak::OtherChange;
  ChangeWith(change, std::move(session));
}

void TListWork::Change(const std::function<void(TLineList&)>& change, const TSessionStep& step) {
  TSession session = Session();
  session.steps.push_back(step);
  if (session.broken == TSessionBreak::None) session.broken = step.breaks;
  ChangeWith(change, std::move(session));
}

void TListWork::ChangeWith(const std::function<void(TLineList&)>& change, TSession session) {
  TVersionNote note{Note(), std::move(session)};
  Replace(
      kChanging, [this] { return m_lines.Copy(); }, change, note);
}

void TListWork::Load(const std::function<void(TLineList&, std::any& note)>& fill,
                     TSession session) {
  // Starts as a copy of the shown note. It goes to Replace by reference because `fill` writes its
  // owner part, and only after that is it moved into the history.
  TVersionNote note{Note(), std::move(session)};
  Replace(
      kLoading, [this] { return m_lines.NewVersion(); },
      [&](TLineList& lines) {
        fill(lines, note.owner);
        // A file read again as it was shown (in an encoding that reads its bytes alike, say)
        // holds no second text beside the first.
        lines.ShareTextOf(m_lines);
      },
      note);
}

void TListWork::FollowEncoding(std::string_view encoding, std::string_view fallback) {
  TVersionNote* note = ShownNote();
  if (note == nullptr) return;
  TSession& session = note->session;
  // Recorded steps ran in the encoding of their time, so only lines without a step or a break take
  // the new one.
  if (!session.steps.empty() || session.broken != TSessionBreak::None) return;
  session.encoding = encoding;
  session.fallback = fallback;
}

void TListWork::Clear() {
  TVersionNote note{Note(), TSession{}};
  note.session.broken = TSessionBreak::Clear;
  Replace(
      kChanging, [this] { return m_lines.NewVersion(); }, [](TLineList& lines) { lines.Clear(); },
      note);
}

void TListWork::Save(const std::function<void(const TLineList&)>& save) {
  // While other work runs, the store belongs to that work's thread, so the spare memory is left
  // alone.
  if (!m_runner.Busy()) m_spareMemory.BeforeSave();
  m_runner.Run(kSaving, [&] { save(m_lines); });
}

void TListWork::Replace(const QString& label,
                        const std::function<std::unique_ptr<TLineList>()>& start,
                        const std::function<void(TLineList&)>& change, TVersionNote& note) {
  const auto restartSpareMemoryTimer = qScopeGuard([this] { m_spareMemoryTimer.start(); });
  std::optional<TUndoHistory::TPreparedChange> prepared;
  std::exception_ptr error;
  bool redoGaveWay = false;
  // Runs on every way out, a thrown error included. Moving the value out at the commit leaves
  // `prepared` engaged, so a change that made its step is not reported as a lost redo.
  const auto tellOfLostRedo = qScopeGuard([&] {
    if (redoGaveWay && !prepared && m_redoLost) m_redoLost();
  });
  // The version is made, measured and, when unchanged or cancelled, given back on the worker:
  // each of these is linear in the lines.
  m_runner.Run(label, [&] {
    // Declared first, so that the versions made here are destroyed while it holds.
    const TTextStore::TChangingThread changingHere(m_lines.Store());
    redoGaveWay = m_history.GiveUpRedoHolding(kRedoGivesWayBytes);
    std::unique_ptr<TLineList> version = start();
    // Read after start(), so that the comparison below sees only what `change` did.
    const uint64_t unchanged = version->ChangeCount();
    try {
      change(*version);
    } catch (const TWorkCancelled&) {
      // Must pass by the handler below, which would keep the half-made lines as a step.
      throw;
    } catch (...) {
      // Held back rather than thrown, so that lines already changed still become a step that can
      // be undone.
      error = std::current_exception();
    }
    if (version->ChangeCount() != unchanged) {
      // Lines that a failed change left half done are no step a command could replay.
      if (error && note.session.broken == TSessionBreak::None) {
        note.session.broken = TSessionBreak::FailedStep;
      }
      prepared.emplace(m_history.Prepare(std::move(version), std::move(note)));
    }
  });
  if (prepared) m_history.Commit(std::move(*prepared));
  // Comes after the commit: the lines that the failed change reached are on show when the caller
  // hears of the error.
  if (error) std::rethrow_exception(error);
}

}  // namespace vellumtrim
