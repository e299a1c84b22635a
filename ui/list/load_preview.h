#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/line_list.h"
#include "files/line_file.h"
#include "text/encodings.h"

class QListView;

namespace vellumtrim {

class TLineListModel;
class TLineListView;

// Shows the first lines of a file that is still being loaded, in the place of the list, so a
// big file shows its start at once. It draws them in a view of its own over the list, which
// takes neither keys nor the selection and goes with the preview: the list, its inspector and its
// selection never see lines that the list does not hold, and a cancelled or failed load shows the
// list as it was.
class TLoadPreview final : public QObject {
 public:
  // `list` is the view to cover; `encoding` tells, from the form of the text read so far, the
  // encoding its lines are shown in.
  TLoadPreview(QListView& list, std::function<const TEncoding&(const TLoadedForm&)> encoding);
  ~TLoadPreview() override;

  // What the load tells its first lines to, on its own thread: they show once the window's
  // thread comes to them, unless the preview is gone by then.
  TFirstLinesSeen Sink();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(const std::vector<std::string>& lines, const TEncoding& encoding);

  QListView& m_list;
  std::function<const TEncoding&(const TLoadedForm&)> m_encoding;
  TLineList m_lines;
  std::unique_ptr<TLineListModel> m_model;
  QPointer<TLineListView> m_view;
};

}  // namespace vellumtrim
