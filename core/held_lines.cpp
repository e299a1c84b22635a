#include "core/held_lines.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <queue>
#include <utility>

#include "core/available_cores.h"
#include "core/line_sort.h"
#include "core/run_parts.h"

namespace vellumtrim {
namespace {

// Runs that are merged into one before another is made, so that few files are open at once.
constexpr std::size_t kMostRuns = 64;
constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;
constexpr std::size_t kLeastReadBuffer = std::size_t{64} << 10;
// What a sort's work takes a line held, and the most it keeps beside it for the rest.
constexpr std::size_t kSortBytesALine = 56;
constexpr std::size_t kSortReserve = std::size_t{256} << 20;
// The most bytes of lines whose keys are made at once.
constexpr std::size_t kMostKeyedAtOnce = std::size_t{64} << 20;
// A key that is the line itself is not written twice.
constexpr uint64_t kKeyIsTheLine = UINT32_MAX;

// A run's next record, read ahead for the merge.
struct TRunHead {
  std::string key;
  std::string line;
  uint64_t place = 0;
  bool keyIsTheLine = false;  // a sort's record with no key of its own

  std::string_view Key() const noexcept { return keyIsTheLine ? line : key; }
};

// The lines of records whose bytes stand one after another in text, each record pointed at its
// bytes where the text is now: it moves as it grows.
TLineView ViewOf(const THugeArray<char>& text, THugeArray<TLineRecord>& records) noexcept {
  const char* at = text.Data();
  for (TLineRecord& record : records) {
    record.data = at;
    at += record.length;
  }
  TLineView lines;
  lines.records = records.Data();
  lines.count = records.Size();
  return lines;
}

}  // namespace

THeldLines::THeldLines(const TWholeListRule& rule, std::size_t memory)
    : m_rule(rule), m_keyed(memory != 0 ? rule.KeyedOrder() : nullptr), m_memory(memory) {
  if (m_keyed != nullptr && m_keyed->keys &&
      m_keyed->method == TWholeListRule::TKeyedOrder::TMethod::Sort) {
    m_keyMaker = std::make_unique<TKeyMaker>(m_keyed->keys);
  } else if (m_keyed != nullptr && m_keyed->keys) {
    m_key = m_keyed->keys();
  }
  if (m_keyed != nullptr && m_keyed->method != TWholeListRule::TKeyedOrder::TMethod::Sort) {
    m_keySort = SortRule(m_keyed->keys, false);
  }
  if (m_keyed != nullptr && !m_keyed->keys &&
      m_keyed->method == TWholeListRule::TKeyedOrder::TMethod::Sort) {
    m_distinct = std::make_unique<TLineGroups>();
  }
}

THeldLines::~THeldLines() = default;

void THeldLines::Take(std::string_view line) {
  if (m_distinct) {
    TakeDistinct(line);
    return;
  }
  if (m_keyed != nullptr && !m_records.Empty() && Full(line.size())) {
    SpillRun();
  }
  const std::size_t at = m_text.Size();
  m_text.Resize(at + line.size());
  if (!line.empty()) std::memcpy(m_text.Data() + at, line.data(), line.size());
  // Where the line lies is noted once the text has stopped moving (View).
  m_records.PushBack({nullptr, static_cast<uint32_t>(line.size()), TTextStore::kNoAnchor});
  m_heldBytes += line.size() + kBytesALine;
  if (m_keyMaker) {
    // The keys, made a few lines at a time, count against the bound as the lines do.
    m_unkeyedBytes += line.size() + kBytesALine;
    if (m_unkeyedBytes >= std::min(m_memory / 32, kMostKeyedAtOnce)) {
      MakeKeys();
      if (Full(0)) SpillRun();
    }
  }
}

bool THeldLines::Full(std::size_t line) const noexcept {
  const std::size_t held = m_heldBytes + line + kBytesALine;
  if (m_keyed->method != TWholeListRule::TKeyedOrder::TMethod::Sort) {
    return held > m_memory / 2;  // the other half for the work of sorting what is held
  }
  // A sort's work is a few arrays of the lines' count; the buffers beside it, of the runs and
  // of the output, and the keys of the lines to come, are much the same at any size.
  const std::size_t reserve = std::min(m_memory / 4, kSortReserve);
  return held + (m_records.Size() + 1) * kSortBytesALine > m_memory - reserve;
}

void THeldLines::TakeDistinct(std::string_view line) {
  const uint32_t group = m_distinct->AddOne(line, [&](uint32_t g) {
    const TGroupLine& first = m_distinctLines[g];
    return std::string_view(m_distinctText.Data() + first.offset, first.length);
  });
  if (group < m_repeats.size()) {
    ++m_repeats[group];
    return;
  }
  const std::size_t at = m_distinctText.Size();
  m_distinctText.Resize(at + line.size());
  if (!line.empty()) std::memcpy(m_distinctText.Data() + at, line.data(), line.size());
  m_distinctLines.push_back({at, static_cast<uint32_t>(line.size())});
  m_repeats.push_back(1);
  if (DistinctFull()) SpillRun();
}

// The distinct lines, their records for the sort and the sort's work count against the bound.
bool THeldLines::DistinctFull() const noexcept {
  const std::size_t reserve = std::min(m_memory / 4, kSortReserve);
  const std::size_t held = m_distinctText.Size() + m_distinct->Bytes() +
                           m_distinctLines.capacity() * sizeof(TGroupLine) +
                           m_repeats.capacity() * sizeof(uint64_t) +
                           m_distinctLines.size() * (kBytesALine + kSortBytesALine);
  return held > m_memory - reserve;
}

// Each distinct line in the sort's order, with how often it came.
void THeldLines::HandOnDistinct(const std::function<void(std::string_view, uint64_t)>& each) {
  THugeArray<TLineRecord> records(m_distinctLines.size());
  for (std::size_t g = 0; g < m_distinctLines.size(); ++g) {
    records[g] = {m_distinctText.Data() + m_distinctLines[g].offset, m_distinctLines[g].length,
                  TTextStore::kNoAnchor};
  }
  TLineView lines;
  lines.records = records.Data();
  lines.count = records.Size();
  for (const uint32_t g : m_rule.Arrange(lines)) each(lines.LineAt(g), m_repeats[g]);
}

// The lines taken since the last call each find their group, and the groups they begin their
// keys.
void THeldLines::MakeKeys() {
  const std::size_t first = m_groupOf.Size();
  if (first == m_records.Size()) return;
  const std::size_t groupsBefore = m_groupLines.Size();
  m_groupOf.Resize(m_records.Size());
  THugeArray<TLineRecord> begun;  // the first lines of the groups begun here
  const auto begin = [&](std::size_t place) {
    const TLineRecord& record = m_records[place];
    m_groupLines.PushBack({static_cast<std::size_t>(record.data - m_text.Data()), record.length});
    begun.PushBack(record);
  };
  std::size_t offset = m_keyedTextBytes;
  for (std::size_t i = first; i < m_records.Size(); ++i) {
    m_records[i].data = m_text.Data() + offset;
    offset += m_records[i].length;
  }
  m_keyedTextBytes = offset;
  if (m_grouping) {
    FindGroups(first);
    for (std::size_t i = first; i < m_records.Size(); ++i) {
      if (m_groupOf[i] == m_groupLines.Size()) begin(i);
    }
  } else {
    for (std::size_t i = first; i < m_records.Size(); ++i) {
      m_groupOf[i] = static_cast<uint32_t>(m_groupLines.Size());
      begin(i);
    }
  }
  if (m_grouping && !GroupsPay(m_groupLines.Size(), m_records.Size(), true)) {
    m_grouping = false;
    m_groupParts.clear();
  }
  TLineView lines;
  lines.records = begun.Data();
  lines.count = begun.Size();
  const std::size_t before = m_keyText.Size();
  if (lines.count != 0) m_keyMaker->Make(lines, 0, m_keyText, m_keyRecords);
  const std::size_t groups = m_groupLines.Size() - groupsBefore;
  m_heldBytes += m_keyText.Size() - before + groups * (kBytesALine + sizeof(TGroupLine)) +
                 (m_records.Size() - first) * sizeof(uint32_t);
  // The table as it is now counts in place of what it was.
  m_heldBytes = m_heldBytes - m_groupsBytes + GroupPartsBytes();
  m_groupsBytes = GroupPartsBytes();
  m_unkeyedBytes = 0;
}

TLineView THeldLines::KeyView() noexcept { return ViewOf(m_keyText, m_keyRecords); }

// The groups of the lines from first on, each line's number among all the groups in m_groupOf,
// a new group's the count of groups before it. The lines are dealt by their hashes to the parts,
// each part's in their order, then each part finds its lines' groups on a thread of its own,
// and the new groups are numbered in the order of their first lines.
void THeldLines::FindGroups(std::size_t first) {
  constexpr std::size_t kParts = 64;
  constexpr unsigned kPartShift = 58;
  constexpr std::size_t kLinesPerThread = std::size_t{1} << 16;
  if (m_groupParts.empty()) m_groupParts.resize(kParts);
  const std::size_t count = m_records.Size() - first;
  const std::size_t threads = std::clamp<std::size_t>(count / kLinesPerThread, 1, AvailableCores());
  const auto lineAt = [&](std::size_t k) {
    return std::string_view(m_records[first + k].data, m_records[first + k].length);
  };
  const auto bounds = [&](std::size_t thread) { return count * thread / threads; };
  std::vector<uint8_t> partOf(count);
  std::vector<std::vector<std::vector<uint32_t>>> dealt(threads);
  RunParts(threads, [&](std::size_t thread) {
    dealt[thread].resize(kParts);
    for (std::size_t k = bounds(thread); k < bounds(thread + 1); ++k) {
      const auto part = static_cast<uint8_t>(TKeyTable::Hash(lineAt(k)) >> kPartShift);
      partOf[k] = part;
      dealt[thread][part].push_back(static_cast<uint32_t>(k));
    }
  });
  std::vector<uint32_t> localOf(count);
  std::atomic<std::size_t> nextPart{0};
  RunParts(threads, [&](std::size_t) {
    std::vector<uint32_t> places;
    for (std::size_t p; (p = nextPart++) < kParts;) {
      places.clear();
      for (const auto& share : dealt) places.insert(places.end(), share[p].begin(), share[p].end());
      TGroupPart& part = m_groupParts[p];
      part.groups.AddAll(
          places.size(), [&](std::size_t j) { return lineAt(places[j]); },
          [&](uint32_t local) {
            const TGroupLine& line = part.firstLines[local];
            return std::string_view(m_text.Data() + line.offset, line.length);
          },
          [&](std::size_t j, uint32_t local) {
            if (local == part.firstLines.size()) {
              const std::string_view line = lineAt(places[j]);
              part.firstLines.push_back({static_cast<std::size_t>(line.data() - m_text.Data()),
                                         static_cast<uint32_t>(line.size())});
            }
            localOf[places[j]] = local;
          });
    }
  });
  auto groups = static_cast<uint32_t>(m_groupLines.Size());
  for (std::size_t k = 0; k < count; ++k) {
    TGroupPart& part = m_groupParts[partOf[k]];
    if (localOf[k] == part.numbers.size()) part.numbers.push_back(groups++);
    m_groupOf[first + k] = part.numbers[localOf[k]];
  }
}

std::size_t THeldLines::GroupPartsBytes() const noexcept {
  std::size_t bytes = 0;
  for (const TGroupPart& part : m_groupParts) {
    bytes += part.groups.Bytes() + part.firstLines.capacity() * sizeof(TGroupLine) +
             part.numbers.capacity() * sizeof(uint32_t);
  }
  return bytes;
}

// The places of the held lines in the order of their groups' keys.
std::vector<uint32_t> THeldLines::KeyedOrder() {
  MakeKeys();
  return SortedByGroupKeys(KeyView(), m_groupOf.Data(), m_groupOf.Size(), m_keyed->reverse);
}

TLineView THeldLines::View() noexcept { return ViewOf(m_text, m_records); }

void THeldLines::Release() noexcept {
  m_text.Clear();
  m_records.Clear();
  m_keyText.Clear();
  m_keyRecords.Clear();
  m_groupParts.clear();
  m_groupOf.Clear();
  m_groupLines.Clear();
  m_heldBytes = m_unkeyedBytes = m_keyedTextBytes = m_groupsBytes = 0;
  if (m_distinct) {
    m_distinct = std::make_unique<TLineGroups>();
    m_distinctText.Clear();
    m_distinctLines.clear();
    m_repeats.clear();
  }
}

// The lines held go to a run of their own, sorted: whole for a sort, the first place of each key
// for the first of each key, the place of every line for the members of another list; but for
// a sort, the lines go to the file of every line as well.
void THeldLines::SpillRun() {
  const TLineView lines = View();
  auto run = std::make_unique<TTemporaryFile>(kWriteBuffer);
  std::string key;
  if (m_distinct) {
    HandOnDistinct([&](std::string_view line, uint64_t repeats) {
      for (uint64_t k = 0; k < repeats; ++k) {
        run->WriteNumber(kKeyIsTheLine, 4);
        run->WriteNumber(line.size(), 4);
        run->Write(line);
      }
    });
    for (const uint64_t repeats : m_repeats) m_spilledLines += repeats;
  } else if (m_keyMaker) {
    const std::vector<uint32_t> order = KeyedOrder();
    const TLineView keys = KeyView();
    for (const uint32_t place : order) {
      const std::string_view groupKey = keys.LineAt(m_groupOf[place]);
      run->WriteNumber(groupKey.size(), 4);
      run->WriteNumber(lines.LineAt(place).size(), 4);
      run->Write(groupKey);
      run->Write(lines.LineAt(place));
    }
  } else if (m_keyed->method == TWholeListRule::TKeyedOrder::TMethod::Sort) {
    for (const uint32_t place : m_rule.Arrange(lines)) {
      const std::string_view line = lines.LineAt(place);
      run->WriteNumber(kKeyIsTheLine, 4);
      run->WriteNumber(line.size(), 4);
      run->Write(line);
    }
  } else {
    if (!m_allLines) m_allLines = std::make_unique<TTemporaryFile>(kWriteBuffer);
    for (std::size_t i = 0; i < lines.count; ++i) {
      m_allLines->WriteNumber(lines.LineAt(i).size(), 4);
      m_allLines->Write(lines.LineAt(i));
    }
    const bool firstOnly = m_keyed->method == TWholeListRule::TKeyedOrder::TMethod::FirstOfEach;
    std::string previous;
    bool first = true;
    for (const uint32_t place : m_keySort->Arrange(lines)) {
      const std::string_view line = lines.LineAt(place);
      key.clear();
      if (m_key) {
        m_key(line, key);
      } else {
        key.assign(line);
      }
      if (firstOnly && !first && key == previous)
        continue;  // only the first of a key within the run
      first = false;
      run->WriteNumber(key.size(), 4);
      run->WriteNumber(m_spilledLines + place, 8);
      run->Write(key);
      if (firstOnly) previous = key;
    }
  }
  m_spilledLines += lines.count;
  m_runs.push_back(std::move(run));
  Release();
  if (m_runs.size() == kMostRuns) MergeIntoOneRun();
}

void THeldLines::HandOn(const std::function<void(std::string_view)>& next) {
  if (m_distinct && m_runs.empty()) {
    HandOnDistinct([&](std::string_view line, uint64_t repeats) {
      for (uint64_t k = 0; k < repeats; ++k) next(line);
    });
    Release();
    return;
  }
  if (m_distinct) {
    if (!m_distinctLines.empty()) SpillRun();
    MergeSortedRuns(next);
    return;
  }
  if (m_runs.empty()) {
    const TLineView lines = View();
    const std::vector<uint32_t> order = m_keyMaker ? KeyedOrder() : m_rule.Arrange(lines);
    // The lines and their records lie anywhere in memory: a record is asked for some lines
    // before its line is, and the line's first cache lines some lines before it is copied.
    constexpr std::size_t kAhead = 16;
    constexpr std::size_t kCacheLine = 64;
    constexpr std::size_t kMostAsked = 4 * kCacheLine;
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k + 2 * kAhead < order.size()) __builtin_prefetch(&m_records[order[k + 2 * kAhead]]);
      if (k + kAhead < order.size()) {
        const TLineRecord& ahead = m_records[order[k + kAhead]];
        const std::size_t reach = std::min<std::size_t>(ahead.length, kMostAsked);
        for (std::size_t at = 0; at <= reach; at += kCacheLine) __builtin_prefetch(ahead.data + at);
      }
      next(lines.LineAt(order[k]));
    }
    Release();
    return;
  }
  if (!m_records.Empty()) SpillRun();
  if (m_keyed->method == TWholeListRule::TKeyedOrder::TMethod::Sort) {
    MergeSortedRuns(next);
    return;
  }
  std::vector<bool> kept(m_spilledLines);
  if (m_keyed->method == TWholeListRule::TKeyedOrder::TMethod::Members) {
    MarkMembers(kept);
  } else {
    MarkFirstOfEach(kept);
  }
  m_allLines->StartReading(std::max(kLeastReadBuffer, m_memory / 2));
  std::string line;
  for (uint64_t place = 0; place < m_spilledLines; ++place) {
    uint64_t length = 0;
    line.clear();
    if (!m_allLines->ReadNumber(4, length) || !m_allLines->Read(length, line)) {
      throw EReadError("Cannot read a temporary file");
    }
    if (kept[place]) next(line);
  }
  m_allLines.reset();
}

namespace {

// Reads a run's next record: a sort's (key and line) or a first place's (key and place).
bool ReadHead(TTemporaryFile& run, bool sorted, TRunHead& head) {
  uint64_t keyLength = 0;
  if (!run.ReadNumber(4, keyLength)) return false;
  head.key.clear();
  head.line.clear();
  bool read = true;
  if (sorted) {
    uint64_t lineLength = 0;
    head.keyIsTheLine = keyLength == kKeyIsTheLine;
    read = run.ReadNumber(4, lineLength) && (head.keyIsTheLine || run.Read(keyLength, head.key)) &&
           run.Read(lineLength, head.line);
  } else {
    read = run.ReadNumber(8, head.place) && run.Read(keyLength, head.key);
  }
  if (!read) throw EReadError("Cannot read a temporary file");
  return true;
}

// The runs merged by their keys, equal keys in the order of the runs: each record to take.
template <typename TTake>
void MergeRuns(std::vector<std::unique_ptr<TTemporaryFile>>& runs, std::size_t memory, bool sorted,
               bool reverse, TTake take) {
  for (auto& run : runs) {
    run->StartReading(std::max(kLeastReadBuffer, memory / 2 / runs.size()));
  }
  std::vector<TRunHead> heads(runs.size());
  auto after = [&](std::size_t a, std::size_t b) {  // whether run a's head comes after b's
    const int order = heads[a].Key().compare(heads[b].Key());
    if (order != 0) return reverse ? order < 0 : order > 0;
    return a > b;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(after)> queue(after);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (ReadHead(*runs[r], sorted, heads[r])) queue.push(r);
  }
  while (!queue.empty()) {
    const std::size_t r = queue.top();
    queue.pop();
    take(heads[r]);
    if (ReadHead(*runs[r], sorted, heads[r])) queue.push(r);
  }
}

}  // namespace

// The runs merged into one of the same form: for the first of each key, its first place alone.
void THeldLines::MergeIntoOneRun() {
  auto merged = std::make_unique<TTemporaryFile>(kWriteBuffer);
  const bool sorted = m_keyed->method == TWholeListRule::TKeyedOrder::TMethod::Sort;
  const bool firstOnly = m_keyed->method == TWholeListRule::TKeyedOrder::TMethod::FirstOfEach;
  std::string previous;
  bool first = true;
  MergeRuns(m_runs, m_memory, sorted, sorted && m_keyed->reverse, [&](const TRunHead& head) {
    if (sorted) {
      merged->WriteNumber(head.keyIsTheLine ? kKeyIsTheLine : head.key.size(), 4);
      merged->WriteNumber(head.line.size(), 4);
      if (!head.keyIsTheLine) merged->Write(head.key);
      merged->Write(head.line);
      return;
    }
    if (firstOnly && !first && head.key == previous) return;
    first = false;
    if (firstOnly) previous = head.key;
    merged->WriteNumber(head.key.size(), 4);
    merged->WriteNumber(head.place, 8);
    merged->Write(head.key);
  });
  m_runs.clear();
  m_runs.push_back(std::move(merged));
}

void THeldLines::MergeSortedRuns(const std::function<void(std::string_view)>& next) {
  MergeRuns(m_runs, m_memory, true, m_keyed->reverse,
            [&next](const TRunHead& head) { next(head.line); });
  m_runs.clear();
}

void THeldLines::MarkFirstOfEach(std::vector<bool>& kept) {
  std::string previous;
  bool first = true;
  MergeRuns(m_runs, m_memory, false, false, [&](const TRunHead& head) {
    if (!first && head.key == previous) return;
    first = false;
    previous = head.key;
    kept[head.place] = true;
  });
  m_runs.clear();
}

// Each line's place, in the order of the keys, set beside the other list's keys, which come in
// the same order: a line stays where its key is among them as the rule wants.
void THeldLines::MarkMembers(std::vector<bool>& kept) {
  const std::function<bool(std::string&)> next = m_keyed->members();
  std::string member;
  bool more = next(member);
  MergeRuns(m_runs, m_memory, false, false, [&](const TRunHead& head) {
    while (more && member < head.key) {
      member.clear();
      more = next(member);
    }
    kept[head.place] = (more && member == head.key) == m_keyed->keepMembers;
  });
  m_runs.clear();
}

}  // namespace vellumtrim
