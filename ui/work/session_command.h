#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <variant>

#include "files/line_file.h"
#include "files/text_settings.h"
#include "ui/work/session.h"

namespace vellumtrim {

// The bytes as one word of a POSIX shell: in single quotes unless made only of characters
// that no shell takes for its own; a quote inside as '\''. Line breaks and every other byte
// but 0 stand as they are.
std::string ShellQuoted(std::string_view bytes);

// What the batch command needs beside the session: the form of the loaded file and the
// line breaks a save writes now.
struct TSessionSave {
  TLoadedForm loaded;
  TLineBreakChoice lineBreaks = TLineBreakChoice::CrLf;
};

// One vellumtrim-batch command line that does what the session did: INPUT and OUTPUT its
// file (INPUT and OUTPUT as they stand when it came from no file), its steps in order, with
// --encoding and --line-breaks where they are not the defaults (a judged encoding as the
// load judged it, the break a save writes by its name), and the texts as the terminal's
// UTF-8 of the lines' encoding, or as raw bytes behind --bytes where that would not give
// them back.
// Or, where the command could not do the same, the reason, as the menu shows it.
std::variant<std::string, QString> SessionCommand(const TSession& session,
                                                  const TSessionSave& save);

}  // namespace vellumtrim
