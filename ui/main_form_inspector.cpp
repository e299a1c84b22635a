// The line inspector's part of the main window: the list's mouse handlers and their hooks.

#include <QListView>
#include <QMouseEvent>

#include "control_tooltip.h"
#include "line_hint_window.h"
#include "line_inspector.h"
#include "main_form.h"

namespace vellumtrim {
namespace {

// Hands the mouse events of the list's client area (its viewport) to the window's handlers.
class TListMouseHooks final : public QObject {
 public:
  explicit TListMouseHooks(TForm1& form) : QObject(form.ListBox1()), m_form(form) {
    QWidget* viewport = form.ListBox1()->viewport();
    viewport->setMouseTracking(true);
    viewport->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QListView* list = m_form.ListBox1();
    switch (event->type()) {
      case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        m_form.RunGuarded(
            [&] { m_form.ListBox1MouseMove(list, mouse->modifiers(), at.x(), at.y()); });
        return false;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // A right click inspects a row; it neither selects it nor opens a menu.
        return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        m_form.RunGuarded([&] {
          m_form.ListBox1MouseUp(list, mouse->button(), mouse->modifiers(), at.x(), at.y());
        });
        return mouse->button() == Qt::RightButton;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  TForm1& m_form;
};

}  // namespace

void TForm1::CreateLineInspector() {
  new TControlTooltip(m_listBox1);
  new TListMouseHooks(*this);
}

void TForm1::ListBox1MouseMove(QObject* /*sender*/, Qt::KeyboardModifiers /*shift*/, int x, int y) {
  InspectorText = BuildInspectorText(m_lines, RowUnderPointer(*m_listBox1, QPoint(x, y)));
}

void TForm1::ListBox1MouseUp(QObject* /*sender*/, Qt::MouseButton button,
                             Qt::KeyboardModifiers /*shift*/, int /*x*/, int /*y*/) {
  if (button != Qt::RightButton) return;
  TControlTooltip& tooltip = *TControlTooltip::Of(m_listBox1);
  if (!InspectorShown) {
    tooltip.SetShowHint(false);
    tooltip.SetHint(InspectorText);
    InspectorWindow = ShowLineHint(m_listBox1);
  } else {
    tooltip.SetShowHint(true);
    tooltip.SetHint(InspectorPrompt());
    HideLineHint(InspectorWindow);
  }
  InspectorShown = !InspectorShown;
}

}  // namespace vellumtrim
