#include "text/collation.h"

#include <unicode/ucol.h>

#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumtrim {
namespace {

struct TCloseCollator {
  void operator()(UCollator* collator) const noexcept { ucol_close(collator); }
};
using TCollator = std::unique_ptr<UCollator, TCloseCollator>;

// Letters at the first level, so that е and ё are one letter there; case next, where it counts.
TCollator OpenCollator(bool natural, bool ignoreCase) {
  UErrorCode status = U_ZERO_ERROR;
  TCollator collator(ucol_open("ru", &status));
  if (U_FAILURE(status)) throw std::runtime_error("no collation for Russian");
  ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_PRIMARY, &status);
  ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, ignoreCase ? UCOL_OFF : UCOL_ON, &status);
  ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, natural ? UCOL_ON : UCOL_OFF, &status);
  if (U_FAILURE(status)) throw std::runtime_error("no collation for Russian");
  return collator;
}

class TIcuCollation final : public TCollation {
 public:
  explicit TIcuCollation(const TEncoding& encoding) : m_encoding(encoding) {}

  TLineKeys Keys(bool natural, bool ignoreCase) const override {
    const TEncoding& encoding = m_encoding;
    return [&encoding, natural, ignoreCase]() -> TLineKey {
      // Each thread's own collator: ICU's are not to be shared by threads that set them up.
      auto collator = std::make_shared<TCollator>(OpenCollator(natural, ignoreCase));
      return [&encoding, ignoreCase, collator, room = std::vector<uint8_t>(256)](
                 std::string_view line, std::string& key) mutable {
        const QString text = DecodeLine(encoding, line);
        const auto* units = reinterpret_cast<const UChar*>(text.utf16());
        const auto length = static_cast<int32_t>(text.size());
        int32_t size = ucol_getSortKey(collator->get(), units, length, room.data(),
                                       static_cast<int32_t>(room.size()));
        if (size > static_cast<int32_t>(room.size())) {
          room.resize(static_cast<std::size_t>(size));
          size = ucol_getSortKey(collator->get(), units, length, room.data(), size);
        }
        // The key ends in its one 0 byte: the bytes after it decide between equal keys.
        key.append(reinterpret_cast<const char*>(room.data()), static_cast<std::size_t>(size));
        if (!ignoreCase) key.append(line);
      };
    };
  }

 private:
  const TEncoding& m_encoding;
};

}  // namespace

const TCollation& CollationOf(const TEncoding& encoding) {
  static const std::vector<std::unique_ptr<TIcuCollation>> collations = [] {
    std::vector<std::unique_ptr<TIcuCollation>> made;
    for (const TEncoding& row : Encodings()) made.push_back(std::make_unique<TIcuCollation>(row));
    return made;
  }();
  return *collations[static_cast<std::size_t>(&encoding - Encodings().data())];
}

}  // namespace vellumtrim
