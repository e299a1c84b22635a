#include "core/line_sets.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/line_list_limits.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

// Keys, each added once: a table of open addressing over their places, which keeps each key's
// hash beside it so that only keys of the same hash are compared.
class TKeySet {
 public:
  explicit TKeySet(std::size_t most)
      : m_slots(std::bit_ceil(std::max<std::size_t>(most * 2, 16))), m_mask(m_slots.size() - 1) {
    m_keys.reserve(most);
  }

  // Adds key, held as a view, unless an equal one is there; whether it was added.
  bool Add(std::string_view key) {
    const uint64_t hash = Hash(key);
    for (std::size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
      TSlot& s = m_slots[slot];
      if (s.place == 0) {
        m_keys.push_back(key);
        s = {static_cast<uint32_t>(m_keys.size()), static_cast<uint32_t>(hash >> 32)};
        return true;
      }
      if (s.hash == static_cast<uint32_t>(hash >> 32) && m_keys[s.place - 1] == key) return false;
    }
  }

  bool Contains(std::string_view key) const noexcept {
    const uint64_t hash = Hash(key);
    for (std::size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
      const TSlot& s = m_slots[slot];
      if (s.place == 0) return false;
      if (s.hash == static_cast<uint32_t>(hash >> 32) && m_keys[s.place - 1] == key) return true;
    }
  }

 private:
  struct TSlot {
    uint32_t place = 0;  // of the key in m_keys, from 1; 0 for an empty slot
    uint32_t hash = 0;   // the upper half of the key's hash
  };

  static uint64_t Hash(std::string_view key) noexcept {
    // The hash's lower bits choose the slot: mixed, as std::hash need not mix them.
    uint64_t h = std::hash<std::string_view>{}(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

  std::vector<TSlot> m_slots;
  std::size_t m_mask;
  std::vector<std::string_view> m_keys;
};

// The keys of the lines, as views into text or into the lines themselves; text must outlive
// them.
std::vector<std::string_view> KeysOf(const TLineView& lines, const TLineKeys& keys,
                                     std::string& text) {
  std::vector<std::string_view> views(lines.count);
  if (!keys) {
    for (std::size_t i = 0; i < lines.count; ++i) views[i] = lines.LineAt(i);
    return views;
  }
  const TLineKey key = keys();
  std::vector<std::size_t> ends(lines.count);
  for (std::size_t i = 0; i < lines.count; ++i) {
    key(lines.LineAt(i), text);
    ends[i] = text.size();
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < lines.count; ++i) {
    views[i] = std::string_view(text).substr(start, ends[i] - start);
    start = ends[i];
  }
  return views;
}

class TDuplicatesRule final : public TWholeListRule {
 public:
  explicit TDuplicatesRule(TLineKeys keys)
      : m_keys(std::move(keys)), m_order{TKeyedOrder::TMethod::FirstOfEach, m_keys, false} {}

  const TKeyedOrder* KeyedOrder() const noexcept override { return &m_order; }

  std::vector<uint32_t> Arrange(const TLineView& lines) const override {
    try {
      std::string text;
      const std::vector<std::string_view> keys = KeysOf(lines, m_keys, text);
      TKeySet seen(keys.size());
      std::vector<uint32_t> order;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i % kUnitsPerReport == 0) ReportWorkProgress(i, keys.size());
        if (seen.Add(keys[i])) order.push_back(static_cast<uint32_t>(i));
      }
      return order;
    } catch (const std::bad_alloc&) {
      ThrowUnableToInsert();
    }
  }

 private:
  TLineKeys m_keys;
  TKeyedOrder m_order;
};

// The keys of a list's lines, and the list and the text they are views into.
struct TListKeys {
  std::shared_ptr<const TLineList> list;
  std::string text;
  TKeySet set{0};
};

}  // namespace

TLineStage DeleteDuplicatesStage(TLineKeys keys) {
  return WholeListStage(std::make_shared<TDuplicatesRule>(std::move(keys)));
}

TLineStage ListMembershipStage(std::shared_ptr<const TLineList> list, TLineKeys keys,
                               bool keepMembers) {
  auto members = std::make_shared<TListKeys>();
  try {
    members->list = std::move(list);
    const std::vector<std::string_view> views = KeysOf(members->list->View(), keys, members->text);
    members->set = TKeySet(views.size());
    for (const std::string_view key : views) members->set.Add(key);
  } catch (const std::bad_alloc&) {
    ThrowUnableToInsert();
  }
  TKeepStage stage;
  if (!keys) {
    stage.keeps = [members, keepMembers](std::string_view line) {
      return members->set.Contains(line) == keepMembers;
    };
    return stage;
  }
  stage.keeps = [members, keepMembers, key = keys(),
                 room = std::string()](std::string_view line) mutable {
    room.clear();
    key(line, room);
    return members->set.Contains(room) == keepMembers;
  };
  return stage;
}

}  // namespace vellumtrim
