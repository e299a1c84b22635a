#include "core/key_table.h"

#include <cstring>

namespace vellumtrim {

namespace {

uint64_t Load64(const char* p) noexcept {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

uint64_t Load32(const char* p) noexcept {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// A product of two 64-bit numbers whole: the compilers' own type, beyond the standard.
__extension__ typedef unsigned __int128 TProduct;

// The two halves of the product, folded: every bit of either factor reaches every bit.
uint64_t Mix(uint64_t a, uint64_t b) noexcept {
  const TProduct product = static_cast<TProduct>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

constexpr uint64_t kSeeds[] = {0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL, 0x8ebc6af09c88c6e3ULL,
                               0x589965cc75374cc3ULL};

}  // namespace

// Sixteen bytes a step, each step one multiplication, as the fastest hashes of tables go: the
// hash only spreads the keys, which are compared byte for byte, so a poor spread of some
// input costs time, never a wrong answer.
uint64_t TKeyTable::Hash(std::string_view key) noexcept {
  const char* p = key.data();
  std::size_t n = key.size();
  uint64_t h = kSeeds[0] ^ n;
  for (; n > 16; p += 16, n -= 16) h = Mix(Load64(p) ^ kSeeds[1], Load64(p + 8) ^ h);
  // The last one to sixteen bytes, read as two numbers that may overlap.
  uint64_t a = 0;
  uint64_t b = 0;
  if (n >= 8) {
    a = Load64(p);
    b = Load64(p + n - 8);
  } else if (n >= 4) {
    a = Load32(p);
    b = Load32(p + n - 4);
  } else if (n > 0) {
    const auto byte = [p](std::size_t k) {
      return static_cast<uint64_t>(static_cast<unsigned char>(p[k]));
    };
    a = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
  }
  return Mix(Mix(a ^ kSeeds[2], b ^ h) ^ key.size(), kSeeds[3]);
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
