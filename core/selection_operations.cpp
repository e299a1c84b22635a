#include "core/selection_operations.h"

#include "core/operation_catalogue.h"

namespace vellumtrim {

void DeleteEveryNthLine(TLineList& lines, std::string_view stepText, std::string_view startText) {
  RunOperation(lines, TOperationId::DeleteEveryNthLine, {stepText, startText});
}

void KeepLinesContaining(TLineList& lines, std::string_view marker) {
  RunOperation(lines, TOperationId::KeepLinesContaining, {marker});
}

}  // namespace vellumtrim
