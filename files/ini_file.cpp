#include "files/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/errors.h"
#include "files/file_save.h"
#include "files/posix_file.h"

namespace vellumtrim {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  a = Trimmed(a);
  b = Trimmed(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// One line of the file: its text without the line end, and where the next line starts.
struct TLine {
  std::size_t begin = 0;
  std::size_t contentEnd = 0;
  std::size_t end = 0;
};

TLine LineAt(const std::string& text, std::size_t begin) {
  TLine line;
  line.begin = begin;
  const std::size_t lf = text.find('\n', begin);
  line.end = lf == std::string::npos ? text.size() : lf + 1;
  line.contentEnd = lf == std::string::npos ? text.size() : lf;
  if (line.contentEnd > begin && text[line.contentEnd - 1] == '\r') --line.contentEnd;
  return line;
}

// The section name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> SectionOf(std::string_view content) {
  std::string_view rest = content;
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  if (rest.empty() || rest.front() != '[') return std::nullopt;
  rest.remove_prefix(1);
  const std::size_t close = rest.find(']');
  return Trimmed(rest.substr(0, close));
}

struct TKeyLine {
  std::string_view key;
  std::string_view value;
};

// The key and raw value of a "key=value" line; nullopt for comments and lines without "=".
std::optional<TKeyLine> KeyOf(std::string_view content) {
  const std::string_view start = Trimmed(content);
  if (start.empty() || start.front() == ';' || start.front() == '[') return std::nullopt;
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return TKeyLine{Trimmed(content.substr(0, equals)), content.substr(equals + 1)};
}

// Where a section and a key stand in the text, as far as they were found.
struct TPlaces {
  bool sectionFound = false;
  std::size_t afterSectionContent = 0;  // end of the section's last non-blank line
  std::optional<TLine> keyLine;
  std::optional<std::string_view> value;
};

TPlaces Locate(const std::string& text, std::string_view section, std::string_view key) {
  TPlaces places;
  bool inSection = false;
  for (std::size_t at = 0; at < text.size();) {
    const TLine line = LineAt(text, at);
    at = line.end;
    const std::string_view content(text.data() + line.begin, line.contentEnd - line.begin);
    if (const auto name = SectionOf(content)) {
      if (inSection) break;
      inSection = !places.sectionFound && SameName(*name, section);
      if (inSection) {
        places.sectionFound = true;
        places.afterSectionContent = line.end;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trimmed(content).empty()) places.afterSectionContent = line.end;
    const auto entry = KeyOf(content);
    if (entry && SameName(entry->key, key)) {
      places.keyLine = line;
      places.value = entry->value;
      return places;
    }
  }
  return places;
}

enum class TReadResult { Read, Missing, Failed };

TReadResult ReadWhole(const std::string& path, std::string& text) {
  TFileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) return errno == ENOENT ? TReadResult::Missing : TReadResult::Failed;
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return TReadResult::Failed;
  text.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(file.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return TReadResult::Failed;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return TReadResult::Read;
}

bool SaveText(const std::string& target, std::string_view text) {
  try {
    TFileSave save(target, text.size());
    save.Write(text);
    save.Commit();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool NamesFit(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view trimmedSection = Trimmed(section);
  const std::string_view trimmedKey = Trimmed(key);
  if (trimmedSection.empty() || trimmedKey.empty()) return false;
  if (!IsStorableValue(section) || !IsStorableValue(key) || !IsStorableValue(value)) return false;
  if (section.find(']') != std::string_view::npos) return false;
  if (key.find('=') != std::string_view::npos) return false;
  return trimmedKey.front() != '[' && trimmedKey.front() != ';';
}

// The line end the file already uses, so that added lines match the lines around them.
std::string_view LineEndOf(const std::string& text) {
  const std::size_t lf = text.find('\n');
  return lf != std::string::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// What completes a last line that ends the file without a line feed, so that a line can
// follow it. A lone CR there already ends the line's text as it is read, so only the line
// feed is added: another line end would make the CR part of the line and change its meaning.
std::string_view MissingLineEnd(const std::string& text, std::string_view lineEnd) {
  if (text.empty() || text.back() == '\n') return {};
  return text.back() == '\r' ? std::string_view("\n") : lineEnd;
}

}  // namespace

bool IsStorableValue(std::string_view value) noexcept {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  std::string text;
  std::string_view result = defaultValue;
  if (ReadWhole(m_path, text) == TReadResult::Read) {
    const TPlaces places = Locate(text, section, key);
    if (places.value) result = *places.value;
  }
  return std::string(result.substr(0, kIniValueLimit));
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!NamesFit(section, key, value)) return false;
  const std::string target = ResolveLinkTarget(m_path);
  std::string text;
  const TReadResult read = ReadWhole(target, text);
  if (read == TReadResult::Failed) return false;
  const std::string_view lineEnd = LineEndOf(text);
  std::string entry = std::string(Trimmed(key)) + "=" + std::string(value);
  const TPlaces places = Locate(text, section, key);
  if (places.keyLine) {
    text.replace(places.keyLine->begin, places.keyLine->contentEnd - places.keyLine->begin, entry);
  } else if (places.sectionFound) {
    std::size_t at = places.afterSectionContent;
    entry += lineEnd;
    if (at == text.size()) entry.insert(0, MissingLineEnd(text, lineEnd));
    text.insert(at, entry);
  } else {
    text += MissingLineEnd(text, lineEnd);
    text += "[";
    text += Trimmed(section);
    text += "]";
    text += lineEnd;
    text += entry;
    text += lineEnd;
  }
  return SaveText(target, text);
}

}  // namespace vellumtrim
