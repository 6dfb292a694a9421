// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Starting a program with an exact set of descriptors (cli/spawn.h): what the child gets, what
// it does not inherit, and a program that cannot run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "cli/spawn.h"

namespace vn::cli {
namespace {

std::string ReadAll(int fd) {
  std::string s;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, std::size_t(n));
  return s;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Spawn, DescriptorsSwappedOnTheWayReachTheirTargets) {
  int three[2], four[2];
  ASSERT_EQ(pipe(three), 0);
  ASSERT_EQ(pipe(four), 0);
  // The source of target 4 sits where target 3 goes, and the other way round.
  ASSERT_EQ(dup2(four[1], 30), 30);
  ASSERT_EQ(dup2(three[1], 31), 31);
  std::string error;
  const pid_t pid =
      Spawn({"/bin/sh", "-c", "echo three >&3; echo four >&4"}, {{}, {{3, {}, 0, 31}, {4, {}, 0, 30}}}, &error);
  ASSERT_GT(pid, 0) << error;
  for (int fd : {three[1], four[1], 30, 31}) close(fd);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(ReadAll(three[0]), "three\n");
  EXPECT_EQ(ReadAll(four[0]), "four\n");
  close(three[0]);
  close(four[0]);
}

TEST(Spawn, OtherDescriptorsAreNotInherited) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);  // not close-on-exec
  std::string error;
  const pid_t pid = Spawn({"sleep", "60"}, {}, &error);  // from PATH
  ASSERT_GT(pid, 0) << error;
  close(p[1]);
  // The end of the pipe comes at once unless the child holds its write end; the bound is a hang guard.
  pollfd r{p[0], POLLIN, 0};
  EXPECT_EQ(poll(&r, 1, 20000), 1);
  char c;
  EXPECT_EQ(read(p[0], &c, 1), 0) << "the child kept a descriptor it was not given";
  kill(pid, SIGKILL);
  Wait(pid);
  close(p[0]);
}

TEST(Spawn, AFileOpenedForTheChildAndAProgramThatCannotRun) {
  char dir[] = "/tmp/vellnorda-spawn-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/out";
  std::string error;
  pid_t pid = Spawn({"/bin/echo", "hello"}, {{}, {{1, out, O_WRONLY | O_CREAT | O_TRUNC}}}, &error);
  ASSERT_GT(pid, 0) << error;
  EXPECT_EQ(Wait(pid), 0);
  const int fd = open(out.c_str(), O_RDONLY);
  EXPECT_EQ(ReadAll(fd), "hello\n");
  close(fd);

  pid = Spawn({std::string(dir) + "/missing"}, {}, &error);
  EXPECT_EQ(pid, -1);
  EXPECT_NE(error.find("exec"), std::string::npos) << error;
  pid = Spawn({"/bin/true"}, {{}, {{0, std::string(dir) + "/none/in", O_RDONLY}}}, &error);
  EXPECT_EQ(pid, -1);
  EXPECT_NE(error.find("open"), std::string::npos) << error;
  unlink(out.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace vn::cli
