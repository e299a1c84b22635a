#pragma once

#include <QLabel>
#include <QString>

namespace vellumtrim {

// The line under a dialog's fields that tells what the choice would do (TChoicePreview): a
// label that says when its figure changes, and whether it is the last for the choice.
class TFigureLabel final : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  void ShowFigure(const QString& text, bool final) {
    setText(text);
    emit FigureShown(text, final);
  }

 signals:
  void FigureShown(const QString& text, bool final);
};

}  // namespace vellumtrim
