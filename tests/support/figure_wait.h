#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <vector>

#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/figure_label.h"

// What a dialog's preview told, in order, and a wait in the event loop for its last answer:
// the counts come from other threads, through the window's event loop.
class TFigureWait final {
 public:
  struct TFigure {
    QString text;
    bool final;
  };

  // The `show` to hand a preview.
  vellumtrim::TShowFigure Show() {
    return [this](const QString& text, bool final) {
      figures.push_back({text, final});
      if (final) m_loop.quit();
    };
  }
  // Told what a dialog's figure line shows.
  void Watch(vellumtrim::TFigureLabel& label) {
    QObject::connect(&label, &vellumtrim::TFigureLabel::FigureShown, &m_loop, Show());
  }
  // The text of the next last answer: the one told already, if the last figure is one.
  QString Final() {
    if (figures.empty() || !figures.back().final) m_loop.exec();
    return figures.back().text;
  }

  std::vector<TFigure> figures;

 private:
  QEventLoop m_loop;
};
