#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/line_list.h"

namespace vellumtrim {

// The pieces of a rewritten line (TLinePieces) as the list's files take them.

inline std::size_t PiecesBytes(const TLinePieces& pieces) noexcept {
  std::size_t total = 0;
  for (int i = 0; i < pieces.count; ++i) total += pieces.part[i].size();
  return total;
}

// Joins the pieces at out; returns where they end.
inline char* CopyPieces(const TLinePieces& pieces, char* out) noexcept {
  for (int i = 0; i < pieces.count; ++i) {
    if (pieces.part[i].empty()) continue;  // an empty view may have no data at all
    std::memcpy(out, pieces.part[i].data(), pieces.part[i].size());
    out += pieces.part[i].size();
  }
  return out;
}

// Whether the pieces are one part of the old line, which a pass keeps where it is.
inline bool WithinOld(const TLinePieces& pieces, const char* data, std::size_t length) {
  if (pieces.count != 1) return false;
  const std::string_view part = pieces.part[0];
  return part.data() >= data && part.data() + part.size() <= data + length;
}

}  // namespace vellumtrim
