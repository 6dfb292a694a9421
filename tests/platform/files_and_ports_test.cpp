// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Files the driver appends to and the port's own settings: host texts cannot forge log
// entries, a FIFO or a symlink planted at the log's or the trace's name is neither waited on
// nor followed, and the port asks for low latency and takes back only what it changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/core/driver.h"
#include "driver/core/log.h"
#include "driver/operations/connection.h"
#include "driver/link/link.h"
#include "driver/link/trace.h"
#include "cp1251.h"
#include "tests/support/scripted_register.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using LowLatency = platform::SerialDevice::LowLatency;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LogEntryText, ControlCharactersOfATextAreShownNotWritten) {
  const platform::LocalTime at{2013, 3, 5, 9, 7, 3, 45};
  const std::string stamp = "2013.3.5 9:7:3:45 ";
  struct Case {
    std::string text, written;
  } cases[] = {
      {"Хлеб"_cp.str(), "Хлеб\r\n"_cp.str()},
      // A name that tries to end its entry and forge the next one stays on its own line.
      {"Хлеб\r\n2013.3.5 9:7:3:46 Установка связи с ККМ успешна завершена"_cp.str(),
       "Хлеб\\r\\n2013.3.5 9:7:3:46 Установка связи с ККМ успешна завершена\r\n"_cp.str()},
      {"a\nb", "a\\nb\r\n"},
      {"a\rb", "a\\rb\r\n"},
      {std::string("a\0b\x1B[2J\tc\x7F", 10), "a\\x00b\\x1B[2J\\tc\\x7F\r\n"},
      // The driver's own continuation line (a link failure's summary) and closing empty line.
      {"X\n (kkm: 8)", "X\r\n (kkm: 8)\r\n"},
      {"вторая\n"_cp.str(), "вторая\r\n\r\n"_cp.str()},
  };
  for (const Case& c : cases) EXPECT_EQ(LogEntry(at, c.text), stamp + c.written) << c.text;
}

// A directory with one thing planted at the name the driver appends to.
class PlantedFile : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vellnorda-files-XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    target = dir + "target.txt";
    std::ofstream(target) << "untouched";
  }
  void TearDown() override {
    if (reader >= 0) close(reader);
    fs::remove_all(dir);
  }
  // What GetParam() names, at `path`.
  void Plant(const std::string& path) {
    const std::string kind = GetParam();
    if (kind == "symlink") {
      ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      // With a reader the open itself would succeed: the file type check refuses it.
      if (kind == "fifo with a reader") reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
  }
  void ExpectNothingWritten(const std::string& path) {
    EXPECT_EQ(ReadFile(target), "untouched");
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as planted";
    if (reader >= 0) {
      char c;
      EXPECT_LE(read(reader, &c, 1), 0) << "nothing went into the FIFO";
    }
  }
  std::string dir, target;
  int reader = -1;
};

TEST_P(PlantedFile, TheLogEntryIsDroppedWithoutWaiting) {
  sim::SimPlatform sim;
  TNordaVell driver;
  driver.ProtocolDir = dir;
  const std::string path = LogFileName(dir, sim.clock.Now());
  Plant(path);
  WriteLog(driver, "Печать чека: начало"_cp);  // a hang here ends the test at its time limit
  ExpectNothingWritten(path);
}

TEST_P(PlantedFile, TheTraceIsOff) {
  const std::string path = dir + "trace.txt";
  Plant(path);
  EXPECT_EQ(link::TraceFor(path.c_str()), nullptr);
  ExpectNothingWritten(path);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedFile, ::testing::Values("symlink", "fifo", "fifo with a reader"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST(SharedFiles, ANewLogFileIsGroupWritableWhateverTheUmask) {
  sim::SimPlatform sim;
  char tmpl[] = "/tmp/vellnorda-files-XXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  TNordaVell driver;
  driver.ProtocolDir = dir;
  const mode_t old = umask(022);
  WriteLog(driver, "x");
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(LogFileName(dir, sim.clock.Now()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  fs::remove_all(dir);
}

// The serial driver's low-latency flag as the port finds it, while open, and after close.
// The document record's file on the real file system: replaced whole (nothing left beside it),
// read back, never through a symlink, removed; the user's state directory made only when asked.
TEST(WholeFiles, ReplacedDurablyReadBackAndRemoved) {
  char tmpl[] = "/tmp/vellnorda-whole-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  platform::Files& files = *platform::Native().files;
  const std::string path = (dir / "VellNorda02MK_document_123.rec").string();
  std::string text;
  EXPECT_FALSE(files.ReadWhole(path, &text));
  ASSERT_TRUE(files.ReplaceDurably(path, "first\n"));
  ASSERT_TRUE(files.ReplaceDurably(path, "second\n"));
  EXPECT_TRUE(files.ReadWhole(path, &text));
  EXPECT_EQ(text, "second\n");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  fs::create_symlink(path, dir / "link.rec");
  EXPECT_FALSE(files.ReadWhole((dir / "link.rec").string(), &text)) << "not through a symlink";
  EXPECT_TRUE(files.Remove(path));
  EXPECT_TRUE(files.Remove(path)) << "a missing file is removed";
  EXPECT_FALSE(files.ReplaceDurably((dir / "missing" / "x.rec").string(), "x")) << "no such directory";

  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string saved_value = saved ? saved : "";
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  EXPECT_EQ(files.StateDirectory(false), "") << "not made unless asked";
  EXPECT_EQ(files.StateDirectory(true), (dir / "state" / "vellnorda").string() + "/");
  EXPECT_EQ(fs::status(dir / "state" / "vellnorda").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(files.StateDirectory(false), (dir / "state" / "vellnorda").string() + "/");
  if (saved)
    setenv("XDG_STATE_HOME", saved_value.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
  EXPECT_NE(files.ProgramPath().find("vellnorda_platform_tests"), std::string::npos) << files.ProgramPath();
  EXPECT_EQ(files.ProcessId(), (long long)getpid());
  fs::remove_all(dir);
}

TEST(PortLowLatency, AskedForWhileOpenAndGivenBackAsFound) {
  struct Case {
    const char* what;
    bool supported;
    LowLatency found, open, after;
  } cases[] = {
      {"USB-serial adapter, off", true, LowLatency::kOff, LowLatency::kOn, LowLatency::kOff},
      {"already on (set by the administrator)", true, LowLatency::kOn, LowLatency::kOn, LowLatency::kOn},
      {"no such setting (pseudo-terminal)", false, LowLatency::kUnsupported, LowLatency::kUnsupported,
       LowLatency::kUnsupported},
  };
  for (const Case& c : cases) {
    sim::SimPlatform sim;
    test::ScriptedRegister peer;
    sim.ports.Attach("COM3", &peer);
    if (c.supported) sim.ports.low_latency["COM3"] = c.found;
    auto flag = [&] {
      auto it = sim.ports.low_latency.find("COM3");
      return it == sim.ports.low_latency.end() ? LowLatency::kUnsupported : it->second;
    };
    {
      Serial port;
      ASSERT_EQ(OpenPort(&port, 3, 115200), 1) << c.what;
      EXPECT_EQ(flag(), c.open) << c.what;
      port.Close();
      EXPECT_EQ(flag(), c.after) << c.what << ": after close";
      ASSERT_EQ(OpenPort(&port, 3, 115200), 1) << c.what;
    }
    EXPECT_EQ(flag(), c.after) << c.what << ": after the port object went";
  }
}

// Why a connect could not open the port, in the text the host reads.
TEST(PortOpenFailure, TheTextSaysWhy) {
  sim::SimPlatform sim;
  test::ScriptedRegister peer;
  sim.ports.Attach("COM3", &peer);
  Serial holder;
  ASSERT_EQ(OpenPort(&holder, 3, 115200), 1);
  struct Case {
    int port;
    std::string why;
  } cases[] = {
      {4, "порт COM4 не существует"_cp.str()},
      {3, "порт COM3 используется другой программой"_cp.str()},
  };
  for (const Case& c : cases) {
    TNordaVell driver;
    driver.ProtocolDir = "/nonexistent-vellnorda-dir/";  // entries dropped
    EXPECT_EQ(Connect(driver, c.port), 1);
    EXPECT_EQ(driver.ErrorCode, 1);
    EXPECT_NE(driver.ErrorText.find(c.why), std::string::npos) << cp1251::ToUtf8(driver.ErrorText);
  }
  holder.Close();
  // A device that does not take the line speed is not used: the open fails, the port is free.
  sim.ports.refused_speed = 115200;
  TNordaVell driver;
  driver.ProtocolDir = "/nonexistent-vellnorda-dir/";
  EXPECT_EQ(Connect(driver, 3), 1);
  EXPECT_NE(driver.ErrorText.find("порт COM3 не принимает скорость 115200"_cp.str()), std::string::npos)
      << cp1251::ToUtf8(driver.ErrorText);
  EXPECT_FALSE(driver.link.Port->IsOpen());
  EXPECT_EQ(sim.ports.open_count["COM3"], 0);
  EXPECT_TRUE(peer.requests.empty());
}

}  // namespace
}  // namespace vn
