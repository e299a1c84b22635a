/*
 * Gathers the keys of a list's lines so that other lines can be looked up among them or set beside
 * them in sorted order. The constructor appends the keys to one string and their ends to a vector;
 * if they fit the bound, they are thinned to distinct keys and indexed by a table. Otherwise they
 * go out as sorted runs, merged down to the one file that Walk reads. m_sorted tells the two
 * outcomes apart, and a mutex guards the sharing of finished lists by name.
 */
#include "core/list_members.h"

#include <algorithm>
#include <new>
#include <queue>
#include <utility>

#include "core/errors.h"
#include "core/line_list_limits.h"

namespace vellumtrim {
namespace {

// Runs that are merged into one before another is made, so that few files are open at once.
constexpr std::size_t kMostRuns = 64;
constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;
constexpr std::size_t kLeastReadBuffer = std::size_t{64} << 10;
constexpr std::size_t kWalkBuffer = std::size_t{1} << 20;

// The length goes first, in 4 bytes, so a key may be empty or hold any byte, a line break too.
void WriteKey(TTemporaryFile& file, std::string_view key) {
  file.WriteNumber(key.size(), 4);
  file.Write(key);
}

template <typename TFile>
bool ReadKey(TFile& file, std::string& key) {
  key.clear();
  uint64_t length = 0;
  // No further length is taken as the ordinary end of a run; a length without its bytes is an
  // error.
  if (!file.ReadNumber(4, length)) return false;
  if (!file.Read(length, key)) throw EReadError("Cannot read a temporary file");
  return true;
}

}  // namespace

TListMembers::TListMembers(const TLineSource& source, TLineKeys keys, std::size_t memory)
    : m_keys(std::move(keys)), m_memory(memory) {
  try {
    const TLineKey key = m_keys ? m_keys() : TLineKey();
    source([&](std::string_view line) {
      // The other half of the bound is for the text's growth and for sorting what is held.
      if (m_memory != 0 && !m_ends.empty() &&
          m_text.size() + line.size() + (m_ends.size() + 1) * kBytesAKey > m_memory / 2) {
        // With m_memory 1000 and 48 bytes a key, six keys of 100 bytes in all and a line of 70
        // give 170 + 7 * 48 = 506, over 500: the six go out and the line begins the next run.
        SpillRun();
      }
      if (key) {
        key(line, m_text);
      } else {
        m_text.append(line);
      }
      m_ends.push_back(m_text.size());
    });
    if (m_runs.empty()) {
      KeepFirstOfEach();
      const std::size_t count = m_ends.size();
      m_table = TKeyTable(
          count, [this](std::size_t i) { return KeyAt(i); }, nullptr, 0, 2 * count);
      return;
    }
    if (!m_ends.empty()) SpillRun();
    if (m_runs.size() > 1) MergeRuns();
    m_sorted = std::move(m_runs.front());
    m_runs.clear();
    m_sorted->EndWriting();
    m_text = {};
    m_ends = {};
  } catch (const std::bad_alloc&) {
    ThrowUnableToInsert();
  }
}

TListMembers::~TListMembers() = default;

// Ends 2, 2, 5 give bytes 0 to 1, then an empty key, then bytes 2 to 4.
std::string_view TListMembers::KeyAt(std::size_t i) const noexcept {
  const std::size_t start = i == 0 ? 0 : m_ends[i - 1];
  return std::string_view(m_text).substr(start, m_ends[i] - start);
}

// The first of each key alone, one after another: a list of repeated lines then takes a table
// and a text no bigger than its distinct keys, and more of them are found in the cache.
void TListMembers::KeepFirstOfEach() {
  const std::size_t count = m_ends.size();
  std::vector<uint8_t> firsts(count);
  {
    // The block frees this table before the second text grows.
    const TKeyTable all(
        count, [this](std::size_t i) { return KeyAt(i); }, firsts.data(), 0, 2 * count);
  }
  std::string text;
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < count; ++i) {
    if (firsts[i] == 0) continue;
    text.append(KeyAt(i));
    ends.push_back(text.size());
  }
  m_text = std::move(text);
  m_ends = std::move(ends);
}

// The keys held go to a run of their own, sorted, each once.
void TListMembers::SpillRun() {
  std::vector<std::string_view> keys(m_ends.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i] = std::string_view(m_text).substr(start, m_ends[i] - start);
    start = m_ends[i];
  }
  // MergeRuns relies on this order: it compares the heads of the runs in the same one.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  auto run = std::make_unique<TTemporaryFile>(kWriteBuffer);
  for (const std::string_view k : keys) WriteKey(*run, k);
  m_runs.push_back(std::move(run));
  m_text.clear();
  m_ends.clear();
  if (m_runs.size() == kMostRuns) MergeRuns();
}

// The runs merged into one, each key once.
void TListMembers::MergeRuns() {
  for (auto& run : m_runs) {
    // With 64 runs, 64 MiB gives each 512 KiB; 1 MiB would give 8 KiB, so the floor of 64 KiB
    // holds.
    run->StartReading(std::max(kLeastReadBuffer, m_memory / 2 / m_runs.size()));
  }
  std::vector<std::string> heads(m_runs.size());
  // Reversed, since the queue gives its greatest element first. heads[r] may change only while r
  // is out of the queue, hence the pop before the next read.
  auto after = [&heads](std::size_t a, std::size_t b) { return heads[a] > heads[b]; };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(after)> queue(after);
  for (std::size_t r = 0; r < m_runs.size(); ++r) {
    if (ReadKey(*m_runs[r], heads[r])) queue.push(r);
  }
  auto merged = std::make_unique<TTemporaryFile>(kWriteBuffer);
  std::string previous;
  // Needed for an empty key, which equals the initial previous and would otherwise be lost.
  bool first = true;
  while (!queue.empty()) {
    const std::size_t r = queue.top();
    queue.pop();
    if (first || heads[r] != previous) {
      WriteKey(*merged, heads[r]);
      previous = heads[r];
      first = false;
    }
    if (ReadKey(*m_runs[r], heads[r])) queue.push(r);
  }
  m_runs.clear();
  m_runs.push_back(std::move(merged));
}

// Needs InMemory() to be false, as m_sorted is null otherwise. Each walk has its own reader, but
// copies of one returned function share its place.
std::function<bool(std::string& key)> TListMembers::Walk() const {
  auto reader = std::make_shared<TTemporaryFileReader>(*m_sorted, kWalkBuffer);
  return [reader](std::string& key) { return ReadKey(*reader, key); };
}

std::size_t TListMembers::Bytes() const noexcept {
  return m_text.capacity() + m_ends.capacity() * sizeof(std::size_t) + m_table.Bytes();
}

// prepare runs under the lock: asks for other names wait too, and it must not call this object
// again.
std::shared_ptr<const TListMembers> TPreparedLists::Of(
    const std::string& name, const std::function<std::shared_ptr<const TListMembers>()>& prepare) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  std::shared_ptr<const TListMembers>& list = m_lists[name];
  if (!list) list = prepare();
  return list;
}

std::size_t TPreparedLists::Bytes() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  std::size_t bytes = 0;
  for (const auto& [name, list] : m_lists) bytes += list ? list->Bytes() : 0;
  return bytes;
}

}  // namespace vellumtrim
