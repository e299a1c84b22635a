/*
 * Gives a test its own folder and whole-file byte access. The constructor creates the folder, Path
 * names files in it for WriteBytes and ReadBytes, and the destructor deletes the tree, so the
 * object must outlive every use of its paths.
 */
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh folder under the system's temporary folder (or under `base`), removed with
// everything in it.
class TTemporaryFolder final {
 public:
  explicit TTemporaryFolder(
      const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string pattern = (base / "vellumtrim-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer.
    m_path = mkdtemp(pattern.data());
  }
  TTemporaryFolder(const TTemporaryFolder&) = delete;
  TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;
  ~TTemporaryFolder() { std::filesystem::remove_all(m_path); }

  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Root() const { return m_path; }

 private:
  std::string m_path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
