#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "files/file_save.h"

namespace vellumtrim {

// The saves by rename of a run over many files, made durable together rather than each with a
// flush of its own, which would cost more than the edit of a small file: the new texts are
// written and closed unflushed (TFileSave::CloseForGroup), then Commit takes them to disk with
// one syncfs a file system, then renames each over its file, with the check against other
// writers just before, and last flushes each folder that changed, once. A kill at any moment
// leaves each file with its old text or its new one, whole: before its rename the old one, as
// the new one is only in a temporary file beside it (which stays, as a killed save by rename
// leaves it); from its rename on the new one, already on disk.
class TSaveGroup final {
 public:
  // How one save of the group ended: its error (the save abandoned, its file as it was, or
  // its old text named as the kept backup), or a warning (mostly empty) once committed.
  struct TResult {
    std::exception_ptr failure;
    std::string warning;
  };

  // Takes a save by rename whose text is written whole and closed for the group.
  void Add(std::unique_ptr<TFileSave> save);

  std::size_t Files() const noexcept { return m_saves.size(); }
  std::uint64_t Bytes() const noexcept { return m_bytes; }

  // Flushes, renames and flushes the folders as above: how each save ended, in the order they
  // were added. A file system whose syncfs fails has each of its texts flushed on its own, so
  // that the error goes to the file it belongs to. The group is empty afterwards.
  std::vector<TResult> Commit();

 private:
  std::vector<std::unique_ptr<TFileSave>> m_saves;
  std::uint64_t m_bytes = 0;
};

}  // namespace vellumtrim
