#include "core/key_table.h"

#include <cstring>
#include <functional>

namespace vellumtrim {

uint64_t TKeyTable::Hash(std::string_view key) noexcept {
  // The hash's bits choose the part, the slot and the tag: mixed, as std::hash need not mix
  // them.
  uint64_t h = std::hash<std::string_view>{}(key);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

void TKeyTable::Reserve(TPart& part, std::size_t keys) {
  part.entries.assign(std::bit_ceil(std::max<std::size_t>(keys * 2, 16)), {});
  part.mask = part.entries.size() - 1;
}

bool TKeyTable::Add(TPart& part, std::string_view key, uint64_t hash) noexcept {
  const uint32_t tag = TagOf(hash);
  for (std::size_t s = hash & part.mask;; s = (s + 1) & part.mask) {
    TSlot& slot = part.entries[s];
    if (slot.tag == 0) {
      slot = {key.data(), static_cast<uint32_t>(key.size()), tag};
      return true;
    }
    if (slot.tag == tag && slot.length == key.size() &&
        (key.empty() || std::memcmp(slot.data, key.data(), key.size()) == 0)) {
      return false;
    }
  }
}

bool TKeyTable::Contains(std::string_view key) const noexcept {
  const uint64_t hash = Hash(key);
  const TPart& part = m_parts[PartOf(hash)];
  if (part.entries.empty()) return false;
  const uint32_t tag = TagOf(hash);
  for (std::size_t s = hash & part.mask;; s = (s + 1) & part.mask) {
    const TSlot& slot = part.entries[s];
    if (slot.tag == 0) return false;
    if (slot.tag == tag && slot.length == key.size() &&
        (key.empty() || std::memcmp(slot.data, key.data(), key.size()) == 0)) {
      return true;
    }
  }
}

std::size_t TKeyTable::Bytes() const noexcept {
  std::size_t bytes = 0;
  for (const TPart& part : m_parts) bytes += part.entries.capacity() * sizeof(TSlot);
  return bytes;
}

}  // namespace vellumtrim
