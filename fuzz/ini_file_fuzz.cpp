// Writes a value into an arbitrary existing settings file and reads it back. The input is
// the file's content, then section, key and value, separated by 0 bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/ini_file.h"

namespace {

std::vector<std::string> Fields(const std::string& bytes) {
  std::vector<std::string> fields(1);
  for (char c : bytes) {
    if (c == '\0' && fields.size() < 4) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  fields.resize(4);
  return fields;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    // Memory-backed, so that the flush of every atomic save costs nothing.
    char pattern[] = "/dev/shm/vellumtrim-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern)) + "/settings.INI";
  }();
  const std::vector<std::string> fields =
      Fields(std::string(reinterpret_cast<const char*>(data), size));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << fields[0];

  vellumtrim::TIniFile ini(path);
  const std::string before = Contents(path);
  if (!ini.WriteString(fields[1], fields[2], fields[3])) {
    if (Contents(path) != before) std::abort();  // a refused write changes nothing
    return 0;
  }
  const std::string expected = fields[3].substr(0, vellumtrim::kIniValueLimit);
  if (ini.ReadString(fields[1], fields[2], "absent") != expected) std::abort();
  return 0;
}
