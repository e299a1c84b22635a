#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumtrim {

// The longest value a read returns; a longer stored value comes back cut to this many bytes.
inline constexpr std::size_t kIniValueLimit = 2047;

// True when a value can be stored: it holds no line break (CR or LF) and no 0 byte. The
// same holds for section and key names.
bool IsStorableValue(std::string_view value) noexcept;

// A text file of "[section]" headers and "key=value" lines. Sections and keys are looked up
// without regard to ASCII letter case and to blanks around their names; the first match
// counts. Values are stored and returned as raw bytes, blanks and quotes included. Lines that
// are neither (comments, blank lines, lines without "=") are kept as they are. The object
// holds only the file's name: every call reads the file anew and nothing stays open.
class TIniFile final {
 public:
  explicit TIniFile(std::string path) : m_path(std::move(path)) {}

  const std::string& Path() const noexcept { return m_path; }

  // The stored value, or defaultValue when the file, the section or the key is absent (an
  // unreadable file counts as absent); either cut to kIniValueLimit bytes. Never throws
  // anything but std::bad_alloc.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;

  // Stores value under key in section: an existing key's line is rewritten in place, a new
  // key goes after the last non-blank line of its section, a new section at the end of the
  // file; every other line stays byte for byte. The file is saved as TFileSave saves
  // (file_save.h): replaced by a rename where nobody could tell the difference, so that an
  // interrupted write leaves the old file whole, else written in place. False, with the file
  // unchanged, when the write is refused: the folder is missing, the file cannot be read,
  // created or written, or a name or the value holds what the format cannot keep (see
  // IsStorableValue; "]" in a section name, "=" in a key, a key beginning with "[" or ";").
  [[nodiscard]] bool WriteString(std::string_view section, std::string_view key,
                                 std::string_view value);

 private:
  std::string m_path;
};

}  // namespace vellumtrim
