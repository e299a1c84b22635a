/*
 * Forwards each rewriting call to RunOperation as the list, an operation id and the argument
 * texts. Number texts are passed on as they came, so converting them and any error from that
 * belong to RunOperation.
 */
#include "core/rewriting_operations.h"

#include "core/operation_catalogue.h"

namespace vellumtrim {

void PrependToEachLine(TLineList& lines, std::string_view text) {
  RunOperation(lines, TOperationId::PrependToEachLine, {text});
}

void AppendToEachLine(TLineList& lines, std::string_view text) {
  RunOperation(lines, TOperationId::AppendToEachLine, {text});
}

void DeleteFirstChars(TLineList& lines, std::string_view countText) {
  RunOperation(lines, TOperationId::DeleteFirstChars, {countText});
}

void DeleteLastChars(TLineList& lines, std::string_view countText) {
  RunOperation(lines, TOperationId::DeleteLastChars, {countText});
}

// The count goes before the position in the argument list. Both are plain texts, so swapping them
// would still compile and would delete the wrong bytes.
void DeleteCharsAt(TLineList& lines, std::string_view countText, std::string_view positionText) {
  RunOperation(lines, TOperationId::DeleteCharsAt, {countText, positionText});
}

void InsertSemicolonAfter(TLineList& lines, std::string_view marker) {
  RunOperation(lines, TOperationId::InsertSemicolonAfter, {marker});
}

void InsertSemicolonBefore(TLineList& lines, std::string_view marker) {
  RunOperation(lines, TOperationId::InsertSemicolonBefore, {marker});
}

void InsertSemicolonBeforeFromColumn25(TLineList& lines, std::string_view marker) {
  RunOperation(lines, TOperationId::InsertSemicolonBeforeFromColumn25, {marker});
}

}  // namespace vellumtrim
