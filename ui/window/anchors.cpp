/*
 * Computes each axis separately and from the design numbers, not from the control's current
 * geometry, so repeated resizes accumulate no drift and a control squeezed to 0 regains its size.
 */
#include "ui/window/anchors.h"

#include <QWidget>
#include <algorithm>

namespace vellumtrim {
namespace {

// One axis: start and length for a client extent, from the design start, length and extent.
std::pair<int, int> PlaceAxis(int start, int length, int designExtent, int extent,
                              bool nearAnchored, bool farAnchored) {
  const int farGap = designExtent - (start + length);
  // With start 10, length 300 and design extent 400, farGap is 90: extent 500 gives length 400,
  // while extent 80 gives -20, raised to 0.
  if (nearAnchored && farAnchored) return {start, std::max(0, extent - farGap - start)};
  if (farAnchored) return {extent - farGap - length, length};
  return {start, length};
}

}  // namespace

void TAnchorLayout::Add(QWidget* control, const QRect& designRect, TAnchors anchors) {
  control->setGeometry(designRect);
  // The pointer is kept without ownership, so the control must outlive every later Apply.
  m_entries.push_back({control, designRect, anchors});
}

QRect TAnchorLayout::Place(const QRect& designRect, TAnchors anchors, QSize client) const {
  const auto [left, width] =
      PlaceAxis(designRect.left(), designRect.width(), m_design.width(), client.width(),
                anchors.testFlag(TAnchor::Left), anchors.testFlag(TAnchor::Right));
  const auto [top, height] =
      PlaceAxis(designRect.top(), designRect.height(), m_design.height(), client.height(),
                anchors.testFlag(TAnchor::Top), anchors.testFlag(TAnchor::Bottom));
  return QRect(left, top, width, height);
}

void TAnchorLayout::Apply(QSize client) const {
  for (const TEntry& entry : m_entries) {
    entry.control->setGeometry(Place(entry.designRect, entry.anchors, client));
  }
}

}  // namespace vellumtrim
