#pragma once

#include <functional>
#include <string>

#include "core/line_chain.h"
#include "files/line_stream.h"

namespace vellumtrim {

// Runs the stages that addOperations puts into a chain over the lines of INPUT as they
// stream by, and writes the lines that come out to OUTPUT, each followed by CR LF: the
// result of loading INPUT, running the operations on the list and saving it, without
// holding the file. "-" names standard input, or standard output (written from its
// current offset). An OUTPUT that is INPUT itself is replaced by a new file renamed over it
// while the old one is read; where a save would write into an existing file instead (a
// hard link, say), the text is held in memory until INPUT has been read, so that the room
// for it is secured before the file changes.
//
// Throws EFOpenError "Cannot open file <INPUT>", the operations' errors and the save's
// (line_file.h), and nothing is written then. As the list is run before it is saved, an
// operation's error comes before OUTPUT is opened, and so before any error of the save.
void RunStreamed(const std::string& input, const std::string& output,
                 const std::function<void(TLineChain&)>& addOperations);

// RunStreamed in a form other than the default: the input's form is judged from its first
// block (up to 1 MiB), and addOperations makes the chain knowing what it showed.
void RunStreamed(const std::string& input, const std::string& output,
                 const TStreamedLines::TAddOperations& addOperations,
                 const TStreamedLines::TForm& form);

}  // namespace vellumtrim
