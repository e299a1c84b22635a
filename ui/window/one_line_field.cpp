#include "ui/window/one_line_field.h"

#include <QLineEdit>
#include <QValidator>

#include "core/one_line_text.h"

namespace vellumtrim {
namespace {

// The field runs every change of its text through its validator, which may change the text
// it is given; nothing is ever refused.
class TLineBreakDropper final : public QValidator {
 public:
  using QValidator::QValidator;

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
    return Acceptable;
  }
};

}  // namespace

void KeepOnOneLine(QLineEdit& field) { field.setValidator(new TLineBreakDropper(&field)); }

}  // namespace vellumtrim
