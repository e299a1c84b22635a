// TLineList::RewriteLines: the pass that gives every line new text, in place, into a fresh
// table of records, or (a copy of a loaded file's lines) into a block held by its starts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "core/available_cores.h"
#include "core/huge_memory.h"
#include "core/line_list.h"
#include "core/line_pieces.h"
#include "core/line_records.h"
#include "core/prefault_ahead.h"
#include "core/prefault_thread.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

// The addresses a rewrite of a file's lines reserves for their new text: the most that starts
// of 4 bytes can reach. Only what is written is ever memory.
constexpr std::size_t kRewriteBlockBytes = std::size_t{4} << 30;

// The threads that fault in a rewrite's block ahead of it: with the pass's own, about enough to
// keep ahead of it in fresh memory.
unsigned PrefaultThreads() noexcept { return std::clamp(AvailableCores(), 2U, 4U) - 1; }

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

// What the rule gave for the first lines, in order, asked before the pass that takes them:
// the pass takes these answers rather than asking again. Pieces that are not parts of the
// line are kept as a copy, which lives as long as the answers.
class TLineList::TAnswers final {
 public:
  static constexpr std::size_t kMost = 64;
  std::size_t Count() const noexcept { return m_asked; }
  const TLinePieces& At(std::size_t index) const noexcept { return m_pieces[index]; }
  // Keeps the answer for the next line, which is line; returns it as kept.
  const TLinePieces& Keep(const TLinePieces& pieces, std::string_view line);

 private:
  std::array<TLinePieces, kMost> m_pieces;
  std::array<std::string, kMost> m_copies;
  std::size_t m_asked = 0;
};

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
  const TLineView lines = m_table->View();
  if (lines.count == 0) return false;
  // A pass that keeps parts of the old lines where they are does better line by line: its
  // first line that has text tells, and what it gains every line likely gains (a prepended
  // text, a semicolon). The lines are asked in order, up to that one.
  std::size_t growth = 0;
  for (std::size_t i = 0; i < lines.count && i < TAnswers::kMost; ++i) {
    const std::string_view line = lines.LineAt(i);
    const TLinePieces& pieces = answers.Keep(rewrite(line), line);
    if (line.empty()) continue;
    if (WithinOld(pieces, line.data(), line.size())) return false;
    const std::size_t total = PiecesBytes(pieces);
    if (total > line.size()) growth = total - line.size();
    break;
  }
  const std::unique_ptr<TLineList> out = NewVersion();
  // The text that the new lines will likely take, with a line end each: that much is faulted
  // in ahead of the pass on other cores, and what the pass did not reach is given back after
  // it. The first rewrite after a load writes memory the process never had, which costs more
  // to fault in than the pass takes to write it.
  const std::size_t oldBytes =
      lines.starts != nullptr
          ? static_cast<std::size_t>(lines.lastEnd - (lines.text + lines.starts[0]))
          : 0;  // empty lines (TEmptyLines)
  const std::size_t expected = RoundUpToHugePages(std::min(
      kRewriteBlockBytes, oldBytes + lines.count * std::min<std::size_t>(growth + 1, 4096)));
  bool started = false;
  std::size_t done = 0;
  try {
    TBlockLoader loader = out->BeginReplaceAll(kRewriteBlockBytes);
    started = true;
    char* const block = loader.Data();
    char* cursor = block;
    TLinePieces pending;  // what the rule gave for the line at done, which the block cannot take
    {
      TPrefaultAhead prefault(block, expected, PrefaultThreads());
      for (; done < lines.count; ++done) {
        if (done % kUnitsPerReport == 0) {
          prefault.Reached(static_cast<std::size_t>(cursor - block));
          ReportWorkProgress(done, lines.count);
        }
        const TLinePieces pieces =
            done < answers.Count() ? answers.At(done) : rewrite(lines.LineAt(done));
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
    if (done < lines.count) {
      // The new text outgrew the block: the lines from here on go into the store one by one,
      // held as records, and the rule is not asked again for those done.
      loader.Finish();
      TLineRecords& records = out->OwnRecords();
      for (;;) {
        const TLineRecord record = out->StoreCopy(pending);
        try {
          records.Append(record);
        } catch (...) {
          out->ReleaseLine(record);
          throw;
        }
        if (++done == lines.count) break;
        if (done % kUnitsPerReport == 0) ReportWorkProgress(done, lines.count);
        pending = done < answers.Count() ? answers.At(done) : rewrite(lines.LineAt(done));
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
  const TLineView& lines = m_table->View();
  try {
    TLineRecords& records = out.OwnRecords();
    for (std::size_t i = from; i < lines.count; ++i) {
      const TLineRecord old = lines.RecordAt(i);
      records.Append(old);
      m_table->Store().AddUser(old.data, old.length, old.anchor);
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
  const bool borrowed = m_table->Borrowed();
  if (borrowed && m_table->RewritesIntoBlock() && RewriteIntoBlock(rewrite, answers)) return;
  // A copy that still reads its list's table writes the new lines into a fresh one, and
  // holds the text only of the lines it has.
  TTextStore& store = m_table->Store();
  const TTextStore::TWriteAheadPass writeAhead(store);
  std::unique_ptr<TLineRecords> fresh =
      borrowed ? TLineRecords::Fresh(m_table->SharedStore(), m_table->Count()) : nullptr;
  TLineRecord* const out = borrowed ? fresh->Data() : OwnRecords().Data();
  const TLineView lines = m_table->View();
  TPrefaultThread prefault(borrowed ? reinterpret_cast<char*>(out) : nullptr,
                           lines.count * sizeof(TLineRecord));
  std::size_t done = 0;
  struct TNotifyAtEnd {
    TLineList* list;
    const TLineView* lines;
    std::unique_ptr<TLineRecords>* fresh;
    const std::size_t* done;
    ~TNotifyAtEnd() {
      if (*fresh != nullptr) {
        TLineRecord* const table = (*fresh)->Data();
        for (std::size_t i = *done; i < lines->count; ++i) {
          table[i] = lines->RecordAt(i);
          list->m_table->Store().AddUser(table[i].data, table[i].length, table[i].anchor);
        }
        (*fresh)->TakeLines(lines->count);
        list->m_table = std::move(*fresh);
      }
      if (*done > 0) list->NotifyChanged(0, static_cast<int32_t>(*done - 1));
    }
  } notify{this, &lines, &fresh, &done};
  for (; done < lines.count; ++done) {
    if (done % kUnitsPerReport == 0) {
      prefault.Reached(done * sizeof(TLineRecord));
      ReportWorkProgress(done, lines.count);
    }
    const TLineRecord old = lines.RecordAt(done);
    const TLinePieces pieces =
        done < answers.Count() ? answers.At(done) : rewrite({old.data, old.length});
    const std::string_view first = pieces.count > 0 ? pieces.part[0] : std::string_view();
    if (pieces.count == 0 || (pieces.count == 1 && first.empty())) {
      out[done] = {nullptr, 0, TTextStore::kNoAnchor};
    } else if (WithinOld(pieces, old.data, old.length)) {
      // A part of the old line: keep its bytes where they are.
      const TLineRecord cut{first.data(), static_cast<uint32_t>(first.size()), old.anchor};
      store.AddUser(cut.data, cut.length, cut.anchor);
      out[done] = cut;
    } else if (!borrowed && !store.IsShared(old.anchor) &&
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
      const TLineRecord cut{start, static_cast<uint32_t>(cursor - start), old.anchor};
      store.AddUser(cut.data, cut.length, cut.anchor);
      out[done] = cut;
    } else {
      out[done] = StoreCopy(pieces);
    }
    if (!borrowed) store.RemoveUser(old.data, old.length, old.anchor);
  }
}

}  // namespace vellumtrim
