// Loads arbitrary bytes as a line file, compares the lines with a plain reading of the line
// rules, saves them and compares the bytes written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/line_file.h"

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
  return 0;
}
