#include "ui/window/one_line_field.h"

#include <QLineEdit>
#include <QValidator>

#include "core/one_line_text.h"

namespace vellumtrim {
namespace {

// Code points of text[from, to): a surrogate pair is one.
qsizetype CodePoints(const QString& text, qsizetype from, qsizetype to) {
  qsizetype count = 0;
  for (qsizetype i = from; i < to; ++i) {
    if (i + 1 < to && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) ++i;
    ++count;
  }
  return count;
}

// Where the character that ends at `end` starts.
qsizetype CharacterStart(const QString& text, qsizetype end) {
  if (end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate()) {
    return end - 2;
  }
  return end - 1;
}

// The field runs every change of its text through its validator, which may change the text
// it is given.
class TOneLineValidator final : public QValidator {
 public:
  TOneLineValidator(QObject* parent, int maxCharacters)
      : QValidator(parent), m_maxCharacters(maxCharacters) {}

  State validate(QString& input, int& position) const override {
    qsizetype kept = 0;
    int cursor = position;
    for (qsizetype i = 0; i < input.size(); ++i) {
      if (IsLineBreak(input[i].unicode())) {
        if (i < position) --cursor;
        continue;
      }
      input[kept++] = input[i];
    }
    input.truncate(kept);
    position = cursor;
    if (m_maxCharacters > 0 && !KeepWithinLimit(input, position)) return Invalid;
    m_accepted = input;
    return Acceptable;
  }

 private:
  // Cuts what was just put in, which ends at the cursor, to what fits; a text that passes the
  // limit otherwise (set as a whole) loses its end. False when nothing of the change fits: the
  // field then takes the change back, as its own limit takes in nothing.
  bool KeepWithinLimit(QString& input, int& position) const {
    qsizetype excess = CodePoints(input, 0, input.size()) - m_maxCharacters;
    if (excess <= 0) return true;
    qsizetype cut = position;
    while (excess > 0 && cut > 0) {
      cut = CharacterStart(input, cut);
      --excess;
    }
    input.remove(cut, position - cut);
    position = static_cast<int>(cut);
    qsizetype end = input.size();
    while (excess > 0 && end > 0) {
      end = CharacterStart(input, end);
      --excess;
    }
    input.truncate(end);
    position = std::min(position, static_cast<int>(end));
    return input != m_accepted;
  }

  const int m_maxCharacters;
  mutable QString m_accepted;  // the text last taken
};

}  // namespace

void KeepOnOneLine(QLineEdit& field, int maxCharacters) {
  field.setValidator(new TOneLineValidator(&field, maxCharacters));
}

}  // namespace vellumtrim
