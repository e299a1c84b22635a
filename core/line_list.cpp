/*
 * Owns a list's lines through m_table, which may hold records, the starts of a loaded text or
 * lines borrowed from the list it was copied from. Edits of single lines first go through
 * OwnRecords, which turns the other kinds into records. The text lies in a store that versions of
 * a list share, so giving up lines depends on who else holds them. Changes end in NotifyReset or
 * NotifyChanged, which count them and tell the observers.
 */
#include "core/line_list.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/borrowed_lines.h"
#include "core/errors.h"
#include "core/line_list_limits.h"
#include "core/line_pieces.h"
#include "core/line_records.h"
#include "core/line_starts.h"
#include "core/text_primitives.h"

namespace vellumtrim {

TLineList::TLineList() : TLineList(std::make_shared<TTextStore>()) {}

TLineList::TLineList(std::shared_ptr<TTextStore> store)
    : m_table(std::make_unique<TLineRecords>(std::move(store))) {}

TLineList::~TLineList() { ReleaseAll(); }

std::string TLineList::GetLine(int32_t index) const {
  if (index < 0 || index >= LineCount()) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return std::string(LineAt(index));
}

// The new table is complete before it replaces m_table, so a throw from ToRecords leaves the old
// one in place. The reference stays good after the move, since only the pointer to the table
// changes hands.
TLineRecords& TLineList::OwnRecords() {
  if (TLineRecords* const records = m_table->Records()) return *records;
  std::unique_ptr<TLineRecords> records = m_table->ToRecords();
  TLineRecords& own = *records;
  m_table = std::move(records);
  return own;
}

// Joins the pieces into one new line of the store. An empty line takes no room there and has null
// data. The record belongs to no table yet: the caller must put it in one or release it.
TLineRecord TLineList::StoreCopy(const TLinePieces& pieces) {
  const std::size_t total = PiecesBytes(pieces);
  if (total == 0) return {nullptr, 0, TTextStore::kNoAnchor};
  if (total > kMaxLineLength) ThrowUnableToInsert();
  const TTextStore::TPlace place = m_table->Store().AllocateLine(total);
  if (place.data == nullptr) ThrowUnableToInsert();
  CopyPieces(pieces, place.data);
  return {place.data, static_cast<uint32_t>(total), place.anchor};
}

void TLineList::ReleaseAll() noexcept {
  if (m_table->Borrowed()) {
    // The lines' text is held by the list the table belongs to.
    m_table->ReleaseLines(false);
  } else if (m_table->SharedStore().use_count() > 1) {
    // Other versions may hold lines of the same slabs: give up this list's lines, its text
    // whole where it is the only one to hold it. A store of this list alone goes as a whole.
    const TTextStore::TGivingUp givingUp(m_table->Store());
    m_table->ReleaseLines(false);
  } else {
    m_table->Store().Reset();
    m_table->ReleaseLines(true);
  }
}

// When memory runs out the emptied table simply stays, and a later OwnRecords makes the records,
// where it may throw.
void TLineList::StartRecords() noexcept {
  // A table of records keeps its memory for the lines that come next; the others have none.
  if (m_table->Records() != nullptr) return;
  if (auto* const records = new (std::nothrow) TLineRecords(m_table->SharedStore())) {
    m_table.reset(records);
  }
}

void TLineList::SetLine(int32_t index, std::string_view text) {
  TLinePieces pieces;
  pieces.part[0] = UpToZero(text);
  pieces.count = 1;
  TLineRecord* const records = OwnRecords().Data();
  // Kept by value, as the next line overwrites the record. The old text is released only after the
  // new one is stored: a failed StoreCopy leaves the line as it was, and text may point into the
  // old line.
  const TLineRecord old = records[index];
  records[index] = StoreCopy(pieces);
  ReleaseLine(old);
  NotifyChanged(index, index);
}

void TLineList::DeleteLine(int32_t index) {
  if (index < 0 || index >= LineCount()) return;
  TLineRecords& records = OwnRecords();
  ReleaseLine(records.Data()[index]);
  records.Remove(static_cast<std::size_t>(index));
  if (m_marked == index) {
    m_marked = kNoLine;
  } else if (m_marked > index) {
    --m_marked;
  }
  NotifyReset();
}

void TLineList::Clear() noexcept {
  ReleaseAll();
  StartRecords();
  m_marked = kNoLine;
  NotifyReset();
}

// The views must not point into this list's own text, which is given up before they are copied. A
// throw midway leaves the lines added so far.
void TLineList::ReplaceAll(const std::vector<std::string_view>& lines) {
  ReleaseAll();
  StartRecords();
  m_marked = kNoLine;
  // Tells the observers once, on a normal return and on a throw alike, since the old lines are
  // gone either way.
  struct TNotifyAtEnd {
    TLineList* list;
    ~TNotifyAtEnd() { list->NotifyReset(); }
  } notify{this};
  for (std::string_view line : lines) {
    TLinePieces pieces;
    pieces.part[0] = UpToZero(line);
    pieces.count = 1;
    const TLineRecord record = StoreCopy(pieces);
    try {
      OwnRecords().Append(record);
    } catch (...) {
      // No table took the record, so nothing else would give up its text.
      ReleaseLine(record);
      throw;
    }
  }
}

void TLineList::ArrangeLines(const std::vector<uint32_t>& order) {
  const TLineView& lines = m_table->View();
  std::unique_ptr<TLineRecords> arranged =
      TLineRecords::FreshFromSpare(m_table->SharedStore(), order.size());
  TTextStore& store = m_table->Store();
  TLineRecord* const out = arranged->Data();
  int32_t marked = kNoLine;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const TLineRecord record = lines.RecordAt(order[k]);
    store.AddUser(record.data, record.length, record.anchor);
    out[k] = record;
    if (static_cast<int32_t>(order[k]) == m_marked) marked = static_cast<int32_t>(k);
  }
  arranged->TakeLines(order.size());
  // The old table gives back its users as it goes: the arranged one holds its own already.
  m_table = std::move(arranged);
  m_marked = marked;
  NotifyReset();
}

void TLineList::AddObserver(TLineListObserver* observer) { m_observers.push_back(observer); }

void TLineList::RemoveObserver(TLineListObserver* observer) { std::erase(m_observers, observer); }

std::unique_ptr<TLineList> TLineList::NewVersion() const {
  return std::unique_ptr<TLineList>(new TLineList(m_table->SharedStore()));
}

std::unique_ptr<TLineList> TLineList::Copy() const {
  std::unique_ptr<TLineList> copy = NewVersion();
  // The copy reads this list's table and counts no users of its own, so copying does not go
  // through the lines.
  copy->m_table = std::make_unique<TBorrowedLines>(*m_table);
  copy->m_marked = m_marked;
  m_table->Store().MarkAllShared();
  return copy;
}

bool TLineList::ShareTextOf(const TLineList& same) noexcept {
  TLineStarts* const starts = m_table->Starts();
  // Works only for a table of starts whose store is the very one same uses; otherwise nothing
  // changes.
  if (starts == nullptr || same.m_table->SharedStore() != m_table->SharedStore()) return false;
  TTextStore& store = m_table->Store();
  const TTextStore::TGivingUp givingUp(store);
  if (!starts->MoveToTextOf(same.View())) return false;
  // Neither list may change that text in place any more.
  store.MarkAllShared();
  return true;
}

// The observers are not swapped: each stays with its list and is told that the lines there are
// new.
void TLineList::SwapLines(TLineList& other) noexcept {
  std::swap(m_table, other.m_table);
  std::swap(m_marked, other.m_marked);
  NotifyReset();
  other.NotifyReset();
}

// Counted before the observers are called, so they find m_changes already raised. They must not
// add or remove observers meanwhile, as the loop runs over m_observers itself.
void TLineList::NotifyReset() {
  ++m_changes;
  for (TLineListObserver* observer : m_observers) observer->LinesReset();
}

void TLineList::NotifyChanged(int32_t first, int32_t last) {
  ++m_changes;
  for (TLineListObserver* observer : m_observers) observer->LinesChanged(first, last);
}

}  // namespace vellumtrim
