#include "text/list_file.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/line_file.h"

namespace vellumtrim {
namespace {

// Lines held as UTF-8 (those of UTF-16 files too) or as the bytes of one single-byte row.
const TEncoding& HeldAs(const TEncoding& encoding) {
  return IsOneBytePerCharacter(encoding) ? encoding : *FindEncoding("utf-8");
}

}  // namespace

TListReader ListReaderFor(const TEncoding& chosen, const TEncoding& fallback,
                          const TEncoding& lines) {
  return [&chosen, &fallback, &lines](const std::string& file) -> std::shared_ptr<const TLineList> {
    auto list = std::make_shared<TLineList>();
    const TLoadedForm form = LoadLinesAndForm(*list, file, {chosen.form, QtTranscoders()});
    const TEncoding& read = HeldAs(EncodingOfFile(chosen, form.form, fallback));
    const TEncoding& wanted = HeldAs(lines);
    if (&read == &wanted) return list;
    std::vector<std::string> converted;
    for (int32_t i = 0; i < list->LineCount(); ++i) {
      try {
        converted.push_back(TypedBytes(wanted, DecodeLine(read, list->LineAt(i))));
      } catch (const EConvertError&) {
        // A character the lines cannot hold: no line is equal to this one.
      }
    }
    list->ReplaceAll(std::vector<std::string_view>(converted.begin(), converted.end()));
    return list;
  };
}

}  // namespace vellumtrim
