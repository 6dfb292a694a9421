// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// A host program on the real library and the register program on a pseudo-terminal: a host
// that forks while connected keeps its register, and a user without root can connect again
// after a disconnect and is told "busy" when another program holds the port.
// Real time; the test names begin with Pty, so they take the pty lock.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/link/link.h"
#include "cp1251.h"
#include "tests/support/emulator_process.h"

namespace vn::test {
namespace {

constexpr const char* kNobody = "65534";  // the test drops root to this user with setpriv

// Runs the host program (optionally as `user`) to its end; its output lines.
std::vector<std::string> RunHost(const EmulatorProcess& emu, std::vector<std::string> args,
                                 const std::string& user = "") {
  std::vector<std::string> argv;
  if (!user.empty()) argv = {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "--"};
  argv.push_back(VELLNORDA_PORT_HOST);
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = emu.dir() + "/host.out";
  const std::string log_dir = emu.dir() + "/log/";
  mkdir(log_dir.c_str(), 0777);
  chmod(log_dir.c_str(), 0777);  // the user's entries go there too
  setenv("PORT_HOST_LOG_DIR", log_dir.c_str(), 1);
  const pid_t pid = SpawnProgram(argv, out, emu.dir() + "/host.err");
  unsetenv("PORT_HOST_LOG_DIR");
  int status = 0;
  waitpid(pid, &status, 0);  // a hang ends the test at its time limit
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << EmulatorProcess::Read(emu.dir() + "/host.err");
  std::vector<std::string> lines;
  std::istringstream in(EmulatorProcess::Read(out));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The host's protocol log (the detail texts of its errors are there).
std::string HostLog(const EmulatorProcess& emu) {
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(emu.dir() + "/log")) all += EmulatorProcess::Read(e.path());
  return all;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PtyForkedHost, ChildrenLeaveTheParentsPortAsItWas) {
  EmulatorProcess emu(6);
  ASSERT_FALSE(emu.device().empty());
  const std::vector<std::string> lines = RunHost(emu, {"fork", "6"});
  const std::vector<std::string> expected = {"connect 1 error 0",  "child exited 0", "check 1 error 0",
                                             "settings unchanged", "disconnect",     "reconnect 1 error 0",
                                             "check 1 error 0",    "child alive 1"};
  ASSERT_EQ(lines.size(), expected.size()) << EmulatorProcess::Read(emu.dir() + "/host.out");
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
  EXPECT_EQ(Count(emu.Tape(), "Хлеб"), 2u) << emu.Tape();
}

class PtyHostWithoutRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user must reach the ports directory; the program gives it the pseudo-terminal.
    chmod(emu.dir().c_str(), 0755);
    chmod((emu.dir() + "/ports").c_str(), 0755);
    ASSERT_FALSE(emu.device().empty());
  }
  EmulatorProcess emu{7, {"--pty-user", kNobody}};
};

TEST_F(PtyHostWithoutRoot, ConnectsAgainAfterADisconnect) {
  const std::vector<std::string> lines = RunHost(emu, {"reconnect", "7"}, kNobody);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("connect 1 error 0", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("connect 1 error 0", 0), 0u) << cp1251::ToUtf8(lines[2]);
}

TEST_F(PtyHostWithoutRoot, APortHeldByAnotherProgramIsBusy) {
  LinkState holder;  // this process holds the port as the register's program would
  ASSERT_EQ(OpenPortPath(holder.Port.get(), emu.device(), 115200), 1);
  const std::string busy = "порт "_cp.str() + emu.dir() + "/ports/COM7 используется другой программой"_cp.str();
  for (const std::string user : {kNobody, ""}) {  // exclusive use stops the user, the lock stops root
    const std::vector<std::string> lines = RunHost(emu, {"connect", "7"}, user);
    ASSERT_EQ(lines.size(), 1u) << user;
    EXPECT_EQ(lines[0].rfind("connect 0 error 1", 0), 0u) << cp1251::ToUtf8(lines[0]);
    EXPECT_EQ(Count(HostLog(emu), busy), user.empty() ? 2u : 1u) << cp1251::ToUtf8(HostLog(emu));
  }
  holder.Port->Close();
  EXPECT_EQ(RunHost(emu, {"connect", "7"}, kNobody).at(0).rfind("connect 1 error 0", 0), 0u);
}

}  // namespace
}  // namespace vn::test
