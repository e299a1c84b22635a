#pragma once

namespace vellumtrim {

// Gives the file open as `to` exactly the extended attributes of the file open as `from`,
// POSIX ACLs (the attribute "system.posix_acl_access") included: sets those that `to` lacks
// or holds with another value, and removes those that `from` lacks. An attribute that
// already matches is left alone, so a label that both files share needs no privilege. False
// when any read, change or removal is refused; `to` may then hold part of them. A file
// system without extended attributes counts as holding none.
bool CopyExtendedAttributes(int from, int to) noexcept;

}  // namespace vellumtrim
