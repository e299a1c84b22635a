/*
 * Places a window by its outer rectangle, frame included, although Qt's resize() sets the client
 * area alone. The size is first worked out from the margins known at the call. If those are all
 * zero, a one-shot event filter owned by the window waits for an event at which they are not, then
 * resizes once more.
 */
#include "ui/window/window_geometry.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace vellumtrim {
namespace {

QMargins FrameMargins(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

QSize ClientSizeFor(const QWidget& window, QSize outer) {
  const QMargins frame = FrameMargins(window);
  // An outer 300 by 200 with margins of 8 left, right and bottom and 31 on top gives 284 by 161; a
  // frame larger than the outer size gives 0.
  return QSize(std::max(0, outer.width() - frame.left() - frame.right()),
               std::max(0, outer.height() - frame.top() - frame.bottom()));
}

// Corrects the client size once the window manager has told the frame.
class TFrameWatcher final : public QObject {
 public:
  static constexpr const char* kName = "vellumtrim-frame-watcher";

  TFrameWatcher(QWidget& window, QSize outer)
      : QObject(&window), m_window(&window), m_outer(outer) {
    setObjectName(QLatin1String(kName));
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == m_window &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
        !FrameMargins(*m_window).isNull()) {
      QWidget* window = m_window;
      const QSize outer = m_outer;
      // Deletion is deferred because this object's own filter is still running; the filter comes
      // off before resize(), whose Resize event would otherwise re-enter it.
      deleteLater();
      window->removeEventFilter(this);
      window->resize(ClientSizeFor(*window, outer));
    }
    return false;
  }

 private:
  QPointer<QWidget> m_window;
  QSize m_outer;
};

}  // namespace

void SetOuterGeometry(QWidget& window, const QRect& outer) {
  const QString watcherName = QLatin1String(TFrameWatcher::kName);
  // A watcher left waiting from an earlier call would later impose its outdated size.
  for (QObject* old : window.findChildren<QObject*>(watcherName, Qt::FindDirectChildrenOnly)) {
    window.removeEventFilter(old);
    delete old;
  }
  // move() places a top-level window by its frame, resize() sizes its client area.
  window.move(outer.topLeft());
  window.resize(ClientSizeFor(window, outer.size()));
  if (FrameMargins(window).isNull()) new TFrameWatcher(window, outer.size());
}

QRect OuterGeometry(const QWidget& window) { return window.frameGeometry(); }

}  // namespace vellumtrim
