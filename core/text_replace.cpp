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

}  // namespace

TLineRewrite ReplaceRewrite(std::shared_ptr<const TLineMatcher> finder, std::string_view with) {
  if (finder == nullptr) return {};
  const std::string_view kept = UpToZero(with);
  const bool endsLine = kept.size() < with.size();
  return [finder = std::move(finder), kept, endsLine,
          room = std::string()](std::string_view line) mutable {
    TLineMatcher::THit hit = finder->Find(line);
    if (hit.at == std::string_view::npos) return Whole(line);
    room.clear();
    std::size_t from = 0;
    do {
      const std::size_t at = from + hit.at;
      room.append(line.substr(from, at - from)).append(kept);
      if (endsLine) return Whole(room);
      from = at + hit.length;  // a text that is not empty is never found empty
      hit = finder->Find(line.substr(from));
    } while (hit.at != std::string_view::npos);
    room.append(line.substr(from));
    return Whole(room);
  };
}

}  // namespace vellumtrim
