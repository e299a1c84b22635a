#include "ui/list/selection_keeper.h"

#include <QItemSelectionModel>
#include <QListView>

#include "core/line_list.h"

namespace vellumtrim {

TSelectionKeeper::TSelectionKeeper(QListView& view, const TShownLines& lines)
    : QObject(&view), m_view(view), m_lines(lines) {
  connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TSelectionKeeper::MarkSelection);
  // Connected after the view and its selection model, which clear the selection at a reset
  // without a signal: the mark has still the row to select.
  connect(view.model(), &QAbstractItemModel::modelReset, this, &TSelectionKeeper::SelectMark);
}

void TSelectionKeeper::MarkSelection() {
  const QModelIndexList selected = m_view.selectionModel()->selectedIndexes();
  m_lines.MarkLine(selected.isEmpty() ? TLineList::kNoLine : selected.first().row());
}

void TSelectionKeeper::SelectMark() {
  const int row = m_lines.MarkedLine();
  if (row == TLineList::kNoLine) return;
  // The current row goes with the selection, so that the keys move on from it; the view
  // would scroll to a new current row, and a change must leave the rows where they are.
  const bool autoScroll = m_view.hasAutoScroll();
  m_view.setAutoScroll(false);
  m_view.selectionModel()->setCurrentIndex(
      m_view.model()->index(row, m_view.modelColumn(), m_view.rootIndex()),
      QItemSelectionModel::ClearAndSelect);
  m_view.setAutoScroll(autoScroll);
}

}  // namespace vellumtrim
