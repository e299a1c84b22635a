#include "core/text_replace.h"

#include <string>
#include <utility>

#include "core/text_primitives.h"

namespace vellumtrim {
namespace {

TLinePieces Whole(std::string_view line) {
  TLinePieces pieces;
  pieces.part[0] = line;
  pieces.count = 1;
  return pieces;
}

class TTextReplace final {
 public:
  TTextReplace(std::shared_ptr<const TLineMatcher> finder, std::string_view with)
      : m_finder(std::move(finder)),
        m_kept(UpToZero(with)),
        m_endsLine(m_kept.size() < with.size()) {}
  // A copy searches with a twin of the finder, for another thread; a finder without one keeps
  // no scratch of its own.
  TTextReplace(const TTextReplace& other)
      : m_finder(other.m_finder->Twin()), m_kept(other.m_kept), m_endsLine(other.m_endsLine) {
    if (m_finder == nullptr) m_finder = other.m_finder;
  }
  TTextReplace(TTextReplace&&) = default;
  TTextReplace& operator=(const TTextReplace&) = delete;

  TLinePieces operator()(std::string_view line) {
    TLineMatcher::THit hit = m_finder->Find(line);
    if (hit.at == std::string_view::npos) return Whole(line);
    m_room.clear();
    std::size_t from = 0;
    do {
      const std::size_t at = from + hit.at;
      m_room.append(line.substr(from, at - from)).append(m_kept);
      if (m_endsLine) return Whole(m_room);
      from = at + hit.length;  // a text that is not empty is never found empty
      hit = m_finder->Find(line.substr(from));
    } while (hit.at != std::string_view::npos);
    m_room.append(line.substr(from));
    return Whole(m_room);
  }

 private:
  std::shared_ptr<const TLineMatcher> m_finder;
  std::string_view m_kept;  // `with` up to a 0 byte, which ends the line
  bool m_endsLine;
  std::string m_room;
};

}  // namespace

TLineRewrite ReplaceRewrite(std::shared_ptr<const TLineMatcher> finder, std::string_view with) {
  if (finder == nullptr) return {};
  return TTextReplace(std::move(finder), with);
}

}  // namespace vellumtrim
