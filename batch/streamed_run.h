#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/line_chain.h"
#include "files/line_stream.h"
#include "files/save_group.h"

namespace vellumtrim {

// The descriptor that OUTPUT names rather than a file to replace: "-" and "/dev/stdout"
// standard output, "/dev/stderr" standard error, "/dev/fd/N" descriptor N; else none.
std::optional<int> OutputDescriptor(const std::string& output);

// Runs the stages that addOperations puts into a chain over the lines of INPUT as they
// stream by, and writes the lines that come out to OUTPUT, each followed by CR LF: the
// result of loading INPUT, running the operations on the list and saving it, without
// holding the file. "-" names standard input; an OUTPUT that names a descriptor
// (OutputDescriptor) is written from its current offset, once the whole input is read when
// it is a regular file of up to kHeldInMemoryBytes; other input streams into it, and a read
// that fails part way leaves what was written before it. An OUTPUT that is INPUT itself is
// saved as TFileSave chooses: replaced by a new file renamed over it while the old one is
// read, or written in place while the old text is read from the save's backup. Memory stays
// small either way.
//
// Throws EFOpenError "Cannot open file <INPUT>" (also for a read that fails part way), the
// operations' errors and the save's (line_file.h), each with the system's reason as its
// detail where there is one; a file is then as it was, or its old text is in the backup the
// error names. Refuses with EFCreateError "<INPUT>: input file is output file" before
// reading when the descriptor written to is INPUT itself. As the list is run before it is
// saved, an operation's error comes before OUTPUT is opened, and so before any error of the
// save; but for an OUTPUT that is INPUT, whose save is made first. Returns what the user
// should know although the run succeeded (TFileSave::Warning): empty mostly.
std::string RunStreamed(const std::string& input, const std::string& output,
                        const std::function<void(TLineChain&)>& addOperations);

// Told the descriptor that the text is read from, before it is read: its offset is how far
// the run has come. The descriptor stays open until RunStreamed returns.
using TReadingFrom = std::function<void(int fd)>;

// RunStreamed in a form other than the default: the input's form is judged from its first
// MiB (kJudgedBytes, line_stream.h), and addOperations makes the chain knowing what it showed.
// Given a group, an OUTPUT that is INPUT and is saved by rename is written and handed to the
// group, which commits it (save_group.h): the run then returns no warning, and the group's
// size tells that it took the save.
std::string RunStreamed(const std::string& input, const std::string& output,
                        const TStreamedLines::TAddOperations& addOperations,
                        const TStreamedLines::TForm& form, const TReadingFrom& readingFrom = {},
                        TSaveGroup* group = nullptr);

}  // namespace vellumtrim
