#include "core/caseless_text_matcher.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/marker_search.h"
#include "core/pattern_matcher.h"
#include "core/utf8_characters.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// How much of a text its rare bytes are learnt from, as for the other texts.
constexpr std::size_t kSampleBytes = 64 * 1024;

std::string Utf8Of(char32_t c) {
  std::string bytes;
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | c >> 6);
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += static_cast<char>(0xE0 | c >> 12);
    bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | c >> 18);
    bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
  return bytes;
}

// The code point of the well-formed character at the start of bytes.
char32_t CodePointOf(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  char32_t c = lead & (0x7F >> bytes.size());
  for (std::size_t k = 1; k < bytes.size(); ++k) {
    c = c << 6 | (static_cast<unsigned char>(bytes[k]) & 0x3F);
  }
  return c;
}

// A character of the text: where it stands, and the forms that surely match it there.
struct TCharacterForms {
  std::size_t at;
  std::vector<std::string> sure;
};

// What the search of a text filters on: the bytes each place of its forms of its own length
// may hold, and the starts of its other forms; and what a place the filter passes must hold to
// be a match without asking PCRE2: each character as it is, or its other case where the two
// cases lead to each other ("т" and "Т", "k" and "K", not "i" and "İ", whose lower case is
// "i" but which Unicode's folding keeps apart).
struct TForms {
  std::vector<std::bitset<256>> bytes;
  std::vector<std::string> otherStarts;
  std::vector<TCharacterForms> characters;
};

// Whether each character of the text stands at `at` in one of its sure forms.
bool SurelyAt(const std::vector<TCharacterForms>& characters, const char* at) noexcept {
  for (const TCharacterForms& character : characters) {
    const auto holds = [&](const std::string& form) {
      return std::memcmp(at + character.at, form.data(), form.size()) == 0;
    };
    if (std::none_of(character.sure.begin(), character.sure.end(), holds)) return false;
  }
  return true;
}

std::optional<TForms> FormsOf(std::string_view text, const TLetterCases& cases) {
  if (!IsWellFormedUtf8(text)) return std::nullopt;
  TForms forms;
  forms.bytes.resize(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8CharacterBytes(text, at);
    const char32_t c = CodePointOf(text.substr(at, length));
    TCharacterForms& character = forms.characters.emplace_back(TCharacterForms{at, {}});
    for (const char32_t form : CaseFormsOf(c, cases)) {
      const std::string bytes = Utf8Of(form);
      const bool sure = form == c ||
                        (cases.upper.CodePoint(c) == form && cases.lower.CodePoint(form) == c) ||
                        (cases.lower.CodePoint(c) == form && cases.upper.CodePoint(form) == c);
      if (bytes.size() == length) {
        if (sure) character.sure.push_back(bytes);
        for (std::size_t k = 0; k < length; ++k) {
          forms.bytes[at + k].set(static_cast<unsigned char>(bytes[k]));
        }
        continue;
      }
      std::string start = bytes.substr(0, 2);
      if (std::find(forms.otherStarts.begin(), forms.otherStarts.end(), start) ==
          forms.otherStarts.end()) {
        forms.otherStarts.push_back(std::move(start));
      }
    }
    at += length;
  }
  if (forms.otherStarts.size() > kMaxAnyMarkers) return std::nullopt;
  return forms;
}

class TCaselessUtf8Matcher final : public TLineMatcher {
 public:
  TCaselessUtf8Matcher(std::unique_ptr<TLineMatcher> judge, TForms forms)
      : m_judge(std::move(judge)), m_forms(std::move(forms)) {
    for (const std::string& start : m_forms.otherStarts) m_otherStarts.emplace_back(start);
    m_otherProbes.resize(m_otherStarts.size());
    Choose({});
  }

  bool Matches(std::string_view line) const override { return Find(line).at != kNone; }
  TBlocks SearchesBlocks() const noexcept override { return TBlocks::AnyBytesBetween; }

  // The lines that hold a place where a form of the text may stand, from the leftmost on,
  // are judged one by one; the lines between them hold no match. A place that surely holds a
  // match, with no other form near enough to make an earlier one, is the hit.
  THit Find(std::string_view block) const override {
    std::size_t from = 0;
    for (;;) {
      const TCandidate next = NextCandidate(block, from);
      const std::size_t candidate = next.at;
      if (candidate == kNone) return {};
      if (next.sure) return {candidate, Size()};
      std::size_t lineStart = candidate;
      while (lineStart > from && !IsLineEnd(block[lineStart - 1])) --lineStart;
      std::size_t lineEnd = candidate;
      while (lineEnd < block.size() && !IsLineEnd(block[lineEnd])) ++lineEnd;
      const THit hit = m_judge->Find(block.substr(lineStart, lineEnd - lineStart));
      if (hit.at != kNone) return {lineStart + hit.at, hit.length};
      if (lineEnd == block.size()) return {};
      from = lineEnd + 1;
    }
  }

  void RankBytesBy(std::string_view sample) const override {
    Choose(sample.substr(0, kSampleBytes));
  }

  std::unique_ptr<TLineMatcher> Twin() const override {
    std::unique_ptr<TLineMatcher> judge = m_judge->Twin();
    if (!judge) return nullptr;
    auto twin = std::make_unique<TCaselessUtf8Matcher>(std::move(judge), m_forms);
    twin->m_probe = m_probe;
    twin->m_otherProbes = m_otherProbes;
    return twin;
  }

  // Whether some place of the text has at most two forms, to filter on.
  bool Filtered() const noexcept { return m_filtered; }

 private:
  static bool IsLineEnd(char c) noexcept { return c == '\r' || c == '\n'; }
  std::size_t Size() const noexcept { return m_forms.bytes.size(); }

  struct TCandidate {
    std::size_t at = kNone;
    bool sure = false;  // a match, and the leftmost of its line
  };

  // The leftmost place at or after from where a form of the text may start: one of its own
  // length, or, before it, the start of one of another length.
  TCandidate NextCandidate(std::string_view block, std::size_t from) const {
    const std::string_view rest = block.substr(from);
    const std::size_t own = FindMarkerOfForms(rest, m_forms.bytes.data(), Size(), m_probe);
    const bool surelyOwn = own != kNone && SurelyAt(m_forms.characters, rest.data() + own);
    if (m_otherStarts.empty()) return {own == kNone ? kNone : from + own, surelyOwn};
    // Only the part up to it is searched for the others, and as far after it as a match that
    // starts before it may reach (four bytes a byte of the text at most): a block costs one
    // pass of each.
    const std::string_view before = own == kNone ? rest : rest.substr(0, own + 4 * Size());
    const TAnyMarkerHit other =
        FindAnyMarker(before, m_otherStarts.data(), m_otherProbes.data(), m_otherStarts.size());
    const std::size_t first = std::min(own, other.at);
    return {first == kNone ? kNone : from + first, surelyOwn && other.at == kNone};
  }

  // The text's own forms are filtered by two of their places (RarestFormsProbe), the others'
  // starts each by its own rarest bytes.
  void Choose(std::string_view sample) const {
    std::vector<std::vector<unsigned char>> forms(Size());
    for (std::size_t k = 0; k < Size(); ++k) {
      for (std::size_t b = 0; b < 256; ++b) {
        if (m_forms.bytes[k].test(b)) forms[k].push_back(static_cast<unsigned char>(b));
      }
    }
    const std::optional<TFoldedProbe> probe = RarestFormsProbe(forms, sample);
    m_filtered = probe.has_value();
    if (!m_filtered) return;
    m_probe = *probe;
    for (std::size_t k = 0; k < m_otherStarts.size(); ++k) {
      m_otherProbes[k] = RarestBytesOf(m_otherStarts[k], sample);
    }
  }

  const std::unique_ptr<TLineMatcher> m_judge;  // PCRE2, as the text was searched before
  const TForms m_forms;
  std::vector<std::string_view> m_otherStarts;
  mutable std::vector<TMarkerProbe> m_otherProbes;
  mutable bool m_filtered = false;
  mutable TFoldedProbe m_probe;
};

}  // namespace

std::unique_ptr<TLineMatcher> CaselessUtf8Matcher(std::string_view text,
                                                  const TLetterCases& cases) {
  TPatternOptions pattern;
  pattern.unit = TCharacterUnit::Utf8;
  pattern.ignoreCase = true;
  pattern.literal = true;
  // Made first, so that a text PCRE2 refuses fails as it did.
  std::unique_ptr<TLineMatcher> judge = PatternMatcher(text, pattern);
  std::optional<TForms> forms = FormsOf(text, cases);
  if (!forms) return judge;
  auto matcher = std::make_unique<TCaselessUtf8Matcher>(std::move(judge), std::move(*forms));
  if (!matcher->Filtered()) return PatternMatcher(text, pattern);
  return matcher;
}

}  // namespace vellumtrim
