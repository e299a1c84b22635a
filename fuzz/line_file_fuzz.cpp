// Loads arbitrary bytes as a line file, compares the lines with a plain reading of the line
// rules, saves them and compares the bytes written; judges their encoding in pieces, in parts on
// threads and by a judged load, which must all give the verdict of one judge of the whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/encoding_judge.h"
#include "files/line_file.h"
#include "files/posix_file.h"

namespace {

std::vector<std::string> ExpectedLines(std::string text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string line;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') line += text[i++];
    lines.push_back(line);
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

const std::string& Folder() {
  static const std::string folder = [] {
    // Memory-backed, so that the flush of every atomic save costs nothing.
    char pattern[] = "/dev/shm/vellumtrim-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string in = Folder() + "/in.txt";
  const std::string out = Folder() + "/out.txt";
  std::ofstream(in, std::ios::binary | std::ios::trunc) << bytes;

  vellumtrim::TLineList list;
  vellumtrim::LoadLinesFromFile(list, in);
  const std::vector<std::string> expected = ExpectedLines(bytes);
  if (list.LineCount() != static_cast<int32_t>(expected.size())) std::abort();
  std::string written;
  for (int32_t i = 0; i < list.LineCount(); ++i) {
    if (list.GetLine(i) != expected[static_cast<std::size_t>(i)]) std::abort();
    written += expected[static_cast<std::size_t>(i)] + "\r\n";
  }

  vellumtrim::SaveLinesToFile(list, out);
  std::ifstream saved(out, std::ios::binary);
  if (std::string(std::istreambuf_iterator<char>(saved), {}) != written) std::abort();

  vellumtrim::TEncodingJudge whole;
  whole.Take(bytes);
  const vellumtrim::TByteForm verdict = whole.Verdict(true).form;
  vellumtrim::TEncodingJudge pieces(size);
  const std::size_t piece = size > 0 ? data[0] % 7 + 1 : 1;
  for (std::size_t at = 0; at < size; at += piece)
    pieces.Take(std::string_view(bytes).substr(at, piece));
  if (pieces.Verdict(true).form != verdict || pieces.FirstZero() != whole.FirstZero() ||
      pieces.FirstZeroUnit() != whole.FirstZeroUnit()) {
    std::abort();
  }
  const vellumtrim::TFileDescriptor file(open(in.c_str(), O_RDONLY | O_CLOEXEC));
  const vellumtrim::TEncodingJudge parts = vellumtrim::JudgeFile(file.Get(), 0, size, false, 64);
  if (parts.Verdict(true).form != verdict || parts.FirstZero() != whole.FirstZero() ||
      parts.FirstZeroUnit() != whole.FirstZeroUnit()) {
    std::abort();
  }
  // A judged load reads UTF-16 through a converter, which this target does not have.
  if (!vellumtrim::IsUtf16(verdict)) {
    const vellumtrim::TLoadedForm form = vellumtrim::LoadLinesAndForm(list, in, {std::nullopt, {}});
    if (form.form != verdict) std::abort();
  }
  return 0;
}
