#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/line_records.h"

namespace vellumtrim {

// A loaded file's lines when every one of them is empty (a file of line ends only): no text
// and, until the list changes, no memory. Its records are memory never written, which the
// system reads as its page of zeros, an empty record each; the first change takes them over
// as a table of records of its own (ToRecords), which then costs the pages that it writes.
class TEmptyLines final : public TLineTable {
 public:
  // Throws EOutOfResources "Unable to insert a line" when even the addresses for the records
  // cannot be had.
  TEmptyLines(std::shared_ptr<TTextStore> store, std::size_t count);

  bool RewritesIntoBlock() const noexcept override { return true; }
  std::size_t TableBytes() const noexcept override { return 0; }
  std::vector<uint32_t> TextSlabs() const override { return {}; }
  void ReleaseLines(bool forget) noexcept override;
  std::unique_ptr<TLineRecords> ToRecords() override;

 private:
  std::unique_ptr<TLineRecords> m_records;
};

}  // namespace vellumtrim
