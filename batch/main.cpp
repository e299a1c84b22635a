// vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]: runs the operations in the order given
// over the lines of INPUT, read as the window reads a file, and writes the lines as the
// window saves them, streaming the lines through. With --in-place, over each of many FILEs.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_encoding.h"
#include "batch/many_files_run.h"
#include "batch/progress_line.h"
#include "batch/read_position.h"
#include "batch/run_options.h"
#include "batch/streamed_run.h"
#include "core/count_conversion.h"
#include "core/errors.h"
#include "core/line_chain.h"
#include "core/list_members.h"
#include "core/one_line_text.h"
#include "core/operation_catalogue.h"
#include "core/pattern_matcher.h"
#include "core/program_names.h"
#include "core/utf8_characters.h"
#include "files/file_save.h"
#include "text/case_fold.h"
#include "text/error_text.h"
#include "text/list_file.h"
#include "text/locale_text.h"

namespace {

using vellumtrim::TLineChain;

constexpr const char* kProgram = "vellumtrim-batch";
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

constexpr const char* kUsageHead =
    "Usage: vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]\n"
    "       vellumtrim-batch --in-place [OPERATION ...] -- FILE ...\n"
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
    "sequences are valid but for at most 1 stray byte in 100; else the --fallback encoding,\n"
    "Windows-1251 unless another is given.\n"
    "A byte order mark stays at the start of OUTPUT, not in a line.\n"
    "A 0 byte before the end of INPUT ends its text: the run then fails before writing,\n"
    "telling where, unless --stop-at-0 is given, which writes the lines before it.\n"
    "\n"
    "With --in-place, each FILE is read and written back as an OUTPUT that is INPUT is,\n"
    "several at once (--jobs). A FILE that fails is reported on a line of its own, in the\n"
    "order of the FILEs, and left as it was; the others go on. A FILE that is no regular\n"
    "file (a FIFO, a folder, a device) fails so. Names of one file (links, the same name\n"
    "twice) are edited one after another in the order given, whatever --jobs is.\n"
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
    "  --line-breaks lf          end every line with LF\n"
    "  --line-breaks cr          end every line with CR\n"
    "  --line-breaks as-input    end every line with the break (LF, CR LF or CR) that most\n"
    "                            lines of INPUT end with (a regular file read whole once\n"
    "                            more before the run, anything else by its first MiB);\n"
    "                            CR LF when none\n"
    "  --in-place                edit each FILE given after the operations and \"--\"\n"
    "                            (or anywhere among the arguments) in place of OUTPUT\n"
    "  --jobs N                  with --in-place, edit N files at once (default: the\n"
    "                            number of cores)\n"
    "  --memory SIZE             what the sorts and --delete-duplicates may hold in memory\n"
    "                            (bytes, or 128M, 2G; default: a quarter of the machine's\n"
    "                            memory, shared by the files of --in-place edited at once);\n"
    "                            beyond it they use temporary files in $TMPDIR, with the\n"
    "                            same result. Half of it may hold the FILE of --subtract\n"
    "                            and --intersect, read once for every file; beyond that\n"
    "                            its lines are sorted in temporary files too\n"
    "  --progress                show the progress line on standard error, terminal or not\n"
    "  --no-progress             never show it (it shows on a terminal, for a run that\n"
    "                            takes more than a second)\n"
    "@IGNORE_CASE@"
    "  --reverse                 the sort after it puts the lines the other way round;\n"
    "                            equal lines stay in their first order\n"
    "  --help                    show this help and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "Exit status: 0 when done, 1 when a file or an operation fails (nothing is written then,\n"
    "but for a read error part way into a descriptor from a pipe or an INPUT over 16 MiB:\n"
    "what went there before it stays), 2 on wrong usage, for a text with a character that\n"
    "Windows-1251 cannot hold, and for a regular expression that does not compile.\n";

namespace v = vellumtrim;

// The line of --ignore-case, naming the operations that take it as the catalogue marks them:
// those that search for a text or a pattern, then those that compare lines, each name where it
// fits in lines that end by column 88, from the description's column on.
std::string IgnoreCaseOptionHelp(std::size_t descriptionColumn) {
  constexpr std::size_t kLastColumn = 88;
  std::string text = "  --ignore-case";
  text.append(descriptionColumn - text.size(), ' ');
  std::size_t lineStart = 0;
  const auto add = [&](std::string_view word) {
    if (text.size() - lineStart + 1 + word.size() > kLastColumn) {
      text.push_back('\n');
      lineStart = text.size();
      text.append(descriptionColumn, ' ');
    } else if (text.back() != ' ') {
      text.push_back(' ');
    }
    text.append(word);
  };
  const auto searches = [](const v::TOperation& operation) {
    for (std::size_t k = 0; k < operation.argumentCount; ++k) {
      if (operation.arguments[k].kind == v::TArgumentKind::Text) return true;
    }
    return false;
  };
  const auto addOptions = [&](bool searching, std::string_view last) {
    std::vector<std::string_view> options;
    for (const v::TOperation& operation : v::Operations()) {
      if (operation.mayIgnoreCase && searches(operation) == searching) {
        options.push_back(operation.option);
      }
    }
    for (std::size_t k = 0; k < options.size(); ++k) {
      add(std::string(options[k]) + (k + 1 < options.size() ? "," : std::string(last)));
    }
  };
  for (const std::string_view word :
       {"the", "operation", "after", "it", "ignores", "letter", "case:", "the", "search", "of"}) {
    add(word);
  }
  addOptions(true, ";");
  for (const std::string_view word : {"the", "lines", "compared", "by"}) add(word);
  addOptions(false, "");
  return text + "\n";
}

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
  options.replace(
      options.find(encodings), encodings.size(),
      v::EncodingOptionsHelp(kDescriptionColumn) + v::FallbackOptionHelp(kDescriptionColumn));
  const std::string_view ignoreCase = "@IGNORE_CASE@";
  options.replace(options.find(ignoreCase), ignoreCase.size(),
                  IgnoreCaseOptionHelp(kDescriptionColumn));
  return text + options;
}

struct TOperation {
  const v::TOperation* kind;
  std::vector<std::string> texts;
  bool ignoreCase = false;
  bool reverse = false;
};

// Whether the operation's k-th text is taken in the lines' encoding: a file's name is not.
bool InLinesEncoding(const TOperation& operation, std::size_t k) {
  return operation.kind->arguments[k].kind != v::TArgumentKind::File;
}

// The other lists of --subtract and --intersect, each read once a run for the encoding the
// lines it is compared with are in, and shared by the files of --in-place.
class TSharedLists {
 public:
  v::TPreparedLists& For(const v::TEncoding& lines) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_byEncoding[&lines];
  }
  std::size_t Bytes() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t bytes = 0;
    for (const auto& [encoding, lists] : m_byEncoding) bytes += lists.Bytes();
    return bytes;
  }

 private:
  std::mutex m_mutex;
  std::map<const v::TEncoding*, v::TPreparedLists> m_byEncoding;
};

struct TCommand {
  std::string input;
  std::string output;
  bool hasInput = false;
  bool hasOutput = false;
  bool rawBytes = false;
  bool encodingGiven = false;
  const v::TEncoding* encoding = &v::DefaultEncoding();
  const v::TEncoding* fallback = &v::DefaultFallbackEncoding();
  bool fallbackGiven = false;
  std::optional<v::TLineBreak> lineBreak = v::TLineBreak::CrLf;  // none: as INPUT's lines end
  bool stopAtZero = false;
  std::vector<TOperation> operations;
  // Every INPUT given: the FILEs of --in-place.
  std::vector<std::string> files;
  v::TRunOptions run;
  std::shared_ptr<TSharedLists> lists = std::make_shared<TSharedLists>();
};

// The bytes the operations that need the whole list may hold in memory over the whole run.
std::size_t RunMemory(const TCommand& command) {
  return command.run.memory != 0 ? command.run.memory : v::DefaultHeldMemory();
}

struct TUsageError {
  std::string problem;
};

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

void CheckInPlace(const TCommand& command) {
  if (command.files.empty()) throw TUsageError{"--in-place needs a FILE to edit"};
  if (command.hasOutput) {
    throw TUsageError{"-o cannot be given with --in-place: each FILE is written back"};
  }
  for (const std::string& file : command.files) {
    if (file == "-") throw TUsageError{"--in-place cannot edit standard input ('-')"};
  }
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
  bool reverse = false;     // the next operation, a sort, goes the other way
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool option = !positionalOnly && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      if (!command.hasInput) command.input = argument;
      command.hasInput = true;
      command.files.push_back(argument);
      continue;
    }
    bool runOption = false;
    try {
      runOption = v::TakeRunOption(argc, argv, i, command.run);
    } catch (const std::invalid_argument& wrong) {
      throw TUsageError{wrong.what()};
    }
    if (runOption) continue;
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
    } else if (argument == "--fallback") {
      try {
        command.fallback = &v::FallbackOption(take(i, argument));
      } catch (const std::invalid_argument& unknown) {
        throw TUsageError{unknown.what()};
      }
      command.fallbackGiven = true;
    } else if (argument == "--stop-at-0") {
      command.stopAtZero = true;
    } else if (argument == "--line-breaks") {
      const std::string name = take(i, argument);
      if (name == "as-input") {
        command.lineBreak.reset();
      } else if (const std::optional<v::TLineBreak> named = v::LineBreakNamed(name)) {
        command.lineBreak = named;
      } else {
        throw TUsageError{"unknown line breaks '" + name +
                          "' (crlf, lf, cr and as-input are known)"};
      }
    } else if (argument == "--bytes") {
      command.rawBytes = true;
    } else if (argument == "--ignore-case") {
      ignoreCase = true;
    } else if (argument == "--reverse") {
      reverse = true;
    } else {
      const v::TOperation* kind = v::FindOperationByOption(argument);
      if (kind == nullptr) throw TUsageError{"unknown option '" + argument + "'"};
      const auto arguments = static_cast<int>(kind->argumentCount);
      if (i + arguments >= argc) {
        throw TUsageError{"option " + argument + " needs " + std::to_string(arguments) +
                          (arguments == 1 ? " argument" : " arguments")};
      }
      if (ignoreCase && !kind->mayIgnoreCase) {
        throw TUsageError{"--ignore-case comes before an operation that searches, not before " +
                          argument};
      }
      if (reverse && !kind->mayReverse) {
        throw TUsageError{"--reverse comes before a sort, not before " + argument};
      }
      TOperation operation{kind, {}, ignoreCase, reverse};
      ignoreCase = false;
      reverse = false;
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
  if (ignoreCase) throw TUsageError{"--ignore-case comes before an operation that searches"};
  if (reverse) throw TUsageError{"--reverse comes before a sort"};
  if (command.run.inPlace) {
    CheckInPlace(command);
  } else {
    if (command.files.size() > 1)
      throw TUsageError{"unexpected argument '" + command.files[1] + "'"};
    if (command.run.jobs != 0) throw TUsageError{"--jobs is for --in-place"};
    if (!command.hasInput) throw TUsageError{"no INPUT file given"};
    if (!command.hasOutput)
      throw TUsageError{"no OUTPUT given (-o OUTPUT, or -o - for standard output)"};
  }
  if (command.rawBytes && command.encodingGiven) {
    throw TUsageError{"--bytes and --encoding cannot be given together"};
  }
  // A named encoding has nothing to fall back from: a --fallback there would do nothing.
  if (command.fallbackGiven && !v::IsJudged(*command.encoding)) {
    throw TUsageError{"--fallback is for --encoding auto"};
  }
  if (!command.rawBytes) {
    // Refused before anything is read, like every other wrong usage; under auto the texts
    // are converted once the input's encoding is known, but checked here.
    for (TOperation& operation : command.operations) {
      for (std::size_t k = 0; k < operation.texts.size(); ++k) {
        if (!InLinesEncoding(operation, k)) continue;
        std::string& text = operation.texts[k];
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
    for (std::size_t k = 0; k < texts.back().size(); ++k) {
      if (!InLinesEncoding(operation, k)) continue;
      std::string& text = texts.back()[k];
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
// as they are. Messages about texts quote them in the lines' encoding, `lines`; but with
// --bytes (`lines` null) the texts the user typed may still be the terminal's UTF-8, and such
// a message is shown as it is, another as Windows-1251.
std::string TerminalText(const vellumtrim::Exception& error, const v::TEncoding* lines) {
  if (!error.Detail().empty()) {
    // The file and the system's reason: here, unlike in the window, there is room for them.
    return vellumtrim::ErrorBoxText(std::string(error.what()) + ": " + error.Detail());
  }
  const std::string text = vellumtrim::ErrorBoxText(error.what());
  if (error.Encoding() != vellumtrim::TMessageEncoding::Windows1251) return text;
  return v::QuotingMessageAsUtf8(lines != nullptr ? *lines : *v::FindEncoding("utf-8"), text);
}

// The encoding of the texts the operations were given, before the input is judged: the
// row named, UTF-8 as typed under auto; null for raw bytes.
const v::TEncoding* TypedTextsEncoding(const TCommand& command) {
  if (command.rawBytes) return nullptr;
  return v::IsJudged(*command.encoding) ? v::FindEncoding("utf-8") : command.encoding;
}

// The stages of the operations, over their texts in the input's encoding (TextsFor); they
// hold views of the texts.
std::vector<v::TLineStage> MakeStages(const TCommand& command,
                                      const std::vector<std::vector<std::string>>& texts,
                                      const v::TEncoding& lines) {
  std::vector<v::TLineStage> stages;
  for (std::size_t i = 0; i < command.operations.size(); ++i) {
    v::TStageOptions options = v::StageOptionsOf(lines, command.operations[i].ignoreCase);
    options.reverse = command.operations[i].reverse;
    options.readList = v::ListReaderFor(*command.encoding, *command.fallback, lines);
    // Half the bound for the other lists, read once for every file; what they take of it is
    // not held by the files' lines (HeldMemory).
    options.listMemory = RunMemory(command) / 2;
    options.preparedLists = &command.lists->For(lines);
    v::TOperationTexts views;
    for (std::size_t k = 0; k < texts[i].size(); ++k) views[k] = texts[i][k];
    try {
      stages.push_back(v::MakeStage(command.operations[i].kind->id, views, options));
    } catch (const v::EPatternError& error) {
      throw TUsageError{error.what()};  // wrong usage, found before any line is read
    }
  }
  return stages;
}

void CheckCounts(const TCommand& command) {
  for (const TOperation& operation : command.operations) {
    for (std::size_t k = 0; k < operation.texts.size(); ++k) {
      if (operation.kind->arguments[k].kind != v::TArgumentKind::Count) continue;
      // An empty count is no number, but an operation mostly takes it as "change nothing"
      // and converts it not at all: only --delete-every's step, on a file of two lines or
      // more. Each file's run then decides, as a single run does.
      if (operation.texts[k].empty()) continue;
      try {
        v::ParseCount(operation.texts[k]);
      } catch (const vellumtrim::Exception& error) {
        throw TUsageError{TerminalText(error, TypedTextsEncoding(command))};
      }
    }
  }
}

// Over many files a count that is no number (but empty), or a pattern that does not compile,
// would fail on every file: it is refused before any file is touched. Under auto, a pattern is
// refused when it fails in both encodings a file may be judged to have.
void CheckOperationsOnce(const TCommand& command) {
  CheckCounts(command);
  std::optional<TUsageError> failure;
  // Judged, a file's lines are the fallback's bytes or UTF-8 (UTF-16 is read as UTF-8).
  std::vector<const v::TEncoding*> candidates{command.encoding};
  if (v::IsJudged(*command.encoding)) candidates = {command.fallback, v::FindEncoding("utf-8")};
  for (const v::TEncoding* lines : candidates) {
    try {
      MakeStages(command, TextsFor(command, *lines), *lines);
      failure.reset();
      break;
    } catch (const TUsageError& error) {
      if (!failure) failure = error;
    }
  }
  if (failure) throw *failure;
}

// What each run may hold in memory of the lines of an operation that needs them all: the
// bound, less what the other lists hold, shared among the files edited at once.
std::size_t HeldMemory(const TCommand& command) {
  const std::size_t lists = command.lists->Bytes();
  const std::size_t memory = RunMemory(command) - std::min(RunMemory(command) / 2, lists);
  if (!command.run.inPlace) return memory;
  const unsigned jobs = command.run.jobs != 0 ? command.run.jobs : v::DefaultJobs();
  return std::max<std::size_t>(memory / std::max(jobs, 1U), std::size_t{1} << 20);
}

// Runs of several files convert their texts and messages one at a time: the converters
// are not all made for threads.
std::mutex textsInUse;

// Returns the run's warning (RunStreamed). `lines` follows the encoding the operations' texts
// are in (TypedTextsEncoding, then the input's), for the messages that quote them.
std::string Run(const TCommand& command, const std::string& input, const std::string& output,
                const v::TReadingFrom& readingFrom, const v::TEncoding*& lines,
                v::TSaveGroup* group = nullptr) {
  lines = TypedTextsEncoding(command);
  v::TStreamedLines::TForm form =
      v::StreamFormFor(*command.encoding, command.lineBreak, command.stopAtZero);
  // The stages hold views of the texts: they live as long as the run.
  std::vector<std::vector<std::string>> texts;
  // Standard output is written as it stands, so that "> file" and ">> file" work as usual.
  return vellumtrim::RunStreamed(
      input, output,
      [&command, &texts, &lines](TLineChain& chain, const v::TLoadedForm& found) {
        const v::TEncoding& read = v::EncodingOfInput(*command.encoding, found, *command.fallback);
        if (!command.rawBytes) lines = &read;
        {
          const std::lock_guard<std::mutex> lock(textsInUse);
          texts = TextsFor(command, read);
        }
        std::vector<v::TLineStage> stages = MakeStages(command, texts, read);
        chain.SetHeldMemory(HeldMemory(command));
        for (v::TLineStage& stage : stages) chain.Add(std::move(stage));
      },
      form, readingFrom, group);
}

// One run over INPUT, with its progress line, which is gone before an error or the run's
// warning is reported.
std::string RunOne(const TCommand& command, const v::TEncoding*& lines) {
  v::TReadPosition position;
  std::optional<uint64_t> size;
  struct stat status {};
  if ((command.input == "-" ? fstat(STDIN_FILENO, &status)
                            : stat(command.input.c_str(), &status)) == 0 &&
      S_ISREG(status.st_mode)) {
    size = static_cast<uint64_t>(status.st_size);
  }
  const v::TProgressLine line(command.run.progress, [&position, size] {
    return v::TProgressCounts{position.BytesRead(), size, 0, 0};
  });
  std::string warning = Run(
      command, command.input, command.output, [&position](int fd) { position.ReadingFrom(fd); },
      lines);
  position.Done();
  return warning;
}

void ReportFailure(const std::string& message) {
  Print(stderr, std::string(kProgram) + ": " + message + "\n");
}

// Names each backup that an earlier save of one of `files` left behind (a save in place that
// was killed), once, with how to put it back: the run goes on and leaves it as it is.
void TellLeftoverBackups(const std::vector<std::string>& files) {
  const std::vector<std::vector<std::string>> found = v::LeftoverBackups(files);
  std::set<std::string> told;
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (const std::string& backup : found[i]) {
      if (!told.insert(backup).second) continue;
      ReportFailure("warning: " + files[i] + ": a save that was stopped left the backup " + backup +
                    " of its old text, which stays: if " + files[i] +
                    " holds neither its old nor its new text, copy the backup over it (cat " +
                    "BACKUP > FILE), then delete the backup");
    }
  }
}

int ReportWrongUsage(const TUsageError& error) {
  ReportFailure(error.problem);
  Print(stderr,
        "Usage: vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]\n"
        "       vellumtrim-batch --in-place [OPERATION ...] -- FILE ...\n"
        "Try 'vellumtrim-batch --help' for more information.\n");
  return kWrongUsage;
}

// The message of an error of one file's run, with the backup it left where it left one.
std::string FailureText(const vellumtrim::Exception& error, const v::TEncoding* lines) {
  std::string text = TerminalText(error, lines);
  if (!error.KeptBackup().empty()) {
    text += "; the old text could not be put back; it is kept in " + error.KeptBackup();
  }
  return text;
}

// The outcome of what `body` does for one FILE of --in-place: its warning, or its error's
// message. `lines` is the encoding of the texts its messages quote.
template <typename Body>
v::TFileOutcome OutcomeOf(const v::TEncoding*& lines, Body body) {
  try {
    return {false, body()};
  } catch (const TUsageError& error) {
    return {true, error.problem};
  } catch (const vellumtrim::Exception& error) {
    const std::lock_guard<std::mutex> lock(textsInUse);
    return {true, FailureText(error, lines)};
  } catch (const std::bad_alloc&) {
    return {true, vellumtrim::ErrorBoxText("Out of memory")};
  } catch (const std::exception& error) {
    // Whatever else ends one file's run (no thread to be had, say) is that file's failure.
    return {true, vellumtrim::ErrorBoxText(error.what())};
  }
}

// Each FILE of --in-place as INPUT and OUTPUT at once; exit status 1 when any failed.
int RunInPlace(const TCommand& command) {
  const auto edit = [&command](const std::string& file, const v::TReadingFrom& readingFrom,
                               v::TSaveGroup& group) -> v::TFileOutcome {
    // A FIFO, a folder or a device has no text to put back: it is refused before it is
    // opened, as opening a device may already do something.
    struct stat status {};
    if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      return {true, vellumtrim::ErrorBoxText(file + ": not a regular file")};
    }
    const v::TEncoding* lines = nullptr;
    return OutcomeOf(lines, [&] { return Run(command, file, file, readingFrom, lines, &group); });
  };
  // A save's own error quotes no typed text.
  const auto grouped = [](const v::TSaveGroup::TResult& result) -> v::TFileOutcome {
    const v::TEncoding* lines = nullptr;
    return OutcomeOf(lines, [&result] {
      if (result.failure) std::rethrow_exception(result.failure);
      return result.warning;
    });
  };
  TellLeftoverBackups(command.files);
  const unsigned jobs = command.run.jobs != 0 ? command.run.jobs : v::DefaultJobs();
  const std::size_t failed =
      v::EditFiles(command.files, jobs, edit, grouped, command.run.progress, kProgram);
  return failed == 0 ? 0 : kFailed;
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
    if (command.run.inPlace) CheckOperationsOnce(command);
  } catch (const TUsageError& error) {
    return ReportWrongUsage(error);
  }
  if (command.run.inPlace) return RunInPlace(command);
  std::vector<std::string> edited;
  if (command.input != "-") edited.push_back(command.input);
  if (!v::OutputDescriptor(command.output)) edited.push_back(command.output);
  TellLeftoverBackups(edited);
  const v::TEncoding* lines = nullptr;
  try {
    const std::string warning = RunOne(command, lines);
    if (!warning.empty()) ReportFailure("warning: " + warning);
  } catch (const TUsageError& error) {
    // A text that the input's encoding, judged by the file, cannot hold.
    return ReportWrongUsage(error);
  } catch (const vellumtrim::Exception& error) {
    ReportFailure(TerminalText(error, lines));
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
