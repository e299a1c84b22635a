// A UTF-16 copy on one core runs on at most three threads: the caller's, the one that decodes
// ahead and the one that writes behind. Run in a process of its own, narrowed to one core
// before anything counts the cores.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "files/line_stream.h"
#include "files/posix_file.h"
#include "support/temporary_folder.h"
#include "text/encodings.h"

using namespace vellumtrim;

namespace {

int ThreadsNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
  }
  return -1;
}

// Takes every byte and counts the process's threads at each write.
class TThreadCountingWriter final : public TByteWriter {
 public:
  bool Write(std::string_view) override {
    most = std::max(most, ThreadsNow());
    return true;
  }
  int most = 0;
};

// Exits with the most threads seen while the file was copied, or 255 where the process could
// not be narrowed to one core.
[[noreturn]] void CopyOnOneCore(const std::string& path) {
  cpu_set_t own;
  CPU_ZERO(&own);
  if (sched_getaffinity(0, sizeof own, &own) != 0) std::_Exit(255);
  int first = 0;
  while (!CPU_ISSET(first, &own)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) std::_Exit(255);
  const TFileDescriptor in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  TStreamedLines::TForm form;
  form.form = TByteForm::Utf16Le;
  form.transcoder = QtTranscoders();
  TStreamedLines text(
      in.Get(), [](TLineChain&, const TLoadedForm&) {}, form);
  TThreadCountingWriter out;
  if (!text.WriteTo(out)) std::_Exit(254);
  std::fprintf(stderr, "%d threads\n", out.most);
  std::_Exit(out.most);
}

TEST(Utf16ThreadsTest, OneCoreCopiesOnAtMostThreeThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TTemporaryFolder folder;
  QString text;
  for (int i = 0; i < 200000; ++i)
    text += QString(i % 7, QChar(u'a')) + QString::fromUtf8("ж😀б\r\n");
  const QByteArray bytes = QStringEncoder(QStringConverter::Utf16LE).encode(text);
  WriteBytes(folder.Path("in.txt"), bytes.toStdString());
  const auto atMostThree = [](int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) >= 1 && WEXITSTATUS(status) <= 3;
  };
  EXPECT_EXIT(CopyOnOneCore(folder.Path("in.txt")), atMostThree, "threads");
}

}  // namespace
