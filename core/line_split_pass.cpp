// TLineList::SplitLines: each line replaced by the lines a rule gives, a long list cut into
// parts that threads split at once, each with a copy of the rule, joined in order.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/line_keep_pass.h"
#include "core/line_list.h"
#include "core/line_list_limits.h"
#include "core/line_records.h"
#include "core/pass_threads.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

using TSplit = std::function<std::span<const std::string_view>(std::string_view)>;

// A rule that splits asks a pattern of the lines it is given, which costs far more a line than a
// filter's search: a list this long already gains from threads.
constexpr std::size_t kLinesForSplitThreads = kUnitsPerReport;

// What the lines of one part gave: their records without users yet, so that a cancel or a
// failure leaves nothing to give back, and where the marked line's first went.
struct TSplitPart {
  std::vector<TLineRecord> records;
  int32_t marked = TLineList::kNoLine;
  std::exception_ptr error;
};

// Splits the lines from first up to last into part, a report's worth at a time, and with holds
// only those it finds, right after the search has read them; report(i) is told before each
// report's worth, i lines on from first, and may throw. Stops early when stop is set.
template <typename TReport>
void SplitPart(const TSplit& split, const TLineMatcher* holds, const TLineView& lines,
               std::size_t first, std::size_t last, int32_t marked, const std::atomic<bool>& stop,
               TSplitPart& part, TReport report) {
  const auto splitLine = [&](std::size_t i) {
    const TLineRecord old = lines.RecordAt(i);
    const std::size_t before = part.records.size();
    for (const std::string_view piece : split({old.data, old.length})) {
      part.records.push_back({piece.data(), static_cast<uint32_t>(piece.size()), old.anchor});
    }
    if (static_cast<int32_t>(i) == marked && part.records.size() > before) {
      part.marked = static_cast<int32_t>(before);
    }
  };
  std::vector<uint32_t> hits;
  for (std::size_t next = first; next < last && !stop.load(std::memory_order_relaxed);) {
    report(next - first);
    const std::size_t limit = std::min(last, next + kUnitsPerReport);
    if (holds == nullptr) {
      for (; next < limit; ++next) splitLine(next);
      continue;
    }
    hits.clear();
    FindHits(*holds, lines, next, limit, stop, hits, [](std::size_t) {});
    for (const uint32_t hit : hits) splitLine(hit);
    next = limit;
  }
}

}  // namespace

// The first part is split here, with the reports, so that a cancel stops it and the others;
// each later part on a thread of its own with a copy of the rule and a twin of the matcher (each
// serves one thread at a time), or here after the first when no thread can be had. The error of
// the first part in order that failed is thrown, as one thread's pass would throw it.
void TLineList::SplitLines(const TSplit& split, const TLineMatcher* holds) {
  const TLineView& lines = m_table->View();
  const std::size_t count = lines.count;
  if (holds != nullptr && count > 0) RankBytesOfLines(*holds, lines, count);
  const std::size_t wanted = count >= kLinesForSplitThreads ? PassThreads() : 1;
  std::optional<TMatcherParts> matchers;
  std::vector<std::size_t> bounds;
  std::vector<TSplitPart> parts;
  std::vector<std::optional<TSplit>> copies;
  try {
    if (holds != nullptr) {
      matchers.emplace(*holds, wanted, count);
      bounds = matchers->Bounds();
    } else {
      for (std::size_t k = 0; k < wanted; ++k) bounds.push_back(count / wanted * k);
      bounds.push_back(count);
    }
    parts.resize(bounds.size() - 1);
    copies.resize(parts.size());
    for (std::size_t k = 1; k < parts.size(); ++k) copies[k].emplace(split);
  } catch (const std::bad_alloc&) {
    ThrowUnableToInsert();
  }
  const std::size_t used = parts.size();
  std::atomic<bool> stop{false};
  // All parts go at about the same pace, so the share done is the first part's.
  const auto reportShare = [&](std::size_t done) {
    ReportWorkProgress(std::min(count, done * used), count);
  };
  const auto splitPart = [&](std::size_t k, auto report) {
    try {
      SplitPart(k == 0 ? split : *copies[k], matchers ? &matchers->MatcherOf(k) : nullptr, lines,
                bounds[k], bounds[k + 1], m_marked, stop, parts[k], report);
    } catch (...) {
      parts[k].error = std::current_exception();
    }
  };
  {
    TPassThreads threads{&stop, {}};
    std::vector<std::size_t> leftOver;
    for (std::size_t k = 1; k < used; ++k) {
      if (!threads.Start([&, k] { splitPart(k, [](std::size_t) {}); })) leftOver.push_back(k);
    }
    splitPart(0, reportShare);
    // A cancel or a failure of the first part stops the others: it is thrown first below.
    if (parts[0].error) {
      stop = true;
    } else {
      for (const std::size_t k : leftOver) splitPart(k, reportShare);
    }
    threads.Join();
  }
  std::size_t total = 0;
  int32_t marked = kNoLine;
  for (const TSplitPart& part : parts) {
    if (part.error) {
      try {
        std::rethrow_exception(part.error);
      } catch (const std::bad_alloc&) {
        ThrowUnableToInsert();
      }
    }
    if (part.marked != kNoLine) marked = static_cast<int32_t>(total) + part.marked;
    total += part.records.size();
  }
  if (total > kMaxLines) ThrowUnableToInsert();
  std::unique_ptr<TLineRecords> made = TLineRecords::FreshFromSpare(m_table->SharedStore(), total);
  TTextStore& store = m_table->Store();
  TLineRecord* out = made->Data();
  for (const TSplitPart& part : parts) {
    for (const TLineRecord& record : part.records) {
      store.AddUser(record.data, record.length, record.anchor);
      *out++ = record;
    }
  }
  made->TakeLines(total);
  m_table = std::move(made);
  m_marked = marked;
  NotifyReset();
}

}  // namespace vellumtrim
