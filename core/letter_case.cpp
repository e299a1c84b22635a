/*
 * Builds the tables that turn characters into one case, and rewrites lines by them. A mapping
 * holds a byte table, used for single-byte text and for ASCII within UTF-8, and pages of code
 * points for the rest. CaseRewrite picks the byte walk or the UTF-8 walk; either gives back the
 * caller's own view when nothing changes, else a view of the rule's string. CaseFormsOf follows
 * the changes of both mappings, forwards and backwards, to gather a character's forms.
 */
#include "core/letter_case.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/utf8_characters.h"

namespace vellumtrim {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

// Surrogates, U+D800 to U+DFFF, have no UTF-8 form, so they are neither asked about nor taken as
// an answer.
bool IsCharacter(char32_t c) noexcept { return c <= kLastCodePoint && (c < 0xD800 || c > 0xDFFF); }

TLinePieces Whole(std::string_view line) {
  TLinePieces pieces;
  pieces.part[0] = line;
  pieces.count = 1;
  return pieces;
}

// The code point of a well-formed sequence of `bytes` bytes.
char32_t Decode(const unsigned char* p, std::size_t bytes) noexcept {
  // Indexed by the sequence's length. For the bytes C8 BA the mask 0x1F leaves 8, and 8 << 6 |
  // 0x3A gives U+023A.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = p[0] & kLeadBits[bytes];
  for (std::size_t i = 1; i < bytes; ++i) c = c << 6 | (p[i] & 0x3F);
  return c;
}

// Returns the place after the last byte written; the caller provides room for up to four. U+2C65
// becomes E2 B1 A5.
char* Encode(char32_t c, char* out) noexcept {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | c >> 18);
    *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TCaseMapping AsciiMapping(unsigned char from, unsigned char to) {
  std::array<unsigned char, 256> bytes{};
  for (unsigned b = 0; b < 256; ++b) {
    const bool letter = b >= from && b < from + 26U;
    bytes[b] = static_cast<unsigned char>(letter ? b - from + to : b);
  }
  return TCaseMapping::OfBytes(bytes);
}

TLinePieces MapBytes(const TCaseMapping& mapping, std::string_view line, std::string& room) {
  const auto* const p = reinterpret_cast<const unsigned char*>(line.data());
  std::size_t k = 0;
  while (k < line.size() && mapping.Byte(p[k]) == p[k]) ++k;
  if (k == line.size()) return Whole(line);
  room.assign(line);
  // The bytes before k map to themselves and are already copied, so the work goes on from the
  // first one that changes.
  for (; k < room.size(); ++k) room[k] = static_cast<char>(mapping.Byte(p[k]));
  return Whole(room);
}

TLinePieces MapUtf8(const TCaseMapping& mapping, std::string_view line, std::string& room) {
  const auto* const p = reinterpret_cast<const unsigned char*>(line.data());
  // Only characters of two bytes or more may grow (U+023A, two bytes, is U+2C65 in lower case,
  // three), to four bytes at the most.
  room.resize(line.size() * 2);
  // Taken after the resize, which may move the buffer; the size then stays until all is written.
  char* const start = room.data();
  char* out = start;
  bool changed = false;
  for (std::size_t at = 0; at < line.size();) {
    const unsigned char lead = p[at];
    if (lead < 0x80) {
      const unsigned char mapped = mapping.Byte(lead);
      changed |= mapped != lead;
      *out++ = static_cast<char>(mapped);
      ++at;
      continue;
    }
    const std::size_t bytes = Utf8CharacterBytes(line, at);
    // A length of 1 here means a byte from 0x80 up that begins no valid sequence. Both values are
    // set to 0 so that they compare equal and the byte is copied as it is; decoded, 0xC1 would
    // pass for 0x41, the letter A.
    const char32_t c = bytes == 1 ? 0 : Decode(p + at, bytes);
    const char32_t mapped = bytes == 1 ? 0 : mapping.CodePoint(c);
    if (mapped == c) {
      for (std::size_t i = 0; i < bytes; ++i) *out++ = static_cast<char>(p[at + i]);
    } else {
      out = Encode(mapped, out);
      changed = true;
    }
    at += bytes;
  }
  if (!changed) return Whole(line);
  room.resize(static_cast<std::size_t>(out - start));
  return Whole(room);
}

}  // namespace

// Starts as the mapping that changes nothing: 0x10FF + 1 = 4352 page entries, none with a page
// behind it.
TCaseMapping::TCaseMapping() : m_pageOf((kLastCodePoint >> kPageBits) + 1, kSamePage) {
  for (std::size_t b = 0; b < 256; ++b) m_bytes[b] = static_cast<unsigned char>(b);
}

TCaseMapping TCaseMapping::AsciiUpper() { return AsciiMapping('a', 'A'); }
TCaseMapping TCaseMapping::AsciiLower() { return AsciiMapping('A', 'a'); }

TCaseMapping TCaseMapping::OfBytes(const std::array<unsigned char, 256>& bytes) {
  TCaseMapping mapping;
  mapping.m_bytes = bytes;
  return mapping;
}

TCaseMapping TCaseMapping::OfCodePoints(const std::function<char32_t(char32_t)>& map) {
  TCaseMapping mapping;
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    if (!IsCharacter(c)) continue;
    const char32_t mapped = map(c);
    // An ASCII byte is looked up as a byte, and stays one.
    if (mapped == c || !IsCharacter(mapped) || (c < 0x80 && mapped >= 0x80)) continue;
    // The reference stays good while m_pages grows, as m_pageOf keeps its size.
    uint16_t& page = mapping.m_pageOf[c >> kPageBits];
    if (page == kSamePage) {
      page = static_cast<uint16_t>(mapping.m_pages.size());
      auto& same = mapping.m_pages.emplace_back();
      const char32_t first = c & ~kPageMask;
      // A new page starts as zeros, and CodePoint reads any slot of a held page, so each slot
      // first gets its own code point. Otherwise the unchanged neighbours of a letter would turn
      // into U+0000.
      for (char32_t k = 0; k <= kPageMask; ++k) same[k] = first + k;
    }
    mapping.m_pages[page][c & kPageMask] = mapped;
    // Keeps the byte table in step with the pages, since MapUtf8 looks ASCII up by byte alone.
    if (c < 0x80) mapping.m_bytes[c] = static_cast<unsigned char>(mapped);
  }
  return mapping;
}

const TLetterCases& AsciiLetterCases() noexcept {
  static const TLetterCases cases{TCaseMapping::AsciiUpper(), TCaseMapping::AsciiLower()};
  return cases;
}

std::vector<char32_t> CaseFormsOf(char32_t c, const TLetterCases& cases) {
  std::vector<std::pair<char32_t, char32_t>> links;
  const auto link = [&links](char32_t from, char32_t to) { links.emplace_back(from, to); };
  cases.upper.ForEachChange(link);
  cases.lower.ForEachChange(link);
  std::vector<char32_t> forms{c};
  const auto has = [&forms](char32_t x) {
    return std::find(forms.begin(), forms.end(), x) != forms.end();
  };
  // Each pass takes in the links that touch a form: a few passes reach every form.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [from, to] : links) {
      const bool hasFrom = has(from);
      // Both ends known, or neither: nothing to add yet. This keeps the forms free of duplicates,
      // and the passes end once no link has just one end among them. From "s", the upper link s to
      // S adds "S", then the one from "ſ" to S adds "ſ".
      if (hasFrom == has(to)) continue;
      forms.push_back(hasFrom ? to : from);
      grew = true;
    }
  }
  std::sort(forms.begin(), forms.end());
  return forms;
}

TLineRewrite CaseRewrite(const TCaseMapping& mapping, TCharacterUnit unit) {
  if (unit == TCharacterUnit::Utf8) {
    // The string lives in the rule, so its capacity serves line after line; a view of it is good
    // only until the rule's next call.
    return [&mapping, room = std::string()](std::string_view line) mutable {
      return MapUtf8(mapping, line, room);
    };
  }
  return [&mapping, room = std::string()](std::string_view line) mutable {
    return MapBytes(mapping, line, room);
  };
}

}  // namespace vellumtrim
