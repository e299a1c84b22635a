#pragma once

#include <chrono>
#include <string>

class QProcess;

namespace vellumtrim {

// What is appended to the mail file's folder part to name the converter.
inline constexpr const char* kConverterSuffix = "/MBXSIEVE.EXE";

// How long an ended-by-request converter gets to go by itself before it is killed.
inline constexpr std::chrono::milliseconds kConverterTerminateGrace{1000};

// The converter that belongs to `mailFile`: its folder part followed by "/MBXSIEVE.EXE"
// (a bare file name gives "/MBXSIEVE.EXE"). A relative result is made absolute against the
// current folder at the time of the call, so that it still names the same file once the
// current folder has moved into the mail file's folder.
std::string ConverterPath(const std::string& mailFile);

// Starts `program` as a process of its own: directly, never through a shell, with no
// arguments, in the process's current folder, with nothing to read and all its output
// discarded (it has no window to show it in). It leads a process group of its own, so that
// EndConverter reaches whatever it starts in turn. Returns once the start has succeeded or
// failed; a failure is not reported here: `process` is then simply not running.
void StartConverter(QProcess& process, const std::string& program);

// Ends a converter that is still running, together with the processes of its group: asks
// them to terminate, gives the converter `grace` to go, then kills the group. Returns when
// the converter itself has gone (a process the kernel cannot kill at once, one stuck in the
// file system, is waited for a few seconds more at most).
void EndConverter(QProcess& process, std::chrono::milliseconds grace = kConverterTerminateGrace);

}  // namespace vellumtrim
