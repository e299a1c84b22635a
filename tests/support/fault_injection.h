#pragma once

// The fault injection library (libvellumtrim_faults.so): linked into a test, or put in front
// of a program with LD_PRELOAD, it fails chosen file calls. What it fails is set by
// VELLUMTRIM_FAULT when the library is loaded, or by VellumtrimArmFaults later: up to four
// rules separated by ";", each
//
//   CALL N[+] ACTION PATTERN
//
// CALL is read (also pread), write (also pwrite), fsync (also fdatasync), syncfs (counted on
// the file whose descriptor it is given), ftruncate, fallocate, copy (copy_file_range, counted
// on the file copied from), close (which closes the descriptor all the same) or rename
// (renameat2, counted on the name renamed from, as given); N counts the calls of that kind on files
// whose path (as /proc/self/fd shows it) matches the glob PATTERN, from 1, and "+" goes on failing
// every later one; ACTION is an errno number that the call fails with, "short" for a call that
// moves half its bytes, "end" for a read or copy that finds the end of the file, "swap" for an
// fsync that goes through, after which (or a rename before which) the file's name is taken by a new
// file holding "a stranger's text" CR LF while the file itself moves to the name with ".moved"
// added (another user's rename in a folder they may change), "append" for a close that goes
// through once "another writer's line" CR LF is appended to its file, or a rename that does
// once that line is appended to the file it replaces (another program writing meanwhile), or
// "kill" for a call at which the process is killed (SIGKILL).
// Counts start again at every arming; an empty or null list of faults disarms.
extern "C" void VellumtrimArmFaults(const char* faults);
