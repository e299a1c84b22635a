#pragma once

// The editing operations written as the plain loops they are defined by: one line at a time
// through GetLine, SetLine and DeleteLine, with every conversion at its own moment. Slow
// (quadratic deletions), for comparison with the linear versions on small lists only.
// The operations that count take their characters in either unit: single bytes, or code
// points decoded here by their values (a byte that begins no valid sequence is a character
// of its own), written apart from the core's way of finding them. Markers are searched byte
// for byte in either unit.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/count_conversion.h"
#include "core/errors.h"
#include "core/line_list.h"
#include "core/operation_catalogue.h"
#include "core/text_primitives.h"

namespace reference {

using vellumtrim::ParseCount;
using vellumtrim::TCharacterUnit;
using vellumtrim::TextCopy;
using vellumtrim::TextLength;
using vellumtrim::TextPos;
using vellumtrim::TLineList;

// A text as a row of characters, each its bytes, with TextCopy's and TextDelete's rules over
// characters.
class TCharacterText {
 public:
  TCharacterText(std::string_view s, TCharacterUnit unit) {
    std::size_t at = 0;
    while (at < s.size()) {
      const std::size_t bytes = unit == TCharacterUnit::Byte ? 1 : SequenceBytes(s.substr(at));
      m_characters.emplace_back(s.substr(at, bytes));
      at += bytes;
    }
  }

  int64_t Length() const { return static_cast<int64_t>(m_characters.size()); }

  std::string Copy(int64_t index, int64_t count) const {
    const int64_t length = Length();
    if (length == 0) return {};
    if (index < 1) index = 1;
    if (index > length || count < 0) return {};
    if (count > length - index + 1) count = length - index + 1;
    return Joined(index - 1, index - 1 + count);
  }

  void Delete(int64_t index, int64_t count) {
    const int64_t length = Length();
    if (length == 0 || index < 1 || index > length || count <= 0) return;
    if (count > length - index + 1) count = length - index + 1;
    m_characters.erase(m_characters.begin() + index - 1, m_characters.begin() + index - 1 + count);
  }

  std::string Text() const { return Joined(0, Length()); }

 private:
  // Bytes of the code point at the start of s: its value decoded, then judged (no overlong
  // form, no surrogate, nothing past U+10FFFF); 1 when that fails.
  static std::size_t SequenceBytes(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t bytes = 1;
    uint32_t value = lead;
    uint32_t least = 0;
    if (lead >= 0xC0 && lead < 0xE0) {
      bytes = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      bytes = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      bytes = 4, value = lead & 0x07, least = 0x10000;
    } else {
      return 1;
    }
    if (s.size() < bytes) return 1;
    for (std::size_t i = 1; i < bytes; ++i) {
      const auto next = static_cast<unsigned char>(s[i]);
      if (next < 0x80 || next > 0xBF) return 1;
      value = value << 6 | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
    return bytes;
  }

  std::string Joined(int64_t from, int64_t to) const {
    std::string text;
    for (int64_t i = from; i < to; ++i) text += m_characters[static_cast<std::size_t>(i)];
    return text;
  }

  std::vector<std::string> m_characters;
};

// Thrown when DeleteEveryNthLine has run more passes than any ending run could need.
struct TNeverEnds {};

inline void DeleteEveryNthLine(TLineList& lines, std::string_view stepText,
                               std::string_view startText, int64_t passLimit = 10000) {
  int64_t s = 0;
  if (lines.LineCount() >= 2 && !stepText.empty() && !startText.empty()) {
    s = int64_t{ParseCount(startText)} - 1;
  }
  // When a pass would run, the step is converted before the first deletion.
  const int32_t n = s < lines.LineCount() - 1 ? ParseCount(stepText) : 0;
  int64_t passes = 0;
  while (s < lines.LineCount() - 1) {
    if (++passes > passLimit) throw TNeverEnds{};
    if (s + 1 >= INT32_MIN) lines.DeleteLine(static_cast<int32_t>(s + 1));
    s = s + n - 1;
  }
}

inline void KeepLinesContaining(TLineList& lines, std::string_view marker) {
  if (marker.empty()) return;
  int32_t i = 0;
  while (i < lines.LineCount()) {
    if (TextPos(marker, lines.GetLine(i)) != 0) {
      ++i;
    } else {
      lines.DeleteLine(i);
    }
  }
}

inline void DeleteLinesContaining(TLineList& lines, std::string_view marker) {
  if (marker.empty()) return;
  int32_t i = 0;
  while (i < lines.LineCount()) {
    if (TextPos(marker, lines.GetLine(i)) != 0) {
      lines.DeleteLine(i);
    } else {
      ++i;
    }
  }
}

// The pattern compiled as the operations compile it, with its JIT (the interpreter differs
// from it on some invalid UTF-8); a pattern that does not compile fails, naming the character
// (counted from 1) where it goes wrong.
inline pcre2_code* CompilePattern(std::string_view pattern, TCharacterUnit unit) {
  const bool inUtf8 = unit == TCharacterUnit::Utf8;
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_compile_context* const context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  pcre2_code* const compiled = pcre2_compile(
      reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
      PCRE2_MULTILINE | (inUtf8 ? PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP : 0), &code,
      &offset, context);
  pcre2_compile_context_free(context);
  if (compiled == nullptr) {
    PCRE2_UCHAR reason[256];
    pcre2_get_error_message(code, reason, sizeof reason);
    int64_t character = 1;
    for (std::size_t k = 0; k < offset; ++k) {
      if (!inUtf8 || (static_cast<unsigned char>(pattern[k]) & 0xC0) != 0x80) ++character;
    }
    throw vellumtrim::Exception("Регулярное выражение: ошибка у символа " +
                                    std::to_string(character) + ": " +
                                    reinterpret_cast<const char*>(reason),
                                vellumtrim::TMessageEncoding::Utf8);
  }
  pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
  return compiled;
}

// Keeps (or deletes) the lines that PCRE2 matches, asked line by line, UTF-8 lines in UTF mode.
// CR and LF are line ends to a pattern wherever they stand, as they are in a file: a line given
// with one inside ("." does not match it, "^" and "$" meet it).
inline void KeepLinesMatching(TLineList& lines, std::string_view pattern, TCharacterUnit unit,
                              bool keepMatching = true) {
  if (pattern.empty()) return;
  pcre2_code* const compiled = CompilePattern(pattern, unit);
  pcre2_match_data* const data = pcre2_match_data_create_from_pattern(compiled, nullptr);
  int32_t i = 0;
  while (i < lines.LineCount()) {
    const std::string line = lines.GetLine(i);
    const bool matches = pcre2_match(compiled, reinterpret_cast<PCRE2_SPTR>(line.data()),
                                     line.size(), 0, 0, data, nullptr) >= 0;
    if (matches == keepMatching) {
      ++i;
    } else {
      lines.DeleteLine(i);
    }
  }
  pcre2_match_data_free(data);
  pcre2_code_free(compiled);
}

// Every occurrence of text, from the left, becomes with; the search goes on after what it put.
inline void ReplaceText(TLineList& lines, std::string_view text, std::string_view with) {
  if (text.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    std::string line = lines.GetLine(i);
    for (std::size_t at = line.find(text); at != std::string::npos;
         at = line.find(text, at + with.size())) {
      line.replace(at, text.size(), with);
    }
    lines.SetLine(i, line);
  }
}

// The replacement's text for one match: $N and ${N} the group N (empty when it took no part),
// $$ a "$"; the rest as it is. A group the pattern lacks fails before any line changes, at its
// "$". The other forms of PCRE2's extended substitution (escapes, names,
// defaults) are not written out here: TBeyondThePlainLoop stands for them.
struct TBeyondThePlainLoop {};

struct TReplacementPart {
  std::string text;
  int group = -1;  // or the text
};

inline std::vector<TReplacementPart> ReplacementParts(std::string_view with, uint32_t groups,
                                                      TCharacterUnit unit) {
  // UTF-8 text takes only a replacement in UTF-8.
  const TCharacterText characters(with, unit);
  for (int64_t k = 1; unit == TCharacterUnit::Utf8 && k <= characters.Length(); ++k) {
    const std::string character = characters.Copy(k, 1);
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) >= 0x80) {
      throw vellumtrim::Exception(
          "Замена: ошибка у символа " + std::to_string(k) + ": not valid UTF-8",
          vellumtrim::TMessageEncoding::Utf8);
    }
  }
  std::vector<TReplacementPart> parts(1);
  for (std::size_t k = 0; k < with.size(); ++k) {
    if (with[k] == '\\') throw TBeyondThePlainLoop{};
    if (with[k] != '$') {
      parts.back().text += with[k];
      continue;
    }
    if (k + 1 == with.size()) throw TBeyondThePlainLoop{};
    if (with[k + 1] == '$') {
      parts.back().text += '$';
      ++k;
      continue;
    }
    const bool braced = with[k + 1] == '{';
    std::size_t end = k + 1 + (braced ? 1 : 0);
    const std::size_t digits = end;
    uint32_t group = 0;
    while (end < with.size() && with[end] >= '0' && with[end] <= '9' && group < 100000) {
      group = group * 10 + static_cast<uint32_t>(with[end++] - '0');
    }
    if (end == digits || (braced && (end == with.size() || with[end] != '}'))) {
      throw TBeyondThePlainLoop{};
    }
    if (braced) ++end;  // the "}"
    if (group > groups) {
      const int64_t character = TCharacterText(with.substr(0, k), unit).Length() + 1;
      throw vellumtrim::Exception(
          "Замена: ошибка у символа " + std::to_string(character) + ": unknown substring",
          vellumtrim::TMessageEncoding::Utf8);
    }
    parts.push_back({"", static_cast<int>(group)});
    parts.emplace_back();
    k = end - 1;
  }
  return parts;
}

// Calls found(start, end) for every match in line, from the left; after an empty match the
// next is looked for at the same place but not empty, else one step on.
template <typename Found>
void ForEachMatch(pcre2_code* compiled, pcre2_match_data* data, const std::string& line,
                  TCharacterUnit unit, Found found) {
  std::size_t start = 0;
  uint32_t options = 0;
  while (start <= line.size()) {
    const int matched = pcre2_match(compiled, reinterpret_cast<PCRE2_SPTR>(line.data()),
                                    line.size(), start, options, data, nullptr);
    if (matched < 0) {
      if (options == 0 || start == line.size()) break;
      // One step on: in UTF-8 past the bytes that continue a sequence, valid or not, as
      // PCRE2 steps.
      ++start;
      while (unit == TCharacterUnit::Utf8 && start < line.size() &&
             (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) {
        ++start;
      }
      options = 0;
      continue;
    }
    const PCRE2_SIZE* const ovector = pcre2_get_ovector_pointer(data);
    found(ovector);
    start = ovector[1];
    options = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
}

// Every match becomes the replacement.
inline void ReplaceMatching(TLineList& lines, std::string_view pattern, std::string_view with,
                            TCharacterUnit unit) {
  if (pattern.empty()) return;
  pcre2_code* const compiled = CompilePattern(pattern, unit);
  uint32_t groups = 0;
  pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &groups);
  std::vector<TReplacementPart> parts;
  try {
    parts = ReplacementParts(with, groups, unit);
  } catch (...) {
    pcre2_code_free(compiled);
    throw;
  }
  pcre2_match_data* const data = pcre2_match_data_create_from_pattern(compiled, nullptr);
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const std::string line = lines.GetLine(i);
    std::string out;
    std::size_t copied = 0;
    ForEachMatch(compiled, data, line, unit, [&](const PCRE2_SIZE* ovector) {
      out += line.substr(copied, ovector[0] - copied);
      for (const TReplacementPart& part : parts) {
        if (part.group < 0) {
          out += part.text;
        } else if (ovector[2 * part.group] != PCRE2_UNSET) {
          out += line.substr(ovector[2 * part.group],
                             ovector[2 * part.group + 1] - ovector[2 * part.group]);
        }
      }
      copied = ovector[1];
    });
    lines.SetLine(i, out + line.substr(copied));
  }
  pcre2_match_data_free(data);
  pcre2_code_free(compiled);
}

// Every match that is not empty becomes a line, in order, in place of the lines; the mark
// goes to the first line its line gave, or to none.
inline void ExtractMatching(TLineList& lines, std::string_view pattern, TCharacterUnit unit) {
  if (pattern.empty()) return;
  pcre2_code* const compiled = CompilePattern(pattern, unit);
  pcre2_match_data* const data = pcre2_match_data_create_from_pattern(compiled, nullptr);
  std::vector<std::string> matches;
  int32_t marked = TLineList::kNoLine;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const std::string line = lines.GetLine(i);
    const std::size_t before = matches.size();
    ForEachMatch(compiled, data, line, unit, [&](const PCRE2_SIZE* ovector) {
      if (ovector[1] > ovector[0]) {
        matches.push_back(line.substr(ovector[0], ovector[1] - ovector[0]));
      }
    });
    if (i == lines.MarkedLine() && matches.size() > before) marked = static_cast<int32_t>(before);
  }
  lines.ReplaceAll(std::vector<std::string_view>(matches.begin(), matches.end()));
  lines.MarkLine(marked);
  pcre2_match_data_free(data);
  pcre2_code_free(compiled);
}

inline void TrimSpaces(TLineList& lines) {
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    std::string line = lines.GetLine(i);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
    lines.SetLine(i, line);
  }
}

inline void DeleteBlankLines(TLineList& lines) {
  int32_t i = 0;
  while (i < lines.LineCount()) {
    const std::string line = lines.GetLine(i);
    if (line.find_first_not_of(" \t") == std::string::npos) {
      lines.DeleteLine(i);
    } else {
      ++i;
    }
  }
}

// Every character in the case that map gives it (by its value: a byte, or a code point decoded
// here); a byte that begins no valid sequence stays.
inline void ChangeCase(TLineList& lines, TCharacterUnit unit, char32_t (*map)(char32_t)) {
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const std::string line = lines.GetLine(i);
    std::string out;
    const TCharacterText characters(line, unit);
    for (int64_t k = 1; k <= characters.Length(); ++k) {
      const std::string character = characters.Copy(k, 1);
      const auto lead = static_cast<unsigned char>(character[0]);
      if (unit == TCharacterUnit::Byte || character.size() == 1) {
        // A byte, or a UTF-8 character of one byte (ASCII) or a byte of none.
        const char32_t mapped = unit == TCharacterUnit::Byte || lead < 0x80 ? map(lead) : lead;
        out += static_cast<char>(mapped);
        continue;
      }
      char32_t c = lead & (character.size() == 2 ? 0x1F : character.size() == 3 ? 0x0F : 0x07);
      for (std::size_t b = 1; b < character.size(); ++b) {
        c = c << 6 | (static_cast<unsigned char>(character[b]) & 0x3F);
      }
      const char32_t m = map(c);
      if (m < 0x80) {
        out += static_cast<char>(m);
      } else if (m < 0x800) {
        out += {static_cast<char>(0xC0 | m >> 6), static_cast<char>(0x80 | (m & 0x3F))};
      } else if (m < 0x10000) {
        out += {static_cast<char>(0xE0 | m >> 12), static_cast<char>(0x80 | (m >> 6 & 0x3F)),
                static_cast<char>(0x80 | (m & 0x3F))};
      } else {
        out += {static_cast<char>(0xF0 | m >> 18), static_cast<char>(0x80 | (m >> 12 & 0x3F)),
                static_cast<char>(0x80 | (m >> 6 & 0x3F)), static_cast<char>(0x80 | (m & 0x3F))};
      }
    }
    lines.SetLine(i, out);
  }
}

inline char32_t AsciiUpper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
inline char32_t AsciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

inline void PrependToEachLine(TLineList& lines, std::string_view text) {
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    lines.SetLine(i, std::string(text) + lines.GetLine(i));
  }
}

inline void AppendToEachLine(TLineList& lines, std::string_view text) {
  for (int32_t i = 0; i < lines.LineCount(); ++i)
    lines.SetLine(i, lines.GetLine(i) + std::string(text));
}

inline void DeleteFirstChars(TLineList& lines, std::string_view countText,
                             TCharacterUnit unit = TCharacterUnit::Byte) {
  if (lines.LineCount() == 0 || countText.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    TCharacterText line(lines.GetLine(i), unit);
    line.Delete(1, ParseCount(countText));
    lines.SetLine(i, line.Text());
  }
}

inline void DeleteLastChars(TLineList& lines, std::string_view countText,
                            TCharacterUnit unit = TCharacterUnit::Byte) {
  if (lines.LineCount() == 0 || countText.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    TCharacterText line(lines.GetLine(i), unit);
    // Two conversions per line, as written.
    const int64_t index = line.Length() - ParseCount(countText) + 1;
    line.Delete(index, ParseCount(countText));
    lines.SetLine(i, line.Text());
  }
}

inline void DeleteCharsAt(TLineList& lines, std::string_view countText,
                          std::string_view positionText,
                          TCharacterUnit unit = TCharacterUnit::Byte) {
  if (lines.LineCount() == 0 || countText.empty() || positionText.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    TCharacterText line(lines.GetLine(i), unit);
    const int32_t count = ParseCount(countText);
    const int32_t position = ParseCount(positionText);
    line.Delete(position, count);
    lines.SetLine(i, line.Text());
  }
}

// With the marker found, p and q are positions in the line's bytes, and the character
// dropped is the one that begins at q; without it, q is the marker's length in characters.
inline void InsertSemicolonAfter(TLineList& lines, std::string_view marker,
                                 TCharacterUnit unit = TCharacterUnit::Byte) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const std::string line = lines.GetLine(i);
    const int32_t p = TextPos(marker, line);
    if (p != 0) {
      const int32_t q = p + TextLength(marker);
      const TCharacterText tail(TextCopy(line, q, TextLength(line) - q + 1), unit);
      lines.SetLine(i, TextCopy(line, 1, q - 1) + ";" + tail.Copy(2, tail.Length()));
    } else {
      const TCharacterText text(line, unit);
      const int64_t q = TCharacterText(marker, unit).Length();
      lines.SetLine(i, text.Copy(1, q - 1) + ";" + text.Copy(q + 1, text.Length() - q + 1));
    }
  }
}

inline void InsertSemicolonBefore(TLineList& lines, std::string_view marker) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const std::string line = lines.GetLine(i);
    const int32_t p = TextPos(marker, line);
    lines.SetLine(i, TextCopy(line, 1, p - 1) + ";" + TextCopy(line, p, TextLength(line) - p + 1));
  }
}

inline void InsertSemicolonBeforeFromColumn25(TLineList& lines, std::string_view marker,
                                              TCharacterUnit unit = TCharacterUnit::Byte) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const TCharacterText line(lines.GetLine(i), unit);
    const std::string head = line.Copy(1, 24);
    const std::string rest = line.Copy(25, line.Length() - 24);
    const int32_t p = TextPos(marker, rest);
    lines.SetLine(
        i, head + TextCopy(rest, 1, p - 1) + ";" + TextCopy(rest, p, TextLength(rest) - p + 1));
  }
}

// The whole-list operations, in the catalogue's terms without an encoding: in any case, the
// ASCII letters alike; the sorts in the language's order fall back to the bytes.
inline std::string EqualityKey(std::string_view line, bool ignoreCase) {
  std::string key(line);
  if (ignoreCase) {
    for (char& c : key) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  }
  return key;
}

// The lines in the order before(a, b) gives, equal ones in their first order, the mark with its
// line: the standard library's stable sort by that comparison alone, so that lists of many
// repeated lines, which the sort groups, can be judged.
template <typename TBefore>
void SortLines(TLineList& lines, TBefore before) {
  std::vector<std::pair<std::string, int32_t>> sorted;
  for (int32_t i = 0; i < lines.LineCount(); ++i) sorted.emplace_back(lines.GetLine(i), i);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&before](const auto& a, const auto& b) { return before(a.first, b.first); });
  const int32_t marked = lines.MarkedLine();
  std::vector<std::string_view> views;
  int32_t newMark = TLineList::kNoLine;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    views.push_back(sorted[k].first);
    if (sorted[k].second == marked) newMark = static_cast<int32_t>(k);
  }
  if (views.empty()) return;
  lines.ReplaceAll(views);
  lines.MarkLine(newMark);
}

inline void SortLinesByBytes(TLineList& lines, bool ignoreCase = false, bool reverse = false) {
  SortLines(lines, [=](const std::string& a, const std::string& b) {
    const std::string x = EqualityKey(a, ignoreCase);
    const std::string y = EqualityKey(b, ignoreCase);
    return reverse ? y < x : x < y;
  });
}

// The number at the line's start as sort -n reads it in the C locale: its sign, its integer
// digits without leading zeros and its fraction's digits without trailing ones.
struct TLeadingNumber {
  bool negative = false;
  std::string integer;
  std::string fraction;
};

inline TLeadingNumber LeadingNumber(std::string_view line) {
  TLeadingNumber n;
  std::size_t p = line.find_first_not_of(" \t");
  if (p == std::string_view::npos) return n;
  if (line[p] == '-') {
    n.negative = true;
    ++p;
  }
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') n.integer += line[p++];
  if (p < line.size() && line[p] == '.') {
    ++p;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') n.fraction += line[p++];
  }
  n.integer.erase(0, n.integer.find_first_not_of('0') == std::string::npos
                         ? n.integer.size()
                         : n.integer.find_first_not_of('0'));
  while (!n.fraction.empty() && n.fraction.back() == '0') n.fraction.pop_back();
  if (n.integer.empty() && n.fraction.empty()) n.negative = false;
  return n;
}

// -1, 0 or 1 as the numbers a and b compare.
inline int CompareNumbers(const TLeadingNumber& a, const TLeadingNumber& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude = 0;
  if (a.integer.size() != b.integer.size()) {
    magnitude = a.integer.size() < b.integer.size() ? -1 : 1;
  } else if (a.integer != b.integer) {
    magnitude = a.integer < b.integer ? -1 : 1;
  } else if (a.fraction != b.fraction) {
    magnitude = a.fraction < b.fraction ? -1 : 1;
  }
  return a.negative ? -magnitude : magnitude;
}

inline void SortLinesByNumber(TLineList& lines, bool reverse = false) {
  SortLines(lines, [=](const std::string& a, const std::string& b) {
    const int order = CompareNumbers(LeadingNumber(a), LeadingNumber(b));
    return reverse ? order > 0 : order < 0;
  });
}

inline void DeleteDuplicateLines(TLineList& lines, bool ignoreCase = false) {
  std::vector<std::string> seen;
  for (int32_t i = 0; i < lines.LineCount();) {
    const std::string key = EqualityKey(lines.GetLine(i), ignoreCase);
    bool earlier = false;
    for (const std::string& s : seen) earlier = earlier || s == key;
    if (earlier) {
      lines.DeleteLine(i);
    } else {
      seen.push_back(key);
      ++i;
    }
  }
}

// Keeps the lines equal to one of other (with keepMembers), or those equal to none.
inline void KeepListMembers(TLineList& lines, const std::vector<std::string>& other,
                            bool keepMembers, bool ignoreCase = false) {
  for (int32_t i = 0; i < lines.LineCount();) {
    const std::string key = EqualityKey(lines.GetLine(i), ignoreCase);
    bool member = false;
    for (const std::string& line : other) member = member || EqualityKey(line, ignoreCase) == key;
    if (member == keepMembers) {
      ++i;
    } else {
      lines.DeleteLine(i);
    }
  }
}

// Without a reader of files, as the catalogue runs without one.
[[noreturn]] inline void CannotReadList(std::string_view file) {
  throw vellumtrim::EFOpenError("Cannot open file " + std::string(file));
}

// The plain loop of every operation of the catalogue, by its identifier; the second text is
// the second argument, ignored by operations of one.
using TTexts = std::string_view;

struct TNamedLoop {
  vellumtrim::TOperationId id;
  void (*run)(TLineList& lines, TTexts first, TTexts second, TCharacterUnit unit);
};

inline constexpr TNamedLoop kLoops[] = {
    {vellumtrim::TOperationId::DeleteEveryNthLine,
     [](TLineList& l, TTexts a, TTexts b, TCharacterUnit) {
       reference::DeleteEveryNthLine(l, a, b);
     }},
    {vellumtrim::TOperationId::KeepLinesContaining,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit) { reference::KeepLinesContaining(l, a); }},
    {vellumtrim::TOperationId::PrependToEachLine,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit) { reference::PrependToEachLine(l, a); }},
    {vellumtrim::TOperationId::AppendToEachLine,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit) { reference::AppendToEachLine(l, a); }},
    {vellumtrim::TOperationId::DeleteFirstChars,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit u) {
       reference::DeleteFirstChars(l, a, u);
     }},
    {vellumtrim::TOperationId::DeleteLastChars,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit u) { reference::DeleteLastChars(l, a, u); }},
    {vellumtrim::TOperationId::DeleteCharsAt,
     [](TLineList& l, TTexts a, TTexts b, TCharacterUnit u) {
       reference::DeleteCharsAt(l, a, b, u);
     }},
    {vellumtrim::TOperationId::InsertSemicolonAfter,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit u) {
       reference::InsertSemicolonAfter(l, a, u);
     }},
    {vellumtrim::TOperationId::InsertSemicolonBefore,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit) {
       reference::InsertSemicolonBefore(l, a);
     }},
    {vellumtrim::TOperationId::InsertSemicolonBeforeFromColumn25,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit u) {
       reference::InsertSemicolonBeforeFromColumn25(l, a, u);
     }},
    {vellumtrim::TOperationId::DeleteLinesContaining,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit) {
       reference::DeleteLinesContaining(l, a);
     }},
    {vellumtrim::TOperationId::KeepLinesMatching,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit u) {
       reference::KeepLinesMatching(l, a, u);
     }},
    {vellumtrim::TOperationId::DeleteLinesMatching,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit u) {
       reference::KeepLinesMatching(l, a, u, false);
     }},
    {vellumtrim::TOperationId::ReplaceText,
     [](TLineList& l, TTexts a, TTexts b, TCharacterUnit) { reference::ReplaceText(l, a, b); }},
    {vellumtrim::TOperationId::ReplaceMatching,
     [](TLineList& l, TTexts a, TTexts b, TCharacterUnit u) {
       reference::ReplaceMatching(l, a, b, u);
     }},
    {vellumtrim::TOperationId::TrimSpaces,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit) { reference::TrimSpaces(l); }},
    {vellumtrim::TOperationId::DeleteBlankLines,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit) { reference::DeleteBlankLines(l); }},
    {vellumtrim::TOperationId::UpperCase,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit u) {
       reference::ChangeCase(l, u, reference::AsciiUpper);
     }},
    {vellumtrim::TOperationId::LowerCase,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit u) {
       reference::ChangeCase(l, u, reference::AsciiLower);
     }},
    {vellumtrim::TOperationId::ExtractMatching,
     [](TLineList& l, TTexts a, TTexts, TCharacterUnit u) { reference::ExtractMatching(l, a, u); }},
    {vellumtrim::TOperationId::SortLines,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit) { reference::SortLinesByBytes(l); }},
    {vellumtrim::TOperationId::SortLinesByBytes,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit) { reference::SortLinesByBytes(l); }},
    {vellumtrim::TOperationId::SortLinesByNumber,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit) { reference::SortLinesByNumber(l); }},
    {vellumtrim::TOperationId::SortLinesNaturally,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit) { reference::SortLinesByBytes(l); }},
    {vellumtrim::TOperationId::DeleteDuplicateLines,
     [](TLineList& l, TTexts, TTexts, TCharacterUnit) { reference::DeleteDuplicateLines(l); }},
    {vellumtrim::TOperationId::SubtractList,
     [](TLineList&, TTexts a, TTexts, TCharacterUnit) { reference::CannotReadList(a); }},
    {vellumtrim::TOperationId::IntersectList,
     [](TLineList&, TTexts a, TTexts, TCharacterUnit) { reference::CannotReadList(a); }},
};

// The plain loop of the operation; null when the table lacks it.
inline const TNamedLoop* FindLoop(vellumtrim::TOperationId id) {
  for (const TNamedLoop& loop : kLoops) {
    if (loop.id == id) return &loop;
  }
  return nullptr;
}

// Runs the operation's plain loop. An operation of the catalogue without one is a fault of
// the tests, stopped here rather than passed as agreement.
inline void Run(TLineList& lines, vellumtrim::TOperationId id, std::string_view first,
                std::string_view second, TCharacterUnit unit = TCharacterUnit::Byte) {
  const TNamedLoop* loop = FindLoop(id);
  if (loop == nullptr) std::abort();
  loop->run(lines, first, second, unit);
}

}  // namespace reference
