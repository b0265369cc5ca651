// Writing a whole buffer to a file descriptor.  A write may take fewer bytes than asked
// (a pipe, a pty, a nearly full disk) or be broken off by a signal; writeall goes on until
// every byte is written or a write fails.  Callers: the terminal's statistics log and sum
// file (terminal/statlog, terminal/rollover) and devsim's transcript (tools/devsim_pty).
#pragma once
#include <cstddef>

// Writes the n bytes at p to fd, on as many write calls as it takes (one broken off by a
// signal is made again).  False when a write fails (errno as it left it) or takes no
// byte (errno ENOSPC).
bool writeall(int fd, const char *p, std::size_t n);
