#pragma once

#include <QObject>

#include "ui/list/shown_lines.h"

class QListView;

namespace vellumtrim {

// Keeps a list view's selected row as the marked line of the TLineList it shows, so that the
// selection follows its line through every change of the list (TLineList::MarkedLine): a
// rewrite leaves it on its row, a deletion moves it with its line or ends it when the line
// goes, a load or a clear ends it, and undo and redo bring back the row of the lines they
// bring back. The view's model must show `lines` and be set; the scroll position is never
// moved for the sake of the selection. The keeper is a child of the view.
class TSelectionKeeper final : public QObject {
  Q_OBJECT

 public:
  TSelectionKeeper(QListView& view, const TShownLines& lines);

 private:
  void MarkSelection();
  void SelectMark();

  QListView& m_view;
  TShownLines m_lines;
};

}  // namespace vellumtrim
