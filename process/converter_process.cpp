#include "process/converter_process.h"

#include <signal.h>
#include <unistd.h>

#include <QProcess>

#include "process/quiet_file_steps.h"
#include "text/file_names.h"

namespace vellumtrim {
namespace {

constexpr int kKilledWaitMilliseconds = 5000;

// The converter leads its group, so the group bears its number; the converter is signalled
// by itself as well, in case it could not make the group its own.
void SignalConverter(pid_t converter, int signal) {
  (void)::kill(-converter, signal);
  (void)::kill(converter, signal);
}

}  // namespace

std::string ConverterPath(const std::string& mailFile) {
  std::string path = FolderPart(mailFile) + kConverterSuffix;
  // Only a relative folder part gives a relative path: a bare name gives "/MBXSIEVE.EXE".
  if (path.front() != '/') {
    const std::string current = CurrentFolder();
    if (!current.empty()) path = current + "/" + path;
  }
  return path;
}

void StartConverter(QProcess& process, const std::string& program) {
  // The program name always holds a "/", so it is taken as a path and never looked up.
  process.setProgram(FileNameText(program));
  process.setArguments({});
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.setChildProcessModifier([] { (void)::setpgid(0, 0); });
  process.start();
  // A failed start (no such file, not executable) is known only once the child has tried
  // its exec; settle that here, so that the caller sees a process that runs or one that
  // does not, and never waits for the end of one that never began.
  process.waitForStarted(-1);
}

void EndConverter(QProcess& process, std::chrono::milliseconds grace) {
  const auto converter = static_cast<pid_t>(process.processId());
  if (process.state() == QProcess::NotRunning || converter <= 0) return;
  SignalConverter(converter, SIGTERM);
  const bool ended = process.waitForFinished(static_cast<int>(grace.count()));
  // Helpers that ignored the request are killed even when the converter itself has gone.
  // While one of them lives, the kernel keeps the group's number for the group; with none
  // left, the number is free again only since the moment just above, far too short a time
  // for the process numbers to come round to it.
  if (ended) {
    (void)::kill(-converter, SIGKILL);
    return;
  }
  SignalConverter(converter, SIGKILL);
  process.waitForFinished(kKilledWaitMilliseconds);
}

}  // namespace vellumtrim
