#pragma once

#include <QAbstractListModel>
#include <chrono>
#include <optional>

#include "ui/list/shown_lines.h"

namespace vellumtrim {

// Shows lines to a list view, one row per line, decoded from Windows-1251. It asks the
// list only for the rows on screen, so ten million lines cost no more than a screenful.
class TLineListModel final : public QAbstractListModel, private TLineListObserver {
  Q_OBJECT

 public:
  // Bytes of a line that a row shows: far wider than any screen, so no row is cut short,
  // while a line of a gigabyte does not have to be decoded to be drawn.
  static constexpr int kShownBytes = 4096;

  explicit TLineListModel(const TShownLines& lines, QObject* parent = nullptr);
  ~TLineListModel() override;

  // Whether the lines are shown as UTF-8 rather than Windows-1251; a change redraws every row
  // and changes no line.
  void SetUtf8(bool utf8);
  bool Utf8() const noexcept { return m_utf8; }

  // The first row from `from` on, wrapping round, whose line begins with `typed` in any
  // letter case, searched in the lines' bytes; nothing when none does or `deadline` passes
  // first (core/line_start_search.h).
  std::optional<int> FindRowBeginningWith(const QString& typed, int from,
                                          std::chrono::steady_clock::time_point deadline) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  void LinesReset() override;
  void LinesChanged(int32_t first, int32_t last) override;

  TShownLines m_lines;
  bool m_utf8 = false;
};

}  // namespace vellumtrim
