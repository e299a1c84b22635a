/*
 * Compares files by what their names reach, and judges a converter from its ownership and
 * permission bits. CheckConverter goes from the outside in: the folder, the link if the name is
 * one, the program it leads to, and last the folder where a link ends. The first objection settles
 * the verdict and carries its message, while a name that cannot be examined gives the default
 * verdict, Missing.
 */
#include "process/conversion_guards.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "text/file_names.h"
#include "text/messages.h"

namespace vellumtrim {
namespace {

bool OwnedByUserOrRoot(const struct stat& status) {
  return status.st_uid == geteuid() || status.st_uid == 0;
}

// Others may put a file of theirs in place of one of ours there.
bool OpenToOthers(const std::string& folder) {
  struct stat status {};
  // A bare file name has an empty parent, which stands for the current folder.
  if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0) return false;
  // Mode 0777 counts as open, 1777 does not, because of its sticky bit.
  return (status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0;
}

std::string ParentOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// "folder//MBXSIEVE.EXE", as the converter's path is made, as the user would write it.
QString Shown(const std::string& path) {
  std::string shown;
  for (const char c : path) {
    if (c != '/' || shown.empty() || shown.back() != '/') shown.push_back(c);
  }
  return FileNameText(shown);
}

std::string ResolvedPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence std::free as the
  // deleter.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

TConverterCheck Distrusted(QString why) {
  return {TConverterCheck::TVerdict::Distrusted, std::move(why)};
}

}  // namespace

bool ReachTheSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  // Reached when either stat fails. Names are compared as text, so "x/../a" equals "a" without x
  // having to exist; links are not followed here.
  std::error_code unknown;
  return std::filesystem::absolute(a, unknown).lexically_normal() ==
         std::filesystem::absolute(b, unknown).lexically_normal();
}

TConverterCheck CheckConverter(const std::string& path) {
  struct stat name {};
  // lstat describes the name itself, so a link's own owner can be checked below; stat would report
  // only its target.
  if (::lstat(path.c_str(), &name) != 0) return {};
  const QString shown = Shown(path);
  const std::string folder = ParentOf(path);
  if (OpenToOthers(folder)) {
    return Distrusted(messages::ConverterFolderOpenToOthers(shown, Shown(folder)));
  }
  if (S_ISLNK(name.st_mode) && !OwnedByUserOrRoot(name)) {
    return Distrusted(messages::ConverterLinkOfAnotherUser(shown));
  }
  struct stat program {};
  // A link that leads nowhere starts nothing; one that leads on is judged by where it leads.
  if (::stat(path.c_str(), &program) != 0) return {};
  if (!OwnedByUserOrRoot(program)) return Distrusted(messages::ConverterOfAnotherUser(shown));
  // Mode 0755 passes; 0775 is refused for its group write bit.
  if ((program.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Distrusted(messages::ConverterWritableByOthers(shown));
  }
  if (S_ISLNK(name.st_mode)) {
    // The folder checked above holds only the link, so the folder of the file it resolves to is
    // checked too.
    const std::string target = ResolvedPath(path);
    if (target.empty()) return {};
    const std::string targetFolder = ParentOf(target);
    if (OpenToOthers(targetFolder)) {
      return Distrusted(messages::ConverterFolderOpenToOthers(Shown(target), Shown(targetFolder)));
    }
  }
  return {TConverterCheck::TVerdict::Trusted, {}};
}

}  // namespace vellumtrim
