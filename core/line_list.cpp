#include "core/line_list.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>

#include "core/errors.h"
#include "core/huge_memory.h"
#include "core/line_list_limits.h"
#include "core/prefault_thread.h"
#include "core/text_primitives.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

// The addresses a rewrite of a file's lines reserves for their new text: the most that starts
// of 4 bytes can reach. Only what is written is ever memory.
constexpr std::size_t kRewriteBlockBytes = std::size_t{4} << 30;

std::size_t PiecesBytes(const TLinePieces& pieces) noexcept {
  std::size_t total = 0;
  for (int i = 0; i < pieces.count; ++i) total += pieces.part[i].size();
  return total;
}

// Joins the pieces at out; returns where they end.
char* CopyPieces(const TLinePieces& pieces, char* out) noexcept {
  for (int i = 0; i < pieces.count; ++i) {
    if (pieces.part[i].empty()) continue;  // an empty view may have no data at all
    std::memcpy(out, pieces.part[i].data(), pieces.part[i].size());
    out += pieces.part[i].size();
  }
  return out;
}

// Whether the pieces are one part of the old line, which a pass keeps where it is.
bool WithinOld(const TLinePieces& pieces, const char* data, std::size_t length) {
  if (pieces.count != 1) return false;
  const std::string_view part = pieces.part[0];
  return part.data() >= data && part.data() + part.size() <= data + length;
}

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
  UnmapHugeMemory(m_table.records, m_table.capacity * sizeof(TRecord));
}

std::string TLineList::GetLine(int32_t index) const {
  if (index < 0 || index >= LineCount()) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return std::string(LineAt(index));
}

void TLineList::OwnTable() {
  if (!m_table.borrowed && m_table.starts == nullptr) return;
  TRecord* const table = FreshTable();
  {
    TPrefaultThread prefault(reinterpret_cast<char*>(table), m_table.count * sizeof(TRecord));
    for (std::size_t first = 0; first < m_table.count; first += kUnitsPerReport) {
      prefault.Reached(first * sizeof(TRecord));
      const std::size_t last = std::min(m_table.count, first + kUnitsPerReport);
      if (m_table.starts == nullptr) {
        std::memcpy(table + first, m_table.records + first, (last - first) * sizeof(TRecord));
      } else {
        for (std::size_t i = first; i < last; ++i) table[i] = RecordAt(i);
      }
    }
  }
  if (m_table.borrowed) {
    for (std::size_t i = 0; i < m_table.count; ++i) {
      m_table.store->AddUser(table[i].data, table[i].length, table[i].anchor);
    }
  }
  TakeTable(table, m_table.count);
}

TLineList::TRecord* TLineList::FreshTable() {
  void* const table =
      m_table.store->MapMemory(std::max<std::size_t>(m_table.count, 1) * sizeof(TRecord));
  if (table == nullptr) ThrowUnableToInsert();
  return static_cast<TRecord*>(table);
}

void TLineList::TakeTable(TRecord* table, std::size_t count) noexcept {
  const std::size_t mapped =
      RoundUpToHugePages(std::max<std::size_t>(m_table.count, 1) * sizeof(TRecord));
  if (!m_table.borrowed) {
    UnmapHugeMemory(m_table.records, m_table.capacity * sizeof(TRecord));
    UnmapHugeMemory(m_table.starts, m_table.startCapacity * sizeof(uint32_t));
    ReleaseTextHold();
  }
  m_table.starts = nullptr;
  m_table.startCapacity = 0;
  m_table.slabUsers.clear();  // the records hold the users line by line
  m_table.text = nullptr;
  m_table.lastEnd = nullptr;
  m_table.textAnchor = TTextStore::kNoAnchor;
  m_table.records = table;
  m_table.capacity = mapped / sizeof(TRecord);
  m_table.count = count;
  m_table.borrowed = false;
  // A pass that kept few lines gives back the rest of its table.
  const std::size_t needed = RoundUpToHugePages(std::max<std::size_t>(count, 1) * sizeof(TRecord));
  if (needed < mapped) {
    UnmapHugeMemory(reinterpret_cast<char*>(table) + needed, mapped - needed);
    m_table.capacity = needed / sizeof(TRecord);
  }
}

void TLineList::Reserve(std::size_t capacity) {
  OwnTable();
  if (capacity <= m_table.capacity) return;
  void* grown =
      m_table.records == nullptr
          ? m_table.store->MapMemory(capacity * sizeof(TRecord))
          : m_table.store->RemapMemory(m_table.records, m_table.capacity * sizeof(TRecord),
                                       capacity * sizeof(TRecord));
  if (grown == nullptr) ThrowUnableToInsert();
  m_table.records = static_cast<TRecord*>(grown);
  m_table.capacity = RoundUpToHugePages(capacity * sizeof(TRecord)) / sizeof(TRecord);
}

void TLineList::Append(TRecord record) {
  OwnTable();
  if (m_table.count == m_table.capacity) {
    if (m_table.count >= kMaxLines) ThrowUnableToInsert();
    Reserve(std::min(std::max(kFirstLineCapacity, m_table.capacity * 2), kMaxLines));
  }
  m_table.records[m_table.count++] = record;
}

TLineList::TRecord TLineList::StoreCopy(const TLinePieces& pieces) {
  const std::size_t total = PiecesBytes(pieces);
  if (total == 0) return {nullptr, 0, TTextStore::kNoAnchor};
  if (total > kMaxLineLength) ThrowUnableToInsert();
  const TTextStore::TPlace place = m_table.store->AllocateLine(total);
  if (place.data == nullptr) ThrowUnableToInsert();
  CopyPieces(pieces, place.data);
  return {place.data, static_cast<uint32_t>(total), place.anchor};
}

void TLineList::ReleaseTextHold() noexcept {
  if (m_table.heldFirst == TTextStore::kNoAnchor) return;
  for (uint32_t slab = m_table.heldFirst; slab <= m_table.heldLast; ++slab)
    m_table.store->RemoveUserOf(slab);
  m_table.heldFirst = TTextStore::kNoAnchor;
}

void TLineList::ReleaseLines() noexcept {
  if (m_table.starts == nullptr) {
    for (std::size_t i = 0; i < m_table.count; ++i) ReleaseLine(m_table.records[i]);
  } else {
    for (std::size_t i = 0; i < m_table.slabUsers.size(); ++i) {
      if (m_table.slabUsers[i] > 0) {
        m_table.store->RemoveUsers(m_table.textAnchor + static_cast<uint32_t>(i),
                                   m_table.slabUsers[i]);
      }
    }
  }
  m_table.slabUsers.clear();
  ReleaseTextHold();
}

void TLineList::ReleaseAll() noexcept {
  if (m_table.borrowed) {
    // The lines' text is held by the list the table belongs to.
    m_table.records = nullptr;
  } else if (m_table.store.use_count() > 1) {
    // Other versions may hold lines of the same slabs: give up this list's lines, its text
    // whole where it is the only one to hold it. A store of this list alone goes as a whole.
    const TTextStore::TGivingUp givingUp(*m_table.store);
    ReleaseLines();
  } else {
    m_table.store->Reset();
    m_table.heldFirst = TTextStore::kNoAnchor;
  }
  if (!m_table.borrowed) UnmapHugeMemory(m_table.starts, m_table.startCapacity * sizeof(uint32_t));
  m_table.borrowed = false;
  m_table.starts = nullptr;
  m_table.startCapacity = 0;
  m_table.slabUsers.clear();
  m_table.text = nullptr;
  m_table.lastEnd = nullptr;
  m_table.textAnchor = TTextStore::kNoAnchor;
  m_table.count = 0;
}

void TLineList::SetLine(int32_t index, std::string_view text) {
  TLinePieces pieces;
  pieces.part[0] = UpToZero(text);
  pieces.count = 1;
  OwnTable();
  const TRecord old = m_table.records[index];
  m_table.records[index] = StoreCopy(pieces);
  ReleaseLine(old);
  NotifyChanged(index, index);
}

void TLineList::DeleteLine(int32_t index) {
  if (index < 0 || index >= LineCount()) return;
  OwnTable();
  ReleaseLine(m_table.records[index]);
  std::memmove(m_table.records + index, m_table.records + index + 1,
               (m_table.count - static_cast<std::size_t>(index) - 1) * sizeof(TRecord));
  --m_table.count;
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

const TLinePieces& TLineList::TAnswers::Keep(const TLinePieces& pieces, std::string_view line) {
  TLinePieces& kept = m_pieces[m_asked];
  if (WithinOld(pieces, line.data(), line.size())) {
    kept = pieces;
  } else {
    std::string& copy = m_copies[m_asked];
    try {
      copy.resize(PiecesBytes(pieces));
    } catch (const std::bad_alloc&) {
      ThrowUnableToInsert();
    }
    CopyPieces(pieces, copy.data());
    kept = {};
    kept.part[0] = copy;
    kept.count = 1;
  }
  ++m_asked;
  return kept;
}

bool TLineList::RewriteIntoBlock(const std::function<TLinePieces(std::string_view)>& rewrite,
                                 TAnswers& answers) {
  if (m_table.count == 0) return false;
  // A pass that keeps parts of the old lines where they are does better line by line: its
  // first line that has text tells, and what it gains every line likely gains (a prepended
  // text, a semicolon). The lines are asked in order, up to that one.
  std::size_t growth = 0;
  for (std::size_t i = 0; i < m_table.count && i < TAnswers::kMost; ++i) {
    const std::string_view line = LoadedLine(i);
    const TLinePieces& pieces = answers.Keep(rewrite(line), line);
    if (line.empty()) continue;
    if (WithinOld(pieces, line.data(), line.size())) return false;
    const std::size_t total = PiecesBytes(pieces);
    if (total > line.size()) growth = total - line.size();
    break;
  }
  const std::unique_ptr<TLineList> out = NewVersion();
  // The text that the new lines will likely take, with a line end each: that much is faulted
  // in on a second core, and what the pass did not reach is given back after it.
  const std::size_t oldBytes =
      static_cast<std::size_t>(m_table.lastEnd - (m_table.text + m_table.starts[0]));
  const std::size_t expected = RoundUpToHugePages(std::min(
      kRewriteBlockBytes, oldBytes + m_table.count * std::min<std::size_t>(growth + 1, 4096)));
  bool started = false;
  std::size_t done = 0;
  try {
    TBlockLoader loader = out->BeginReplaceAll(kRewriteBlockBytes);
    started = true;
    char* const block = loader.Data();
    char* cursor = block;
    TLinePieces pending;  // what the rule gave for the line at done, which the block cannot take
    {
      TPrefaultThread prefault(block, expected);
      for (; done < m_table.count; ++done) {
        if (done % kUnitsPerReport == 0) {
          prefault.Reached(static_cast<std::size_t>(cursor - block));
          ReportWorkProgress(done, m_table.count);
        }
        const TLinePieces pieces =
            done < answers.Count() ? answers.At(done) : rewrite(LoadedLine(done));
        const std::size_t total = PiecesBytes(pieces);
        if (total >= kRewriteBlockBytes - static_cast<std::size_t>(cursor - block)) {
          pending = pieces;
          break;
        }
        char* const start = cursor;
        cursor = CopyPieces(pieces, cursor);
        loader.Append({start, total});
        *cursor++ = '\n';
      }
    }
    // What the second core faulted in beyond the new text goes back, and so does what an
    // earlier version's text left there (TTextStore::TGivingUp) up to the end of the last
    // slab written: the slabs after it go with the block.
    const std::size_t written = RoundUpToHugePages(static_cast<std::size_t>(cursor - block));
    constexpr std::size_t kSlab = TTextStore::kSlabBytes;
    const std::size_t slabsEnd =
        std::min(kRewriteBlockBytes, (written + kSlab - 1) / kSlab * kSlab);
    GiveBackUnwritten(block, written, std::max(expected, slabsEnd));
    if (done < m_table.count) {
      // The new text outgrew the block: the lines from here on go into the store one by one,
      // held as records, and the rule is not asked again for those done.
      loader.Finish();
      for (;;) {
        const TRecord record = out->StoreCopy(pending);
        try {
          out->Append(record);
        } catch (...) {
          out->ReleaseLine(record);
          throw;
        }
        if (++done == m_table.count) break;
        if (done % kUnitsPerReport == 0) ReportWorkProgress(done, m_table.count);
        pending = done < answers.Count() ? answers.At(done) : rewrite(LoadedLine(done));
      }
    }
  } catch (...) {
    // No room even for the block's addresses: line by line, as without it.
    if (!started) return false;
    // The lines done keep their new content and the others their old, as line by line; when
    // memory runs out for that too, the list stays as it was.
    const std::exception_ptr error = std::current_exception();
    if (done > 0 && AppendOldLines(*out, done)) {
      out->MarkLine(m_marked);
      SwapLines(*out);
    }
    std::rethrow_exception(error);
  }
  out->MarkLine(m_marked);
  SwapLines(*out);
  return true;
}

bool TLineList::AppendOldLines(TLineList& out, std::size_t from) const noexcept {
  try {
    for (std::size_t i = from; i < m_table.count; ++i) {
      const TRecord old = RecordAt(i);
      out.Append(old);
      m_table.store->AddUser(old.data, old.length, old.anchor);
    }
  } catch (...) {
    return false;
  }
  return true;
}

void TLineList::RewriteLines(const std::function<TLinePieces(std::string_view)>& rewrite) {
  // A copy of a list that holds a file's lines by their starts writes the new lines the same
  // way, with a line end after each, into one block: 4 bytes a line instead of 16. When it
  // cannot, the answers it had for the first lines are used here.
  TAnswers answers;
  if (m_table.borrowed && m_table.starts != nullptr && RewriteIntoBlock(rewrite, answers)) return;
  // A copy that still reads its list's table writes the new lines into a fresh one, and
  // holds the text only of the lines it has.
  const TTextStore::TWriteAheadPass writeAhead(*m_table.store);
  const bool borrowed = m_table.borrowed;
  if (!borrowed) OwnTable();
  TRecord* const out = borrowed ? FreshTable() : m_table.records;
  TPrefaultThread prefault(borrowed ? reinterpret_cast<char*>(out) : nullptr,
                           m_table.count * sizeof(TRecord));
  std::size_t done = 0;
  struct TNotifyAtEnd {
    TLineList* list;
    TRecord* out;
    const std::size_t* done;
    ~TNotifyAtEnd() {
      if (list->m_table.borrowed) {
        for (std::size_t i = *done; i < list->m_table.count; ++i) {
          out[i] = list->RecordAt(i);
          list->m_table.store->AddUser(out[i].data, out[i].length, out[i].anchor);
        }
        list->TakeTable(out, list->m_table.count);
      }
      if (*done > 0) list->NotifyChanged(0, static_cast<int32_t>(*done - 1));
    }
  } notify{this, out, &done};
  for (; done < m_table.count; ++done) {
    if (done % kUnitsPerReport == 0) {
      prefault.Reached(done * sizeof(TRecord));
      ReportWorkProgress(done, m_table.count);
    }
    const TRecord old = RecordAt(done);
    const TLinePieces pieces =
        done < answers.Count() ? answers.At(done) : rewrite({old.data, old.length});
    const std::string_view first = pieces.count > 0 ? pieces.part[0] : std::string_view();
    if (pieces.count == 0 || (pieces.count == 1 && first.empty())) {
      out[done] = {nullptr, 0, TTextStore::kNoAnchor};
    } else if (WithinOld(pieces, old.data, old.length)) {
      // A part of the old line: keep its bytes where they are.
      const TRecord cut{first.data(), static_cast<uint32_t>(first.size()), old.anchor};
      m_table.store->AddUser(cut.data, cut.length, cut.anchor);
      out[done] = cut;
    } else if (!borrowed && !m_table.store->IsShared(old.anchor) &&
               InOrderWithin(pieces, old.data, old.length)) {
      // Parts of the old line in their order (a cut from the middle): close the gaps in
      // place. A copy would also keep the old slab alive for the line's neighbours that are
      // kept in place, and the pass would need twice the memory of the text.
      char* const start = const_cast<char*>(old.data);
      char* cursor = start;
      for (int i = 0; i < pieces.count; ++i) {
        if (pieces.part[i].empty()) continue;
        std::memmove(cursor, pieces.part[i].data(), pieces.part[i].size());
        cursor += pieces.part[i].size();
      }
      const TRecord cut{start, static_cast<uint32_t>(cursor - start), old.anchor};
      m_table.store->AddUser(cut.data, cut.length, cut.anchor);
      out[done] = cut;
    } else {
      out[done] = StoreCopy(pieces);
    }
    if (!borrowed) ReleaseLine(old);
  }
}

void TLineList::AddObserver(TLineListObserver* observer) { m_observers.push_back(observer); }

void TLineList::RemoveObserver(TLineListObserver* observer) { std::erase(m_observers, observer); }

std::unique_ptr<TLineList> TLineList::NewVersion() const {
  auto version = std::make_unique<TLineList>();
  version->m_table.store = m_table.store;
  return version;
}

std::unique_ptr<TLineList> TLineList::Copy() const {
  std::unique_ptr<TLineList> copy = NewVersion();
  copy->m_table.records = m_table.records;
  copy->m_table.starts = m_table.starts;
  copy->m_table.text = m_table.text;
  copy->m_table.lastEnd = m_table.lastEnd;
  copy->m_table.textAnchor = m_table.textAnchor;
  copy->m_table.count = m_table.count;
  copy->m_table.borrowed = true;
  copy->m_marked = m_marked;
  m_table.store->MarkAllShared();
  return copy;
}

void TLineList::SwapLines(TLineList& other) noexcept {
  std::swap(m_table, other.m_table);
  std::swap(m_marked, other.m_marked);
  NotifyReset();
  other.NotifyReset();
}

std::vector<uint32_t> TLineList::TextSlabs() const {
  if (m_table.starts != nullptr) return LoadedTextSlabs();
  std::vector<bool> used(m_table.store->SlabCount());
  std::pair<uint32_t, uint32_t> previous{1, 0};  // none
  for (std::size_t i = 0; i < m_table.count; ++i) {
    const TRecord r = RecordAt(i);
    if (r.length == 0 || r.anchor == TTextStore::kNoAnchor) continue;
    const std::pair<uint32_t, uint32_t> slabs = m_table.store->SlabsOf(r.data, r.length, r.anchor);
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

std::vector<uint32_t> TLineList::LoadedTextSlabs() const {
  // The lines lie in order in one region: every slab from the first line's text to the last
  // one's holds text of a line, or line ends that the list holds with its lines.
  std::size_t first = 0;
  while (first < m_table.count && LoadedLine(first).empty()) ++first;
  if (first == m_table.count) return {};
  std::size_t last = m_table.count - 1;
  while (LoadedLine(last).empty()) --last;
  const std::string_view firstLine = LoadedLine(first);
  const std::string_view lastLine = LoadedLine(last);
  const uint32_t from =
      m_table.store->SlabsOf(firstLine.data(), firstLine.size(), m_table.textAnchor).first;
  const uint32_t to =
      m_table.store->SlabsOf(lastLine.data(), lastLine.size(), m_table.textAnchor).second;
  std::vector<uint32_t> slabs(to - from + 1);
  std::iota(slabs.begin(), slabs.end(), from);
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
