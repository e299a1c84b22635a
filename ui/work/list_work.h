#pragma once

#include <QString>
#include <QTimer>
#include <any>
#include <functional>
#include <memory>
#include <string_view>

#include "core/line_list.h"
#include "core/spare_memory.h"
#include "core/undo_history.h"
#include "ui/list/shown_lines.h"
#include "ui/work/session.h"
#include "ui/work/work_runner.h"

class QWidget;

namespace vellumtrim {

// The window's line list, its undo history and the work on them, in one owner: the view,
// the inspector and the handlers read the shown lines through Shown() and change them only
// through the calls below. Each change is one undo step, and every piece of work runs as
// long work (TWorkRunner). A change runs over a version of the list that the view does not
// see, on the work's thread, which takes the text store over meanwhile (text_store.h); once
// the work has changed that version, also when it then fails, the version replaces the
// shown lines in one step, and the work's error follows. A cancelled change leaves the list
// as it was and makes no step.
//
// The memory of versions that the history gives up is kept for the next change as its policy
// says (TSpareMemory): the window tells it when the list has gone kSpareMemoryKeptMs without
// work, and when it is about to be saved.
//
// Redo steps that hold kRedoGivesWayBytes of text of their own or more are given up as a
// change starts, not once it is made, so that the change writes into their memory instead of
// holding a third text beside the shown one and its undo step; a change that succeeds would
// drop them anyway. When the change then makes no step (cancelled, failed before it changed a
// line, or changing nothing), `redoLost` is called so that the user hears of it.
class TListWork final {
 public:
  static constexpr int kSpareMemoryKeptMs =
      static_cast<int>(TSpareMemory::kKeptWithoutWork.count());
  static constexpr std::size_t kRedoGivesWayBytes = std::size_t{64} << 20;

  TListWork(QWidget& window, std::function<void()> redoLost);

  // The lines on show, read-only.
  const TShownLines& Shown() const { return m_shown; }

  // Runs `change` over a copy of the list: a change that no batch command replays.
  void Change(const std::function<void(TLineList&)>& change);
  // The same for a step of the session (the panel's operations): it joins Session().
  void Change(const std::function<void(TLineList&)>& change, const TSessionStep& step);
  // Runs `fill` over an empty version of the list (a load). What `fill` leaves in `note`,
  // which it finds holding the shown lines' note, goes with the lines it loads
  // (TUndoHistory::Note); the other changes keep the note of the lines they change. The
  // loaded lines start `session`.
  void Load(const std::function<void(TLineList&, std::any& note)>& fill, TSession session = {});
  // The lines on show are read in another encoding from now on: when no line has changed
  // since they were loaded, their session takes it as the one they were loaded in.
  void FollowEncoding(std::string_view encoding, std::string_view fallback);
  // Empties the list.
  void Clear();
  // Runs `save` over the shown list, which nothing changes meanwhile.
  void Save(const std::function<void(const TLineList&)>& save);

  // Undo and redo of the changes; nothing when there is none.
  void Undo() { m_history.Undo(); }
  void Redo() { m_history.Redo(); }

  const TUndoHistory& History() const { return m_history; }
  // The note of the lines on show (Load).
  const std::any& Note() const;
  // How the lines on show came about since the last load; it goes with them through undo
  // and redo.
  const TSession& Session() const;
  TWorkRunner& Runner() { return m_runner; }

 private:
  // Tests set up the shown lines directly (tests/support).
  friend class TListWorkTestAccess;

  // What the history keeps with each version: the owner's note and the session.
  struct TVersionNote {
    std::any owner;
    TSession session;
  };
  const TVersionNote* ShownNote() const;
  TVersionNote* ShownNote();
  // A change made over a copy of the shown lines, which have `session` after it.
  void ChangeWith(const std::function<void(TLineList&)>& change, TSession session);

  // `note` goes with the changed lines; a change that fails once it has changed lines
  // breaks its session (TSessionBreak::FailedStep).
  void Replace(const QString& label, const std::function<std::unique_ptr<TLineList>()>& start,
               const std::function<void(TLineList&)>& change, TVersionNote& note);

  const std::function<void()> m_redoLost;
  TLineList m_lines;
  TShownLines m_shown{m_lines};
  TUndoHistory m_history{m_lines};
  TWorkRunner m_runner;
  TSpareMemory m_spareMemory{m_lines};
  QTimer m_spareMemoryTimer;
};

}  // namespace vellumtrim
