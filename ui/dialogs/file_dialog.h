#pragma once

#include <string>
#include <utility>

namespace vellumtrim {

// What a file dialog keeps between its showings: the name it opens on next time (bytes as
// the file system takes them; empty at first).
class TFileDialog final {
 public:
  const std::string& FileName() const { return m_fileName; }
  void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }

 private:
  std::string m_fileName;
};

}  // namespace vellumtrim
