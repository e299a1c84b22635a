#include "files/line_break_judge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/line_breaks.h"
#include "files/posix_file.h"

namespace vellumtrim {
namespace {

// The UTF-16 unit at p as the machine reads its two bytes, whatever their order.
std::uint16_t UnitAt(const char* p) noexcept {
  std::uint16_t unit;
  std::memcpy(&unit, p, sizeof unit);
  return unit;
}

// Counts the breaks of the units in [p, p + 2 * units), cr and lf being read as UnitAt reads
// them, after a CR that `crPending` says may be the first half of a CR LF, and with a CR at
// their end pending as well unless `atEnd`.
void CountUnits(const char* p, std::size_t units, std::uint16_t cr, std::uint16_t lf, bool atEnd,
                TLineBreakCounts& counts, bool& crPending) noexcept {
  std::size_t start = 0;
  if (crPending && (units > 0 || atEnd)) {
    crPending = false;
    if (units > 0 && UnitAt(p) == lf) {
      ++counts.crLf;
      start = 1;
    } else {
      ++counts.cr;
    }
  }
  // Each CR LF is a CR unit before an LF unit: counted in loops the compiler makes wide, over
  // the units copied in pieces where they lie aligned.
  constexpr std::size_t kPiece = 4096;
  std::uint16_t piece[kPiece + 1];
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
  std::uint64_t crLfs = 0;
  for (std::size_t at = start; at < units; at += kPiece) {
    const std::size_t n = std::min(kPiece, units - at);
    // With the unit after the piece, when there is one, for a CR LF across two pieces.
    const std::size_t copied = at + n < units ? n + 1 : n;
    std::memcpy(piece, p + 2 * at, 2 * copied);
    for (std::size_t i = 0; i < n; ++i) {
      crs += piece[i] == cr;
      lfs += piece[i] == lf;
    }
    for (std::size_t i = 0; i + 1 < copied; ++i) {
      crLfs += static_cast<unsigned>(piece[i] == cr) & static_cast<unsigned>(piece[i + 1] == lf);
    }
  }
  if (units > start && UnitAt(p + 2 * (units - 1)) == cr && !atEnd) {
    --crs;
    crPending = true;
  }
  counts.crLf += crLfs;
  counts.lf += lfs - crLfs;
  counts.cr += crs - crLfs;
}

}  // namespace

void TLineBreakJudge::Take(std::string_view bytes) noexcept {
  if (IsUtf16(m_form)) {
    TakeUtf16(bytes);
    return;
  }
  if (m_ended || bytes.empty()) return;
  const char* p = bytes.data();
  const auto* zero = static_cast<const char*>(std::memchr(p, 0, bytes.size()));
  std::size_t n = zero != nullptr ? static_cast<std::size_t>(zero - p) : bytes.size();
  m_ended = zero != nullptr;
  if (m_crPending) {
    m_crPending = false;
    if (n > 0 && p[0] == '\n') {
      ++m_counts.crLf;
      ++p;
      --n;
    } else {
      ++m_counts.cr;
    }
  }
  // Each CR LF is a CR before an LF: counted as bytes, many at once, which a whole file of
  // short lines goes through many times quicker than line by line.
  TBreakBytes counts = CountBreakBytes(p, p + n);
  // A CR at the end may be the first half of a CR LF; before the 0 it ends its line alone.
  if (n > 0 && p[n - 1] == '\r' && !m_ended) {
    --counts.crs;
    m_crPending = true;
  }
  m_counts.crLf += counts.crLfs;
  m_counts.lf += counts.lfs - counts.crLfs;
  m_counts.cr += counts.crs - counts.crLfs;
}

void TLineBreakJudge::TakeUtf16(std::string_view bytes) noexcept {
  if (m_ended || bytes.empty()) return;
  const bool littleEnd = m_form == TByteForm::Utf16Le;
  const char crBytes[2] = {littleEnd ? '\r' : '\0', littleEnd ? '\0' : '\r'};
  const char lfBytes[2] = {littleEnd ? '\n' : '\0', littleEnd ? '\0' : '\n'};
  const std::uint16_t cr = UnitAt(crBytes);
  const std::uint16_t lf = UnitAt(lfBytes);
  if (m_halfUnit) {
    const char unit[2] = {*m_halfUnit, bytes[0]};
    m_halfUnit.reset();
    bytes.remove_prefix(1);
    m_ended = UnitAt(unit) == 0;
    CountUnits(unit, m_ended ? 0 : 1, cr, lf, m_ended, m_counts, m_crPending);
    if (m_ended) return;
  }
  const std::size_t zero = FindZeroUnit(bytes);
  m_ended = zero != std::string_view::npos;
  const std::size_t units = m_ended ? zero / 2 : bytes.size() / 2;
  CountUnits(bytes.data(), units, cr, lf, m_ended, m_counts, m_crPending);
  if (!m_ended && bytes.size() % 2 != 0) m_halfUnit = bytes.back();
}

TLineBreak TLineBreakJudge::Verdict(bool atEnd) const noexcept {
  TLineBreakCounts counts = m_counts;
  if (m_crPending && atEnd) ++counts.cr;
  return counts.Most();
}

TLineBreak JudgeLineBreaksOfFile(int fd, std::uint64_t from, TByteForm form) {
  TLineBreakJudge judge(form);
  ReadPieces(fd, from, UINT64_MAX, [&judge](std::string_view piece) {
    judge.Take(piece);
    return !judge.Ended();
  });
  return judge.Verdict();
}

}  // namespace vellumtrim
