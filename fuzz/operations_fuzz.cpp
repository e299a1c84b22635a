// Runs one editing operation on a random list with random parameter texts, next to its
// plain loop written out in the tests, and compares the lines left and the error raised.
// Then streams the same text, as a file's bytes, through the operation in blocks of a
// random size, and compares that with the text loaded into a list and run by the list
// operation.
// The input is: one byte choosing the operation (and, by its tens, the block size, and by its
// eighties, the characters counted: bytes or UTF-8), then the first parameter, the second parameter
// and the lines (separated by line feeds), separated by 0 bytes.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/operation_catalogue.h"
#include "files/line_file.h"
#include "files/line_splitter.h"
#include "files/line_stream.h"
#include "files/posix_file.h"
#include "operation_chains.h"
#include "operations_reference.h"

namespace {

using TOperation = std::function<void(vellumtrim::TLineList&, std::string_view, std::string_view)>;

// The operation of the catalogue and its plain loop.
struct TPair {
  TOperation fast;
  TOperation slow;
};

TPair PairOf(vellumtrim::TOperationId id, vellumtrim::TCharacterUnit unit) {
  return {[id, unit](auto& l, auto a, auto b) {
            vellumtrim::RunOperation(l, id, {a, b}, {unit});
          },
          [id, unit](auto& l, auto a, auto b) { reference::Run(l, id, a, b, unit); }};
}

std::vector<std::string> Split(const std::string& text, char separator, std::size_t limit) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator && parts.size() < limit) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The lines left and the error raised, as one comparable text.
std::string Outcome(const TOperation& operation, const std::vector<std::string>& lines,
                    const std::string& first, const std::string& second) {
  vellumtrim::TLineList list;
  list.ReplaceAll(std::vector<std::string_view>(lines.begin(), lines.end()));
  std::string outcome;
  try {
    operation(list, first, second);
  } catch (const vellumtrim::Exception& error) {
    // A number that does not convert, or a pattern that does not compile.
    outcome = chains::ErrorOutcome(error);
  }
  for (int32_t i = 0; i < list.LineCount(); ++i) outcome += "\n" + list.GetLine(i);
  return outcome;
}

// Collects what comes out of a chain as a save writes it.
class TSavedText final : public vellumtrim::TLineSink {
 public:
  void Take(const vellumtrim::TLinePieces& line) override {
    for (int i = 0; i < line.count; ++i) text.append(line.part[i]);
    text += "\r\n";
  }
  void TakeCrLfLines(std::string_view lines) override { text.append(lines); }
  std::string text;
};

// The text streamed through the operation in blocks of blockBytes, against the same text
// loaded into a list (from a file in memory) and run through the list operation.
void CompareStreamWithList(const chains::TOperation& operation, const std::string& bytes,
                           std::size_t blockBytes) {
  vellumtrim::TFileDescriptor file(memfd_create("operations_fuzz", MFD_CLOEXEC));
  if (!vellumtrim::WriteAll(file.Get(), bytes)) std::abort();
  vellumtrim::TLineList list;
  vellumtrim::LoadLinesFromFile(list, "/proc/self/fd/" + std::to_string(file.Get()));
  const std::string expected = chains::ListOutcome(list, {operation}, chains::RunOnList);

  TSavedText out;
  std::string streamed;
  try {
    vellumtrim::TLineChain chain(out);
    chains::AddToChain(chain, operation);
    vellumtrim::TLineSplitter splitter(chain);
    for (std::size_t at = 0; at < bytes.size(); at += blockBytes) {
      if (!splitter.Take(std::string_view(bytes).substr(at, blockBytes))) break;
    }
    splitter.Finish();
    streamed = out.text;
  } catch (const vellumtrim::Exception& error) {
    streamed = chains::ErrorOutcome(error);
  }
  if (streamed != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  const auto id = static_cast<vellumtrim::TOperationId>(data[0] % vellumtrim::Operations().size());
  const auto unit =
      data[0] / 80 % 2 == 0 ? vellumtrim::TCharacterUnit::Byte : vellumtrim::TCharacterUnit::Utf8;
  const TPair pair = PairOf(id, unit);
  std::vector<std::string> fields =
      Split(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), '\0', 3);
  fields.resize(3);
  const std::vector<std::string> lines =
      fields[2].empty() ? std::vector<std::string>() : Split(fields[2], '\n', 200);

  std::string slow;
  try {
    slow = Outcome(pair.slow, lines, fields[0], fields[1]);
  } catch (const reference::TNeverEnds&) {
    // The plain loop would not end (or not soon): the fast one must refuse (an error of the
    // outcome) or finish.
    Outcome(pair.fast, lines, fields[0], fields[1]);
    return 0;
  } catch (const reference::TBeyondThePlainLoop&) {
    // A replacement in a form the plain loop does not write out: the fast one must finish or
    // refuse, and the stream agree with the list.
    Outcome(pair.fast, lines, fields[0], fields[1]);
    CompareStreamWithList({id, fields[0], fields[1], unit}, fields[2], 1);
    return 0;
  }
  if (Outcome(pair.fast, lines, fields[0], fields[1]) != slow) std::abort();

  static const std::size_t kBlockSizes[] = {1, 2, 3, 4, 7, 16, 64, vellumtrim::kStreamBlockBytes};
  const chains::TOperation operation{id, fields[0], fields[1], unit};
  CompareStreamWithList(operation, fields[2], kBlockSizes[data[0] / 10 % 8]);
  return 0;
}
