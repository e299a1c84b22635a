#include "process/converter_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTimer>
#include <string>

#include "support/temporary_folder.h"
#include "ui/dialogs/qt_dialogs.h"

using namespace vellumtrim;

namespace {

// The converter and the wait dialog as the program shows it (on the offscreen screen).
class ConverterOnScreenTest : public testing::Test {
 protected:
  ConverterOnScreenTest() {
    // Should a wait dialog wait for something that never comes, it is cancelled rather than
    // hanging the test run; a test that relied on it fails on the result.
    QObject::connect(&m_safetyNet, &QTimer::timeout, [] { CancelTheWait(); });
    m_safetyNet.start(20000);
  }

  std::string Script(const char* name, const std::string& body) {
    const std::string path = folder.Path(name);
    WriteBytes(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }

  // What the user's "Cancel" does: closes the wait dialog without it having ended.
  static void CancelTheWait() {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      dialog->reject();
    }
  }

  TTemporaryFolder folder;
  TQtDialogs dialogs{QStringLiteral("Test")};

 private:
  QTimer m_safetyNet;
};

TEST_F(ConverterOnScreenTest, AConverterThatCannotStartIsNotWaitedFor) {
  for (const std::string& program :
       {folder.Path("missing/MBXSIEVE.EXE"), folder.Root() + "/", folder.Path("plain.txt")}) {
    WriteBytes(folder.Path("plain.txt"), "not a program\n");
    QProcess process;
    StartConverter(process, program);
    EXPECT_EQ(process.state(), QProcess::NotRunning) << program;
    EXPECT_TRUE(dialogs.WaitForProcess(process, QStringLiteral("waiting"))) << program;
  }
}

TEST_F(ConverterOnScreenTest, TheWaitEndsWithTheConverter) {
  const std::string program = Script("MBXSIEVE.EXE", "echo done > ended.txt\n");
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(folder.Root()));
  StartConverter(process, program);
  EXPECT_TRUE(dialogs.WaitForProcess(process, QStringLiteral("waiting")));
  EXPECT_EQ(process.state(), QProcess::NotRunning);
  EXPECT_EQ(ReadBytes(folder.Path("ended.txt")), "done\n");
}

TEST_F(ConverterOnScreenTest, ACancelledWaitLeavesTheConverterToBeEnded) {
  const std::string program = Script("MBXSIEVE.EXE", "exec sleep 30\n");
  QProcess process;
  StartConverter(process, program);
  ASSERT_EQ(process.state(), QProcess::Running);
  QTimer::singleShot(0, [] { CancelTheWait(); });
  EXPECT_FALSE(dialogs.WaitForProcess(process, QStringLiteral("waiting")));
  EXPECT_EQ(process.state(), QProcess::Running);
  EndConverter(process);
  EXPECT_EQ(process.state(), QProcess::NotRunning);
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "ended by a signal";
}

}  // namespace
