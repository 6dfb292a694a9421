// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The vellnorda-emulator program on a real pseudo-terminal, and its state file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/spawn.h"
#include "emulator/model.h"
#include "emulator/state_file.h"
#include "tests/emulator/wire.h"

namespace vn::emu::test {
namespace {

// Generous bounds so a loaded machine does not fail the test; nothing is asserted on them.
constexpr int kReplyBudgetMs = 5000;

struct Program {
  pid_t pid = -1;
  int out = -1;  // its stdout
  int err = -1;  // its stderr
  ~Program() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }
  std::string ReadAll(int fd) {
    std::string s;
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    while (poll(&p, 1, kReplyBudgetMs) > 0) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, std::size_t(n));
      if (s.find('\n') != std::string::npos && fd == out) break;
    }
    return s;
  }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// `in`: the program's standard input (its control input), or -1 for this process's.
void Start(Program& p, std::vector<std::string> args, int in = -1) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  std::vector<std::string> argv = {VELLNORDA_EMULATOR_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  cli::SpawnOptions options{{}, {{STDOUT_FILENO, {}, 0, out[1]}, {STDERR_FILENO, {}, 0, err[1]}}};
  if (in >= 0) options.fds.push_back({STDIN_FILENO, {}, 0, in});
  p.pid = cli::Spawn(argv, options, &error);
  ASSERT_GT(p.pid, 0) << error;
  close(out[1]);
  close(err[1]);
  p.out = out[0];
  p.err = err[0];
}

TEST(EmulatorProgram, AnswersOnItsPseudoTerminal) {
  Program p;
  Start(p, {"--trace"});
  std::string path = p.ReadAll(p.out);
  ASSERT_FALSE(path.empty());
  path.pop_back();  // the line break

  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << path;
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);

  const Bytes request = {0x02, 0x03, 0x00, 0x20, 0xDA};
  ASSERT_EQ(write(fd, request.data(), request.size()), 5);
  Bytes reply;
  pollfd pfd{fd, POLLIN, 0};
  while (reply.size() < 5 && poll(&pfd, 1, kReplyBudgetMs) > 0) {
    uint8_t buf[16];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    reply.insert(reply.end(), buf, buf + n);
  }
  close(fd);
  EXPECT_EQ(reply, (Bytes{0x02, 0x03, 0x00, 0xAF, 0x4B}));

  kill(p.pid, SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(p.ReadAll(p.err).find("02 03 00 20 DA"), std::string::npos);
}

// Opens the program's pseudo-terminal (the path on its first output line) raw, as a host does.
int OpenRaw(Program& p) {
  std::string path = p.ReadAll(p.out);
  if (path.empty()) return -1;
  path.pop_back();  // the line break
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return -1;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

struct Arrival {
  Bytes reply;
  int reads = 0;         // separate reads that brought bytes
  double spread_us = 0;  // from the first byte's read to the last byte's
};

// Sends `request` and reads its whole reply as it arrives, each read taking what is there.
Arrival Exchange(int fd, const Bytes& request) {
  Arrival a;
  if (write(fd, request.data(), request.size()) != ssize_t(request.size())) return a;
  timespec first{}, last{};
  pollfd pfd{fd, POLLIN, 0};
  while ((a.reply.size() < 2 || a.reply.size() < std::size_t(a.reply[1]) + 2) && poll(&pfd, 1, kReplyBudgetMs) > 0) {
    uint8_t buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    clock_gettime(CLOCK_MONOTONIC, a.reads++ == 0 ? &first : &last);
    a.reply.insert(a.reply.end(), buf, buf + n);
  }
  if (a.reads > 1) a.spread_us = double(last.tv_sec - first.tv_sec) * 1e6 + double(last.tv_nsec - first.tv_nsec) / 1e3;
  return a;
}

// A UART hands over a reply byte by byte, 86.8 µs apart at 115200 bit/s: so does the program
// paced by bytes, from its start or from the control line on. The bounds are loose: a loaded
// machine may bring a few bytes in one read, never the whole reply in one.
TEST(EmulatorProgram, PacedByBytesTheReplyArrivesSpreadOverItsWireTime) {
  for (const bool by_control : {false, true}) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    Program p;
    Start(p, by_control ? std::vector<std::string>{"--pace", "--control"} : std::vector<std::string>{"--pace-bytes"},
          in[0]);
    close(in[0]);
    const int fd = OpenRaw(p);
    ASSERT_GE(fd, 0);
    if (by_control) {
      ASSERT_EQ(write(in[1], "set pace bytes\n", 15), 15);
    }
    const Bytes request = Packet(0x10);  // get_shift_state: an XML reply of some hundred bytes
    // The line is read no later than the first request is: the second is surely paced by bytes.
    const Arrival before = Exchange(fd, request);
    const Arrival a = Exchange(fd, request);
    close(fd);
    close(in[1]);
    ASSERT_GT(a.reply.size(), 50u) << by_control;
    EXPECT_EQ(a.reply, before.reply);
    EXPECT_EQ(a.reply.size(), std::size_t(a.reply[1]) + 2);
    const double wire_us = double(a.reply.size() - 1) * 10 * 1e6 / 115200;
    EXPECT_GE(a.reads, 4) << "by control " << by_control << ": " << a.reply.size() << " bytes";
    EXPECT_GE(a.spread_us, wire_us / 4) << "by control " << by_control;
  }
}

TEST(EmulatorProgram, StopsOnACorruptStateFile) {
  const std::string file = testing::TempDir() + "emulator_corrupt_state";
  std::ofstream(file) << "not a state\n";
  Program p;
  Start(p, {"--state", file});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_NE(p.ReadAll(p.err).find("corrupt state file"), std::string::npos);
  std::remove(file.c_str());
}

TEST(EmulatorStateFile, ShiftDrawerAndTapeSurviveARestart) {
  const std::string file = testing::TempDir() + "emulator_state";
  std::remove(file.c_str());
  Model before;
  EXPECT_EQ(LoadState(before, file, nullptr), LoadResult::Missing);
  Send(before, Packet(0x30));
  Send(before, Packet(0x34, Z("<sum>12.34</sum>")));
  before.mutable_shift().number = 7;
  ASSERT_TRUE(SaveState(before, file, nullptr));

  Model after;
  ASSERT_EQ(LoadState(after, file, nullptr), LoadResult::Loaded);
  EXPECT_EQ(after.shift().number, 7u);
  EXPECT_TRUE(after.shift().open);
  EXPECT_EQ(after.shift().deposits, 1234);
  EXPECT_EQ(after.cash_in_drawer(), 1234);
  EXPECT_EQ(after.document_number(), 1u);
  EXPECT_EQ(after.tape().Text(), before.tape().Text());

  std::string text;
  {
    std::ifstream in(file);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto drawer = text.find("drawer");
  std::ofstream(file) << text.erase(drawer, text.find('\n', drawer) + 1 - drawer);  // a line lost
  std::string error;
  EXPECT_EQ(LoadState(after, file, &error), LoadResult::Corrupt);
  EXPECT_NE(error.find("drawer"), std::string::npos) << error;
  std::remove(file.c_str());
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch directory for one test.
struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/vellnorda-emu-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

TEST(EmulatorStateFile, ASymlinkPlantedAtATemporaryNameIsNotFollowed) {
  TempDir dir;
  const std::string file = dir.path + "/state", victim = dir.path + "/victim";
  std::ofstream(victim) << "untouched";
  ASSERT_EQ(symlink(victim.c_str(), (file + ".tmp").c_str()), 0);  // the name it once used
  Model m;
  Send(m, Packet(0x30));
  ASSERT_TRUE(SaveState(m, file, nullptr));
  EXPECT_EQ(FileText(victim), "untouched");
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  Model again;
  EXPECT_EQ(LoadState(again, file, nullptr), LoadResult::Loaded);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 3u) << "no temporary file left behind";
}

TEST(EmulatorStateFile, ValuesOutsideTheirRangeAreRefused) {
  TempDir dir;
  const std::string file = dir.path + "/state";
  Model m;
  ASSERT_TRUE(SaveState(m, file, nullptr));
  const std::string good = FileText(file);
  struct Case {
    std::string key, value;
  } cases[] = {
      {"drawer", "9223372036854775807"},   // would overflow at the next deposit
      {"drawer", "99999999999999999999"},  // not even a 64-bit number
      {"drawer", "-100"},
      {"sales", "1000000000000000001"},
      {"shift_number", "4294967296"},
      {"checks", "-1"},
      {"shift_open", "2"},
      {"documents", "5000000000"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const auto at = text.find(c.key + " ");
    const auto end = text.find('\n', at);
    text.replace(at, end - at, c.key + " " + c.value);
    std::ofstream(file, std::ios::trunc) << text;
    Model loaded;
    std::string error;
    EXPECT_EQ(LoadState(loaded, file, &error), LoadResult::Corrupt) << c.key << " " << c.value;
    EXPECT_NE(error.find(c.key), std::string::npos) << error;
    EXPECT_EQ(loaded.cash_in_drawer(), 0) << c.key;
  }
}

TEST(EmulatorProgram, EndsWhenItsControlInputCloses) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  Program p;
  std::string error;  // the program with the pipe as its standard input
  const pid_t pid = cli::Spawn({VELLNORDA_EMULATOR_PATH, "--control"}, {{}, {{STDIN_FILENO, {}, 0, in[0]}}}, &error);
  ASSERT_GT(pid, 0) << error;
  p.pid = pid;
  close(in[0]);
  ASSERT_EQ(write(in[1], "itog\n", 5), 5);
  close(in[1]);  // a hang here ends the test at its time limit
  EXPECT_EQ(p.Wait(), 0);
}

TEST(EmulatorProgram, RemovesOnlyThePortLinkItMade) {
  TempDir dir;
  const std::string foreign = dir.path + "/COM7";
  std::ofstream(foreign) << "another program's entry";
  {
    Program p;
    Start(p, {"--ports-dir", dir.path, "--com", "7"});
    EXPECT_FALSE(p.ReadAll(p.out).empty());
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
  }
  EXPECT_EQ(FileText(foreign), "another program's entry") << "not replaced, not removed";

  // Its own link goes at exit; one that another program put in its place stays.
  const std::string own = dir.path + "/COM8";
  for (bool replaced : {false, true}) {
    Program p;
    Start(p, {"--ports-dir", dir.path, "--com", "8"});
    EXPECT_FALSE(p.ReadAll(p.out).empty());
    struct stat st {};
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    ASSERT_TRUE(S_ISLNK(st.st_mode));
    if (replaced) {
      unlink(own.c_str());
      ASSERT_EQ(symlink("/dev/null", own.c_str()), 0);
    }
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(lstat(own.c_str(), &st) == 0, replaced) << replaced;
  }
}

}  // namespace
}  // namespace vn::emu::test
