#include "ui/list/line_list_model.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/line_start_search.h"
#include "core/utf8_characters.h"
#include "text/encodings.h"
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
  const std::string_view line = m_lines.LineAt(index.row());
  std::string_view shown = line.substr(0, kShownBytes);
  if (IsOneBytePerCharacter(*m_encoding)) return DecodeLine(*m_encoding, shown);
  // A character that the cut would split goes whole: its start alone would show as U+FFFD.
  if (shown.size() < line.size()) shown.remove_suffix(Utf8CutSequenceBytes(shown));
  return DecodeUtf8Line(shown);
}

std::optional<int> TLineListModel::FindRowBeginningWith(
    const QString& typed, int from, std::chrono::steady_clock::time_point deadline) const {
  // The bytes a character has in the lines' encoding; none when the encoding cannot hold it.
  const auto bytesOf = [this](const QString& character) {
    return FirstCharacterWithoutCode(*m_encoding, character) ? std::string()
                                                             : TypedBytes(*m_encoding, character);
  };
  TTypedStart start;
  for (const char32_t code : typed.toUcs4()) {
    const QString character = QString::fromUcs4(&code, 1);
    std::vector<std::string> forms;
    for (const QString& form : {character, character.toLower(), character.toUpper()}) {
      std::string bytes = bytesOf(form);
      if (!bytes.empty() && std::find(forms.begin(), forms.end(), bytes) == forms.end()) {
        forms.push_back(std::move(bytes));
      }
    }
    start.AddCharacter(std::move(forms));
  }
  return FindLineBeginningWith(m_lines, start, from, deadline);
}

void TLineListModel::SetEncoding(const TEncoding& encoding) {
  if (&encoding == m_encoding) return;
  m_encoding = &encoding;
  if (m_lines.LineCount() > 0) {
    emit dataChanged(index(0), index(m_lines.LineCount() - 1), {Qt::DisplayRole});
  }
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
