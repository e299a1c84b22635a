#pragma once

#include <QRect>

class QWidget;

namespace vellumtrim {

// Places a top-level window by its outer rectangle (frame and caption included), in screen
// pixels. Before the window manager has framed the window its frame is unknown: the window
// then gets the whole size as its client size, and is corrected once, as soon as the frame
// is known, so that its outer size is the one asked for.
void SetOuterGeometry(QWidget& window, const QRect& outer);

// The window's outer rectangle as it stands (its frame geometry).
QRect OuterGeometry(const QWidget& window);

}  // namespace vellumtrim
