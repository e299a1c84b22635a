#include "ui/window/plain_rewrites.h"

#include "core/line_stage.h"
#include "text/case_fold.h"
#include "ui/work/list_work.h"

namespace vellumtrim {

void RunPlainRewrite(TListWork& work, TOperationId id, const TEncoding& encoding) {
  const TLineStage stage = MakeStage(id, {}, StageOptionsOf(encoding));
  work.Change([&stage](TLineList& lines) { ApplyStage(lines, stage); },
              TSessionStep{id, {}, &encoding});
}

}  // namespace vellumtrim
