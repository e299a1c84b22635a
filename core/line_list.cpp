#include "core/line_list.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/huge_memory.h"
#include "core/text_primitives.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kMaxLines = INT32_MAX;
constexpr std::size_t kMaxLineLength = INT32_MAX;
constexpr std::size_t kFirstCapacity = 4096;

[[noreturn]] void ThrowUnableToInsert() { throw EOutOfResources(kUnableToInsertLine); }

// True when the non-empty pieces lie within [data, data + length) in increasing order
// without overlapping, so that moving each down to the end of the one before is safe.
bool InOrderWithin(const TLinePieces& pieces, const char* data, std::size_t length) {
  if (data == nullptr) return false;
  const auto end = reinterpret_cast<std::uintptr_t>(data) + length;
  auto cursor = reinterpret_cast<std::uintptr_t>(data);
  for (int i = 0; i < pieces.count; ++i) {
    const std::string_view part = pieces.part[i];
    if (part.empty()) continue;
    const auto begin = reinterpret_cast<std::uintptr_t>(part.data());
    if (begin < cursor || begin > end || part.size() > end - begin) return false;
    cursor = begin + part.size();
  }
  return true;
}

}  // namespace

TLineList::~TLineList() {
  ReleaseAll();
  UnmapHugeMemory(m_records, m_capacity * sizeof(TRecord));
}

std::string TLineList::GetLine(int32_t index) const {
  if (index < 0 || index >= LineCount()) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return std::string(LineAt(index));
}

void TLineList::Reserve(std::size_t capacity) {
  if (capacity <= m_capacity) return;
  void* grown = m_records == nullptr ? MapHugeMemory(capacity * sizeof(TRecord))
                                     : RemapHugeMemory(m_records, m_capacity * sizeof(TRecord),
                                                       capacity * sizeof(TRecord));
  if (grown == nullptr) ThrowUnableToInsert();
  m_records = static_cast<TRecord*>(grown);
  m_capacity = RoundUpToHugePages(capacity * sizeof(TRecord)) / sizeof(TRecord);
}

void TLineList::Append(TRecord record) {
  if (m_count == m_capacity) {
    if (m_count >= kMaxLines) ThrowUnableToInsert();
    Reserve(std::min(std::max(kFirstCapacity, m_capacity * 2), kMaxLines));
  }
  m_records[m_count++] = record;
}

TLineList::TRecord TLineList::StoreCopy(const TLinePieces& pieces) {
  std::size_t total = 0;
  for (int i = 0; i < pieces.count; ++i) total += pieces.part[i].size();
  if (total == 0) return {nullptr, 0, TTextStore::kNoAnchor};
  if (total > kMaxLineLength) ThrowUnableToInsert();
  const TTextStore::TPlace place = m_store->AllocateLine(total);
  if (place.data == nullptr) ThrowUnableToInsert();
  char* out = place.data;
  for (int i = 0; i < pieces.count; ++i) {
    if (pieces.part[i].empty()) continue;  // an empty view may have no data at all
    std::memcpy(out, pieces.part[i].data(), pieces.part[i].size());
    out += pieces.part[i].size();
  }
  return {place.data, static_cast<uint32_t>(total), place.anchor};
}

void TLineList::ReleaseLine(const TRecord& record) noexcept {
  m_store->RemoveUser(record.data, record.length, record.anchor);
}

void TLineList::ReleaseAll() noexcept {
  // Other versions may hold lines of the same slabs: give up this list's lines one by one.
  // A store of this list alone goes as a whole.
  if (m_store.use_count() > 1) {
    for (std::size_t i = 0; i < m_count; ++i) ReleaseLine(m_records[i]);
  } else {
    m_store->Reset();
  }
  m_count = 0;
}

void TLineList::SetLine(int32_t index, std::string_view text) {
  TLinePieces pieces;
  pieces.part[0] = UpToZero(text);
  pieces.count = 1;
  const TRecord old = m_records[index];
  m_records[index] = StoreCopy(pieces);
  ReleaseLine(old);
  NotifyChanged(index, index);
}

void TLineList::DeleteLine(int32_t index) noexcept {
  if (index < 0 || index >= LineCount()) return;
  ReleaseLine(m_records[index]);
  std::memmove(m_records + index, m_records + index + 1,
               (m_count - static_cast<std::size_t>(index) - 1) * sizeof(TRecord));
  --m_count;
  if (m_marked == index) {
    m_marked = kNoLine;
  } else if (m_marked > index) {
    --m_marked;
  }
  NotifyReset();
}

void TLineList::Clear() noexcept {
  ReleaseAll();
  m_marked = kNoLine;
  NotifyReset();
}

void TLineList::ReplaceAll(const std::vector<std::string_view>& lines) {
  ReleaseAll();
  m_marked = kNoLine;
  struct TNotifyAtEnd {
    TLineList* list;
    ~TNotifyAtEnd() { list->NotifyReset(); }
  } notify{this};
  for (std::string_view line : lines) {
    TLinePieces pieces;
    pieces.part[0] = UpToZero(line);
    pieces.count = 1;
    const TRecord record = StoreCopy(pieces);
    try {
      Append(record);
    } catch (...) {
      ReleaseLine(record);
      throw;
    }
  }
}

void TLineList::KeepLines(const std::function<bool(int32_t, std::string_view)>& keep) {
  std::size_t kept = 0;
  std::size_t next = 0;
  // However the pass ends, the lines not yet looked at close up behind the kept ones. A mark
  // below `next` has been moved already; one on a line not yet looked at moves up with it.
  struct TCloseUp {
    TLineList* list;
    const std::size_t* kept;
    const std::size_t* next;
    ~TCloseUp() {
      if (*kept == *next) return;
      std::memmove(list->m_records + *kept, list->m_records + *next,
                   (list->m_count - *next) * sizeof(TRecord));
      list->m_count -= *next - *kept;
      if (list->m_marked >= 0 && static_cast<std::size_t>(list->m_marked) >= *next) {
        list->m_marked -= static_cast<int32_t>(*next - *kept);
      }
      list->NotifyReset();
    }
  } closeUp{this, &kept, &next};
  for (; next < m_count; ++next) {
    if (next % kUnitsPerReport == 0) ReportWorkProgress(next, m_count);
    const TRecord record = m_records[next];
    const bool keeps = keep(static_cast<int32_t>(next), {record.data, record.length});
    if (static_cast<int32_t>(next) == m_marked) {
      m_marked = keeps ? static_cast<int32_t>(kept) : kNoLine;
    }
    if (keeps) {
      m_records[kept++] = record;
    } else {
      ReleaseLine(record);
    }
  }
}

void TLineList::RewriteLines(const std::function<TLinePieces(std::string_view)>& rewrite) {
  std::size_t done = 0;
  struct TNotifyAtEnd {
    TLineList* list;
    const std::size_t* done;
    ~TNotifyAtEnd() {
      if (*done > 0) list->NotifyChanged(0, static_cast<int32_t>(*done - 1));
    }
  } notify{this, &done};
  for (; done < m_count; ++done) {
    if (done % kUnitsPerReport == 0) ReportWorkProgress(done, m_count);
    const TRecord old = m_records[done];
    const TLinePieces pieces = rewrite({old.data, old.length});
    const std::string_view first = pieces.count > 0 ? pieces.part[0] : std::string_view();
    const bool withinOld = pieces.count == 1 && first.data() >= old.data &&
                           first.data() + first.size() <= old.data + old.length;
    if (pieces.count == 0 || (pieces.count == 1 && first.empty())) {
      m_records[done] = {nullptr, 0, TTextStore::kNoAnchor};
    } else if (withinOld) {
      // A part of the old line: keep its bytes where they are.
      const TRecord cut{first.data(), static_cast<uint32_t>(first.size()), old.anchor};
      m_store->AddUser(cut.data, cut.length, cut.anchor);
      m_records[done] = cut;
    } else if (!m_store->IsShared(old.anchor) && InOrderWithin(pieces, old.data, old.length)) {
      // Parts of the old line in their order (a cut from the middle): close the gaps in
      // place. A copy would also keep the old slab alive for the line's neighbours that are
      // kept in place, and the pass would need twice the memory of the text.
      char* const start = const_cast<char*>(old.data);
      char* out = start;
      for (int i = 0; i < pieces.count; ++i) {
        if (pieces.part[i].empty()) continue;
        std::memmove(out, pieces.part[i].data(), pieces.part[i].size());
        out += pieces.part[i].size();
      }
      const TRecord cut{start, static_cast<uint32_t>(out - start), old.anchor};
      m_store->AddUser(cut.data, cut.length, cut.anchor);
      m_records[done] = cut;
    } else {
      m_records[done] = StoreCopy(pieces);
    }
    ReleaseLine(old);
  }
}

TLineList::TBlockLoader TLineList::BeginReplaceAll(std::size_t bytes) {
  // Everything that may fail comes first, the line table grown in place with the old lines
  // still in it, so that a failure leaves the list as it was and tells nobody.
  Reserve(std::min(bytes / 32 + kFirstCapacity, kMaxLines));
  const TTextStore::TPlace block = m_store->BeginBlock(bytes);
  if (block.data == nullptr) ThrowUnableToInsert();
  // Their slabs are released; the new block keeps its own.
  for (std::size_t i = 0; i < m_count; ++i) ReleaseLine(m_records[i]);
  m_count = 0;
  m_marked = kNoLine;
  return TBlockLoader(*this, block, bytes);
}

void TLineList::TBlockLoader::Append(std::string_view line) {
  if (line.size() > kMaxLineLength) ThrowUnableToInsert();
  m_list->Append({line.empty() ? nullptr : line.data(), static_cast<uint32_t>(line.size()),
                  line.empty() ? TTextStore::kNoAnchor : m_block.anchor});
  m_list->m_store->AddUser(line.data(), line.size(), m_block.anchor);
}

void TLineList::TBlockLoader::Finish() noexcept {
  if (m_list == nullptr) return;
  m_list->m_store->EndBlock(m_block, m_bytes);
  m_list->NotifyReset();
  m_list = nullptr;
}

void TLineList::AddObserver(TLineListObserver* observer) { m_observers.push_back(observer); }

void TLineList::RemoveObserver(TLineListObserver* observer) { std::erase(m_observers, observer); }

std::unique_ptr<TLineList> TLineList::NewVersion() const {
  auto version = std::make_unique<TLineList>();
  version->m_store = m_store;
  return version;
}

std::unique_ptr<TLineList> TLineList::Copy() const {
  std::unique_ptr<TLineList> copy = NewVersion();
  copy->Reserve(m_count);
  if (m_count > 0) std::memcpy(copy->m_records, m_records, m_count * sizeof(TRecord));
  copy->m_count = m_count;
  copy->m_marked = m_marked;
  for (std::size_t i = 0; i < m_count; ++i) {
    m_store->AddUser(m_records[i].data, m_records[i].length, m_records[i].anchor);
  }
  m_store->MarkAllShared();
  return copy;
}

void TLineList::SwapLines(TLineList& other) noexcept {
  std::swap(m_store, other.m_store);
  std::swap(m_records, other.m_records);
  std::swap(m_count, other.m_count);
  std::swap(m_capacity, other.m_capacity);
  std::swap(m_marked, other.m_marked);
  NotifyReset();
  other.NotifyReset();
}

std::vector<uint32_t> TLineList::TextSlabs() const {
  std::vector<bool> used(m_store->SlabCount());
  std::pair<uint32_t, uint32_t> previous{1, 0};  // none
  for (std::size_t i = 0; i < m_count; ++i) {
    const TRecord& r = m_records[i];
    if (r.length == 0 || r.anchor == TTextStore::kNoAnchor) continue;
    const std::pair<uint32_t, uint32_t> slabs = m_store->SlabsOf(r.data, r.length, r.anchor);
    if (slabs == previous) continue;  // neighbouring lines mostly share their slab
    for (uint32_t slab = slabs.first; slab <= slabs.second; ++slab) used[slab] = true;
    previous = slabs;
  }
  std::vector<uint32_t> slabs;
  for (uint32_t slab = 0; slab < used.size(); ++slab) {
    if (used[slab]) slabs.push_back(slab);
  }
  return slabs;
}

void TLineList::NotifyReset() {
  ++m_changes;
  for (TLineListObserver* observer : m_observers) observer->LinesReset();
}

void TLineList::NotifyChanged(int32_t first, int32_t last) {
  ++m_changes;
  for (TLineListObserver* observer : m_observers) observer->LinesChanged(first, last);
}

}  // namespace vellumtrim
