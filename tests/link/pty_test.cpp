// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The driver on real pseudo-terminals: binary transparency, unplug and automatic reopen.
// These run in real time and take the pty lock (test names begin with Pty).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "VellNorda02MK.h"
#include "tests/support/emulator_process.h"
#include "tests/support/packet.h"
#include "driver/core/driver.h"
#include "driver/link/link.h"
#include "driver/platform/platform.h"

extern char** environ;

namespace vn::test {
namespace {

namespace fs = std::filesystem;

// A register played by the test on the master side of a pseudo-terminal whose slave keeps the
// settings the system gave it: every request is recorded and answered with an echo of its data.
class EchoRegister {
 public:
  EchoRegister() {
    char name[256] = {};
    openpty(&master_, &slave_, name, nullptr, nullptr);
    path_ = name;
    thread_ = std::thread([this] { Serve(); });
  }
  ~EchoRegister() {
    stop_ = true;
    thread_.join();
    close(master_);
    close(slave_);
  }
  const std::string& path() const { return path_; }
  int slave() const { return slave_; }
  std::vector<std::vector<uint8_t>> requests;  // data of each request, read after the exchange

 private:
  void Serve() {
    std::vector<uint8_t> in;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[512];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      in.insert(in.end(), buf, buf + n);
      while (in.size() >= 2 && in.size() >= std::size_t(in[1]) + 2) {
        const std::size_t size = std::size_t(in[1]) + 2;
        std::vector<uint8_t> data(in.begin() + 4, in.begin() + std::ptrdiff_t(size) - 1);
        in.erase(in.begin(), in.begin() + std::ptrdiff_t(size));
        requests.push_back(data);
        const std::vector<uint8_t> reply = Packet(0xE0, data);
        (void)!write(master_, reply.data(), reply.size());
      }
    }
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

TEST(PtyBinary, All256ByteValuesPassUnchangedBothWays) {
  EchoRegister kkm;
  termios t{};
  ASSERT_EQ(tcgetattr(kkm.slave(), &t), 0);
  ASSERT_TRUE((t.c_lflag & ICANON) && (t.c_iflag & ICRNL) && (t.c_oflag & OPOST))
      << "the slave is left as the system made it: only the driver's raw setup lets bytes through";

  LinkState link;
  ASSERT_EQ(OpenPortPath(link.Port.get(), kkm.path(), 115200), 1);
  for (int half = 0; half < 2; ++half) {
    std::vector<uint8_t> data(128);
    for (int i = 0; i < 128; ++i) data[i] = uint8_t(half * 128 + i);
    uint8_t reply[512] = {};
    ASSERT_EQ(Exchange(link, 0x30, data.data(), data.size(), 1, reply, sizeof reply, 2000), 1) << half;
    EXPECT_EQ(std::vector<uint8_t>(reply + 4, reply + 4 + 128), data) << "register to driver, half " << half;
    ASSERT_EQ(kkm.requests.size(), std::size_t(half + 1));
    EXPECT_EQ(kkm.requests.back(), data) << "driver to register, half " << half;
  }
  link.Port->Close();
}

// The register program behind a ports directory that outlives it, so that a second program
// can come back at the same COM<N> link.
class Register {
 public:
  Register(const std::string& ports, int com) {
    const std::string out = ports + "/../stdout" + std::to_string(++runs_);
    pid_ =
        test::SpawnProgram({VELLNORDA_EMULATOR, "--ports-dir", ports, "--com", std::to_string(com)}, out, "/dev/null");
    if (pid_ > 0) device_ = test::FirstLine(out);
  }
  ~Register() { Kill(); }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  const std::string& device() const { return device_; }

 private:
  static inline int runs_ = 0;
  pid_t pid_ = -1;
  std::string device_;
};

bool DescriptorOpenOn(const std::string& device) {
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(e.path(), ec) == device) return true;
  }
  return false;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Register* g_unplug = nullptr;
std::string g_link;
void VN_STDCALL UnplugAtFirstPurchase(int percent) {
  if (percent >= 5 && g_unplug) {
    // The program goes and its link with it, as /dev/serial/by-id does for an unplugged adapter
    // (a dangling link could meet another program's new pseudo-terminal).
    g_unplug->Kill();
    unlink(g_link.c_str());
    g_unplug = nullptr;
  }
}

TEST(PtyUnplug, AnUnpluggedRegisterEndsTheCheckWithCode2AndComesBackAtItsPath) {
  char tmpl[] = "/tmp/vellnorda-unplug-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string ports = dir + "/ports";
  fs::create_directory(ports);
  setenv("VELLNORDA_PORTS", ports.c_str(), 1);
  SetProtocolDir((dir + "/").c_str());
  {
    Register first(ports, 7);
    ASSERT_FALSE(first.device().empty());
    ASSERT_EQ(ConnectKKM(7), 1) << GetErrorCode();
    cbClearSales();
    cbSetClearBufMode(0);
    cbAddSale("A", 1, 1, 1);
    cbAddSale("B", 2, 1, 1);

    g_unplug = &first;
    g_link = ports + "/COM7";
    SetChPrepareEvent(&UnplugAtFirstPurchase);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    EXPECT_EQ(CheckPrint(), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(GetErrorCode(), 2);
    SetChPrepareEvent(nullptr);
    // A device that went away ends the check at once: at most the reply budget of the request
    // in flight (1 s; the exact bound is pinned on the simulated clock), never the attempts of
    // the commands after it. The bound here only guards against those.
    EXPECT_LT(seconds, 5.0);
    EXPECT_LT(CpuSeconds() - cpu, 0.25 * seconds) << "no busy loop on the dead descriptor";
    EXPECT_FALSE(DescriptorOpenOn(first.device())) << "the dead descriptor is closed";
    EXPECT_EQ(cbGetSalesCount(), 2);
  }
  {
    Register second(ports, 7);  // plugged in again: a new pseudo-terminal behind the same link
    ASSERT_FALSE(second.device().empty());
    int shift = 0;
    EXPECT_EQ(GetSmenaNum(&shift), 1) << GetErrorCode();
    EXPECT_EQ(CheckPrint(), 1) << GetErrorCode();
    EXPECT_TRUE(DescriptorOpenOn(second.device()));
    DisconnectKKM();
  }
  unsetenv("VELLNORDA_PORTS");
  fs::remove_all(dir);
}

// The register restarts when the print command reaches it (its control input injects the
// fault): nothing prints, the sale stays, and the retry prints it once.
TEST(PtyRestart, ARestartAtThePrintCommandIsReportedAsNotPrinted) {
  char tmpl[] = "/tmp/vellnorda-restart-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string ports = dir + "/ports", control = dir + "/control", tape = dir + "/tape";
  fs::create_directory(ports);
  ASSERT_EQ(mkfifo(control.c_str(), 0600), 0);
  const int feed = open(control.c_str(), O_RDWR | O_CLOEXEC);  // keeps the control input open
  ASSERT_GE(feed, 0);
  const pid_t pid =
      test::SpawnProgram({VELLNORDA_EMULATOR, "--ports-dir", ports, "--com", "8", "--control", "--tape", tape},
                         dir + "/stdout", "/dev/null", control);
  ASSERT_GT(pid, 0);
  ASSERT_FALSE(test::FirstLine(dir + "/stdout").empty());
  setenv("VELLNORDA_PORTS", ports.c_str(), 1);
  SetProtocolDir((dir + "/").c_str());
  ASSERT_EQ(ConnectKKM(8), 1) << GetErrorCode();
  const std::string fault = "fault restart command=0x23 ms=1500\n";
  ASSERT_EQ(write(feed, fault.data(), fault.size()), ssize_t(fault.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the control line is read
  cbClearSales();
  cbSetClearBufMode(1);
  cbAddSale("Хлеб", 45.90, 1, 1);
  cbSetCash(50);

  EXPECT_EQ(CheckPrint(), 0);
  int outcome = -2, shift = 0, checks = 0;
  ASSERT_EQ(VellNordaLastDocument(&outcome, &shift, &checks), 1);
  EXPECT_EQ(outcome, VELLNORDA_NOT_PRINTED);
  EXPECT_EQ(cbGetSalesCount(), 1);

  EXPECT_EQ(CheckPrint(), 1) << GetErrorCode();
  ASSERT_EQ(VellNordaLastDocument(&outcome, &shift, &checks), 1);
  EXPECT_EQ(outcome, VELLNORDA_PRINTED);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(cbGetSalesCount(), 0);
  DisconnectKKM();
  std::ifstream in(tape);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t printed = 0;
  for (std::size_t at = text.find("ЧЕК ПРОДАЖА"); at != std::string::npos; at = text.find("ЧЕК ПРОДАЖА", at + 1))
    ++printed;
  EXPECT_EQ(printed, 1u) << text;

  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(feed);
  unsetenv("VELLNORDA_PORTS");
  SetProtocolDir("");
  fs::remove_all(dir);
}

TEST(ConcurrentLog, FourProcessesWritingOneDailyFileLeaveWholeLines) {
  char tmpl[] = "/tmp/vellnorda-log-XXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  SetProtocolDir(dir.c_str());
  constexpr int kProcesses = 4, kEntries = 1000;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kEntries; ++i) cbDeleteSale(-1 - p);  // each failure is one log entry
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  int files = 0, lines = 0, whole = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    ++files;
    std::ifstream in(e.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      ++lines;
      // "<stamp> Ошибка(10): <message>()\r"
      if (line.size() > 2 && line.back() == '\r' && line.find("(10): ") != std::string::npos &&
          line.compare(line.size() - 3, 3, "()\r") == 0 &&
          line.find("(10): ", line.find("(10): ") + 1) == std::string::npos)
        ++whole;
    }
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(lines, kProcesses * kEntries);
  EXPECT_EQ(whole, kProcesses * kEntries);
  SetProtocolDir("");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vn::test
