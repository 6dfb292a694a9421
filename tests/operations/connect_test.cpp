// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "VellNorda02MK.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/log.h"
#include "driver/operations/connection.h"
#include "cp1251.h"
#include "tests/support/scripted_register.h"

namespace vn {
namespace {

using test::Packet;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Packs two decimal digits into one byte's nibbles, e.g. 26 becomes 0x26; valid only for 0 to 99,
// so the year is reduced mod 100.
uint8_t Bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// A register that answers its identity and a clock of the given local time.
struct Register {
  // The register reports number 00123 and version 2.05.1; the connect test expects 123 and "2.05",
  // so the driver drops the leading zeros and the last version part.
  void Identity(std::string_view name) {
    const std::string text = "<name>"_cp.str() + std::string(name) + "</name><num>00123</num><v>2.05.1</v><d>1</d>";
    peer.Reply(0x08, Packet(0x88, Bytes(text.begin(), text.end())));
  }
  void Clock(const platform::LocalTime& t) {
    // A zero first byte is a good status (0x01 yields error 85 below); the time fields follow in
    // BCD, seconds first, with 0x05 always sent in the fourth slot.
    peer.Reply(0x04, Packet(0x84, {0x00, Bcd(t.second), Bcd(t.minute), Bcd(t.hour), 0x05, Bcd(t.day), Bcd(t.month),
                                   Bcd(t.year % 100)}));
  }
  test::ScriptedRegister peer;
};

class ConnectTest : public ::testing::Test {
 protected:
  // The register is on COM3, and its default clock of 19:26:10 is 3 min 10 s ahead of the PC's
  // 19:23:00, inside the allowed 5 minutes.
  void SetUp() override {
    char tmpl[] = "/tmp/vellnorda-connect-XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    sim.ports.Attach("COM3", &reg.peer);
    driver.ProtocolDir = dir;
    reg.Identity("НОРДА-02МК"_cp.view());
    reg.Clock({2013, 6, 14, 19, 26, 10});  // the PC shows 2013-06-14 19:23:00
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Log() {
    std::ifstream in(LogFileName(dir, sim.clock.Now()), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The log without its stamps, one string per entry line.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> out;
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // pos is the second space; entry lines start with a date beginning "2013." and a time, so
      // the text follows pos, while continuation and blank lines are kept whole.
      const auto pos = line.find(' ', line.find(' ') + 1);
      out.push_back(line.rfind("2013.", 0) == 0 ? line.substr(pos + 1) : line);
    }
    return out;
  }

  sim::SimPlatform sim;
  Register reg;
  TNordaVell driver;
  std::string dir;
};

TEST_F(ConnectTest, RegisterThreeMinutesAheadConnects) {
  EXPECT_EQ(Connect(driver, 3), 0);
  EXPECT_EQ(driver.ErrorCode, 0);
  EXPECT_EQ(driver.link.Model, 2);
  EXPECT_EQ(driver.identity.num, 123);
  EXPECT_EQ(driver.identity.v, "2.05");
  // Connecting leaves the port at 115200 baud.
  EXPECT_EQ(sim.ports.open_device->line_speed(), 115200);
  const std::vector<std::string> expected = {
      "Установка связи с ККМ НОРДА-02М (версия библиотеки "_cp.str() + LibraryVersion() + ")",
      "",
      "Установка связи с ККМ - информация о версии ККМ: ККМ: НОРДА-02МК, версия 2.05"_cp.str(),
      "Установка связи с ККМ - время ККМ: 2013.6.14 19:26:10"_cp.str(),
      "Установка связи с ККМ успешна завершена"_cp.str(),
  };
  EXPECT_EQ(LogTexts(), expected);
  EXPECT_EQ(reg.peer.requests[0], (Bytes{0x02, 0x03, 0x00, 0x08, 0xF2}));
}

TEST_F(ConnectTest, Outcomes) {
  const std::string kk = "НОРДА-02МК"_cp.str();
  struct Case {
    const char* what;
    std::string name;
    platform::LocalTime kkm;
    platform::LocalTime pc;
    int code;
    std::string text;
    int model;
  };
  // Six minutes ahead fails with 27; 4 min 1 s behind passes; the month-change case is three
  // minutes apart on different dates and still gives 27; the 02М name gives 3 with model 1, an
  // unknown name 3 with model 0.
  const Case cases[] = {
      {"six minutes ahead",
       kk,
       {2013, 6, 14, 19, 29, 0},
       {2013, 6, 14, 19, 23, 0},
       27,
       "Установка связи с ККМ: разница времени между ККМ и ПК больше 5 мин (время на ККМ: 2013.6.14 19:29)"_cp.str(),
       2},
      {"five minutes behind", kk, {2013, 6, 14, 19, 18, 59}, {2013, 6, 14, 19, 23, 0}, 0, "", 2},
      {"month change",
       kk,
       {2013, 5, 31, 23, 58, 0},
       {2013, 6, 1, 0, 1, 0},
       27,
       "Время на ККМ: 2013.5.31 23:58"_cp.str(),
       2},
      {"НОРДА-02М",
       "НОРДА-02М"_cp.str(),
       {2013, 6, 14, 19, 23, 0},
       {2013, 6, 14, 19, 23, 0},
       3,
       "Требуется KKM Норда-02МK"_cp.str(),
       1},
      {"unknown name",
       "КАССА"_cp.str(),
       {2013, 6, 14, 19, 23, 0},
       {2013, 6, 14, 19, 23, 0},
       3,
       "Установка связи с ККМ"_cp.str(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh driver per case keeps error state from carrying over, while the same scripted
    // register is reprogrammed.
    TNordaVell d;
    d.ProtocolDir = dir;
    sim.clock.SetLocalTime(c.pc);
    reg.Identity(c.name);
    reg.Clock(c.kkm);
    EXPECT_EQ(Connect(d, 3), c.code);
    EXPECT_EQ(d.ErrorCode, c.code);
    EXPECT_EQ(d.ErrorText, c.text);
    EXPECT_EQ(d.link.Model, c.model);
    if (c.code) {
      // A failing connect logs "Ошибка(code): message(text)" as its last entry.
      EXPECT_EQ(LogTexts().back(),
                "Ошибка("_cp.str() + std::to_string(c.code) + "): " + ErrorMessage(c.code) + "(" + c.text + ")");
    }
  }
}

TEST_F(ConnectTest, SilentRegisterGivesInterfaceErrorAfterTenAttempts) {
  reg.peer.Silence(0x08);
  const uint64_t start = sim.clock.NowUs();
  EXPECT_EQ(Connect(driver, 3), 2);
  // Ten unanswered identity requests take exactly 10,005,000 us of simulated time.
  EXPECT_EQ(sim.clock.NowUs() - start, 10'005'000u);
  EXPECT_EQ(
      driver.ErrorText,
      "Установка связи с ККМ: ошибка при получении информации о версии ККМ\n (kkm: 8, ККМ не отвечает)"_cp.view());
  const auto log = LogTexts();
  // ErrorText contains a newline, so the logged error spans two lines and the second is kept whole
  // by LogTexts.
  EXPECT_EQ(log[log.size() - 2],
            "Ошибка(2): Ошибка интерфейса с ККМ(Установка связи с ККМ: ошибка при получении информации о версии ККМ"_cp
                .str());
  EXPECT_EQ(log.back(), " (kkm: 8, ККМ не отвечает))"_cp.str());
}

TEST_F(ConnectTest, ClockFaultMapsToTimerError) {
  // Status byte 0x01 comes back as register code 36 and becomes driver error 85.
  reg.peer.Reply(0x04, Packet(0x84, {0x01, 0, 0, 0, 0, 0x14, 0x06, 0x13}));
  EXPECT_EQ(Connect(driver, 3), 85);
  EXPECT_EQ(driver.ErrorText,
            "Установка связи с ККМ: ошибка при получении времени ККМ\n (kkm: 36, Неисправность часов)"_cp.view());
}

TEST_F(ConnectTest, MissingPortIsCodeOne) {
  // Nothing is attached to COM4, so the connect fails with 1 before any byte is sent.
  EXPECT_EQ(Connect(driver, 4), 1);
  EXPECT_EQ(driver.ErrorCode, 1);
  EXPECT_NE(driver.ErrorText.find("COM4"), std::string::npos);
  EXPECT_TRUE(reg.peer.requests.empty());
}

TEST_F(ConnectTest, DisconnectSendsResetStateAndOnlyLogsItsFailure) {
  // An answer to the reset is scripted so the first disconnect succeeds.
  reg.peer.Reply(0x7F, Packet(0x7F));
  ASSERT_EQ(Connect(driver, 3), 0);
  EXPECT_EQ(Disconnect(driver), 0);
  EXPECT_EQ(reg.peer.requests.back(), (Bytes{0x02, 0x03, 0x00, 0x7F, 0x7B}));
  EXPECT_FALSE(driver.link.Port->IsOpen());
  // Without a connection the reset goes nowhere: logged, error state untouched.
  EXPECT_EQ(Disconnect(driver), 0);
  EXPECT_EQ(driver.ErrorCode, 0);
  EXPECT_EQ(LogTexts().end()[-2], "Disconnect: Error при отмене online состояни ККМ (8, ККМ не отвечает)"_cp.str());
  EXPECT_EQ(LogTexts().back(), "");
}

// The exports work on the library's own driver object.
class ConnectExportTest : public ConnectTest {};

int g_errors = 0;
void VN_STDCALL CountError(int, const char*) { ++g_errors; }

TEST_F(ConnectExportTest, PortNumberUsesItsLowByte) {
  SetProtocolDir(dir.c_str());
  SetErrorEvent(CountError);
  // 259 is 0x103, whose low byte 3 selects COM3.
  EXPECT_EQ(ConnectKKM(259), 1);  // COM3
  EXPECT_EQ(GetErrorCode(), 0);
  EXPECT_STREQ(GetErrorMsg(), "Операция успешно завершена"_cp.c_str());
  // The register is now seven minutes ahead of the PC's 19:23, so the reconnect fails with 27 and
  // fires exactly one error event.
  reg.Clock({2013, 6, 14, 19, 30, 0});
  EXPECT_EQ(ConnectKKM(3), 0);
  EXPECT_EQ(GetErrorCode(), 27);
  EXPECT_STREQ(GetErrorMsg(), "Не совпадают дата и время ККМ и ПК"_cp.c_str());
  EXPECT_EQ(g_errors, 1);
  SetErrorEvent(nullptr);
  EXPECT_EQ(DisconnectKKM(), 0);
  EXPECT_EQ(GetErrorCode(), 0);
}

// A host running with a comma-decimal locale gets the same bytes.
TEST_F(ConnectExportTest, RussianLocaleGivesTheSameBytes) {
  // Skipped where the locale is missing; the locale goes back to "C" before the log is read, and
  // the time line must match what the C locale produces.
  const bool russian = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
  if (!russian) GTEST_SKIP() << "ru_RU.UTF-8 is not generated on this machine";
  SetProtocolDir(dir.c_str());
  EXPECT_EQ(ConnectKKM(3), 1);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(LogTexts()[3], "Установка связи с ККМ - время ККМ: 2013.6.14 19:26:10"_cp.str());
  DisconnectKKM();
}

}  // namespace
}  // namespace vn
