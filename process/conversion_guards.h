#pragma once

#include <QString>
#include <optional>
#include <string>

namespace vellumtrim {

// What the address conversion makes sure of before it removes, writes or starts anything.
// Names are the file system's bytes; a relative one resolves against the current folder.

// Whether `a` and `b` reach one file: the same device and inode, links followed; or, where
// either names nothing yet, the same absolute name. An empty name reaches no file.
bool ReachTheSameFile(const std::string& a, const std::string& b);

// What the check of a converter found.
struct TConverterCheck {
  enum class TVerdict {
    Missing,    // nothing to start at that name
    Trusted,    // it may be started
    Distrusted  // someone else could have put it there: `why` says who and how
  };
  TVerdict verdict = TVerdict::Missing;
  QString why;
};

// Whether the converter at `path` is one that only this user (or root) could have put there:
// it (and a link that leads to it) belongs to this user or to root, neither its group nor
// others may write it, and others may not write its folder unless the folder is sticky (then
// only an owner may rename or remove what is in it).
TConverterCheck CheckConverter(const std::string& path);

}  // namespace vellumtrim
