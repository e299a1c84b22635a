#pragma once

#include <string>
#include <string_view>

#include "files/line_file.h"

namespace vellumtrim {

// A writer into memory, which takes every byte: what a save or a stream wrote, to compare.
class TStringWriter final : public TByteWriter {
 public:
  bool Write(std::string_view bytes) override {
    written.append(bytes);
    return true;
  }
  std::string written;
};

}  // namespace vellumtrim
