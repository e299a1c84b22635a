#pragma once

#include "core/line_list.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

namespace vellumtrim {

// The list a window shows, itself, for tests that set it up, or change it behind the work's
// back as another owner would; the timer that gives back the memory kept for the next change.
class TListWorkTestAccess {
 public:
  static TLineList& Lines(TListWork& work) { return work.m_lines; }
  static QTimer& SpareMemoryTimer(TListWork& work) { return work.m_spareMemoryTimer; }
};

}  // namespace vellumtrim

inline vellumtrim::TLineList& ShownList(vellumtrim::TForm1& form) {
  return vellumtrim::TListWorkTestAccess::Lines(form.Work());
}
