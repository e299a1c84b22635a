// vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]: runs the operations in the order given
// over the lines of INPUT, read as the window reads a file, and writes the lines as the
// window saves them, streaming the lines through.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_encoding.h"
#include "batch/streamed_run.h"
#include "core/errors.h"
#include "core/line_chain.h"
#include "core/one_line_text.h"
#include "core/operation_catalogue.h"
#include "core/pattern_matcher.h"
#include "core/program_names.h"
#include "text/case_fold.h"
#include "text/locale_text.h"

namespace {

using vellumtrim::TLineChain;

constexpr const char* kProgram = "vellumtrim-batch";
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

constexpr const char* kUsageHead =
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
    "KOI8-R and IBM866 are one byte a character too. With --encoding utf-8 the texts become\n"
    "UTF-8 and lengths, positions and column 25 count characters (code points; a byte that\n"
    "begins no valid sequence counts as one); UTF-16 is read as UTF-8 and written back as\n"
    "UTF-16. With --encoding auto, a regular INPUT is judged whole (read once more before the\n"
    "run), a pipe by its first MiB: a byte order mark decides (UTF-8, UTF-16LE, UTF-16BE);\n"
    "else UTF-16 when the 0 bytes fall on every other byte; else UTF-8 when its multi-byte\n"
    "sequences are valid but for at most 1 stray byte in 100; else Windows-1251.\n"
    "A byte order mark stays at the start of OUTPUT, not in a line.\n"
    "A 0 byte before the end of INPUT ends its text: the run then fails before writing,\n"
    "telling where, unless --stop-at-0 is given, which writes the lines before it.\n"
    "\n"
    "Operations:\n";

constexpr const char* kUsageOptions =
    "\n"
    "Options:\n"
    "  -o OUTPUT                 the file to write; \"-\" (or /dev/stdout, /dev/stderr,\n"
    "                            /dev/fd/N) writes to that descriptor as it stands\n"
    "  --bytes                   take the operations' texts as raw bytes, as the file\n"
    "                            holds them (give it before the operations)\n"
    "@ENCODINGS@"
    "  --stop-at-0               write the lines before a 0 byte that ends the text early\n"
    "  --line-breaks crlf        end every line with CR LF (the default)\n"
    "  --line-breaks as-input    end every line with the break (LF, CR LF or CR) that most\n"
    "                            lines of INPUT's first MiB end with; CR LF when none\n"
    "  --ignore-case             the filter after it (--keep, --delete-containing,\n"
    "                            --keep-matching, --delete-matching) ignores letter case\n"
    "  --help                    show this help and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "Exit status: 0 when done, 1 when a file or an operation fails (nothing is written then,\n"
    "but for a read error part way into a descriptor from a pipe or an INPUT over 16 MiB:\n"
    "what went there before it stays), 2 on wrong usage, for a text with a character that\n"
    "Windows-1251 cannot hold, and for a regular expression that does not compile.\n";

namespace v = vellumtrim;

// "  --delete-every N M        delete every N-th line, ...": the description from column 29,
// or on a line of its own when the option and its arguments reach that far.
std::string UsageText() {
  constexpr std::size_t kDescriptionColumn = 28;
  std::string text = kUsageHead;
  for (const v::TOperation& operation : v::Operations()) {
    std::string call(2, ' ');
    call.append(operation.option);
    for (std::size_t k = 0; k < operation.argumentCount; ++k) {
      call.push_back(' ');
      call.append(operation.arguments[k].name);
    }
    if (call.size() < kDescriptionColumn) {
      call.append(kDescriptionColumn - call.size(), ' ');
    } else {
      call.push_back('\n');
      call.append(kDescriptionColumn, ' ');
    }
    text.append(call).append(operation.description).push_back('\n');
  }
  std::string options = kUsageOptions;
  const std::string_view encodings = "@ENCODINGS@";
  options.replace(options.find(encodings), encodings.size(),
                  v::EncodingOptionsHelp(kDescriptionColumn));
  return text + options;
}

struct TOperation {
  const v::TOperation* kind;
  std::vector<std::string> texts;
  bool ignoreCase = false;
};

struct TCommand {
  std::string input;
  std::string output;
  bool hasInput = false;
  bool hasOutput = false;
  bool rawBytes = false;
  bool encodingGiven = false;
  const v::TEncoding* encoding = &v::DefaultEncoding();
  bool keepLineBreaks = false;
  bool stopAtZero = false;
  std::vector<TOperation> operations;
};

struct TUsageError {
  std::string problem;
};

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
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
  bool ignoreCase = false;  // the next operation, a filter, ignores letter case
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
      Print(stdout, argument == "--help" ? UsageText()
                                         : std::string(kProgram) + " " VELLUMTRIM_VERSION "\n");
      return command;
    } else if (argument == "-o") {
      if (command.hasOutput) throw TUsageError{"option -o given twice"};
      command.output = take(i, argument);
      command.hasOutput = true;
    } else if (argument == "--encoding") {
      try {
        command.encoding = &v::EncodingOption(take(i, argument));
      } catch (const std::invalid_argument& unknown) {
        throw TUsageError{unknown.what()};
      }
      command.encodingGiven = true;
    } else if (argument == "--stop-at-0") {
      command.stopAtZero = true;
    } else if (argument == "--line-breaks") {
      const std::string name = take(i, argument);
      if (name != "crlf" && name != "as-input") {
        throw TUsageError{"unknown line breaks '" + name + "' (crlf and as-input are known)"};
      }
      command.keepLineBreaks = name == "as-input";
    } else if (argument == "--bytes") {
      command.rawBytes = true;
    } else if (argument == "--ignore-case") {
      ignoreCase = true;
    } else {
      const v::TOperation* kind = v::FindOperationByOption(argument);
      if (kind == nullptr) throw TUsageError{"unknown option '" + argument + "'"};
      const auto arguments = static_cast<int>(kind->argumentCount);
      if (i + arguments >= argc) {
        throw TUsageError{"option " + argument + " needs " + std::to_string(arguments) +
                          (arguments == 1 ? " argument" : " arguments")};
      }
      if (ignoreCase && !kind->filter) {
        throw TUsageError{"--ignore-case comes before a filter, not before " + argument};
      }
      TOperation operation{kind, {}, ignoreCase};
      ignoreCase = false;
      for (int k = 0; k < arguments; ++k) {
        // A text field drops a line break that reaches it, and so does a text here.
        const std::string_view typed = argv[++i];
        operation.texts.push_back(kind->arguments[static_cast<std::size_t>(k)].kind ==
                                          v::TArgumentKind::Text
                                      ? vellumtrim::WithoutLineBreaks(typed)
                                      : std::string(typed));
      }
      command.operations.push_back(std::move(operation));
    }
  }
  if (ignoreCase) throw TUsageError{"--ignore-case comes before a filter"};
  if (!command.hasInput) throw TUsageError{"no INPUT file given"};
  if (!command.hasOutput)
    throw TUsageError{"no OUTPUT given (-o OUTPUT, or -o - for standard output)"};
  if (command.rawBytes && command.encodingGiven) {
    throw TUsageError{"--bytes and --encoding cannot be given together"};
  }
  if (!command.rawBytes) {
    // Refused before anything is read, like every other wrong usage; under auto the texts
    // are converted once the input's encoding is known, but checked here.
    for (TOperation& operation : command.operations) {
      for (std::string& text : operation.texts) {
        try {
          if (v::IsJudged(*command.encoding)) {
            vellumtrim::Utf8FromLocale(text);
          } else {
            text = vellumtrim::BytesFromLocale(*command.encoding, text);
          }
        } catch (const std::invalid_argument& refused) {
          throw TUsageError{refused.what()};
        }
      }
    }
  }
  return command;
}

// The texts of the operations in the input's encoding, as typed when they are raw bytes or
// were converted already.
std::vector<std::vector<std::string>> TextsFor(const TCommand& command, const v::TEncoding& lines) {
  std::vector<std::vector<std::string>> texts;
  for (const TOperation& operation : command.operations) {
    texts.push_back(operation.texts);
    if (command.rawBytes || !v::IsJudged(*command.encoding)) continue;
    for (std::string& text : texts.back()) {
      try {
        text = vellumtrim::BytesFromLocale(lines, text);
      } catch (const std::invalid_argument& refused) {
        throw TUsageError{refused.what()};
      }
    }
  }
  return texts;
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
  if (!textsAreWindows1251 && vellumtrim::IsUtf8(text)) return text;
  return vellumtrim::Utf8FromWindows1251(text);
}

// Returns the run's warning (RunStreamed).
std::string Run(const TCommand& command) {
  v::TStreamedLines::TForm form =
      v::StreamFormFor(*command.encoding, command.keepLineBreaks, command.stopAtZero);
  // The stages hold views of the texts: they live as long as the run.
  std::vector<std::vector<std::string>> texts;
  // Standard output is written as it stands, so that "> file" and ">> file" work as usual.
  return vellumtrim::RunStreamed(
      command.input, command.output,
      [&command, &texts](TLineChain& chain, const v::TLoadedForm& found) {
        const v::TEncoding& lines = v::EncodingOfInput(*command.encoding, found);
        texts = TextsFor(command, lines);
        // Windows-1251 folds by its table; other single-byte rows fold ASCII letters only.
        const v::TByteFold* fold =
            &lines == &v::DefaultEncoding() ? &v::Windows1251Fold() : nullptr;
        for (std::size_t i = 0; i < command.operations.size(); ++i) {
          const v::TStageOptions options{v::CharacterUnitOf(lines),
                                         command.operations[i].ignoreCase, fold};
          v::TOperationTexts views;
          for (std::size_t k = 0; k < texts[i].size(); ++k) views[k] = texts[i][k];
          try {
            chain.Add(v::MakeStage(command.operations[i].kind->id, views, options));
          } catch (const v::EPatternError& error) {
            throw TUsageError{error.what()};  // wrong usage, found before any line is read
          }
        }
      },
      form);
}

void ReportFailure(const std::string& message) {
  Print(stderr, std::string(kProgram) + ": " + message + "\n");
}

int ReportWrongUsage(const TUsageError& error) {
  ReportFailure(error.problem);
  Print(stderr,
        "Usage: vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]\n"
        "Try 'vellumtrim-batch --help' for more information.\n");
  return kWrongUsage;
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
    return ReportWrongUsage(error);
  }
  try {
    const std::string warning = Run(command);
    if (!warning.empty()) ReportFailure("warning: " + warning);
  } catch (const TUsageError& error) {
    // A text that the input's encoding, judged by the file, cannot hold.
    return ReportWrongUsage(error);
  } catch (const vellumtrim::Exception& error) {
    ReportFailure(
        TerminalText(error, !command.rawBytes && command.encoding == &v::DefaultEncoding()));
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
