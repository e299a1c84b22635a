#include "files/line_break_judge.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "files/huge_buffer.h"
#include "files/line_breaks.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;

}  // namespace

void TLineBreakJudge::Take(std::string_view bytes) noexcept {
  if (IsUtf16(m_form)) {
    TakeUtf16(bytes);
    return;
  }
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (m_crPending && p < end) {
    m_crPending = false;
    if (*p == '\n') {
      ++m_counts.crLf;
      ++p;
    } else {
      ++m_counts.cr;
    }
  }
  while (p < end && !m_ended) {
    const char* lineEnd = FindLineBreak(p, end);
    if (lineEnd == end) return;
    if (*lineEnd == '\0') {
      m_ended = true;
      return;
    }
    if (*lineEnd == '\r' && lineEnd + 1 == end) {
      m_crPending = true;
      return;
    }
    m_counts.Count(lineEnd, end);
    p = lineEnd + (*lineEnd == '\r' && lineEnd[1] == '\n' ? 2 : 1);
  }
}

void TLineBreakJudge::TakeUtf16(std::string_view bytes) noexcept {
  const bool littleEnd = m_form == TByteForm::Utf16Le;
  const auto unitOf = [littleEnd](char first, char second) {
    const auto a = static_cast<unsigned char>(first);
    const auto b = static_cast<unsigned char>(second);
    return static_cast<char16_t>(littleEnd ? a | (b << 8) : (a << 8) | b);
  };
  std::size_t i = 0;
  if (m_halfUnit && !bytes.empty()) {
    TakeUnit(unitOf(*m_halfUnit, bytes[0]));
    m_halfUnit.reset();
    i = 1;
  }
  for (; i + 1 < bytes.size() && !m_ended; i += 2) TakeUnit(unitOf(bytes[i], bytes[i + 1]));
  if (i < bytes.size() && !m_ended) m_halfUnit = bytes[i];
}

void TLineBreakJudge::TakeUnit(char16_t unit) noexcept {
  if (m_ended) return;
  if (m_crPending) {
    m_crPending = false;
    if (unit == u'\n') {
      ++m_counts.crLf;
      return;
    }
    ++m_counts.cr;
  }
  if (unit == 0) {
    m_ended = true;
  } else if (unit == u'\r') {
    m_crPending = true;
  } else if (unit == u'\n') {
    ++m_counts.lf;
  }
}

TLineBreak TLineBreakJudge::Verdict(bool atEnd) const noexcept {
  TLineBreakCounts counts = m_counts;
  if (m_crPending && atEnd) ++counts.cr;
  return counts.Most();
}

TLineBreak JudgeLineBreaksOfFile(int fd, std::uint64_t from, TByteForm form) {
  TLineBreakJudge judge(form);
  THugeBuffer buffer(kReadBytes);
  for (std::uint64_t at = from; !judge.Ended();) {
    const ssize_t n = pread(fd, buffer.Data(), kReadBytes, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      EReadError failure("Stream read error");
      failure.SetDetail(std::strerror(errno));
      throw failure;
    }
    if (n == 0) break;
    judge.Take({buffer.Data(), static_cast<std::size_t>(n)});
    at += static_cast<std::uint64_t>(n);
  }
  return judge.Verdict();
}

}  // namespace vellumtrim
