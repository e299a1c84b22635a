// Files of every encoding a Russian user meets, through the window and the batch command alike:
// both judge a file the same way, show or run the same lines, and write the same bytes; the
// lines are checked against iconv's reading of the file, and a file with nothing changed goes
// back byte for byte.

#include "text/encodings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/errors.h"
#include "support/fake_dialogs.h"
#include "support/gui_test_support.h"
#include "support/temporary_folder.h"
#include "ui/list/shown_lines.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"

namespace vellumtrim {
namespace {

const std::string kText = "Hello\r\nПривет, мир\r\nшт 5 ёЁ\r\n";

// iconv's conversion of bytes; the test fails when iconv does.
std::string Iconv(const std::string& bytes, const char* from, const char* to) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in"), bytes);
  const std::string command = std::string("iconv -f ") + from + " -t " + to + " " +
                              folder.Path("in") + " > " + folder.Path("out");
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadBytes(folder.Path("out"));
}

std::string Repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

struct TBatchRun {
  int status = -1;
  std::string errors;
};

TBatchRun RunBatch(const TTemporaryFolder& folder, std::vector<std::string> arguments) {
  const std::string errors = folder.Path("batch-errors");
  const pid_t child = fork();
  if (child == 0) {
    freopen(errors.c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(VELLUMTRIM_BATCH_PROGRAM)};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(VELLUMTRIM_BATCH_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(errors)};
}

struct TEncodingCase {
  const char* name;
  std::function<std::string()> bytes;  // the file
  const char* judged;                  // the row that auto finds
  const char* named;                   // the row it is in, named
  const char* iconvName;               // of that row
  std::string mark;                    // its byte order mark, which iconv is not given
  bool strayBytes = false;             // bytes that iconv cannot read, which the lines keep
  bool endsAtZero = false;
};

const TEncodingCase kCases[] = {
    {"utf16le_with_mark", [] { return "\xFF\xFE" + Iconv(kText, "UTF-8", "UTF-16LE"); }, "utf-16le",
     "utf-16le", "UTF-16LE", "\xFF\xFE"},
    {"utf16le_without_mark", [] { return Iconv(kText, "UTF-8", "UTF-16LE"); }, "utf-16le",
     "utf-16le", "UTF-16LE", ""},
    {"utf16be_with_mark", [] { return "\xFE\xFF" + Iconv(kText, "UTF-8", "UTF-16BE"); }, "utf-16be",
     "utf-16be", "UTF-16BE", "\xFE\xFF"},
    {"utf16be_without_mark", [] { return Iconv(kText, "UTF-8", "UTF-16BE"); }, "utf-16be",
     "utf-16be", "UTF-16BE", ""},
    // One byte a character: judged as the fallback, read right when named.
    {"koi8r", [] { return Iconv(kText, "UTF-8", "KOI8-R"); }, "windows-1251", "koi8-r", "KOI8-R",
     ""},
    {"ibm866", [] { return Iconv(kText, "UTF-8", "CP866"); }, "windows-1251", "ibm866", "CP866",
     ""},
    {"windows1251", [] { return Iconv(kText, "UTF-8", "CP1251"); }, "windows-1251", "windows-1251",
     "CP1251", ""},
    {"utf8_without_stray_bytes", [] { return Repeated(kText, 100); }, "utf-8", "utf-8", "UTF-8",
     ""},
    {"utf8_with_a_mark", [] { return "\xEF\xBB\xBF" + kText; }, "utf-8", "utf-8", "UTF-8",
     "\xEF\xBB\xBF"},
    // One stray byte among 10,000 lines leaves the file UTF-8; it counts as one character.
    {"utf8_with_one_stray_byte",
     [] { return Repeated("Привет, мир\r\n", 5000) + "\xFFшт\r\n" + Repeated("шт 5\r\n", 5000); },
     "utf-8", "utf-8", "UTF-8", "", true},
    {"utf8_with_many_stray_bytes", [] { return Repeated("Привет\xFF\r\n", 10); }, "windows-1251",
     "utf-8", "UTF-8", "", true},
    // The first Cyrillic after a whole MiB of ASCII: both programs read the whole file.
    {"ascii_for_the_first_mib_then_cyrillic",
     [] { return Repeated("plain ascii line\r\n", 70000) + "Привет, мир\r\n"; }, "utf-8", "utf-8",
     "UTF-8", ""},
    {"zero_byte_early",
     [] {
       return std::string("ab\r\nc\0d\r\n", 8) + Iconv(Repeated(kText, 10), "UTF-8", "CP1251");
     },
     "windows-1251", "windows-1251", "CP1251", "", false, true},
    {"zero_byte_late",
     [] { return Iconv(Repeated(kText, 3000), "UTF-8", "CP1251") + std::string("\0tail\r\n", 7); },
     "windows-1251", "windows-1251", "CP1251", "", false, true},
};

// The lines of a reading (UTF-8, CR LF after each), up to a 0 byte.
std::vector<std::string> LinesOf(std::string text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// The text with the first character of each line deleted, as UTF-8 lines each with CR LF.
std::string WithoutFirstCharacters(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    const QList<uint> characters = QString::fromStdString(line).toUcs4();
    text += QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.data()) +
                                  (characters.isEmpty() ? 0 : 1),
                              characters.isEmpty() ? 0 : characters.size() - 1)
                .toStdString() +
            "\r\n";
  }
  return text;
}

class EncodingTableTest : public testing::TestWithParam<TEncodingCase> {
 protected:
  void Choose(const TEncoding& encoding) {
    const QString caption =
        QString::fromUtf8(encoding.caption.data(), static_cast<qsizetype>(encoding.caption.size()));
    for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
      if (action->text() == caption) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no menu row " << encoding.name;
  }
  void Load() {
    QLineEdit name(QString::fromStdString(in));
    form.SpeedButton1Click(&name);
  }
  std::string Save(const std::string& fileName) {
    QLineEdit name(QString::fromStdString(folder.Path(fileName)));
    form.SpeedButton2Click(&name);
    return ReadBytes(folder.Path(fileName));
  }
  void DeleteFirstCharacters() {
    FieldNamed(form, "Edit3")->setText(QStringLiteral("1"));
    form.Panel().SpeedButton8Click(nullptr);
  }
  // The lines on show, as the list shows them, in UTF-8.
  std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < form.Lines().LineCount(); ++i) {
      lines.push_back(DecodeLine(form.LinesEncoding(), form.Lines().LineAt(i)).toStdString());
    }
    return lines;
  }

  TTemporaryFolder folder;
  std::string in = folder.Path("in.txt");
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

TEST_P(EncodingTableTest, BothProgramsJudgeReadAndWriteAlike) {
  const TEncodingCase& c = GetParam();
  const std::string bytes = c.bytes();
  WriteBytes(in, bytes);
  // iconv reads the text without its mark, and up to its 0 byte.
  const std::string text =
      c.endsAtZero ? bytes.substr(0, bytes.find('\0')) : bytes.substr(c.mark.size());
  const std::vector<std::string> reference =
      c.strayBytes ? std::vector<std::string>{} : LinesOf(Iconv(text, c.iconvName, "UTF-8"));

  for (const char* chosen : {"auto", c.named}) {
    SCOPED_TRACE(chosen);
    const TEncoding& encoding = *FindEncoding(chosen);
    dialogs.shown.clear();
    std::filesystem::remove(folder.Path("batch.txt"));
    Choose(encoding);
    Load();
    EXPECT_EQ(form.LinesEncoding().name, IsJudged(encoding) ? c.judged : c.named);
    if (!c.strayBytes && &form.LinesEncoding() == FindEncoding(c.named)) {
      EXPECT_EQ(Shown(), reference);
    }
    const std::string saved = Save("window.txt");
    const TBatchRun copied =
        RunBatch(folder, {in, "-o", folder.Path("batch.txt"), "--encoding", chosen});
    if (c.endsAtZero) {
      // The window loads the lines before the 0 byte and says so; the batch refuses and writes
      // nothing unless told to stop there.
      ASSERT_EQ(dialogs.shown.size(), 1U);
      const std::string offset = std::to_string(bytes.find('\0'));
      EXPECT_NE(dialogs.shown[0].toStdString().find("смещении " + offset), std::string::npos)
          << dialogs.shown[0].toStdString();
      EXPECT_EQ(copied.status, 1);
      EXPECT_NE(copied.errors.find("0 byte at offset " + offset), std::string::npos)
          << copied.errors;
      EXPECT_FALSE(std::filesystem::exists(folder.Path("batch.txt")));
      const TBatchRun stopped = RunBatch(
          folder, {in, "-o", folder.Path("batch.txt"), "--encoding", chosen, "--stop-at-0"});
      EXPECT_EQ(stopped.status, 0) << stopped.errors;
      EXPECT_EQ(ReadBytes(folder.Path("batch.txt")), saved);
      continue;
    }
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(saved, bytes) << "nothing changed goes back byte for byte";
    EXPECT_EQ(copied.status, 0) << copied.errors;
    EXPECT_EQ(ReadBytes(folder.Path("batch.txt")), bytes);

    // One character of each line deleted, by both programs alike and as iconv has it.
    DeleteFirstCharacters();
    const std::string windowCut = Save("window-cut.txt");
    const TBatchRun cut = RunBatch(folder, {in, "-o", folder.Path("batch-cut.txt"), "--encoding",
                                            chosen, "--delete-first", "1"});
    EXPECT_EQ(cut.status, 0) << cut.errors;
    EXPECT_EQ(ReadBytes(folder.Path("batch-cut.txt")), windowCut);
    if (!c.strayBytes && &form.LinesEncoding() == FindEncoding(c.named)) {
      EXPECT_EQ(windowCut, c.mark + Iconv(WithoutFirstCharacters(reference), "UTF-8", c.iconvName));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, EncodingTableTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A single-byte file judged by both programs under each fallback: read in that fallback, the
// same lines shown and cut, a typed text converted to it, the same bytes written, by a single
// run, an in-place run and the command that "Копировать как команду" gives.
struct TFallbackCase {
  const char* name;
  const char* fileIconv;  // the file's own encoding, for iconv
  const char* fallback;   // the row chosen as the fallback
  const char* fallbackIconv;
};

void PrintTo(const TFallbackCase& c, std::ostream* os) { *os << c.name; }

class FallbackTableTest : public testing::TestWithParam<TFallbackCase> {
 protected:
  void TriggerIn(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
      if (action->text() == text) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no menu row " << text.toStdString();
  }
  QMenu* Submenu(QMenu* menu, const QString& title) {
    for (QMenu* submenu : menu->findChildren<QMenu*>()) {
      if (submenu->title() == title) return submenu;
    }
    ADD_FAILURE() << "no submenu " << title.toStdString();
    return menu;
  }
  void ChooseAutoWithFallback(const TEncoding& fallback) {
    QMenu* encoding = Submenu(form.TextMenu(), QStringLiteral("Кодировка"));
    TriggerIn(encoding, QStringLiteral("Определять по файлу"));
    TriggerIn(Submenu(encoding, QStringLiteral("Если не UTF-8 и не UTF-16")),
              QString::fromUtf8(fallback.caption.data(),
                                static_cast<qsizetype>(fallback.caption.size())));
  }
  std::string Save(const std::string& fileName) {
    QLineEdit name(QString::fromStdString(folder.Path(fileName)));
    form.SpeedButton2Click(&name);
    return ReadBytes(folder.Path(fileName));
  }

  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

TEST_P(FallbackTableTest, BothProgramsReadASingleByteFileInTheFallback) {
  const TFallbackCase& c = GetParam();
  const TEncoding& fallback = *FindEncoding(c.fallback);
  const std::string in = folder.Path("in.txt");
  const std::string bytes = Iconv(kText, "UTF-8", c.fileIconv);
  WriteBytes(in, bytes);
  ChooseAutoWithFallback(fallback);
  QLineEdit name(QString::fromStdString(in));
  form.SpeedButton1Click(&name);
  EXPECT_EQ(&form.LinesEncoding(), &fallback);
  std::vector<std::string> shown;
  for (int32_t i = 0; i < form.Lines().LineCount(); ++i) {
    shown.push_back(DecodeLine(form.LinesEncoding(), form.Lines().LineAt(i)).toStdString());
  }
  EXPECT_EQ(shown, LinesOf(Iconv(bytes, c.fallbackIconv, "UTF-8")));

  FieldNamed(form, "Edit3")->setText(QStringLiteral("1"));
  form.Panel().SpeedButton8Click(nullptr);
  dialogs.inputAnswers = {QStringLiteral("шт ")};
  form.Panel().SpeedButton6Click(nullptr);
  const std::string windowCut = Save("window.txt");
  EXPECT_EQ(windowCut.substr(0, 3), Iconv("шт ", "UTF-8", c.fallbackIconv));

  const TBatchRun run =
      RunBatch(folder, {in, "-o", folder.Path("batch.txt"), "--encoding", "auto", "--fallback",
                        c.fallback, "--delete-first", "1", "--prepend", "шт "});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadBytes(folder.Path("batch.txt")), windowCut);

  WriteBytes(folder.Path("edited.txt"), bytes);
  const TBatchRun inPlace = RunBatch(
      folder, {"--in-place", "--encoding", "auto", "--fallback", c.fallback, "--delete-first", "1",
               "--prepend", "шт ", "--", folder.Path("edited.txt")});
  EXPECT_EQ(inPlace.status, 0) << inPlace.errors;
  EXPECT_EQ(ReadBytes(folder.Path("edited.txt")), windowCut);

  // The command names the row the list got, which replays it whatever the batch's fallback.
  const auto command = form.SessionCommandText();
  ASSERT_TRUE(std::holds_alternative<std::string>(command));
  const std::string expected = std::string(" -o ") + in +
                               (&fallback == &DefaultEncoding()
                                    ? std::string(" --delete-first")
                                    : " --encoding " + std::string(c.fallback) + " --delete-first");
  EXPECT_NE(std::get<std::string>(command).find(expected), std::string::npos)
      << std::get<std::string>(command);
}

// The rows' names as GoogleTest names them.
constexpr TFallbackCase kFallbackCases[] = {
    {"koi8r_file_under_windows1251", "KOI8-R", "windows-1251", "CP1251"},
    {"koi8r_file_under_koi8r", "KOI8-R", "koi8-r", "KOI8-R"},
    {"koi8r_file_under_ibm866", "KOI8-R", "ibm866", "CP866"},
    {"ibm866_file_under_windows1251", "CP866", "windows-1251", "CP1251"},
    {"ibm866_file_under_koi8r", "CP866", "koi8-r", "KOI8-R"},
    {"ibm866_file_under_ibm866", "CP866", "ibm866", "CP866"},
};

INSTANTIATE_TEST_SUITE_P(Files, FallbackTableTest, testing::ValuesIn(kFallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A fallback is a single-byte row; the batch refuses another, and one without auto, before
// reading anything, as it refuses a wrong --encoding.
TEST(FallbackOptionTest, OnlyASingleByteRowUnderAutoIsTaken) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "a\r\n");
  const std::vector<std::vector<std::string>> refused = {
      {"--encoding", "auto", "--fallback", "utf-8"},
      {"--encoding", "auto", "--fallback", "auto"},
      {"--encoding", "auto", "--fallback", "koi8-u"},
      {"--fallback", "koi8-r"},
      {"--encoding", "koi8-r", "--fallback", "koi8-r"},
      {"--encoding", "auto", "--fallback"},
  };
  for (std::vector<std::string> arguments : refused) {
    arguments.insert(arguments.begin(), {folder.Path("in.txt"), "-o", folder.Path("out.txt")});
    const TBatchRun run = RunBatch(folder, arguments);
    EXPECT_EQ(run.status, 2) << arguments[4] << " " << arguments.back();
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out.txt")));
  }
  const TBatchRun alias = RunBatch(folder, {folder.Path("in.txt"), "-o", folder.Path("out.txt"),
                                            "--encoding", "AUTO", "--fallback", "CP866"});
  EXPECT_EQ(alias.status, 0) << alias.errors;
  EXPECT_EQ(&FallbackNamed("koi8-r"), FindEncoding("koi8-r"));
  EXPECT_EQ(&FallbackNamed("utf-8"), &DefaultFallbackEncoding());
  EXPECT_EQ(&FallbackNamed("KOI8-R"), &DefaultFallbackEncoding());
  EXPECT_EQ(DefaultFallbackEncoding().name, "windows-1251");
}

// A UTF-16 file read as single-byte text ends at its first 0 byte: both programs say that it
// looks like UTF-16, and that the judge or the menu reads it so.
TEST(ZeroByteHintTest, AUtf16FileReadAsWindows1251IsToldToLookLikeUtf16) {
  TTemporaryFolder folder;
  const std::string bytes = Iconv(kText, "UTF-8", "UTF-16LE");
  WriteBytes(folder.Path("u16.txt"), bytes);
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
  QLineEdit name(QString::fromStdString(folder.Path("u16.txt")));
  form.SpeedButton1Click(&name);
  ASSERT_EQ(dialogs.shown.size(), 1U);
  EXPECT_EQ(dialogs.shown[0].toStdString(),
            "message: Файл " + folder.Path("u16.txt") +
                ": текст заканчивается байтом 0 на смещении 1; " +
                std::to_string(bytes.size() - 2) +
                " байт после него не загружено.\nПохоже, файл в кодировке UTF-16: прочесть его так "
                "можно, выбрав кодировку UTF-16 или \"Определять по файлу\" в меню списка. Пока "
                "список не изменён и файл на диске тот же, выбор прочтёт файл заново, целиком.");
  EXPECT_EQ(form.Lines().LineCount(), 1);
  EXPECT_EQ(form.Lines().LineAt(0), "H");
  const TBatchRun run = RunBatch(folder, {folder.Path("u16.txt"), "-o", folder.Path("out.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "vellumtrim-batch: " + folder.Path("u16.txt") +
                            ": the text ends at a 0 byte at offset 1: the " +
                            std::to_string(bytes.size() - 2) +
                            " bytes after it would be lost; the 0 bytes fall on every other byte, "
                            "as in UTF-16 (--encoding auto reads it so) (--stop-at-0 writes the "
                            "lines before it)\n");
  EXPECT_FALSE(std::filesystem::exists(folder.Path("out.txt")));
}

// The table itself: every row is found by its name and aliases in any letter case, and every
// codec it names is one Qt has.
TEST(EncodingRowsTest, NamesAliasesAndCodecsAreKnown) {
  for (const TEncoding& encoding : Encodings()) {
    EXPECT_EQ(FindEncoding(encoding.name), &encoding);
    EXPECT_EQ(&EncodingNamed(encoding.name), &encoding);
    QString upper =
        QString::fromUtf8(encoding.name.data(), static_cast<qsizetype>(encoding.name.size()))
            .toUpper();
    EXPECT_EQ(FindEncoding(upper.toStdString()), &encoding);
    std::string aliases(encoding.aliases);
    for (std::size_t at = 0; at < aliases.size();) {
      const std::size_t blank = std::min(aliases.find(' ', at), aliases.size());
      EXPECT_EQ(FindEncoding(aliases.substr(at, blank - at)), &encoding);
      at = blank + 1;
    }
    if (!IsJudged(encoding)) {
      EXPECT_TRUE(QStringDecoder(encoding.qtCodec).isValid()) << encoding.qtCodec;
      EXPECT_TRUE(QStringEncoder(encoding.qtCodec).isValid()) << encoding.qtCodec;
    }
  }
  EXPECT_EQ(FindEncoding("koi8-u"), nullptr);
  // The settings file keeps names exactly; anything else counts as the default.
  EXPECT_EQ(&EncodingNamed("UTF-8"), &DefaultEncoding());
  EXPECT_EQ(&EncodingNamed(""), &DefaultEncoding());
  EXPECT_EQ(DefaultEncoding().name, "windows-1251");
}

// A text typed into a field becomes the bytes of the lines' encoding, or is refused, naming the
// character, by one that cannot hold it.
TEST(EncodingRowsTest, TypedTextsBecomeTheRowsBytes) {
  const QString typed = QStringLiteral("Ёж");
  EXPECT_EQ(TypedBytes(*FindEncoding("windows-1251"), typed), "\xA8\xE6");
  EXPECT_EQ(TypedBytes(*FindEncoding("koi8-r"), typed), "\xB3\xD6");
  EXPECT_EQ(TypedBytes(*FindEncoding("ibm866"), typed), "\xF0\xA6");
  EXPECT_EQ(TypedBytes(*FindEncoding("utf-16le"), typed), "\xD0\x81\xD0\xB6");
  try {
    TypedBytes(*FindEncoding("koi8-r"), QStringLiteral("a€"));
    ADD_FAILURE() << "KOI8-R has no euro sign";
  } catch (const EConvertError& refused) {
    EXPECT_STREQ(refused.what(), "KOI8-R has no code for the character U+20AC");
  }
}

}  // namespace
}  // namespace vellumtrim
