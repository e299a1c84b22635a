#pragma once

#include <QObject>
#include <QPointer>
#include <string>

class QWidget;
class QStyle;

namespace vellumtrim {

// The ordinary tooltip of one control: a text (Windows-1251 bytes, of which the part before
// the first "|" is shown) and a switch. It shows when the pointer rests on the control for
// half a second, while the switch is on and the shown part is not empty, and hides after two
// and a half seconds or when the pointer leaves. A child of the control; for a scroll area
// it serves the viewport too. The control's toolTip property mirrors the text.
class TControlTooltip final : public QObject {
  Q_OBJECT

 public:
  // Takes over the control's tooltip, starting from the text of its toolTip property.
  explicit TControlTooltip(QWidget* control);
  ~TControlTooltip() override;

  // The tooltip attached to control, or nullptr.
  static TControlTooltip* Of(const QWidget* control);

  const std::string& Hint() const noexcept { return m_hint; }
  void SetHint(std::string hint);
  bool ShowHint() const noexcept { return m_showHint; }
  void SetShowHint(bool on) noexcept { m_showHint = on; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_control;
  std::string m_hint;
  bool m_showHint = true;
  QPointer<QWidget> m_viewport;
  QStyle* m_delayStyle = nullptr;
};

}  // namespace vellumtrim
