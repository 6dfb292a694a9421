// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/log.h"
#include "cp1251.h"
#include "driver/platform/sim/sim.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

// Checks the driver's error tables, the path that reports an error, and the daily protocol log.
// The lookups are tested as pure functions. The reporting tests run SetError, SetLinkError and
// ReportLinkFailure on a TNordaVell whose ProtocolDir is a fresh temporary directory and whose
// error event copies its arguments into two globals. Stamps and file names come from the simulated
// platform's clock, so they are known in advance, and ReadFile reads the log back byte for byte,
// CP1251 text and CRLF pairs included.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempDir {
  TempDir() {
    // mkdtemp fills in the XXXXXX in place, which is why the template is a writable array and not
    // a string literal.
    char tmpl[] = "/tmp/vellnorda-test-XXXXXX";
    path = mkdtemp(tmpl);
    // The trailing slash lets tests form file paths by plain concatenation, the same way the
    // driver joins ProtocolDir to the log's file name.
    path += "/";
  }
  ~TempDir() { fs::remove_all(path); }
  std::string path;
};

TEST(ErrorTables, TextsAndMap) {
  EXPECT_STREQ(ErrorMessage(0), "Операция успешно завершена"_cp.c_str());
  EXPECT_STREQ(ErrorMessage(27), "Не совпадают дата и время ККМ и ПК"_cp.c_str());
  EXPECT_STREQ(ErrorMessage(32), "Сообщение для ошибки не определено (32)"_cp.c_str());
  EXPECT_STREQ(ErrorMessage(4), "Сообщение для ошибки не определено (4)"_cp.c_str());
  EXPECT_STREQ(ErrorMessage(-7), "Сообщение для ошибки не определено (-7)"_cp.c_str());
  EXPECT_STREQ(LinkErrorText(31), "Сообщение для ошибки не определено"_cp.c_str());
  EXPECT_STREQ(LinkErrorText(27), "Cумма наличных в кассе меньше суммы выемки"_cp.c_str());
  EXPECT_EQ(static_cast<unsigned char>(LinkErrorText(27)[0]), 'C');  // a Latin C
  // Pairs of link code and expected driver code; 7 shares driver code 1 with link code 1, and 9,
  // 26, 29, 31, 70 and -1 all give 91.
  const std::pair<int, int> map[] = {{0, 0},   {1, 1},   {7, 1},   {8, 2},   {11, 2},  {16, 2},  {12, 6},
                                     {13, 94}, {19, 20}, {27, 20}, {22, 93}, {25, 93}, {28, 63}, {33, 92},
                                     {36, 85}, {40, 5},  {45, 81}, {46, 32}, {61, 32}, {9, 91},  {26, 91},
                                     {29, 91}, {31, 91}, {70, 91}, {-1, 91}};
  for (auto [link, driver] : map) EXPECT_EQ(DriverCodeForLink(link), driver) << "link " << link;
}

int g_event_code = -1;
std::string g_event_text;
void VN_STDCALL RecordError(int code, const char* text) {
  g_event_code = code;
  g_event_text = text;
}
// Throws a non-exception type from inside the host callback, to show that SetError still returns
// and stores its code.
void VN_STDCALL ThrowingError(int, const char*) { throw 42; }

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.ProtocolDir = dir.path;
    driver.events.error = RecordError;
    g_event_code = -1;
  }
  std::string Log() { return ReadFile(LogFileName(dir.path, sim.clock.Now())); }
  sim::SimPlatform sim;
  TempDir dir;
  TNordaVell driver;
};

TEST_F(ErrorReportTest, ZeroIsNeitherLoggedNorRaised) {
  SetError(driver, 0, "x");
  EXPECT_EQ(g_event_code, -1);
  EXPECT_FALSE(fs::exists(LogFileName(dir.path, sim.clock.Now())));
  EXPECT_EQ(driver.ErrorText, "x");
}

TEST_F(ErrorReportTest, LinkFailureIsMappedLoggedAndRaised) {
  SetLinkError(driver.link, 8, "whatever");
  // Link code 8 maps to driver code 2, and the detail's text follows the code, not the text given
  // to SetLinkError; the event gets only the message for 2.
  EXPECT_EQ(ReportLinkFailure(driver, "X"), 2);
  const std::string detail = "X\n (kkm: 8, "_cp.str() + "ККМ не отвечает"_cp.str() + ")";
  EXPECT_EQ(driver.ErrorCode, 2);
  EXPECT_EQ(driver.ErrorText, detail);
  EXPECT_EQ(g_event_code, 2);
  EXPECT_EQ(g_event_text, "Ошибка интерфейса с ККМ"_cp.view());
  // The detail's line feed continues the entry on a second line without a stamp.
  EXPECT_EQ(Log(),
            "2013.6.14 19:23:0:0 Ошибка(2): Ошибка интерфейса с ККМ(X\r\n (kkm: 8, ККМ не отвечает))\r\n"_cp.view());
}

TEST_F(ErrorReportTest, ThrowingEventIsSwallowed) {
  driver.events.error = ThrowingError;
  EXPECT_EQ(SetError(driver, 94, "t"), 94);
  EXPECT_EQ(driver.ErrorCode, 94);
}

TEST(ProtocolLog, FileNamesStampsAndLineEnds) {
  sim::SimPlatform sim;
  TempDir dir;
  TNordaVell driver;
  sim.clock.SetLocalTime({2013, 3, 5, 9, 7, 3, 0});
  // The stamp's last field reads 45 while the seconds stay 3, so this advance lands in that last
  // field.
  sim.clock.Advance(45'000);
  driver.ProtocolDir = dir.path;
  WriteLog(driver, "первая");
  // A text ending in a line feed gets its own CRLF plus the entry's, which leaves an empty line in
  // the file.
  WriteLog(driver, "вторая\n");
  EXPECT_EQ(ReadFile(dir.path + "VellNorda02MK_2013_3_5.log"),
            "2013.3.5 9:7:3:45 первая\r\n2013.3.5 9:7:3:45 вторая\r\n\r\n");
  // Without a separator the directory's last name is glued to the file name.
  driver.ProtocolDir = dir.path + "sub";
  WriteLog(driver, "x");
  EXPECT_TRUE(fs::exists(dir.path + "subVellNorda02MK_2013_3_5.log"));
  // A directory that does not exist drops entries silently.
  driver.ProtocolDir = dir.path + "missing/";
  WriteLog(driver, "lost");
  EXPECT_FALSE(fs::exists(dir.path + "missing"));
}

}  // namespace
}  // namespace vn
