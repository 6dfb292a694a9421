// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The real library against the register program on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VellNorda02MK.h"
#include "tests/support/emulator_process.h"

namespace {

TEST(PseudoTerminal, ConnectThroughPortsDirectoryAndDisconnect) {
  vn::test::EmulatorProcess emulator(5, {"--trace"});
  ASSERT_FALSE(emulator.device().empty());
  SetProtocolDir((emulator.dir() + "/").c_str());
  ASSERT_EQ(ConnectKKM(5), 1) << GetErrorCode();
  EXPECT_EQ(GetErrorCode(), 0);

  // A second process opening the same port is refused while this one holds it.
  const pid_t child = fork();
  if (child == 0) _exit(ConnectKKM(5) == 0 && GetErrorCode() == 1 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(DisconnectKKM(), 0);
  EXPECT_EQ(GetErrorCode(), 0);
  const std::string trace = emulator.Trace();
  EXPECT_NE(trace.find("02 03 00 08 F2"), std::string::npos) << trace;
  EXPECT_EQ(trace.rfind("02 03 00 7F 7B"), trace.size() - std::string("02 03 00 7F 7B\n").size()) << trace;
}

}  // namespace
