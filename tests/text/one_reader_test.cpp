// The window's load and the batch's stream read a file through one reader: a file of several
// blocks, read ahead on the reader's threads (into the list's block for the window), gives the
// window the lines the stream writes, with the same form, wherever the blocks cut a line, a CR
// LF, a character or a surrogate pair, and the same 0 byte and errors.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/line_list.h"
#include "files/line_file.h"
#include "files/line_stream.h"
#include "files/posix_file.h"
#include "support/string_writer.h"
#include "support/temporary_folder.h"
#include "text/encodings.h"

using namespace vellumtrim;

namespace {

// Lines one character longer each than the one before, with Cyrillic and characters beyond the
// first 65,536, ending in CR LF, LF or a lone CR by turns, so that the blocks cut each kind of
// thing at many places; about `mebibytes` MiB of UTF-8.
QString Text(int mebibytes) {
  QString text;
  const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
  for (int i = 0; text.size() < mebibytes * (1 << 19); ++i) {
    text += QString(i % 101, QChar(u'a')) + QString::fromUtf8("жб😀") + breaks[i % 3];
  }
  return text;
}

std::string Bytes(const QString& text, QStringConverter::Encoding encoding) {
  QStringEncoder encoder(encoding);
  return QByteArray(encoder.encode(text)).toStdString();
}

// Such lines in Windows-1251, "жб" for the letters beyond ASCII.
std::string Cp1251(int mebibytes) {
  std::string bytes;
  const char* const breaks[] = {"\r\n", "\n", "\r"};
  for (int i = 0; bytes.size() < static_cast<std::size_t>(mebibytes) << 20; ++i) {
    bytes += std::string(static_cast<std::size_t>(i % 101), 'a') + "\xE6\xE1" + breaks[i % 3];
  }
  return bytes;
}

struct TReadCase {
  const char* name;
  std::string bytes;
  std::optional<TByteForm> form;  // as named; none: judged
  TByteForm read;                 // as the load tells it
  bool byteOrderMark = false;
  std::optional<std::uint64_t> zeroAt;
};

void PrintTo(const TReadCase& row, std::ostream* out) { *out << row.name; }

// The lines the stream writes, taking those before a 0 byte: each ends in CR LF.
std::vector<std::string> StreamedLines(const std::string& path, const TReadCase& row) {
  const TFileDescriptor in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  TStreamedLines::TForm form;
  form.form = row.form;
  form.transcoder = QtTranscoders();
  form.stopAtZero = true;
  TStreamedLines text(
      in.Get(), [](TLineChain&, const TLoadedForm&) {}, form);
  TStringWriter out;
  EXPECT_TRUE(text.WriteTo(out));
  std::string written = out.written;
  const std::string_view mark = row.byteOrderMark ? ByteOrderMarkOf(row.read) : "";
  if (IsUtf16(row.read)) {
    // Back to UTF-8, as the window holds it.
    const auto decoding =
        row.read == TByteForm::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    QStringDecoder decoder(decoding, QStringConverter::Flag::Stateless);
    written = QString(decoder.decode(QByteArray::fromStdString(written.substr(mark.size()))))
                  .toUtf8()
                  .toStdString();
  } else {
    written.erase(0, mark.size());
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < written.size();) {
    const std::size_t end = written.find("\r\n", at);
    lines.push_back(written.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

class OneReaderTest : public testing::TestWithParam<TReadCase> {};

TEST_P(OneReaderTest, TheWindowLoadsTheLinesTheStreamWrites) {
  const TReadCase& row = GetParam();
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  WriteBytes(path, row.bytes);
  TLineList list;
  const TLoadedForm form = LoadLinesAndForm(list, path, {row.form, QtTranscoders()});
  EXPECT_EQ(form.form, row.read);
  EXPECT_EQ(form.byteOrderMark, row.byteOrderMark);
  EXPECT_EQ(form.zeroAt, row.zeroAt);
  if (row.zeroAt) {
    EXPECT_EQ(form.bytesAfterZero, row.bytes.size() - *row.zeroAt - (IsUtf16(row.read) ? 2 : 1));
  }
  const std::vector<std::string> expected = StreamedLines(path, row);
  ASSERT_EQ(list.LineCount(), static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < list.LineCount(); ++i) {
    ASSERT_EQ(list.LineAt(i), expected[static_cast<std::size_t>(i)]) << "line " << i;
  }
}

std::string WithZeroAt(std::string bytes, std::size_t at, std::size_t width) {
  bytes.replace(at, width, std::string(width, '\0'));
  return bytes;
}

const std::string kUtf8 = Bytes(Text(5), QStringConverter::Utf8);
const std::string kUtf16Le = Bytes(Text(5), QStringConverter::Utf16LE);
const std::string kUtf16Be = Bytes(Text(5), QStringConverter::Utf16BE);
// Past the first few blocks, on an even offset.
constexpr std::size_t kZero = (std::size_t{3} << 20) + 1234;

INSTANTIATE_TEST_SUITE_P(
    Files, OneReaderTest,
    testing::Values(TReadCase{"single_bytes", Cp1251(5), TByteForm::SingleByte,
                              TByteForm::SingleByte, false, std::nullopt},
                    TReadCase{"utf8_with_its_mark", "\xEF\xBB\xBF" + kUtf8, TByteForm::Utf8,
                              TByteForm::Utf8, true, std::nullopt},
                    TReadCase{"utf8_judged", kUtf8, std::nullopt, TByteForm::Utf8, false,
                              std::nullopt},
                    TReadCase{"utf16le_with_its_mark", "\xFF\xFE" + kUtf16Le, TByteForm::Utf16Le,
                              TByteForm::Utf16Le, true, std::nullopt},
                    TReadCase{"utf16be_judged", kUtf16Be, std::nullopt, TByteForm::Utf16Be, false,
                              std::nullopt},
                    TReadCase{"a_0_byte_far_in", WithZeroAt(Cp1251(5), kZero + 1, 1),
                              TByteForm::SingleByte, TByteForm::SingleByte, false, kZero + 1},
                    TReadCase{"a_0_unit_far_in", WithZeroAt(kUtf16Le, kZero, 2), TByteForm::Utf16Le,
                              TByteForm::Utf16Le, false, kZero}),
    [](const auto& info) { return std::string(info.param.name); });

// UTF-16 that holds no UTF-16 is an error, far into the file as at its start, and the list
// stays as it was: a save could not give it back.
TEST(OneReaderErrorTest, NoUtf16FarInKeepsTheList) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  for (const std::string& bytes : {kUtf16Le.substr(0, kZero) +
                                       std::string("\x3D\xD8"
                                                   "a\0",
                                                   4) +
                                       kUtf16Le.substr(kZero),
                                   kUtf16Le + "x"}) {
    WriteBytes(path, bytes);
    TLineList list;
    list.ReplaceAll({"kept"});
    try {
      LoadLinesAndForm(list, path, {TByteForm::Utf16Le, QtTranscoders()});
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
      EXPECT_EQ(error.Detail(), "not UTF-16 text (a lone surrogate or half a code unit)");
    }
    ASSERT_EQ(list.LineCount(), 1);
    EXPECT_EQ(list.LineAt(0), "kept");
  }
}

}  // namespace
