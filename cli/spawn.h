// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Starting another program with exactly the descriptors it should have: the register program,
// the service's worker processes, and the programs the tests and benchmarks run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vn::cli {

// One descriptor of the child: a file opened for it (path, flags; created 0644) or a descriptor
// of this process (fd).
struct ChildFd {
  int target;
  std::string path;
  int flags = 0;
  int fd = -1;
};

struct SpawnOptions {
  std::string program;             // the file to run; argv[0] when empty (searched in PATH when it has no '/')
  std::vector<ChildFd> fds;        // 0, 1 and 2 are this process's unless given; above 2 only these are open
  bool own_process_group = false;  // Ctrl-C in the terminal does not reach it
  // SIGTERM when the thread that started it ends (the program's main thread: the process), also
  // when this process is killed with SIGKILL.
  bool die_with_parent = false;
};

// Starts argv; the process id, or -1 with the reason in *error (the file could not be run, a
// descriptor's file could not be opened). The caller waits for the child.
pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* error);

}  // namespace vn::cli
