#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_table.h"
#include "core/line_keys.h"
#include "core/temporary_file.h"

namespace vellumtrim {

// Gives each line of a text to take, in order. Throws what reading the text throws.
using TLineSource = std::function<void(const std::function<void(std::string_view line)>& take)>;

// Another list's lines as the operations that compare lines with it hold them (--subtract,
// --intersect): the keys of its lines in a table in memory (key_table.h) while they fit within
// a bound, beyond it sorted in a temporary file, each key once, so that the lines compared
// with them are sorted by their keys too and set beside them (THeldLines). Read by any number
// of threads at once once made.
class TListMembers final {
 public:
  // The keys (none: a line is its own key) of the lines source gives, holding at most `memory`
  // bytes (0: no bound). Throws what source throws, EFCreateError or EWriteError when the keys
  // cannot go to a temporary file, EOutOfResources when memory runs out.
  TListMembers(const TLineSource& source, TLineKeys keys, std::size_t memory);
  TListMembers(const TListMembers&) = delete;
  TListMembers& operator=(const TListMembers&) = delete;
  ~TListMembers();

  const TLineKeys& Keys() const noexcept { return m_keys; }
  // Whether the keys are held in memory, for Contains; else they are walked (Walk).
  bool InMemory() const noexcept { return !m_sorted; }
  bool Contains(std::string_view key) const noexcept { return m_table.Contains(key); }
  // A walk over the keys held in the temporary file, in byte order: each call gives the next
  // key into key (cleared first), false past the last. Throws EReadError.
  std::function<bool(std::string& key)> Walk() const;
  // The bytes of memory the keys hold.
  std::size_t Bytes() const noexcept;

  // The bytes a key holds in memory beyond its own: its end, and its share of the table.
  static constexpr std::size_t kBytesAKey = sizeof(std::size_t) + 40;

 private:
  std::string_view KeyAt(std::size_t i) const noexcept;
  void KeepFirstOfEach();
  void SpillRun();
  void MergeRuns();

  const TLineKeys m_keys;
  const std::size_t m_memory;
  // The keys' text, one after another, and where each ends.
  std::string m_text;
  std::vector<std::size_t> m_ends;
  TKeyTable m_table;
  // Beyond memory: the sorted runs of keys while the list is read, then all in one.
  std::vector<std::unique_ptr<TTemporaryFile>> m_runs;
  std::unique_ptr<TTemporaryFile> m_sorted;
};

// The other lists of a run over many files (the batch's --in-place), each read and prepared
// once for the first file that asks and shared by the others, so that its memory counts once.
// Any thread may ask.
class TPreparedLists final {
 public:
  // The list called `name` (its file and how its lines are keyed), made by prepare() the first
  // time it is asked for; a prepare() that throws makes nothing, and the next ask tries again.
  std::shared_ptr<const TListMembers> Of(
      const std::string& name, const std::function<std::shared_ptr<const TListMembers>()>& prepare);
  // The bytes of memory the lists made so far hold.
  std::size_t Bytes() const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<const TListMembers>> m_lists;
};

}  // namespace vellumtrim
