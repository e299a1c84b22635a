#include "ui/list/line_list_model.h"

#include "text/windows_1251.h"

namespace vellumtrim {

TLineListModel::TLineListModel(const TShownLines& lines, QObject* parent)
    : QAbstractListModel(parent), m_lines(lines) {
  m_lines.AddObserver(this);
}

TLineListModel::~TLineListModel() { m_lines.RemoveObserver(this); }

int TLineListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_lines.LineCount();
}

QVariant TLineListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_lines.LineCount()) {
    return QVariant();
  }
  return DecodeWindows1251(m_lines.LineAt(index.row()).substr(0, kShownBytes));
}

// The list tells after the fact; the view reads nothing between the two signals, so
// announcing the reset late is safe.
void TLineListModel::LinesReset() {
  beginResetModel();
  endResetModel();
}

void TLineListModel::LinesChanged(int32_t first, int32_t last) {
  emit dataChanged(index(first), index(last), {Qt::DisplayRole});
}

}  // namespace vellumtrim
