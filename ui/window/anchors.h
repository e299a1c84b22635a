#pragma once

#include <QFlags>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace vellumtrim {

enum class TAnchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(TAnchors, TAnchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAnchors)

// Places controls by their design rectangle within a design client size and keeps them
// anchored when the client area changes: an edge anchored to the right or bottom keeps its
// distance from that edge, a control anchored on both sides of an axis stretches, one
// anchored on neither keeps its design place. A control squeezed below nothing gets size 0.
class TAnchorLayout final {
 public:
  explicit TAnchorLayout(QSize designClient) : m_design(designClient) {}

  // Places the control at its design rectangle and remembers how it follows a resize.
  void Add(QWidget* control, const QRect& designRect, TAnchors anchors);
  // The control's rectangle for a client area of the given size.
  QRect Place(const QRect& designRect, TAnchors anchors, QSize client) const;
  // Moves every control for a client area of the given size.
  void Apply(QSize client) const;

 private:
  struct TEntry {
    QWidget* control;
    QRect designRect;
    TAnchors anchors;
  };
  QSize m_design;
  std::vector<TEntry> m_entries;
};

}  // namespace vellumtrim
