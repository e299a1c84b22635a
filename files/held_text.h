#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "files/posix_file.h"

namespace vellumtrim {

// Text that a stream must hold back until it is sure that the run succeeds, beyond what it
// keeps in memory: an unnamed temporary file in $TMPDIR (or /tmp), gone with the process
// whatever happens, so that memory stays bounded however much is held.
class THeldText final {
 public:
  bool Empty() const noexcept { return m_written == 0; }

  // Adds bytes at the end. Throws EWriteError "Stream write error", with the folder and the
  // system's reason as its detail, when the file cannot be made or takes fewer bytes.
  void Append(std::string_view bytes);

  // Reads the next bytes into `to`, from the start on: how many, 0 once all are read back.
  // Throws EReadError "Stream read error" when a read fails.
  std::size_t ReadBack(char* to, std::size_t room);

  // Drops what is held: the file goes.
  void Clear() noexcept;

 private:
  std::optional<TFileDescriptor> m_file;
  std::uint64_t m_written = 0;
  std::uint64_t m_read = 0;
};

}  // namespace vellumtrim
