#include "ui/list/load_preview.h"

#include <QEvent>
#include <QMetaObject>
#include <new>
#include <string>
#include <vector>

#include "ui/list/line_list_model.h"
#include "ui/list/line_list_view.h"

namespace vellumtrim {

TLoadPreview::TLoadPreview(QListView& list,
                           std::function<const TEncoding&(const TLoadedForm&)> encoding)
    : m_list(list),
      m_encoding(std::move(encoding)),
      m_model(std::make_unique<TLineListModel>(m_lines)) {}

// The view goes before the model it shows.
TLoadPreview::~TLoadPreview() { delete m_view.data(); }

TFirstLinesSeen TLoadPreview::Sink() {
  return [this](const std::vector<std::string_view>& lines, const TLoadedForm& form) {
    std::vector<std::string> copies;
    try {
      copies.reserve(lines.size());
      // One byte more than a row shows tells the model that the line goes on.
      for (std::string_view line : lines) {
        copies.emplace_back(line.substr(0, TLineListModel::kShownBytes + 1));
      }
    } catch (const std::bad_alloc&) {
      return;  // the load goes on without a preview
    }
    QMetaObject::invokeMethod(
        this, [this, copies = std::move(copies), form] { Show(copies, m_encoding(form)); },
        Qt::QueuedConnection);
  };
}

void TLoadPreview::Show(const std::vector<std::string>& lines, const TEncoding& encoding) {
  m_lines.ReplaceAll(std::vector<std::string_view>(lines.begin(), lines.end()));
  m_model->SetEncoding(encoding);
  if (m_view == nullptr) {
    m_view = new TLineListView(m_list.parentWidget());
    m_view->setObjectName(QStringLiteral("LoadPreview"));
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setModel(m_model.get());
    m_view->setGeometry(m_list.geometry());
    m_list.installEventFilter(this);
  }
  m_view->show();
  m_view->raise();
}

// The list moves and grows with the window while the file loads; the preview goes with it.
bool TLoadPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_list && m_view != nullptr &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    m_view->setGeometry(m_list.geometry());
  }
  return false;
}

}  // namespace vellumtrim
