#pragma once

#include <QAbstractListModel>
#include <chrono>
#include <optional>

#include "text/encodings.h"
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

  // The encoding the lines are shown in (Windows-1251 at first); a change redraws every row and
  // changes no line.
  void SetEncoding(const TEncoding& encoding);
  const TEncoding& Encoding() const noexcept { return *m_encoding; }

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
  const TEncoding* m_encoding = &DefaultEncoding();
};

}  // namespace vellumtrim
