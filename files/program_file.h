#pragma once

#include <string>

namespace vellumtrim {

// The running program file's path as bytes, links resolved; the program's name and its
// settings file's name come from it. "vellumtrim" when the system cannot tell.
std::string ProgramFilePath();

}  // namespace vellumtrim
