#include "core/line_sets.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/available_cores.h"
#include "core/key_table.h"
#include "core/line_list_limits.h"
#include "core/line_sort.h"
#include "core/run_parts.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

// Lines per part of the work below which no thread is worth starting.
constexpr std::size_t kLinesPerThread = std::size_t{1} << 16;

// The keys of the lines, made on threads, as views into texts, one a thread, that must outlive
// them. Reports count units of progress of total.
std::vector<std::string_view> KeysOf(const TLineView& lines, const TLineKeys& keys,
                                     std::vector<std::string>& texts, std::size_t total) {
  const std::size_t count = lines.count;
  const std::size_t parts = std::clamp<std::size_t>(count / kLinesPerThread, 1, AvailableCores());
  texts.assign(parts, {});
  std::vector<std::string_view> views(count);
  TPartReports reports;
  RunParts(parts, [&](std::size_t part) {
    const std::size_t first = count * part / parts;
    const std::size_t last = count * (part + 1) / parts;
    const TLineKey key = keys();
    // The keys one after the other, their ends noted first: the text grows as they come.
    std::string& text = texts[part];
    std::vector<std::size_t> ends(last - first);
    for (std::size_t i = first; i < last; ++i) {
      if ((i - first) % kUnitsPerReport == 0 &&
          !reports.Report(std::min(count, (i - first) * parts), total)) {
        return;
      }
      key(lines.LineAt(i), text);
      ends[i - first] = text.size();
    }
    std::size_t start = 0;
    for (std::size_t i = first; i < last; ++i) {
      views[i] = std::string_view(text).substr(start, ends[i - first] - start);
      start = ends[i - first];
    }
  });
  return views;
}

// Calls work(keyOf) with the key of each line by its place: the line itself, or its key made
// beforehand on threads (counted as count units of progress of total).
template <typename TWork>
void WithKeysOf(const TLineView& lines, const TLineKeys& keys, std::size_t total,
                const TWork& work) {
  if (!keys) {
    work([&lines](std::size_t i) { return lines.LineAt(i); });
    return;
  }
  std::vector<std::string> texts;
  const std::vector<std::string_view> views = KeysOf(lines, keys, texts, total);
  work([&views](std::size_t i) { return views[i]; });
}

// The places whose mark is set, in order.
std::vector<uint32_t> MarkedPlaces(const std::vector<uint8_t>& marks) {
  std::vector<uint32_t> places;
  places.reserve(static_cast<std::size_t>(std::count(marks.begin(), marks.end(), 1)));
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] != 0) places.push_back(static_cast<uint32_t>(i));
  }
  return places;
}

class TDuplicatesRule final : public TWholeListRule {
 public:
  explicit TDuplicatesRule(TLineKeys keys)
      : m_keys(std::move(keys)), m_order{TKeyedOrder::TMethod::FirstOfEach, m_keys, false} {}

  const TKeyedOrder* KeyedOrder() const noexcept override { return &m_order; }

  std::vector<uint32_t> Arrange(const TLineView& lines) const override {
    try {
      const std::size_t count = lines.count;
      std::vector<uint8_t> firsts(count);
      // The keys, if any, then the table's two rounds over them.
      const std::size_t keying = m_keys ? count : 0;
      WithKeysOf(lines, m_keys, keying + 2 * count, [&](const auto& keyOf) {
        const TKeyTable table(count, keyOf, firsts.data(), keying, keying + 2 * count);
      });
      return MarkedPlaces(firsts);
    } catch (const std::bad_alloc&) {
      ThrowUnableToInsert();
    }
  }

 private:
  TLineKeys m_keys;
  TKeyedOrder m_order;
};

// Asks whether a line's key is among the members' keys held in memory.
class TMembersMatcher final : public TLineMatcher {
 public:
  explicit TMembersMatcher(std::shared_ptr<const TListMembers> members)
      : m_members(std::move(members)),
        m_key(m_members->Keys() ? m_members->Keys()() : TLineKey()) {}

  bool Matches(std::string_view line) const override {
    if (!m_key) return m_members->Contains(line);
    m_room.clear();
    m_key(line, m_room);
    return m_members->Contains(m_room);
  }
  // A line is looked up whole: no search of a block could find it.
  TBlocks SearchesBlocks() const noexcept override { return TBlocks::None; }
  THit Find(std::string_view) const override { return {}; }
  std::unique_ptr<TLineMatcher> Twin() const override {
    return std::make_unique<TMembersMatcher>(m_members);
  }

 private:
  const std::shared_ptr<const TListMembers> m_members;
  const TLineKey m_key;
  mutable std::string m_room;
};

// The lines whose keys are (or are not) among the members' keys held in a temporary file: the
// lines' keys sorted, then walked beside the members' in the same order.
class TMembersRule final : public TWholeListRule {
 public:
  TMembersRule(std::shared_ptr<const TListMembers> members, bool keepMembers)
      : m_members(std::move(members)),
        m_keepMembers(keepMembers),
        m_keySort(SortRule(m_members->Keys(), false)),
        m_order{TKeyedOrder::TMethod::Members, m_members->Keys(), false,
                [members = m_members] { return members->Walk(); }, keepMembers} {}

  const TKeyedOrder* KeyedOrder() const noexcept override { return &m_order; }

  std::vector<uint32_t> Arrange(const TLineView& lines) const override {
    try {
      const std::vector<uint32_t> byKey = m_keySort->Arrange(lines);
      std::vector<uint8_t> kept(lines.count);
      WithKeysOf(lines, m_members->Keys(), lines.count, [&](const auto& keyOf) {
        const std::function<bool(std::string&)> next = m_members->Walk();
        std::string member;
        bool more = next(member);
        for (const uint32_t place : byKey) {
          const std::string_view key = keyOf(place);
          while (more && std::string_view(member) < key) more = next(member);
          kept[place] = (more && member == key) == m_keepMembers ? 1 : 0;
        }
      });
      return MarkedPlaces(kept);
    } catch (const std::bad_alloc&) {
      ThrowUnableToInsert();
    }
  }

 private:
  const std::shared_ptr<const TListMembers> m_members;
  const bool m_keepMembers;
  const std::shared_ptr<const TWholeListRule> m_keySort;
  TKeyedOrder m_order;
};

}  // namespace

TLineStage DeleteDuplicatesStage(TLineKeys keys) {
  return WholeListStage(std::make_shared<TDuplicatesRule>(std::move(keys)));
}

TLineStage ListMembershipStage(std::shared_ptr<const TListMembers> members, bool keepMembers) {
  if (members->InMemory()) {
    return FilterStage(std::make_shared<TMembersMatcher>(std::move(members)), !keepMembers);
  }
  return WholeListStage(std::make_shared<TMembersRule>(std::move(members), keepMembers));
}

}  // namespace vellumtrim
