// vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]: runs the operations in the order given
// over the lines of INPUT, read as the window reads a file, and writes the lines as the
// window saves them, streaming the lines through.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch/operation_texts.h"
#include "batch/streamed_run.h"
#include "core/errors.h"
#include "core/line_chain.h"
#include "core/line_rewrites.h"
#include "core/one_line_text.h"
#include "core/program_names.h"
#include "text/windows_1251.h"

namespace {

using vellumtrim::TLineChain;

constexpr const char* kProgram = "vellumtrim-batch";
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

constexpr const char* kUsage =
    "Usage: vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]\n"
    "\n"
    "Reads INPUT as lines (CR LF, lone CR and lone LF end a line, a 0 byte ends the text),\n"
    "runs the operations in the order given and writes the lines to OUTPUT, each followed\n"
    "by CR LF. The lines stream through: memory stays small whatever the file's size.\n"
    "INPUT \"-\" reads standard input. OUTPUT may be INPUT: the new text goes to a new file\n"
    "beside it that replaces it by a rename once complete, while the old one is read.\n"
    "Where a rename would show (a file with other hard links, another user's file, a\n"
    "folder you may not write), an existing OUTPUT is written in place instead, after its\n"
    "old text is copied into a backup: .NAME.vellumtrim-backup-XXXXXX beside it, or in\n"
    "$XDG_STATE_HOME/vellumtrim/backups (~/.local/state/...) when its folder is not\n"
    "writable. A failure puts the old text back; a killed run leaves the backup.\n"
    "\n"
    "Every argument of an operation is taken as typed, as the window's fields take it: in\n"
    "the locale's encoding (UTF-8), converted to Windows-1251 as the window converts its\n"
    "fields; a line break in a TEXT or MARKER is dropped, as a text field drops it.\n"
    "Lengths and positions count bytes (Windows-1251 characters), the first is 1.\n"
    "\n"
    "Operations:\n"
    "  --delete-every N M        delete every N-th line, starting after line M\n"
    "  --keep TEXT               keep only the lines that contain TEXT\n"
    "  --prepend TEXT            put TEXT in front of every line\n"
    "  --append TEXT             put TEXT after every line\n"
    "  --delete-first K          delete the first K characters of every line\n"
    "  --delete-last K           delete the last K characters of every line\n"
    "  --delete-at K P           delete K characters from position P of every line\n"
    "  --semicolon-after MARKER  let \";\" take the place of the character after MARKER\n"
    "  --semicolon-before MARKER put \";\" in front of MARKER\n"
    "  --semicolon-before-from-25 MARKER\n"
    "                            put \";\" in front of MARKER found from column 25 on\n"
    "\n"
    "Options:\n"
    "  -o OUTPUT                 the file to write; \"-\" (or /dev/stdout, /dev/stderr,\n"
    "                            /dev/fd/N) writes to that descriptor as it stands\n"
    "  --bytes                   take the operations' texts as raw bytes, as the file\n"
    "                            holds them (give it before the operations)\n"
    "  --encoding windows-1251   convert the texts to Windows-1251 (the default)\n"
    "  --help                    show this help and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "Exit status: 0 when done, 1 when a file or an operation fails (nothing is written then),\n"
    "2 on wrong usage, and for a text with a character that Windows-1251 cannot hold.\n";

struct TOperationKind {
  const char* option;
  int arguments;
  // Puts the operation's stage into the chain; the texts outlive it.
  void (*add)(TLineChain& chain, const std::vector<std::string>& texts);
  // Whether the arguments are texts, as a text field of the window takes them (numbers are
  // taken as a number field takes them, whatever they hold).
  bool texts = false;
};

namespace v = vellumtrim;

const TOperationKind kOperations[] = {
    {"--delete-every", 2, [](TLineChain& c, const auto& t) { c.AddEveryNth(t[0], t[1]); }},
    {"--keep", 1, [](TLineChain& c, const auto& t) { c.AddKeep(t[0]); }, true},
    {"--prepend", 1, [](TLineChain& c, const auto& t) { c.AddRewrite(v::PrependRewrite(t[0])); },
     true},
    {"--append", 1, [](TLineChain& c, const auto& t) { c.AddRewrite(v::AppendRewrite(t[0])); },
     true},
    {"--delete-first", 1,
     [](TLineChain& c, const auto& t) { c.AddRewrite(v::DeleteFirstCharsRewrite(t[0])); }},
    {"--delete-last", 1,
     [](TLineChain& c, const auto& t) { c.AddRewrite(v::DeleteLastCharsRewrite(t[0])); }},
    {"--delete-at", 2,
     [](TLineChain& c, const auto& t) { c.AddRewrite(v::DeleteCharsAtRewrite(t[0], t[1])); }},
    {"--semicolon-after", 1,
     [](TLineChain& c, const auto& t) { c.AddRewrite(v::SemicolonAfterRewrite(t[0])); }, true},
    {"--semicolon-before", 1,
     [](TLineChain& c, const auto& t) { c.AddRewrite(v::SemicolonBeforeRewrite(t[0])); }, true},
    {"--semicolon-before-from-25", 1,
     [](TLineChain& c, const auto& t) {
       c.AddRewrite(v::SemicolonBeforeFromColumn25Rewrite(t[0]));
     },
     true},
};

struct TOperation {
  const TOperationKind* kind;
  std::vector<std::string> texts;
};

struct TCommand {
  std::string input;
  std::string output;
  bool hasInput = false;
  bool hasOutput = false;
  bool rawBytes = false;
  bool encodingGiven = false;
  std::vector<TOperation> operations;
};

struct TUsageError {
  std::string problem;
};

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

bool IsEncodingName(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c =
        name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != wanted[i]) return false;
  }
  return true;
}

// The arguments of an operation are taken as they come, whatever they look like, so that
// "--prepend -o" prepends "-o".
TCommand ParseArguments(int argc, char** argv, bool& helpOrVersion) {
  TCommand command;
  helpOrVersion = false;
  auto take = [&](int& i, const std::string& option) {
    if (i + 1 >= argc) throw TUsageError{"option " + option + " needs an argument"};
    return std::string(argv[++i]);
  };
  bool positionalOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool option = !positionalOnly && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      if (command.hasInput) throw TUsageError{"unexpected argument '" + argument + "'"};
      command.input = argument;
      command.hasInput = true;
      continue;
    }
    if (argument == "--") {
      positionalOnly = true;
    } else if (argument == "--help" || argument == "--version") {
      helpOrVersion = true;
      Print(stdout, argument == "--help" ? std::string(kUsage)
                                         : std::string(kProgram) + " " VELLUMTRIM_VERSION "\n");
      return command;
    } else if (argument == "-o") {
      if (command.hasOutput) throw TUsageError{"option -o given twice"};
      command.output = take(i, argument);
      command.hasOutput = true;
    } else if (argument == "--encoding") {
      const std::string name = take(i, argument);
      if (!IsEncodingName(name, "windows-1251") && !IsEncodingName(name, "cp1251")) {
        throw TUsageError{"unknown encoding '" + name + "' (only windows-1251 is known)"};
      }
      command.encodingGiven = true;
    } else if (argument == "--bytes") {
      command.rawBytes = true;
    } else {
      const TOperationKind* kind = nullptr;
      for (const TOperationKind& candidate : kOperations) {
        if (argument == candidate.option) kind = &candidate;
      }
      if (kind == nullptr) throw TUsageError{"unknown option '" + argument + "'"};
      if (i + kind->arguments >= argc) {
        throw TUsageError{"option " + argument + " needs " + std::to_string(kind->arguments) +
                          (kind->arguments == 1 ? " argument" : " arguments")};
      }
      TOperation operation{kind, {}};
      for (int k = 0; k < kind->arguments; ++k) {
        // A text field drops a line break that reaches it, and so does a text here.
        const std::string_view typed = argv[++i];
        operation.texts.push_back(kind->texts ? vellumtrim::WithoutLineBreaks(typed)
                                              : std::string(typed));
      }
      command.operations.push_back(std::move(operation));
    }
  }
  if (!command.hasInput) throw TUsageError{"no INPUT file given"};
  if (!command.hasOutput)
    throw TUsageError{"no OUTPUT given (-o OUTPUT, or -o - for standard output)"};
  if (command.rawBytes && command.encodingGiven) {
    throw TUsageError{"--bytes and --encoding cannot be given together"};
  }
  if (!command.rawBytes) {
    // Refused before anything is read, like every other wrong usage.
    for (TOperation& operation : command.operations) {
      for (std::string& text : operation.texts) {
        try {
          text = vellumtrim::Windows1251FromLocale(text);
        } catch (const std::invalid_argument& refused) {
          throw TUsageError{refused.what()};
        }
      }
    }
  }
  return command;
}

bool IsUtf8(const std::string& text) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString ignored =
      decoder(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  return !decoder.hasError();
}

// The error box's text for the terminal. File names and the program's own texts are shown
// as they are. Messages about texts are Windows-1251; but with --bytes the texts the user
// typed may still be the terminal's UTF-8, and such a message is shown as it is.
std::string TerminalText(const vellumtrim::Exception& error, bool textsAreWindows1251) {
  if (!error.Detail().empty()) {
    // The file and the system's reason: here, unlike in the window, there is room for them.
    return vellumtrim::ErrorBoxText(std::string(error.what()) + ": " + error.Detail());
  }
  const std::string text = vellumtrim::ErrorBoxText(error.what());
  if (error.Encoding() != vellumtrim::TMessageEncoding::Windows1251) return text;
  if (!textsAreWindows1251 && IsUtf8(text)) return text;
  return vellumtrim::DecodeWindows1251(text).toUtf8().toStdString();
}

void Run(const TCommand& command) {
  // Standard output is written as it stands, so that "> file" and ">> file" work as usual.
  vellumtrim::RunStreamed(command.input, command.output, [&command](TLineChain& chain) {
    for (const TOperation& operation : command.operations) {
      operation.kind->add(chain, operation.texts);
    }
  });
}

void ReportFailure(const std::string& message) {
  Print(stderr, std::string(kProgram) + ": " + message + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit fails the write, which is reported, instead of ending the process
  // with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  TCommand command;
  try {
    bool helpOrVersion = false;
    command = ParseArguments(argc, argv, helpOrVersion);
    if (helpOrVersion) return std::fflush(stdout) == 0 ? 0 : kFailed;
  } catch (const TUsageError& error) {
    ReportFailure(error.problem);
    Print(stderr,
          "Usage: vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]\n"
          "Try 'vellumtrim-batch --help' for more information.\n");
    return kWrongUsage;
  }
  try {
    Run(command);
  } catch (const vellumtrim::Exception& error) {
    ReportFailure(TerminalText(error, !command.rawBytes));
    if (!error.KeptBackup().empty()) {
      ReportFailure("the old text could not be put back; it is kept in " + error.KeptBackup());
    }
    return kFailed;
  } catch (const std::bad_alloc&) {
    ReportFailure(vellumtrim::ErrorBoxText("Out of memory"));
    return kFailed;
  }
  return 0;
}
