#include "core/line_rewrites.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/count_conversion.h"
#include "core/marker_search.h"
#include "core/text_primitives.h"
#include "core/utf8_characters.h"

namespace vellumtrim {
namespace {

constexpr std::string_view kSemicolon = ";";
constexpr std::string_view kSpaces = " \t";

// Pieces without the empty ones, so that a line that is one part of its old self is kept
// where it is instead of being copied.
TLinePieces Join(std::string_view a, std::string_view b, std::string_view c = {}) {
  TLinePieces pieces;
  for (std::string_view part : {a, b, c}) {
    if (!part.empty()) pieces.part[pieces.count++] = part;
  }
  return pieces;
}

// The bytes of s that stay after TextDelete, as the part before and the part after the cut.
TLinePieces DeleteView(std::string_view s, int64_t index, int64_t count) {
  const TTextRange removed = TextDeleteRange(s, index, count);
  return Join(s.substr(0, removed.start), s.substr(removed.start + removed.length));
}

// Characters of the rule's unit, as byte offsets into a line. For bytes these are the plain
// index sums the primitives make; for UTF-8 each walks the sequences it passes, so that a
// rule stays linear in the line.
class TCharacters {
 public:
  explicit TCharacters(TCharacterUnit unit) : m_utf8(unit == TCharacterUnit::Utf8) {}

  // Number of characters of s.
  int64_t Count(std::string_view s) const noexcept {
    return m_utf8 ? Utf8CharacterCount(s) : static_cast<int64_t>(s.size());
  }
  // Offset after the first n characters of s (all of s when it has fewer, 0 for n <= 0).
  std::size_t OffsetOf(std::string_view s, int64_t n) const noexcept {
    if (m_utf8) return Utf8OffsetOf(s, n);
    return n <= 0 ? 0 : static_cast<std::size_t>(std::min<int64_t>(n, std::ssize(s)));
  }
  // Bytes of the character that starts at s[at], 0 at the end.
  std::size_t BytesAt(std::string_view s, std::size_t at) const noexcept {
    if (m_utf8) return Utf8CharacterBytes(s, at);
    return at < s.size() ? 1 : 0;
  }
  // The last `count` characters deleted (count >= 1); a line with fewer stays as it is. For
  // UTF-8 the walk goes back from the end over those characters alone.
  TLinePieces DeleteLast(std::string_view s, int64_t count) const {
    if (!m_utf8) return Delete(s, Count(s) - count + 1, count);
    const std::size_t start = Utf8StartOfLast(s, count);
    if (start == std::string_view::npos) return Join(s, {});
    return Join(s.substr(0, start), {});
  }
  // TextDelete(s, index, count) over these characters, as the parts left before and after.
  TLinePieces Delete(std::string_view s, int64_t index, int64_t count) const {
    if (!m_utf8) return DeleteView(s, index, count);
    if (s.empty() || index < 1 || count <= 0) return Join(s, {});
    const std::size_t start = Utf8OffsetOf(s, index - 1);
    if (start == s.size()) return Join(s, {});  // index past the last character
    const std::size_t end = start + Utf8OffsetOf(s.substr(start), count);
    return Join(s.substr(0, start), s.substr(end));
  }

 private:
  bool m_utf8;
};

// 1-based position of marker in s, 0 when absent (TextPos).
int64_t Position(std::string_view marker, std::string_view s) {
  const std::size_t found = FindMarker(s, marker);
  return found == std::string_view::npos ? 0 : static_cast<int64_t>(found) + 1;
}

// The rule of a number text that does not convert: it fails where the operation converts,
// on the first line.
TLineRewrite FailingRewrite(std::string_view badText) {
  return [badText](std::string_view) -> TLinePieces {
    ParseCount(badText);  // throws: the text does not convert
    return {};
  };
}

}  // namespace

TLineRewrite PrependRewrite(std::string_view text) {
  if (text.empty()) return {};
  const std::string_view kept = UpToZero(text);
  if (kept.size() < text.size()) {
    return [kept](std::string_view) { return Join(kept, {}); };
  }
  return [kept](std::string_view line) { return Join(kept, line); };
}

TLineRewrite AppendRewrite(std::string_view text) {
  if (text.empty()) return {};
  return [kept = UpToZero(text)](std::string_view line) { return Join(line, kept); };
}

TLineRewrite DeleteFirstCharsRewrite(std::string_view countText, TCharacterUnit unit) {
  if (countText.empty()) return {};
  const std::optional<int32_t> count = TryParseCount(countText);
  if (!count) return FailingRewrite(countText);
  return [k = int64_t{*count}, characters = TCharacters(unit)](std::string_view line) {
    return characters.Delete(line, 1, k);
  };
}

TLineRewrite DeleteLastCharsRewrite(std::string_view countText, TCharacterUnit unit) {
  if (countText.empty()) return {};
  const std::optional<int32_t> count = TryParseCount(countText);
  if (!count) return FailingRewrite(countText);
  return [k = int64_t{*count}, characters = TCharacters(unit)](std::string_view line) {
    // A line of fewer bytes than K has fewer characters too: it stays, uncounted.
    if (k <= 0 || k > std::ssize(line)) return Join(line, {});
    return characters.DeleteLast(line, k);
  };
}

TLineRewrite DeleteCharsAtRewrite(std::string_view countText, std::string_view positionText,
                                  TCharacterUnit unit) {
  if (countText.empty() || positionText.empty()) return {};
  const std::optional<int32_t> count = TryParseCount(countText);
  if (!count) return FailingRewrite(countText);
  const std::optional<int32_t> position = TryParseCount(positionText);
  if (!position) return FailingRewrite(positionText);
  return [k = int64_t{*count}, p = int64_t{*position}, characters = TCharacters(unit)](
             std::string_view line) { return characters.Delete(line, p, k); };
}

TLineRewrite SemicolonAfterRewrite(std::string_view marker, TCharacterUnit unit) {
  if (marker.empty()) return {};
  const TCharacters characters(unit);
  // Without the marker, the line keeps its first (marker's length - 1) characters.
  const int64_t kept = characters.Count(marker) - 1;
  return [marker, kept, characters](std::string_view line) {
    const std::size_t found = FindMarker(line, marker);
    const std::size_t after =
        found == std::string_view::npos ? characters.OffsetOf(line, kept) : found + marker.size();
    return Join(line.substr(0, after), kSemicolon,
                line.substr(after + characters.BytesAt(line, after)));
  };
}

TLineRewrite SemicolonBeforeRewrite(std::string_view marker) {
  if (marker.empty()) return {};
  return [marker](std::string_view line) {
    const auto length = static_cast<int64_t>(line.size());
    const int64_t at = Position(marker, line);
    return Join(TextCopyView(line, 1, at - 1), kSemicolon, TextCopyView(line, at, length - at + 1));
  };
}

TLineRewrite SemicolonBeforeFromColumn25Rewrite(std::string_view marker, TCharacterUnit unit) {
  if (marker.empty()) return {};
  return [marker, characters = TCharacters(unit)](std::string_view line) {
    // Head is the first 24 characters, never searched; Rest the line after them.
    const std::size_t head = characters.OffsetOf(line, 24);
    const std::string_view rest = line.substr(head);
    const std::size_t found = FindMarker(rest, marker);
    const std::size_t at = head + (found == std::string_view::npos ? 0 : found);
    return Join(line.substr(0, at), kSemicolon, line.substr(at));
  };
}

TLineRewrite TrimSpacesRewrite() {
  return [](std::string_view line) {
    const std::size_t first = line.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return Join({}, {});
    return Join(line.substr(first, line.find_last_not_of(kSpaces) - first + 1), {});
  };
}

}  // namespace vellumtrim
