// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register commands: the bytes each one sends, how often and how long it waits, and the
// link error and text every row of its status table leaves.
#include <functional>

#include "driver/commands/commands.h"
#include "cp1251.h"
#include "tests/support/scripted_register.h"

namespace vn::test {
namespace {

using Script = std::deque<std::optional<Bytes>>;
using Command = std::function<int(LinkState&)>;
// A std::nullopt entry in a Script stands for one request the register leaves unanswered, as the
// print_check row with two of them ahead of a reply shows.
const std::nullopt_t kSilence = std::nullopt;

// Appends the zero byte that most XML request bodies end with, so Zero("<ty>0</ty>") is 10
// characters plus the zero, 11 bytes; print_report_x sends its body without it.
std::string Zero(std::string_view body) { return std::string(body) + '\0'; }

// One row of the silence table: the command to run, the command code and data each of its requests
// must carry, how many attempts it makes, the wait in milliseconds after each, and the link error
// code and text it leaves once every attempt goes unanswered.
struct Silent {
  const char* what;
  Command run;
  uint8_t code;
  std::string data;
  int attempts;
  int wait_ms;
  int link_code;
  std::string link_text;
};

class CommandTest : public ScriptedRegisterTest {};

// No script is set, so the register answers none of the requests and every command runs through
// all its attempts.
TEST_F(CommandTest, WithoutAnAnswerEachCommandSendsItsPacketItsAttemptsTimesWithItsWait) {
  // The text expected alongside timeout code 8, kept as the CP1251 bytes the link stores.
  const std::string no_reply = "ККМ не отвечает на запросы."_cp.str();
  const std::string forty(40, 'x');
  // Most commands try 10 times with 1000 ms waits; show_display and set_online_mode try 5 times,
  // add_discount_info, send_info_check, add_sum and the reports only once, and open_money_box
  // waits 3000 ms. show_display pads its text with blanks to 16 bytes and cuts it at 16, so
  // "0123456789abcdefXYZ" loses XYZ. start_request reports silence as code 11 with its own text,
  // and send_check_text leaves the text empty.
  const std::vector<Silent> rows = {
      {"reset_state", [](LinkState& l) { return reset_state(l); }, 0x7F, "", 10, 1000, 8, no_reply},
      {"reset_state from a tick", [](LinkState& l) { return reset_state(l, 1); }, 0x7F, "", 1, 1000, 8, no_reply},
      {"reset_check", [](LinkState& l) { return reset_check(l); }, 0x03, "", 10, 1000, 8, no_reply},
      {"confirm_goods", [](LinkState& l) { return confirm_goods(l); }, 0x22, "", 10, 1000, 8, no_reply},
      {"print_check", [](LinkState& l) { return print_check(l); }, 0x23, "", 10, 1000, 8, no_reply},
      {"show_display", [](LinkState& l) { return show_display(l, "печать чека"_cp); }, 0x07,
       "печать чека     "_cp.str(), 5, 1000, 8, no_reply},
      {"show_display empty", [](LinkState& l) { return show_display(l, ""); }, 0x07, std::string(16, ' '), 5, 1000, 8,
       no_reply},
      {"show_display long", [](LinkState& l) { return show_display(l, "0123456789abcdefXYZ"); }, 0x07,
       "0123456789abcdef", 5, 1000, 8, no_reply},
      {"set_online_mode", [](LinkState& l) { return set_online_mode(l, 1); }, 0x09, "\x01", 5, 1000, 8, no_reply},
      {"set_lock", [](LinkState& l) { return set_lock(l, 0); }, 0x43, std::string(1, '\0'), 10, 1000, 8, no_reply},
      {"get_state",
       [](LinkState& l) {
         // Only a target for the state byte; the row never reads it.
         uint8_t s;
         return get_state(l, &s);
       },
       0x20, "", 10, 1000, 8, no_reply},
      {"get_errors",
       [](LinkState& l) {
         int c;
         return get_errors(l, &c);
       },
       0x06, "", 10, 1000, 8, no_reply},
      {"start_request", [](LinkState& l) { return start_request(l); }, 0x30, "", 10, 1000, 11,
       "start_request: command"},
      {"add_discount_info", [](LinkState& l) { return add_discount_info(l, "<d>1.00</d><txt></txt>"); }, 0x24,
       Zero("<d>1.00</d><txt></txt>"), 1, 1000, 8, no_reply},
      {"send_info_check", [](LinkState& l) { return send_info_check(l, "<ty>0</ty>"); }, 0x33, Zero("<ty>0</ty>"), 1,
       1000, 8, no_reply},
      {"add_sum", [](LinkState& l) { return add_sum(l, "<sum>1.00</sum>"); }, 0x34, Zero("<sum>1.00</sum>"), 1, 1000, 8,
       no_reply},
      {"send_check_text", [](LinkState& l) { return send_check_text(l, "<after><![CDATA[]]></after>"); }, 0x35,
       Zero("<after><![CDATA[]]></after>"), 10, 1000, 8, ""},
      {"strat_cash_mode", [](LinkState& l) { return strat_cash_mode(l, "12"); }, 0x31, Zero("<psw>12</psw>"), 10, 1000,
       8, no_reply},
      // The reports go out once: a resend after a lost reply would print a second report.
      {"close_wday", [](LinkState& l) { return close_wday(l, "12"); }, 0x36, Zero("<psw>12</psw>"), 1, 1000, 8,
       no_reply},
      {"open_money_box", [](LinkState& l) { return open_money_box(l, "12"); }, 0x44, Zero("<psw>12</psw>"), 10, 3000, 8,
       no_reply},
      {"print_report_x", [](LinkState& l) { return print_report_x(l, "1", 3); }, 0x37, "<psw>1</psw><num>3</num>", 1,
       1000, 8, no_reply},
      {"print_line",
       [](LinkState& l) {
         // The lambda returns 0 itself, so for print_line only the request bytes, their count, the
         // timing and the link error are checked. Its 40 characters go out as 0x01 0x01, the first
         // 31 characters and two zero bytes, 35 bytes in all, and its 105 ms wait is three times
         // that length, as the empty line's 4 bytes and 12 ms are.
         print_line(l, std::string(40, 'x'));
         return 0;
       },
       0x51, std::string("\x01\x01", 2) + std::string(31, 'x') + std::string(2, '\0'), 1, 105, 8, no_reply},
      {"print_line empty",
       [](LinkState& l) {
         print_line(l, "");
         return 0;
       },
       0x51, std::string("\x01\x01\0\0", 4), 1, 12, 8, no_reply},
      {"get_shift_state",
       [](LinkState& l) {
         // The buffer the command writes its reply text into.
         char t[512];
         return get_shift_state(l, t);
       },
       0x10, "", 10, 1000, 8, no_reply},
      {"get_check_state",
       [](LinkState& l) {
         char t[512];
         return get_check_state(l, t);
       },
       0x11, "", 10, 1000, 8, no_reply},
  };
  for (const Silent& row : rows) {
    SCOPED_TRACE(row.what);
    // Requests would otherwise pile up across rows and break the count check.
    kkm.requests.clear();
    // get_errors sends nothing when the model is 0, as GetErrorsRefusals shows, so a model is set
    // for its row to reach the register.
    link.Model = 2;
    // The simulated clock, which the commands' waits advance.
    const uint64_t before = sim.clock.NowUs();
    // Every command returns 0 once no reply has come to any attempt.
    EXPECT_EQ(row.run(link), 0);
    // The elapsed time is a 5 ms pause plus the full wait of every attempt: 10 attempts of 1000 ms
    // give 10005 ms, and open_money_box's 10 of 3000 ms give 30005.
    EXPECT_EQ((sim.clock.NowUs() - before) / 1000, uint64_t(5 + row.attempts * row.wait_ms));
    ASSERT_EQ(kkm.requests.size(), std::size_t(row.attempts));
    // Each resend repeats the first packet byte for byte.
    for (const Bytes& r : kkm.requests) EXPECT_EQ(r, Packet(row.code, row.data));
    EXPECT_EQ(link.LinkErrorCode, row.link_code);
    EXPECT_EQ(link.LinkErrorText, row.link_text);
  }
}

// One row for Check: the command, the replies the register gives in turn, and the link code, link
// text and return value expected afterwards.
struct Judged {
  const char* what;
  Command run;
  Script replies;
  int link_code;
  std::string link_text;
  int result;
};

// Runs the rows in order on one link; LinkErrorCode is not reset between rows, so a row expecting
// 0 shows that the command clears an error left by the row before.
void Check(CommandTest&, LinkState& link, ScriptedRegister& kkm, const std::vector<Judged>& rows) {
  for (const Judged& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row replaces the whole script, so replies a previous row left unused can't answer this
    // one.
    kkm.script = row.replies;
    kkm.requests.clear();
    // Preset to a marker so a row expecting an empty text proves the command wrote it, and rows
    // expecting a name on success, as close_wday and print_report_x do, prove the text is set even
    // then.
    link.LinkErrorText = "stale";
    EXPECT_EQ(row.run(link), row.result);
    EXPECT_EQ(link.LinkErrorCode, row.link_code);
    EXPECT_EQ(link.LinkErrorText, row.link_text);
    // An empty script means every scripted reply was used up, so the command made at least as many
    // requests as the row answers.
    EXPECT_TRUE(kkm.script.empty()) << "the command sent fewer requests than the script answers";
  }
}

// Code 0x55 with three data bytes is no command's own reply, yet each of these commands returns 1
// and clears the error: they accept any reply that arrives.
TEST_F(CommandTest, CommandsWithoutAJudgedReplySucceedOnAnyValidReply) {
  const Bytes any = Packet(0x55, {1, 2, 3});
  Check(*this, link, kkm,
        {
            {"reset_state", [](LinkState& l) { return reset_state(l); }, {any}, 0, "", 1},
            {"reset_check", [](LinkState& l) { return reset_check(l); }, {any}, 0, "", 1},
            {"confirm_goods", [](LinkState& l) { return confirm_goods(l); }, {any}, 0, "", 1},
            {"print_check after two silent attempts",
             [](LinkState& l) { return print_check(l); },
             {kSilence, kSilence, any},
             0,
             "",
             1},
            {"show_display", [](LinkState& l) { return show_display(l, "x"); }, {any}, 0, "", 1},
            {"set_online_mode", [](LinkState& l) { return set_online_mode(l, 0); }, {any}, 0, "", 1},
            {"set_lock", [](LinkState& l) { return set_lock(l, 1); }, {any}, 0, "", 1},
        });
}

// get_state copies the reply's command code into the out value whatever it is, returns 1 and
// clears the link error.
TEST_F(CommandTest, GetStateIsTheReplyCode) {
  for (uint8_t code : {0xAF, 0xA0, 0xA2, 0x13}) {
    kkm.script = {Packet(code)};
    uint8_t state = 0;
    EXPECT_EQ(get_state(link, &state), 1);
    EXPECT_EQ(state, code);
    EXPECT_EQ(link.LinkErrorCode, 0);
  }
}

// Statuses 1, 2 and 3 fail at once with codes 16, 14 and 15, and status 0 succeeds on its own.
// Status 4 and above, 0xF1 with two data bytes, 0xFF with a status, another reply code or silence
// each lead to a second request whose reply decides: 0xA2 is success, 0xAF is code 13. Only a bare
// 0xFF fails directly, with 28, and the command's name is the text of every failure.
TEST_F(CommandTest, SendGoodsStatusTableAndStateCheck) {
  const std::string name = "send_goods";
  const Command run = [](LinkState& l) { return send_goods(l, "<s>1</s>"); };
  const Bytes taken = Packet(0xA2), ready = Packet(0xAF);
  Check(*this, link, kkm,
        {
            {"status 0", run, {Status(0xF1, 0)}, 0, "", 1},
            {"status 1", run, {Status(0xF1, 1)}, 16, name, 0},
            {"status 2", run, {Status(0xF1, 2)}, 14, name, 0},
            {"status 3", run, {Status(0xF1, 3)}, 15, name, 0},
            {"status 4, purchase taken", run, {Status(0xF1, 4), taken}, 0, "", 1},
            {"status 5, register ready", run, {Status(0xF1, 5), ready}, 13, name, 0},
            {"status 200, purchase taken", run, {Status(0xF1, 200), taken}, 0, "", 1},
            {"0xF1 with two data bytes", run, {Packet(0xF1, {0, 0}), ready}, 13, name, 0},
            {"refusal", run, {Packet(0xFF)}, 28, name, 0},
            {"refusal of length 4", run, {Status(0xFF, 0), taken}, 0, "", 1},
            {"other reply", run, {Status(0xE1, 0), ready}, 13, name, 0},
            {"no reply, purchase taken", run, {kSilence, taken}, 0, "", 1},
            {"no reply, state unknown", run, {}, 8, name, 0},
        });
}

// A status 0 reply needs no state query: one request is all that goes out.
TEST_F(CommandTest, SendGoodsTakenWaitsFiftyMilliseconds) {
  kkm.script = {Status(0xF1, 0)};
  ASSERT_EQ(send_goods(link, "<s>1</s>"), 1);
  EXPECT_EQ(ElapsedMs(), 5u + 2u + 50u);  // pause, answer after 2 ms, pause after a taken purchase
  EXPECT_EQ(kkm.requests.size(), 1u);
}

// Each command has its own reply code (0xF4, 0xE3, 0xE4, 0xE5), maps a few statuses to codes and
// the rest to 29 or 11. A bare 0xFF gives 28 for add_discount_info and send_info_check but 11 for
// add_sum and send_check_text, and add_sum alone names a field, "SUM", for statuses 2 and 3. A
// reply with the right code but no status counts as another reply.
TEST_F(CommandTest, CheckDataCommandStatusTables) {
  const Command discount = [](LinkState& l) { return add_discount_info(l, "<d>0.00</d><txt></txt>"); };
  const Command payment = [](LinkState& l) { return send_info_check(l, "<ty>0</ty>"); };
  const Command sum = [](LinkState& l) { return add_sum(l, "<sum>1.00</sum>"); };
  const Command text = [](LinkState& l) { return send_check_text(l, "<befor><![CDATA[]]></befor>"); };
  Check(*this, link, kkm,
        {
            {"add_discount_info 0", discount, {Status(0xF4, 0)}, 0, "", 1},
            {"add_discount_info 1", discount, {Status(0xF4, 1)}, 16, "", 0},
            {"add_discount_info 2", discount, {Status(0xF4, 2)}, 29, "", 0},
            {"add_discount_info 3", discount, {Status(0xF4, 3)}, 29, "", 0},
            {"add_discount_info 4", discount, {Status(0xF4, 4)}, 29, "", 0},
            {"add_discount_info 5", discount, {Status(0xF4, 5)}, 29, "", 0},
            {"add_discount_info 9", discount, {Status(0xF4, 9)}, 29, "", 0},
            {"add_discount_info refusal", discount, {Packet(0xFF)}, 28, "", 0},
            {"add_discount_info refusal of length 5", discount, {Packet(0xFF, {1, 2})}, 28, "", 0},
            {"add_discount_info other reply", discount, {Status(0xF1, 0)}, 11, "", 0},
            {"add_discount_info 0xF4 without status", discount, {Packet(0xF4)}, 11, "", 0},

            {"send_info_check 0", payment, {Status(0xE3, 0)}, 0, "", 1},
            {"send_info_check 1", payment, {Status(0xE3, 1)}, 20, "", 0},
            {"send_info_check 2", payment, {Status(0xE3, 2)}, 16, "", 0},
            {"send_info_check 3", payment, {Status(0xE3, 3)}, 21, "", 0},
            {"send_info_check 4", payment, {Status(0xE3, 4)}, 18, "", 0},
            {"send_info_check 5", payment, {Status(0xE3, 5)}, 19, "", 0},
            {"send_info_check 7", payment, {Status(0xE3, 7)}, 29, "", 0},
            {"send_info_check refusal", payment, {Packet(0xFF)}, 28, "", 0},
            {"send_info_check refusal of length 4", payment, {Status(0xFF, 0)}, 29, "", 0},
            {"send_info_check other reply", payment, {Status(0xE4, 0)}, 29, "", 0},

            {"add_sum 0", sum, {Status(0xE4, 0)}, 0, "", 1},
            {"add_sum 1", sum, {Status(0xE4, 1)}, 11, "", 0},
            {"add_sum 2", sum, {Status(0xE4, 2)}, 26, "SUM", 0},
            {"add_sum 3", sum, {Status(0xE4, 3)}, 27, "SUM", 0},
            {"add_sum 4", sum, {Status(0xE4, 4)}, 29, "", 0},
            {"add_sum 5", sum, {Status(0xE4, 5)}, 29, "", 0},
            {"add_sum 6", sum, {Status(0xE4, 6)}, 29, "", 0},
            {"add_sum refusal", sum, {Packet(0xFF)}, 11, "", 0},
            {"add_sum other reply", sum, {Status(0xE3, 0)}, 11, "", 0},

            {"send_check_text 0", text, {Status(0xE5, 0)}, 0, "", 1},
            {"send_check_text 1", text, {Status(0xE5, 1)}, 11, "", 0},
            {"send_check_text 2", text, {Status(0xE5, 2)}, 29, "", 0},
            {"send_check_text 5", text, {Status(0xE5, 5)}, 29, "", 0},
            {"send_check_text 6", text, {Status(0xE5, 6)}, 29, "", 0},
            {"send_check_text refusal", text, {Packet(0xFF)}, 11, "", 0},
            {"send_check_text other reply", text, {Status(0xE4, 0)}, 11, "", 0},
        });
}

// Only status 1 fails; every other status, 77 included, is success, while a refusal or an 0xE0
// without status gives 11, both with the command's name as text.
TEST_F(CommandTest, StartRequestStatusTable) {
  const Command run = [](LinkState& l) { return start_request(l); };
  Check(*this, link, kkm,
        {
            {"status 0", run, {Status(0xE0, 0)}, 0, "", 1},
            {"status 1", run, {Status(0xE0, 1)}, 12, "start_request", 0},
            {"status 2", run, {Status(0xE0, 2)}, 0, "", 1},
            {"status 3", run, {Status(0xE0, 3)}, 0, "", 1},
            {"status 4", run, {Status(0xE0, 4)}, 0, "", 1},
            {"status 5", run, {Status(0xE0, 5)}, 0, "", 1},
            {"status 77", run, {Status(0xE0, 77)}, 0, "", 1},
            {"refusal", run, {Packet(0xFF)}, 11, "start_request", 0},
            {"other reply", run, {Packet(0xE0)}, 11, "start_request", 0},
        });
}

// strat_cash_mode and open_money_box share one table (16, 22, 23, then 29) and give 11 for a
// refusal; close_wday and print_report_x share another (11, 24, 25, 30, then 29), give 28 for a
// bare refusal and leave their name as text even on success. For close_wday, 0xFF with a status
// counts as another reply, 11.
TEST_F(CommandTest, PasswordCommandStatusTables) {
  const Command cash_mode = [](LinkState& l) { return strat_cash_mode(l, "1"); };
  const Command wday = [](LinkState& l) { return close_wday(l, "1"); };
  const Command report = [](LinkState& l) { return print_report_x(l, "1", 0); };
  const Command box = [](LinkState& l) { return open_money_box(l, "1"); };
  const std::string cw = "close_wday", rx = "print_report_x";
  Check(*this, link, kkm,
        {
            {"strat_cash_mode 0", cash_mode, {Status(0xE1, 0)}, 0, "", 1},
            {"strat_cash_mode 1", cash_mode, {Status(0xE1, 1)}, 16, "", 0},
            {"strat_cash_mode 2", cash_mode, {Status(0xE1, 2)}, 22, "", 0},
            {"strat_cash_mode 3", cash_mode, {Status(0xE1, 3)}, 23, "", 0},
            {"strat_cash_mode 4", cash_mode, {Status(0xE1, 4)}, 29, "", 0},
            {"strat_cash_mode 5", cash_mode, {Status(0xE1, 5)}, 29, "", 0},
            {"strat_cash_mode 8", cash_mode, {Status(0xE1, 8)}, 29, "", 0},
            {"strat_cash_mode refusal", cash_mode, {Packet(0xFF)}, 11, "", 0},
            {"strat_cash_mode other reply", cash_mode, {Status(0xE6, 0)}, 11, "", 0},

            {"close_wday 0", wday, {Status(0xE6, 0)}, 0, cw, 1},
            {"close_wday 1", wday, {Status(0xE6, 1)}, 11, cw, 0},
            {"close_wday 2", wday, {Status(0xE6, 2)}, 24, cw, 0},
            {"close_wday 3", wday, {Status(0xE6, 3)}, 25, cw, 0},
            {"close_wday 4", wday, {Status(0xE6, 4)}, 30, cw, 0},
            {"close_wday 5", wday, {Status(0xE6, 5)}, 29, cw, 0},
            {"close_wday 6", wday, {Status(0xE6, 6)}, 29, cw, 0},
            {"close_wday refusal", wday, {Packet(0xFF)}, 28, cw, 0},
            {"close_wday refusal of length 4", wday, {Status(0xFF, 0)}, 11, cw, 0},
            {"close_wday other reply", wday, {Status(0xE7, 0)}, 11, cw, 0},

            {"print_report_x 0", report, {Status(0xE7, 0)}, 0, rx, 1},
            {"print_report_x 1", report, {Status(0xE7, 1)}, 11, rx, 0},
            {"print_report_x 2", report, {Status(0xE7, 2)}, 24, rx, 0},
            {"print_report_x 3", report, {Status(0xE7, 3)}, 25, rx, 0},
            {"print_report_x 4", report, {Status(0xE7, 4)}, 30, rx, 0},
            {"print_report_x 5", report, {Status(0xE7, 5)}, 29, rx, 0},
            {"print_report_x 250", report, {Status(0xE7, 250)}, 29, rx, 0},
            {"print_report_x refusal", report, {Packet(0xFF)}, 28, rx, 0},
            {"print_report_x other reply", report, {Packet(0xE7, {0, 0})}, 11, rx, 0},

            {"open_money_box 0", box, {Status(0xD4, 0)}, 0, "", 1},
            {"open_money_box 1", box, {Status(0xD4, 1)}, 16, "", 0},
            {"open_money_box 2", box, {Status(0xD4, 2)}, 22, "", 0},
            {"open_money_box 3", box, {Status(0xD4, 3)}, 23, "", 0},
            {"open_money_box 4", box, {Status(0xD4, 4)}, 29, "", 0},
            {"open_money_box 5", box, {Status(0xD4, 5)}, 29, "", 0},
            {"open_money_box 9", box, {Status(0xD4, 9)}, 29, "", 0},
            {"open_money_box refusal", box, {Packet(0xFF)}, 11, "", 0},
            {"open_money_box other reply", box, {Status(0xE1, 0)}, 11, "", 0},
        });
}

// 241 characters is past every command's bound: each refuses with 16 and its name as text, except
// strat_cash_mode and open_money_box, which leave no text, and send_check_text, which gives 11.
TEST_F(CommandTest, OverlongBodiesAndPasswordsAreRefusedBeforeSending) {
  // At 240 characters the print_report_x request is <psw>, the body, </psw> and <num>1</num>: 5 +
  // 240 + 6 + 11 = 262 bytes, over the 252 the exchange takes. 60 ampersands escape to &amp; each,
  // which is 300 bytes before the tags.
  const std::string body241(241, 'x'), body240(240, 'x');
  Check(
      *this, link, kkm,
      {
          {"send_goods", [&](LinkState& l) { return send_goods(l, body241); }, {}, 16, "send_goods", 0},
          {"add_discount_info",
           [&](LinkState& l) { return add_discount_info(l, body241); },
           {},
           16,
           "add_discount_info",
           0},
          {"send_info_check", [&](LinkState& l) { return send_info_check(l, body241); }, {}, 16, "send_info_check", 0},
          {"send_check_text", [&](LinkState& l) { return send_check_text(l, body241); }, {}, 11, "", 0},
          {"strat_cash_mode", [&](LinkState& l) { return strat_cash_mode(l, body241); }, {}, 16, "", 0},
          {"open_money_box", [&](LinkState& l) { return open_money_box(l, body241); }, {}, 16, "", 0},
          {"close_wday", [&](LinkState& l) { return close_wday(l, body241); }, {}, 16, "close_wday", 0},
          {"print_report_x", [&](LinkState& l) { return print_report_x(l, body241, 1); }, {}, 16, "print_report_x", 0},
          // Within the bound but over the length byte: the exchange refuses it unsent.
          {"print_report_x, 240 characters",
           [&](LinkState& l) { return print_report_x(l, body240, 1); },
           {},
           16,
           "Exchange: данные запроса длиннее 252 байт"_cp.str(),
           0},
          {"an escaped password over the length byte",
           [](LinkState& l) { return close_wday(l, std::string(60, '&')); },
           {},
           16,
           "Exchange: данные запроса длиннее 252 байт"_cp.str(),
           0},
      });
  EXPECT_TRUE(kkm.requests.empty());

  // add_sum leaves the link error as it was.
  link.LinkErrorCode = 77;
  EXPECT_EQ(add_sum(link, body241), 0);
  EXPECT_EQ(link.LinkErrorCode, 77);

  // A body of exactly 240 characters goes out: 246 bytes with its zero byte.
  kkm.script = {Status(0xF4, 0)};
  EXPECT_EQ(add_discount_info(link, body240), 1);
  ASSERT_EQ(kkm.requests.size(), 1u);
  // The 241 data bytes plus the 5 bytes a packet adds around them, the size a request with no data
  // has.
  EXPECT_EQ(kkm.requests[0].size(), 246u);
}

// Each of < > & " ' becomes its XML entity before the password is wrapped in <psw>, so a password
// can't add elements of its own.
TEST_F(CommandTest, PasswordsGoInAsXmlText) {
  kkm.script = {Status(0xE1, 0)};
  ASSERT_EQ(strat_cash_mode(link, "a<b>&\"'"), 1);
  EXPECT_EQ(kkm.requests.at(0), Packet(0x31, Zero("<psw>a&lt;b&gt;&amp;&quot;&apos;</psw>")));
}

// <psw>7</psw> is 5 + 1 + 6 bytes and <num>3</num> another 5 + 1 + 6, 24 in all, with no zero byte
// after them, unlike the other password commands.
TEST_F(CommandTest, PrintReportXSendsTwentyFourBytesWithoutZero) {
  kkm.script = {Status(0xE7, 0)};
  ASSERT_EQ(print_report_x(link, "7", 3), 1);
  const std::string request = "<psw>7</psw><num>3</num>";
  EXPECT_EQ(request.size(), 24u);
  EXPECT_EQ(kkm.requests.at(0), Packet(0x37, request));
}

// The reply's status byte is the index; the mapped value becomes both the out value and
// LinkErrorCode, with an empty text. Model 1 maps index 15 and above to 29; model 2 has its own
// code for each index up to 30.
TEST_F(CommandTest, GetErrorsMapsTheHardwareIndexByModel) {
  // Index -> link code, for НОРДА-02М (model 1) and НОРДА-02МК (model 2); 31 is "above 30".
  const int model1[] = {0,  32, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 29,
                        29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29};
  const int model2[] = {0,  32, 32, 34, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 61,
                        57, 35, 36, 58, 37, 38, 39, 40, 59, 41, 42, 43, 44, 60, 45, 29};
  for (int model : {1, 2}) {
    for (int index = 0; index <= 31; ++index) {
      SCOPED_TRACE(testing::Message() << "model " << model << " index " << index);
      link.Model = model;
      kkm.script = {Status(0x86, uint8_t(index))};
      int code = -1;
      EXPECT_EQ(get_errors(link, &code), 1);
      const int expected = model == 1 ? model1[index] : model2[index];
      EXPECT_EQ(code, expected);
      EXPECT_EQ(link.LinkErrorCode, expected);
      EXPECT_EQ(link.LinkErrorText, "");
    }
  }
  link.Model = 2;
  // An index past both tables, 255, also yields 29.
  kkm.script = {Status(0x86, 255)};
  int code = -1;
  EXPECT_EQ(get_errors(link, &code), 1);
  EXPECT_EQ(code, 29);
}

// Model 0 refuses with 31 before sending; an unknown model sends, takes the reply and returns 1
// but leaves 31; a wrong reply code or 0x86 without status gives 29.
TEST_F(CommandTest, GetErrorsRefusals) {
  // Returns a command that sets the model itself, so each row carries its own model through Check.
  auto run_with = [](int model) {
    return [model](LinkState& l) {
      l.Model = model;
      int c = -1;
      return get_errors(l, &c);
    };
  };
  Check(*this, link, kkm,
        {
            {"no model: nothing sent", run_with(0), {}, 31, "", 0},
            {"an unknown model", run_with(3), {Status(0x86, 1)}, 31, "", 1},
            {"other reply code", run_with(2), {Status(0x87, 0)}, 29, "", 0},
            {"0x86 without status", run_with(2), {Packet(0x86)}, 29, "", 0},
        });
  kkm.script = {Status(0x87, 0)};
  int code = -7;
  link.Model = 2;
  get_errors(link, &code);
  EXPECT_EQ(code, -7) << "the out value is written only for a 0x86 reply";
}

}  // namespace
}  // namespace vn::test
