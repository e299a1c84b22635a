#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/line_rewrites.h"

namespace vellumtrim {

// How an encoding turns its letters into one case: each character's form in that case, by
// Unicode's simple mapping (one character for one), made by text/ from the encoding's own
// codec. A character whose other form the encoding cannot hold stays as it is.
class TCaseMapping final {
 public:
  // The ASCII letters alone: what the operations do without an encoding's mapping.
  static TCaseMapping AsciiUpper();
  static TCaseMapping AsciiLower();
  // For single-byte text: each byte's byte in the case.
  static TCaseMapping OfBytes(const std::array<unsigned char, 256>& bytes);
  // For UTF-8 text: each code point's code point in the case, asked once for every code point
  // up to U+10FFFF; an answer that is no character (a surrogate, past U+10FFFF) is not taken.
  static TCaseMapping OfCodePoints(const std::function<char32_t(char32_t)>& map);

  unsigned char Byte(unsigned char byte) const noexcept { return m_bytes[byte]; }
  // visit(c, mapped) for each code point that the mapping changes, in order.
  template <typename Visit>
  void ForEachChange(Visit&& visit) const {
    for (std::size_t page = 0; page < m_pageOf.size(); ++page) {
      if (m_pageOf[page] == kSamePage) continue;
      const auto& mapped = m_pages[m_pageOf[page]];
      for (char32_t k = 0; k <= kPageMask; ++k) {
        const char32_t c = static_cast<char32_t>(page << kPageBits) + k;
        if (mapped[k] != c) visit(c, mapped[k]);
      }
    }
  }
  char32_t CodePoint(char32_t c) const noexcept {
    const uint16_t page = m_pageOf[c >> kPageBits];
    return page == kSamePage ? c : m_pages[page][c & kPageMask];
  }

 private:
  static constexpr unsigned kPageBits = 8;
  static constexpr char32_t kPageMask = (1U << kPageBits) - 1;
  static constexpr uint16_t kSamePage = 0xFFFF;  // a page whose characters all stay

  TCaseMapping();

  std::array<unsigned char, 256> m_bytes{};
  // Code points by pages of 256: only the pages where some character changes are held.
  std::vector<uint16_t> m_pageOf;
  std::vector<std::array<char32_t, 1U << kPageBits>> m_pages;
};

// An encoding's two mappings.
struct TLetterCases {
  TCaseMapping upper;
  TCaseMapping lower;
};

// The ASCII letters' cases.
const TLetterCases& AsciiLetterCases() noexcept;

// The characters that the two mappings lead to from c, or from which they lead to it, over
// any number of steps, c among them, in order: its forms in any case, by which a search that
// ignores case may find it ("s", "S" and "ſ"; "k", "K" and the Kelvin sign). At least the
// characters Unicode's simple case folding takes as c.
std::vector<char32_t> CaseFormsOf(char32_t c, const TLetterCases& cases);

// Every character of the line in the mapping's case, the line's other bytes as they are: byte
// by byte for single-byte text, code point by code point for UTF-8, where a byte that begins no
// valid sequence stays, and a character and its other case may differ in length. The mapping
// is held by reference and must outlive the rule; the rule keeps the line it builds, so that one
// thread at a time may ask it (a copy of it another).
TLineRewrite CaseRewrite(const TCaseMapping& mapping, TCharacterUnit unit);

}  // namespace vellumtrim
