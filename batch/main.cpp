// vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]: loads INPUT as the window would, runs the
// operations in the order given and saves the lines as the window would.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/line_list.h"
#include "core/program_names.h"
#include "core/rewriting_operations.h"
#include "core/selection_operations.h"
#include "files/line_file.h"

namespace {

using vellumtrim::TLineList;

constexpr const char* kProgram = "vellumtrim-batch";
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

constexpr const char* kUsage =
    "Usage: vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]\n"
    "\n"
    "Loads INPUT as a list of lines (CR LF, lone CR and lone LF end a line), runs the\n"
    "operations in the order given and writes the lines to OUTPUT, each followed by CR LF.\n"
    "OUTPUT may be INPUT. Every argument of an operation is taken exactly as typed, as the\n"
    "window's fields take it; lengths and positions count bytes, the first is 1.\n"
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
    "  -o OUTPUT                 the file to write; \"-\" writes to standard output\n"
    "  --encoding windows-1251   convert the operations' texts from the terminal's UTF-8 to\n"
    "                            Windows-1251 first, to match a Windows-1251 file\n"
    "  --help                    show this help and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "Exit status: 0 when done, 1 when a file or an operation fails (nothing is written then),\n"
    "2 on wrong usage.\n";

struct TOperationKind {
  const char* option;
  int arguments;
  void (*run)(TLineList& lines, const std::vector<std::string>& texts);
};

const TOperationKind kOperations[] = {
    {"--delete-every", 2,
     [](TLineList& l, const auto& t) { vellumtrim::DeleteEveryNthLine(l, t[0], t[1]); }},
    {"--keep", 1, [](TLineList& l, const auto& t) { vellumtrim::KeepLinesContaining(l, t[0]); }},
    {"--prepend", 1, [](TLineList& l, const auto& t) { vellumtrim::PrependToEachLine(l, t[0]); }},
    {"--append", 1, [](TLineList& l, const auto& t) { vellumtrim::AppendToEachLine(l, t[0]); }},
    {"--delete-first", 1,
     [](TLineList& l, const auto& t) { vellumtrim::DeleteFirstChars(l, t[0]); }},
    {"--delete-last", 1, [](TLineList& l, const auto& t) { vellumtrim::DeleteLastChars(l, t[0]); }},
    {"--delete-at", 2,
     [](TLineList& l, const auto& t) { vellumtrim::DeleteCharsAt(l, t[0], t[1]); }},
    {"--semicolon-after", 1,
     [](TLineList& l, const auto& t) { vellumtrim::InsertSemicolonAfter(l, t[0]); }},
    {"--semicolon-before", 1,
     [](TLineList& l, const auto& t) { vellumtrim::InsertSemicolonBefore(l, t[0]); }},
    {"--semicolon-before-from-25", 1,
     [](TLineList& l, const auto& t) { vellumtrim::InsertSemicolonBeforeFromColumn25(l, t[0]); }},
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
  bool windows1251 = false;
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

// The text as the terminal's UTF-8 turned into Windows-1251; a text that is no UTF-8, or
// that has a character Windows-1251 lacks, is refused rather than silently changed.
std::string ToWindows1251(const std::string& text) {
  QStringDecoder fromUtf8(QStringDecoder::Utf8);
  const QString decoded =
      fromUtf8(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  if (fromUtf8.hasError()) throw TUsageError{"'" + text + "' is not UTF-8 text"};
  QStringEncoder toWindows1251("windows-1251");
  if (!toWindows1251.isValid()) throw TUsageError{"Windows-1251 is not available"};
  const QByteArray encoded = toWindows1251(decoded);
  if (toWindows1251.hasError()) {
    throw TUsageError{"'" + text + "' has characters that Windows-1251 lacks"};
  }
  return encoded.toStdString();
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
      command.windows1251 = true;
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
      for (int k = 0; k < kind->arguments; ++k) operation.texts.emplace_back(argv[++i]);
      command.operations.push_back(std::move(operation));
    }
  }
  if (!command.hasInput) throw TUsageError{"no INPUT file given"};
  if (!command.hasOutput)
    throw TUsageError{"no OUTPUT given (-o OUTPUT, or -o - for standard output)"};
  if (command.windows1251) {
    for (TOperation& operation : command.operations) {
      for (std::string& text : operation.texts) text = ToWindows1251(text);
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
// as they are. Messages about texts are Windows-1251; but without --encoding the texts the
// user typed are still the terminal's UTF-8, and such a message is shown as it is.
std::string TerminalText(const vellumtrim::Exception& error, bool textsAreWindows1251) {
  const std::string text = vellumtrim::ErrorBoxText(error.what());
  if (error.Encoding() != vellumtrim::TMessageEncoding::Windows1251) return text;
  if (!textsAreWindows1251 && IsUtf8(text)) return text;
  QStringDecoder fromWindows1251("windows-1251");
  const QString decoded =
      fromWindows1251(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  return decoded.toUtf8().toStdString();
}

void Run(const TCommand& command) {
  TLineList lines;
  vellumtrim::LoadLinesFromFile(lines, command.input);
  for (const TOperation& operation : command.operations)
    operation.kind->run(lines, operation.texts);
  if (command.output == "-") {
    // Written to the descriptor as it is, so that "> file" and ">> file" behave as usual.
    vellumtrim::WriteLinesToDescriptor(lines, 1);
  } else {
    vellumtrim::SaveLinesToFile(lines, command.output);
  }
}

void ReportFailure(const std::string& message) {
  Print(stderr, std::string(kProgram) + ": " + message + "\n");
}

}  // namespace

int main(int argc, char** argv) {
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
    ReportFailure(TerminalText(error, command.windows1251));
    return kFailed;
  } catch (const std::bad_alloc&) {
    ReportFailure(vellumtrim::ErrorBoxText("Out of memory"));
    return kFailed;
  }
  return 0;
}
