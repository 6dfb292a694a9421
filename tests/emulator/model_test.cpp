// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register model driven by request packets written out byte by byte.
#include <gtest/gtest.h>

#include "cp1251.h"
#include "emulator/model.h"
#include "tests/emulator/wire.h"

namespace vn::emu::test {
namespace {

using namespace vn;

// Status byte of a six-byte reply. Any other length yields 0xEE, which no test expects, so a
// five-byte refusal never passes for status 0.
uint8_t StatusOf(const Bytes& r) { return r.size() == 6 ? r[4] : 0xEE; }

// Ignores the time it is given and always returns 2013-06-14 19:23:45, so every clock reply is
// fixed.
LocalTime FixedClock(uint64_t) { return {2013, 6, 14, 19, 23, 45}; }

struct ReplyCase {
  const char* what;
  Bytes request;
  Bytes reply;
};

TEST(EmulatorReplies, ExactBytesForRequests) {
  // send_goods outside online and an unknown command get the same five-byte 0xFF refusal. The
  // read_clock reply's time fields read the same in hex as the fixed time.
  const ReplyCase cases[] = {
      {"get_state when ready", {0x02, 0x03, 0x00, 0x20, 0xDA}, {0x02, 0x03, 0x00, 0xAF, 0x4B}},
      {"reset_state", {0x02, 0x03, 0x00, 0x7F, 0x7B}, {0x02, 0x04, 0x00, 0xAF, 0x00, 0x4A}},
      {"get_errors, no error", Packet(0x06), {0x02, 0x04, 0x00, 0x86, 0x00, 0x73}},
      {"start_request", Packet(0x30), {0x02, 0x04, 0x00, 0xE0, 0x00, 0x19}},
      {"send_goods outside online", Packet(0x21, Z("<s>1</s>")), {0x02, 0x03, 0x00, 0xFF, 0xFB}},
      {"read_clock, Friday 2013-06-14 19:23:45",
       {0x02, 0x03, 0x00, 0x04, 0xF6},
       {0x02, 0x0B, 0x00, 0x84, 0x00, 0x45, 0x23, 0x19, 0x05, 0x14, 0x06, 0x13, 0xBB}},
      {"unknown command", Packet(0x55), {0x02, 0x03, 0x00, 0xFF, 0xFB}},
  };
  for (const auto& c : cases) {
    Model m;
    m.SetClock(FixedClock);
    EXPECT_EQ(Send(m, c.request), c.reply) << c.what;
  }
}

TEST(EmulatorReplies, XmlReplies) {
  // The name, number and version are the model's defaults. The name is compared in CP1251 through
  // the _cp literal.
  Model m;
  const Bytes info = Send(m, Packet(0x08));
  ASSERT_GE(info.size(), 5u);
  EXPECT_EQ(info[3], 0x88);
  EXPECT_EQ(Data(info), "<name>НОРДА-02МК</name><num>123</num><v>2.05.1</v><d>1</d>"_cp.str());

  const Bytes shift = Send(m, Packet(0x10));
  EXPECT_EQ(shift[3], 0x90);
  EXPECT_EQ(Data(shift), "<nw>1</nw><st>0</st><ch>0</ch><sum>0.00</sum><cash>0.00</cash>");

  const Bytes check = Send(m, Packet(0x11));
  EXPECT_EQ(check[3], 0x91);
  EXPECT_EQ(Data(check), "<nr>0</nr>");
}

TEST(EmulatorReplies, ClockOffsetAndModelNameAreSettings) {
  Model m;
  m.SetClock(FixedClock);
  // 3615 s moves 19:23:45 to 20:24:00, so seconds, minutes and hours read 0x00, 0x24 and 0x20.
  m.settings().clock_offset_s = 3600 + 15;
  m.settings().name = "НОРДА-02М"_cp.str();
  const Bytes clock = Send(m, Packet(0x04));
  EXPECT_EQ(clock[5], 0x00);  // 45 s + 15 s
  EXPECT_EQ(clock[6], 0x24);
  EXPECT_EQ(clock[7], 0x20);
  EXPECT_NE(Data(Send(m, Packet(0x08))).find("<name>НОРДА-02М</name>"_cp.str()), std::string::npos);
}

TEST(EmulatorFraming, ResynchronisesAndIgnoresBadPackets) {
  const Bytes get_state = Packet(0x20);
  const Bytes ready = {0x02, 0x03, 0x00, 0xAF, 0x4B};
  {
    Model m;  // garbage, a stray start byte and a broken packet before a good one
    // Garbage, a stray start byte and a get_state carrying a zero checksum come before the good
    // packet. Only the good one reaches received().
    Bytes noisy = {0xFF, 0x00, 0x02, 0x01, 0x02, 0x03, 0x00, 0x20, 0x00};
    noisy.insert(noisy.end(), get_state.begin(), get_state.end());
    EXPECT_EQ(Send(m, noisy), ready);
    EXPECT_EQ(m.received().size(), 1u);
  }
  {
    Model m;  // a noise byte that looks like the start of a long packet
    // 0x02 0xFF claims a 255-byte packet. The model must not wait for it, but find the real packet
    // that starts right after.
    Bytes noisy = {0x02, 0xFF};
    noisy.insert(noisy.end(), get_state.begin(), get_state.end());
    EXPECT_EQ(Send(m, noisy), ready);
  }
  {
    Model m;  // a packet in two writes
    // The first two bytes at time 0 give nothing; the remaining bytes 1 ms later complete the
    // packet.
    EXPECT_TRUE(Send(m, Bytes(get_state.begin(), get_state.begin() + 2), 0).empty());
    EXPECT_EQ(Send(m, Bytes(get_state.begin() + 2, get_state.end()), 1000), ready);
  }
  {
    Model m;  // bad checksum, another device's address
    Bytes bad = get_state;
    bad.back() ^= 1;
    EXPECT_TRUE(Send(m, bad).empty());
    // Packet's third argument sets the address byte. A packet for address 5 is ignored like the
    // corrupt one, and neither is recorded.
    EXPECT_TRUE(Send(m, Packet(0x20, "", 5)).empty());
    EXPECT_TRUE(m.received().empty());
  }
  {
    Model m;  // the rest of a packet that never came is dropped after a pause
    // The header announces 0x10 bytes but the rest never comes. Half a second later the leftover
    // is dropped, and the get_state is read from its own start byte.
    const Bytes head = {0x02, 0x10, 0x00, 0x21};
    EXPECT_TRUE(Send(m, head, 0).empty());
    EXPECT_EQ(Send(m, get_state, 500'000), ready);
  }
}

TEST(EmulatorTiming, ReplyScheduledAfterProcessingAndWireTime) {
  Settings s;
  // 2000 µs of processing, with wire pacing: at 115200 bit/s and ten bits a byte, each byte takes
  // 86.8 µs.
  s.processing_us = 2000;
  s.pace_wire = true;
  Model m(s);
  const Bytes req = Packet(0x20);
  auto chunks = m.Receive(req.data(), req.size(), 10'000);
  ASSERT_EQ(chunks.size(), 1u);
  // The request's own five bytes arrive on the wire first (434 µs at 86.8 µs a byte), then
  // processing, then the reply's five.
  EXPECT_EQ(chunks[0].at_us, 10'000u + 434u + 2000u + 434u);
  EXPECT_EQ(chunks[0].bytes, Packet(0xAF));

  // Byte by byte: the same last moment, each byte when its own ten bits are over.
  m.settings().pace_bytes = true;
  chunks = m.Receive(req.data(), req.size(), 10'000);
  ASSERT_EQ(chunks.size(), 5u);
  // Each byte is due at n × 86.8 µs rounded to the nearest microsecond: 86.8 → 87, 173.6 → 174,
  // 260.4 → 260, 347.2 → 347, 434.
  const uint64_t due[] = {87, 174, 260, 347, 434};  // 86.8 µs × n, to the microsecond
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].at_us, 10'000u + 434u + 2000u + due[i]) << i;
    EXPECT_EQ(chunks[i].bytes, Bytes{Packet(0xAF)[i]}) << i;
  }

  // Unpaced, the byte setting alone changes nothing: one piece at once.
  m.settings().pace_wire = false;
  chunks = m.Receive(req.data(), req.size(), 10'000);
  ASSERT_EQ(chunks.size(), 1u);
  // Without wire time only processing is left: 10'000 + 2000 = 12'000 µs.
  EXPECT_EQ(chunks[0].at_us, 12'000u);
}

// Runs a whole sale the way the host does and returns the model for inspection.
class EmulatorCheck : public ::testing::Test {
 protected:
  // Each command is sent 10 ms after the previous one, so the model's clock always moves on
  // between commands.
  Bytes Cmd(uint8_t command, const std::string& data = {}) { return Send(m, Packet(command, data), now += 10'000); }
  // Byte 3 of a get_state reply is the state code.
  uint8_t State() { return Cmd(0x20)[3]; }
  // Brings the model online with reset_state, start_request and command 0x03, each of which must
  // answer status 0.
  void Online() {
    ASSERT_EQ(StatusOf(Cmd(0x7F)), 0);
    ASSERT_EQ(StatusOf(Cmd(0x30)), 0);
    ASSERT_EQ(StatusOf(Cmd(0x03)), 0);
  }
  // Sends one send_goods and expects reply 0xF1 with status 0, and then state 0xA2. Command 0x22
  // then closes the purchase, and the state is back at 0xAF.
  void Purchase(const std::string& body) {
    ASSERT_EQ(Cmd(0x21, Z(body)), (Bytes{0x02, 0x04, 0x00, 0xF1, 0x00, 0x08}));
    ASSERT_EQ(State(), 0xA2);
    ASSERT_EQ(StatusOf(Cmd(0x22)), 0);
    ASSERT_EQ(State(), 0xAF);
  }
  Model m;
  uint64_t now = 0;
};

TEST_F(EmulatorCheck, SaleIsTransferredPreparedAndPrinted) {
  Online();
  // Command 0x07 puts its 16-character text on the display and leaves the state unchanged.
  EXPECT_EQ(StatusOf(Cmd(0x07, "печать чека     "_cp.str())), 0);
  EXPECT_EQ(m.display(), "печать чека     "_cp.str());
  EXPECT_EQ(State(), 0xAF);
  Purchase("<s>1</s><p>25.50</p><d>0.00</d><q>2.000</q><n><![CDATA[Хлеб]]></n>"_cp.str());
  Purchase("<s>2</s><p>10.00</p><d>10.00</d><q>1.000</q><n><![CDATA[Молоко]]></n>"_cp.str());
  EXPECT_EQ(Data(Cmd(0x11)), "<nr>2</nr>");
  EXPECT_EQ(StatusOf(Cmd(0x24, Z("<d>0.00</d><txt></txt>"))), 0);
  EXPECT_EQ(StatusOf(Cmd(0x33, Z("<ty>0</ty><cash>100.00</cash>"))), 0);
  EXPECT_EQ(StatusOf(Cmd(0x35, Z("<befor><![CDATA[Магазин]]></befor>"_cp.str()))), 0);
  EXPECT_EQ(StatusOf(Cmd(0x35, Z("<after><![CDATA[Спасибо]]></after>"_cp.str()))), 0);
  // After payment and the header and footer texts, the check is prepared (state 0xA3). Nothing is
  // on the tape until command 0x23 prints it.
  EXPECT_EQ(State(), 0xA3);
  EXPECT_TRUE(m.tape().documents().empty());

  EXPECT_EQ(StatusOf(Cmd(0x23)), 0);
  EXPECT_EQ(State(), 0xAF);
  ASSERT_EQ(m.tape().Count(DocKind::Check), 1);
  const Document& d = m.tape().documents().back();
  EXPECT_EQ(d.purchases, 2);
  // 25.50 × 2 = 51.00, plus 10.00 less 10 % (9.00), gives 60.00 = 6000 kopecks. Paid with 100.00
  // in cash, the change is 40.00 = 4000.
  EXPECT_EQ(d.total, 6000);  // 51.00 + 10.00 less 10 %
  EXPECT_EQ(d.change, 4000);
  const std::string text = m.tape().Text();
  for (const char* part : {"Магазин", "Хлеб", "25.50 x 2.000 = 51.00  ОТД 1", "СКИДКА 10.00% = -1.00", "ИТОГ =60.00",
                           "НАЛИЧНЫМИ =100.00", "СДАЧА =40.00", "Спасибо"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  EXPECT_EQ(Data(Cmd(0x10)), "<nw>1</nw><st>3</st><ch>1</ch><sum>60.00</sum><cash>60.00</cash>");
}

TEST_F(EmulatorCheck, NameInSeveralCdataSectionsIsOneName) {
  Online();
  // Splitting CDATA as "a]]" + ">b" carries "]]>" inside it; the model joins the sections into one
  // name.
  Purchase("<s>1</s><p>1.00</p><d>0.00</d><q>1.000</q><n><![CDATA[a]]]]><![CDATA[>b]]></n>");
  EXPECT_EQ(m.check().purchases.at(0).name, "a]]>b");
}

TEST_F(EmulatorCheck, FurtherPrintCommandsPrintMarkedDuplicatesOnly) {
  Online();
  Purchase("<s>1</s><p>5.00</p><d>0.00</d><q>1.000</q>");
  Cmd(0x33, Z("<ty>0</ty>"));
  // Only the first 0x23 prints the check. The next two print documents marked ДУБЛИКАТ, and
  // neither the shift's check count nor the 5.00 in the drawer grows.
  Cmd(0x23);
  Cmd(0x23);
  Cmd(0x23);
  EXPECT_EQ(m.tape().Count(DocKind::Check), 1);
  EXPECT_EQ(m.tape().Count(DocKind::Duplicate), 2);
  EXPECT_EQ(m.shift().checks, 1u);
  EXPECT_EQ(m.cash_in_drawer(), 500);
  EXPECT_NE(m.tape().documents().back().text.find("ДУБЛИКАТ"), std::string::npos);
}

TEST_F(EmulatorCheck, CheckDataAndReportsAreRefusedOutsideOnline) {
  const Bytes refusal = {0x02, 0x03, 0x00, 0xFF, 0xFB};
  const std::pair<uint8_t, std::string> commands[] = {{0x21, Z("<s>1</s><p>1.00</p><d>0.00</d><q>1.000</q>")},
                                                      {0x22, ""},
                                                      {0x24, Z("<d>0.00</d><txt></txt>")},
                                                      {0x33, Z("<ty>0</ty>")},
                                                      {0x34, Z("<sum>1.00</sum>")},
                                                      {0x35, Z("<befor><![CDATA[]]></befor>")},
                                                      {0x36, Z("<psw>30</psw>")},
                                                      {0x37, "<psw>30</psw><num>1</num>"}};
  // Each command is refused before going online and accepted after. The 0x7F at the end of each
  // round leaves online, so the next command's refusal is checked from the same starting point.
  for (const auto& [command, data] : commands) {
    EXPECT_EQ(Cmd(command, data), refusal) << int(command);
    Online();
    EXPECT_NE(Cmd(command, data), refusal) << int(command);
    Cmd(0x7F);  // reset_state leaves online
  }
}

TEST_F(EmulatorCheck, PaymentStatuses) {
  struct Case {
    const char* what;
    int purchases;
    int64_t drawer;
    std::string payment;
    int status;
  };
  // Each purchase is 10.00, so a return needs 1000 kopecks in the drawer: 999 gives status 5 and
  // 1000 passes. With no cash given the check is paid exactly, while 5.00 for 10.00 gives status
  // 4. A failed payment leaves state 0xAF, and a good one 0xA3.
  const Case cases[] = {
      {"empty check", 0, 0, "<ty>0</ty>", 1},
      {"not XML", 1, 0, "<ty>0", 2},
      {"unknown check type", 1, 0, "<ty>7</ty>", 3},
      {"non-cash on a return", 1, 100000, "<ty>1</ty><noncash>10.00</noncash>", 3},
      {"too little cash", 1, 0, "<ty>0</ty><cash>5.00</cash>", 4},
      {"return beyond the drawer", 1, 999, "<ty>1</ty>", 5},
      {"exact cash when none given", 1, 0, "<ty>0</ty>", 0},
      {"return covered by the drawer", 1, 1000, "<ty>1</ty>", 0},
      {"credit", 1, 0, "<ty>2</ty>", 0},
  };
  for (const Case& c : cases) {
    // A fresh model for each case, since every case leaves the check and the drawer changed.
    m = Model();
    m.set_cash_in_drawer(c.drawer);
    Online();
    for (int i = 0; i < c.purchases; ++i) Purchase("<s>1</s><p>10.00</p><d>0.00</d><q>1.000</q>");
    EXPECT_EQ(StatusOf(Cmd(0x33, Z(c.payment))), c.status) << c.what;
    EXPECT_EQ(State(), c.status == 0 ? 0xA3 : 0xAF) << c.what;
  }
}

TEST_F(EmulatorCheck, PurchaseStatuses) {
  struct Case {
    std::string body;
    int status;
  };
  // Section 0, section 100 and a missing section give status 3, while 99 is accepted. A comma in
  // the price gives 1, and 9999999.99 × 2 gives 2.
  const Case cases[] = {
      {"<s>0</s><p>1.00</p><d>0.00</d><q>1.000</q>", 3},
      {"<s>100</s><p>1.00</p><d>0.00</d><q>1.000</q>", 3},
      {"<p>1.00</p><d>0.00</d><q>1.000</q>", 3},
      {"<s>1</s><p>1,00</p><d>0.00</d><q>1.000</q>", 1},
      {"<s>1</s><p>9999999.99</p><d>0.00</d><q>2.000</q>", 2},
      {"<s>99</s><p>1.00</p><d>0.00</d><q>1.000</q>", 0},
  };
  for (const Case& c : cases) {
    m = Model();
    Online();
    EXPECT_EQ(StatusOf(Cmd(0x21, Z(c.body))), c.status) << c.body;
    EXPECT_EQ(State(), c.status == 0 ? 0xA2 : 0xAF) << c.body;
  }
}

TEST_F(EmulatorCheck, PasswordCommands) {
  struct Case {
    const char* what;
    uint8_t command;
    std::string body;
    std::string cashier, admin;
    uint8_t reply_code;
    int status;
  };
  // The administrator password also opens cashier mode, but the X report refuses the cashier's
  // password. An empty stored password gives status 2, and data without a psw block gives 1. A Z
  // report on a shift with no sales gives 4. The psw text is matched after its XML entities are
  // decoded, and a text with a bare & and < is matched as it stands.
  const Case cases[] = {
      {"cashier mode, cashier", 0x31, Z("<psw>1</psw>"), "1", "30", 0xE1, 0},
      {"cashier mode, administrator", 0x31, Z("<psw>30</psw>"), "1", "30", 0xE1, 0},
      {"cashier mode, wrong", 0x31, Z("<psw>2</psw>"), "1", "30", 0xE1, 3},
      {"cashier mode, not set", 0x31, Z("<psw>1</psw>"), "", "30", 0xE1, 2},
      {"cashier mode, no block", 0x31, Z("1"), "1", "30", 0xE1, 1},
      {"drawer", 0x44, Z("<psw>1</psw>"), "1", "30", 0xD4, 0},
      {"drawer, wrong", 0x44, Z("<psw>9</psw>"), "1", "30", 0xD4, 3},
      {"X report", 0x37, "<psw>30</psw><num>3</num>", "1", "30", 0xE7, 0},
      {"X report, cashier's password", 0x37, "<psw>1</psw><num>3</num>", "1", "30", 0xE7, 3},
      {"X report, not set", 0x37, "<psw>30</psw><num>3</num>", "1", "", 0xE7, 2},
      {"Z report, empty shift", 0x36, Z("<psw>30</psw>"), "1", "30", 0xE6, 4},
      {"Z report, wrong", 0x36, Z("<psw>3</psw>"), "1", "30", 0xE6, 3},
      {"escaped password", 0x31, Z("<psw>a&amp;&lt;b&#62;</psw>"), "a&<b>", "30", 0xE1, 0},
      {"password sent as is", 0x31, Z("<psw>a&<b</psw>"), "a&<b", "30", 0xE1, 0},
  };
  for (const Case& c : cases) {
    m = Model();
    // An empty string here means no password is set.
    m.settings().cashier_password = c.cashier;
    m.settings().admin_password = c.admin;
    Online();
    const Bytes r = Cmd(c.command, c.body);
    ASSERT_EQ(r.size(), 6u) << c.what;
    EXPECT_EQ(r[3], c.reply_code) << c.what;
    EXPECT_EQ(r[4], c.status) << c.what;
  }
  EXPECT_EQ(m.tape().Count(DocKind::XReport), 0);
}

TEST_F(EmulatorCheck, DepositsAndWithdrawalsMoveTheDrawer) {
  Online();
  // 100.00 goes in, and a 150.00 withdrawal is then refused with status 3 as it exceeds the
  // drawer. Taking 40.00 out leaves 60.00 = 6000 kopecks, with one deposit and one withdrawal
  // document printed.
  EXPECT_EQ(StatusOf(Cmd(0x34, Z("<sum>100.00</sum>"))), 0);
  EXPECT_EQ(StatusOf(Cmd(0x34, Z("<sum>-150.00</sum>"))), 3);
  EXPECT_EQ(StatusOf(Cmd(0x34, Z("<sum>-40.00</sum>"))), 0);
  EXPECT_EQ(State(), 0xAF);
  EXPECT_EQ(m.cash_in_drawer(), 6000);
  EXPECT_EQ(m.tape().Count(DocKind::Deposit), 1);
  EXPECT_EQ(m.tape().Count(DocKind::Withdrawal), 1);
  const std::string text = m.tape().Text();
  EXPECT_NE(text.find("ВНЕСЕНИЕ"), std::string::npos);
  EXPECT_NE(text.find("ВЫПЛАТА"), std::string::npos);
}

TEST_F(EmulatorCheck, ZReportClosesTheShift) {
  Online();
  Purchase("<s>1</s><p>7.00</p><d>0.00</d><q>1.000</q>");
  Cmd(0x33, Z("<ty>0</ty>"));
  Cmd(0x23);
  // The X report is printed before the Z report. The Z report's total is the single 7.00 sale, 700
  // kopecks.
  EXPECT_EQ(StatusOf(Cmd(0x37, "<psw>30</psw><num>1</num>")), 0);
  EXPECT_EQ(StatusOf(Cmd(0x36, Z("<psw>30</psw>"))), 0);
  ASSERT_EQ(m.tape().Count(DocKind::ZReport), 1);
  EXPECT_EQ(m.tape().documents().back().total, 700);
  EXPECT_EQ(m.tape().Count(DocKind::XReport), 1);
  EXPECT_NE(m.tape().Text().find("Z-ОТЧЕТ"), std::string::npos);
  // After the Z report, shift 2 starts with no sales while the 7.00 in cash stays in the drawer.
  EXPECT_EQ(Data(Cmd(0x10)), "<nw>2</nw><st>0</st><ch>0</ch><sum>0.00</sum><cash>7.00</cash>");
  EXPECT_EQ(StatusOf(Cmd(0x36, Z("<psw>30</psw>"))), 4);  // nothing sold in the new shift
}

TEST_F(EmulatorCheck, SilentWhilePrinting) {
  m.settings().print_time_ms = 500;
  m.settings().line_time_ms = 30;
  // Command 0x51 prints the line "Hello"; the two bytes before it and the two zeros after it are
  // sent as part of its data.
  const Bytes line = Packet(0x51, std::string("\x01\x01", 2) + "Hello" + std::string(2, '\0'));
  EXPECT_EQ(Send(m, line, 1'000'000)[3], 0xC1);
  // 20 ms after the line the model is still printing, so the request is recorded but not answered.
  // At 30 ms it answers again.
  EXPECT_TRUE(Send(m, Packet(0x20), 1'020'000).empty());
  EXPECT_FALSE(m.received().back().answered);
  EXPECT_EQ(Send(m, Packet(0x20), 1'030'000)[3], 0xAF);
  EXPECT_EQ(m.tape().Text(), "Hello\n");

  Send(m, Packet(0x30), 2'000'000);
  // The deposit prints a document at 2'000'000 µs, so the model stays silent until 2'500'000.
  EXPECT_EQ(StatusOf(Send(m, Packet(0x34, Z("<sum>1.00</sum>")), 2'000'000)), 0);
  EXPECT_TRUE(Send(m, Packet(0x20), 2'499'000).empty());
  EXPECT_EQ(Send(m, Packet(0x20), 2'500'000)[3], 0xAF);
}

TEST_F(EmulatorCheck, OperatorConfirmsTheWait) {
  struct Case {
    std::vector<Key> keys;
    int state;
  };
  // Itog alone, or Fc, One, Bb in order, confirms the wait (0xA1). A partial sequence or no key
  // leaves the state at 0xA0.
  const Case cases[] = {
      {{Key::Itog}, 0xA1},
      {{Key::Fc, Key::One, Key::Bb}, 0xA1},
      {{Key::Fc, Key::Bb}, 0xA0},
      {{Key::One, Key::Bb}, 0xA0},
      {{}, 0xA0},
  };
  for (const Case& c : cases) {
    m = Model();
    Cmd(0x7F);
    EXPECT_EQ(StatusOf(Cmd(0x09, std::string(1, '\x01'))), 0);
    for (Key k : c.keys) m.PressKey(k);
    EXPECT_EQ(State(), c.state);
    Cmd(0x7F);  // the wait's tick resets the state; the wait itself stays
    EXPECT_EQ(State(), c.state);
    // Command 0x09 with data 0 ends the wait, and the state returns to 0xAF.
    Cmd(0x09, std::string(1, '\0'));
    EXPECT_EQ(State(), 0xAF);
  }
}

TEST_F(EmulatorCheck, OutOfPaperNothingPrintsAndGetErrorsTellsWhy) {
  Online();
  Purchase("<s>1</s><p>5.00</p><d>0.00</d><q>1.000</q>");
  Cmd(0x33, Z("<ty>0</ty>"));
  // With the paper out, printing fails with status 1 and the prepared check stays in state 0xA3.
  m.SetPaperOut(true);
  EXPECT_EQ(StatusOf(Cmd(0x23)), 1);
  EXPECT_EQ(State(), 0xA3);
  // The get_errors code for the same condition depends on the model name: 23 with the default
  // name, 9 with НОРДА-02М.
  EXPECT_EQ(StatusOf(Cmd(0x06)), 23);
  m.settings().name = "НОРДА-02М"_cp.str();
  EXPECT_EQ(StatusOf(Cmd(0x06)), 9);
  EXPECT_TRUE(m.tape().documents().empty());
  m.SetPaperOut(false);
  // Once the paper is back, the same check prints and get_errors returns 0.
  EXPECT_EQ(StatusOf(Cmd(0x23)), 0);
  EXPECT_EQ(m.tape().Count(DocKind::Check), 1);
  EXPECT_EQ(StatusOf(Cmd(0x06)), 0);
}

TEST_F(EmulatorCheck, CheckPrintedDuringTheWaitReturnsToWaiting) {
  Online();
  Purchase("<s>1</s><p>5.00</p><d>0.00</d><q>1.000</q>");
  Cmd(0x33, Z("<ty>0</ty>"));
  Cmd(0x09, std::string(1, '\x01'));
  // After the operator confirms the wait, printing the check drops the state back to 0xA0, not to
  // 0xAF.
  m.PressKey(Key::Itog);
  EXPECT_EQ(State(), 0xA1);
  EXPECT_EQ(StatusOf(Cmd(0x23)), 0);
  EXPECT_EQ(State(), 0xA0);
  EXPECT_EQ(m.tape().Count(DocKind::Check), 1);
}

TEST_F(EmulatorCheck, LockRefusesOnline) {
  // Command 0x43 with data 1 locks the register, so start_request is refused with status 1; data 0
  // unlocks it.
  Cmd(0x43, std::string(1, '\x01'));
  EXPECT_EQ(StatusOf(Cmd(0x30)), 1);
  Cmd(0x43, std::string(1, '\0'));
  EXPECT_EQ(StatusOf(Cmd(0x30)), 0);
}

}  // namespace
}  // namespace vn::emu::test

// The register rounds every half kopeck up, discounts and markups alike, as the driver's
// cbGetSum does; the two must agree on every printed total.
TEST(Rounding, HalfKopecksGoUp) {
  struct Case {
    int64_t price, quantity, discount, sum;
  };
  // Price is in kopecks, quantity in thousandths and discount in hundredths of a percent, and a
  // negative discount is a markup. 1350 × 5 % = 67.5: as a discount it becomes 68, so 1350 − 68 =
  // 1282; as a markup −67.5 goes up to −67, so 1350 + 67 = 1417. 333 × 1.500 = 499.5 becomes 500.
  const Case cases[] = {
      {1350, 1000, -500, 1417},  // 5 % markup: 67.5 kopecks of markup round to 67
      {1350, 1000, 500, 1282},   // 5 % discount: 67.5 round to 68
      {4590, 2000, 0, 9180},    {31200, 450, 0, 14040}, {333, 1500, 0, 500},  // 499.5 kopecks round to 500
  };
  for (const Case& c : cases) {
    vn::emu::Purchase p;
    p.price = c.price;
    p.quantity = c.quantity;
    p.discount = c.discount;
    EXPECT_EQ(p.Sum(), c.sum) << c.price << " x " << c.quantity << " - " << c.discount;
  }
}
