// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register commands: request data, attempts, wait and the judging of each reply.
#include "driver/commands/commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/commands/replies.h"
#include "driver/core/errors.h"
#include "driver/link/trace.h"
#include "cp1251.h"
#include "driver/platform/platform.h"

namespace vn {

namespace {

// Commands that leave nothing behind on the register when repeated get five tries, so a lost reply
// is simply retried.
constexpr int kFewAttempts = 5;  // show_display, set_online_mode
constexpr int kOneAttempt = 1;   // check data and reports: never sent twice
// Passed as Exchange's wait wherever a command needs no wait of its own; only open_money_box and
// print_line pass a time.
constexpr int kDefaultWait = -1;
constexpr int kMoneyBoxWaitMs = 3000;
// Size of every Reply buffer. Exchange receives it through sizeof, so replies are read into at
// most 512 bytes.
constexpr std::size_t kReplySize = 512;
constexpr std::size_t kMaxBody = kMaxRequestBody;
constexpr std::size_t kDisplayWidth = 16;
// print_line cuts its text to 31 bytes. With two leading bytes and two trailing zero bytes, a
// request carries at most 35 bytes.
constexpr std::size_t kMaxPrintedLine = 31;
// print_line waits this much per request byte: a 10-character line makes 14 bytes and a 42 ms
// wait, and the longest line makes 105 ms.
constexpr int kPrintLineMsPerByte = 3;
// Pause after a purchase the register accepted, taken before send_goods returns success.
constexpr uint32_t kGoodsTakenPauseMs = 50;

// Reply code of a refusal. Most commands treat it as a refusal only together with length byte 3,
// that is, with no status byte.
constexpr uint8_t kRefusal = 0xFF;
constexpr int kStatusReplyLength = 4;  // reply code + one status byte
constexpr int kBareReplyLength = 3;    // reply code only

// Attempt count for commands that do not choose a count of their own.
constexpr int kAttempts = link::kDefaultAttempts;
using namespace link_code;  // the link codes the command operations set

// Reply codes the judged commands expect.
constexpr uint8_t kErrorsReply = 0x86;
constexpr uint8_t kGoodsReply = 0xF1;
constexpr uint8_t kDiscountReply = 0xF4;
constexpr uint8_t kStartReply = 0xE0;
constexpr uint8_t kCashModeReply = 0xE1;
constexpr uint8_t kInfoCheckReply = 0xE3;
constexpr uint8_t kSumReply = 0xE4;
constexpr uint8_t kCheckTextReply = 0xE5;
constexpr uint8_t kCloseWdayReply = 0xE6;
constexpr uint8_t kReportXReply = 0xE7;
constexpr uint8_t kMoneyBoxReply = 0xD4;
constexpr uint8_t kShiftStateReply = 0x90;
constexpr uint8_t kCheckStateReply = 0x91;

// Hardware error index -> link code, per model.
constexpr int kHardware02M[] = {0, 32, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45};
// Maps the 02MK hardware error index to a link code, for example index 4 to 46. get_errors reports
// kUnknown for any index at or past the end of either table.
constexpr int kHardware02MK[] = {0,  32, 32, 34, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 61,
                                 57, 35, 36, 58, 37, 38, 39, 40, 59, 41, 42, 43, 44, 60, 45};

// Reply bytes as this file reads them: byte 1 holds the length, byte 3 the reply code and byte 4
// the status. The buffer starts zeroed, so bytes a short reply never filled read as 0.
struct Reply {
  uint8_t bytes[kReplySize] = {};
  uint8_t code() const { return bytes[3]; }
  int length() const { return bytes[1]; }
  uint8_t status() const { return bytes[4]; }
  // Code and length are checked together, so a reply with the expected code but a different length
  // is never judged by its status byte.
  bool Is(uint8_t expected, int length_byte) const { return code() == expected && length() == length_byte; }
};

// A status the row does not list. send_goods then asks the register's state instead of failing;
// StatusText gives it no trace text.
constexpr int kUnlisted = -1;  // a status byte the command's table does not judge

// A status byte's link code: one row of a status table, `other` for values it does not list.
struct StatusRow {
  int codes[6];
  int other;
  // Statuses 0 through 5 index the row, and anything higher takes `other`. With kGoodsStatus,
  // status 2 gives kSumTooLarge and status 7 gives kUnlisted.
  int Map(uint8_t status) const { return status < 6 ? codes[status] : other; }
};

// The status tables of the judged commands: what each status byte of their reply means.
constexpr StatusRow kStartStatus{{kOk, kNotCashMode, kOk, kOk, kOk, kOk}, kOk};  // only 1 refuses
// Statuses 4 and above are left unjudged, so send_goods settles them by reading the register's
// state.
constexpr StatusRow kGoodsStatus{{kOk, kBadRequest, kSumTooLarge, kNoSection, kUnlisted, kUnlisted}, kUnlisted};
constexpr StatusRow kDiscountStatus{{kOk, kBadRequest, kUnknown, kUnknown, kUnknown, kUnknown}, kUnknown};
// Statuses 4 and 5 separate a sale paid short from a return the drawer cannot cover.
constexpr StatusRow kInfoCheckStatus{{kOk, kCheckEmpty, kBadRequest, kBadCheckType, kCashShort, kDrawerShortForReturn},
                                     kUnknown};
constexpr StatusRow kSumStatus{{kOk, kBadReply, kSumRefused, kDrawerShort, kUnknown, kUnknown}, kUnknown};
constexpr StatusRow kCheckTextStatus{{kOk, kBadReply, kUnknown, kUnknown, kUnknown, kUnknown}, kUnknown};
constexpr StatusRow kCashierPasswordStatus{
    {kOk, kBadRequest, kCashierPasswordUnset, kCashierPasswordWrong, kUnknown, kUnknown}, kUnknown};
constexpr StatusRow kAdminPasswordStatus{
    {kOk, kBadReply, kAdminPasswordUnset, kAdminPasswordWrong, kShiftEmpty, kUnknown}, kUnknown};

// Holds a reference to its row. The rows are namespace-scope constants, so every table outlives
// any lookup.
struct StatusTable {
  uint8_t command, reply;
  const StatusRow& row;
};
// Read only by StatusText; a command and reply-code pair that is missing here gets no status text
// in the trace.
constexpr StatusTable kStatusTables[] = {
    {cmd::kStartRequest, kStartReply, kStartStatus},
    {cmd::kSendGoods, kGoodsReply, kGoodsStatus},
    {cmd::kAddDiscountInfo, kDiscountReply, kDiscountStatus},
    {cmd::kSendInfoCheck, kInfoCheckReply, kInfoCheckStatus},
    {cmd::kAddSum, kSumReply, kSumStatus},
    {cmd::kSendCheckText, kCheckTextReply, kCheckTextStatus},
    {cmd::kStratCashMode, kCashModeReply, kCashierPasswordStatus},
    {cmd::kOpenMoneyBox, kMoneyBoxReply, kCashierPasswordStatus},
    {cmd::kCloseWday, kCloseWdayReply, kAdminPasswordStatus},
    {cmd::kPrintReportX, kReportXReply, kAdminPasswordStatus},
};

// The packet trace names a status byte with the link-table text of its code.
const char* StatusText(uint8_t command, uint8_t reply_code, uint8_t status) {
  for (const StatusTable& t : kStatusTables) {
    // A row is chosen by the command and its reply code together. This lets strat_cash_mode and
    // open_money_box share one row under different reply codes.
    if (t.command != command || t.reply != reply_code) continue;
    const int code = t.row.Map(status);
    return code == kUnlisted ? nullptr : LinkErrorText(code);
  }
  return nullptr;
}
// The comma expression registers StatusText with the trace during static initialisation; the bool
// exists only to run that call.
[[maybe_unused]] const bool kTraceKnowsStatusTexts = (link::SetStatusMeaning(StatusText), true);

// Passes no reply buffer, so the reply is never judged and the result is Exchange's alone.
int Plain(LinkState& link, uint8_t command, const uint8_t* data, std::size_t size, int attempts) {
  return Exchange(link, command, data, size, attempts, nullptr, 0, kDefaultWait);
}

// The text body and its terminating zero byte.
std::string WithZero(std::string_view body) {
  // Adds the zero byte that terminates text bodies. print_report_x is the one body command that
  // sends without it.
  std::string data(body);
  data.push_back('\0');
  return data;
}

// The reply must not be null; the whole buffer is handed to Exchange.
int SendBody(LinkState& link, uint8_t command, std::string_view data, int attempts, int wait, Reply* reply) {
  return Exchange(link, command, reinterpret_cast<const uint8_t*>(data.data()), data.size(), attempts, reply->bytes,
                  sizeof reply->bytes, wait);
}

// Password characters as XML text, so that a password cannot add elements to the request.
std::string EscapedPassword(std::string_view password) {
  std::string out;
  // Only a lower bound on the final size: each escaped character grows by three to five bytes.
  out.reserve(password.size());
  for (char c : password) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string PasswordBlock(std::string_view password) { return "<psw>" + EscapedPassword(password) + "</psw>"; }

// The password commands share one shape: bound, block, exchange, status table.
struct PasswordCommand {
  uint8_t command;
  uint8_t expected;
  bool zero_byte;
  int wait;
  std::string_view name;  // stored as the text of every judged outcome; empty for most
  const StatusRow& row;
  // The link code reported for a refusal; cash mode and the money box report kBadReply, while
  // reports report kNotOnline.
  int refusal;  // link code of a 0xFF reply with length 3
  int attempts;
};

int RunPasswordCommand(LinkState& link, const PasswordCommand& c, std::string_view request, std::string_view password) {
  // The bound is checked on the raw password, not on the finished request, and it fails before
  // anything is sent.
  if (password.size() > kMaxBody) return SetLinkError(link, kBadRequest, c.name);
  const std::string data = c.zero_byte ? WithZero(request) : std::string(request);
  Reply reply;
  // On a failed exchange this returns 0 without setting a link code of its own.
  if (!SendBody(link, c.command, data, c.attempts, c.wait, &reply)) return 0;
  // The command's row judges the status: for strat_cash_mode, status 2 becomes
  // kCashierPasswordUnset.
  if (reply.Is(c.expected, kStatusReplyLength)) return SetLinkError(link, c.row.Map(reply.status()), c.name);
  if (reply.Is(kRefusal, kBareReplyLength)) return SetLinkError(link, c.refusal, c.name);
  // Any other reply, whatever its code or length, counts as a bad reply.
  return SetLinkError(link, kBadReply, c.name);
}

}  // namespace

int reset_state(LinkState& link, int attempts) { return Plain(link, cmd::kResetState, nullptr, 0, attempts); }
int reset_check(LinkState& link, int attempts) { return Plain(link, cmd::kResetCheck, nullptr, 0, attempts); }
int confirm_goods(LinkState& link) { return Plain(link, cmd::kConfirmGoods, nullptr, 0, kAttempts); }
int print_check(LinkState& link, int attempts) {
  Reply reply;
  // The reply is read so that a refusal can be told apart from a print.
  if (!Exchange(link, cmd::kPrintCheck, nullptr, 0, attempts, reply.bytes, sizeof reply.bytes, kDefaultWait)) return 0;
  // A 0xFF refusal is no print: counting it as one reported a document that never came out.
  if (reply.Is(kRefusal, kBareReplyLength)) return SetLinkError(link, kNotOnline, "print_check");
  // Any reply other than a bare refusal counts as a printed check.
  return 1;
}

int show_display(LinkState& link, std::string_view text) {
  uint8_t field[kDisplayWidth];
  // The field is always 16 bytes, filled with spaces and sent without a terminator: "HELLO" goes
  // out as five letters and eleven spaces, and text longer than 16 bytes is cut.
  std::memset(field, ' ', sizeof field);
  if (!text.empty()) std::memcpy(field, text.data(), std::min(text.size(), kDisplayWidth));
  return Plain(link, cmd::kShowDisplay, field, sizeof field, kFewAttempts);
}

int set_online_mode(LinkState& link, int flag) {
  // Any nonzero flag is sent as 1.
  const uint8_t data = flag != 0 ? 1 : 0;
  return Plain(link, cmd::kSetOnlineMode, &data, 1, kFewAttempts);
}

int set_lock(LinkState& link, int flag) {
  const uint8_t data = flag != 0 ? 1 : 0;
  return Plain(link, cmd::kSetLock, &data, 1, kAttempts);
}

int get_state(LinkState& link, uint8_t* state, int attempts) {
  Reply reply;
  if (!Exchange(link, cmd::kGetState, nullptr, 0, attempts, reply.bytes, sizeof reply.bytes, kDefaultWait)) return 0;
  // The state is the reply code byte, not the status byte. A null state pointer skips storing it.
  if (state) *state = reply.code();
  return SetLinkError(link, kOk, {});
}

int get_errors(LinkState& link, int* hardware_code) {
  // A link with no model fails before any exchange.
  if (link.Model == 0) return SetLinkError(link, kNoModel, {});
  Reply reply;
  if (!Exchange(link, cmd::kGetErrors, nullptr, 0, kAttempts, reply.bytes, sizeof reply.bytes, kDefaultWait)) return 0;
  if (!reply.Is(kErrorsReply, kStatusReplyLength)) return SetLinkError(link, kUnknown, {});
  const uint8_t index = reply.status();
  // Starting from kNoModel means a model other than 02M and 02MK still reaches the return of 1
  // below, with kNoModel as its code.
  int code = kNoModel;
  // For an 02M reporting index 3 the code is 34; index 20 is past the 15-entry table and gives
  // kUnknown.
  if (link.Model == model::k02M) code = index < std::size(kHardware02M) ? kHardware02M[index] : kUnknown;
  if (link.Model == model::k02MK) code = index < std::size(kHardware02MK) ? kHardware02MK[index] : kUnknown;
  if (hardware_code) *hardware_code = code;
  SetLinkError(link, code, {});
  return 1;
}

int start_request(LinkState& link) {
  Reply reply;
  if (!Exchange(link, cmd::kStartRequest, nullptr, 0, kAttempts, reply.bytes, sizeof reply.bytes, kDefaultWait))
    return SetLinkError(link, kBadReply, "start_request: command");
  if (!reply.Is(kStartReply, kStatusReplyLength)) return SetLinkError(link, kBadReply, "start_request");
  // Only status 1 is a refusal; the register uses the others for states that allow requests.
  const int code = kStartStatus.Map(reply.status());
  // The text names the command only when the status refused the request.
  return SetLinkError(link, code, code == kOk ? std::string_view{} : "start_request");
}

int send_goods(LinkState& link, std::string_view body) {
  constexpr std::string_view kName = "send_goods";
  // An over-long body is refused before sending, so the register never sees a partial purchase.
  if (body.size() > kMaxBody) return SetLinkError(link, kBadRequest, kName);
  Reply reply;
  // Sent once only: a resend could add the purchase a second time.
  if (SendBody(link, cmd::kSendGoods, WithZero(body), kOneAttempt, kDefaultWait, &reply)) {
    if (reply.Is(kGoodsReply, kStatusReplyLength)) {
      const int code = kGoodsStatus.Map(reply.status());
      if (code == kOk) {
        platform::Current().clock->SleepMs(kGoodsTakenPauseMs);
        return SetLinkError(link, kOk, {});
      }
      // A listed refusal is final; an unlisted status falls through to the state check.
      if (code != kUnlisted) return SetLinkError(link, code, kName);
    } else if (reply.Is(kRefusal, kBareReplyLength)) {
      return SetLinkError(link, kNotOnline, kName);
    }
  }
  // The answer was lost or unclear: the register's state tells whether it took the purchase.
  // The purchase is never sent again from here.
  uint8_t state = 0;
  // When even the state cannot be read, the outcome of the purchase is unknown and is reported as
  // no reply.
  if (!get_state(link, &state)) return SetLinkError(link, kNoReply, kName);
  if (state == state::kPurchaseTaken) return SetLinkError(link, kOk, {});
  return SetLinkError(link, kStateError, kName);
}

int add_discount_info(LinkState& link, std::string_view body) {
  if (body.size() > kMaxBody) return SetLinkError(link, kBadRequest, "add_discount_info");
  Reply reply;
  if (!SendBody(link, cmd::kAddDiscountInfo, WithZero(body), kOneAttempt, kDefaultWait, &reply)) return 0;
  if (reply.Is(kDiscountReply, kStatusReplyLength)) return SetLinkError(link, kDiscountStatus.Map(reply.status()), {});
  // Any reply with code 0xFF counts as a refusal here, whatever its length byte.
  if (reply.code() == kRefusal) return SetLinkError(link, kNotOnline, {});
  return SetLinkError(link, kBadReply, {});
}

int send_info_check(LinkState& link, std::string_view body) {
  if (body.size() > kMaxBody) return SetLinkError(link, kBadRequest, "send_info_check");
  Reply reply;
  if (!SendBody(link, cmd::kSendInfoCheck, WithZero(body), kOneAttempt, kDefaultWait, &reply)) return 0;
  if (reply.Is(kInfoCheckReply, kStatusReplyLength))
    return SetLinkError(link, kInfoCheckStatus.Map(reply.status()), {});
  if (reply.Is(kRefusal, kBareReplyLength)) return SetLinkError(link, kNotOnline, {});
  // An unexpected reply here gives kUnknown rather than kBadReply.
  return SetLinkError(link, kUnknown, {});
}

int add_sum(LinkState& link, std::string_view body) {
  if (body.size() > kMaxBody) return 0;
  Reply reply;
  if (!SendBody(link, cmd::kAddSum, WithZero(body), kOneAttempt, kDefaultWait, &reply)) return 0;
  if (!reply.Is(kSumReply, kStatusReplyLength)) return SetLinkError(link, kBadReply, {});
  const int code = kSumStatus.Map(reply.status());
  // The text "SUM" is attached only when the register refused the sum or the drawer came up short.
  return SetLinkError(link, code, code == kSumRefused || code == kDrawerShort ? "SUM" : std::string_view{});
}

int send_check_text(LinkState& link, std::string_view body) {
  // An over-long text body is reported as a bad reply.
  if (body.size() > kMaxBody) return SetLinkError(link, kBadReply, {});
  Reply reply;
  // A failed exchange is reported as no reply.
  if (!SendBody(link, cmd::kSendCheckText, WithZero(body), kAttempts, kDefaultWait, &reply))
    return SetLinkError(link, kNoReply, {});
  if (reply.Is(kCheckTextReply, kStatusReplyLength))
    return SetLinkError(link, kCheckTextStatus.Map(reply.status()), {});
  return SetLinkError(link, kBadReply, {});
}

int strat_cash_mode(LinkState& link, std::string_view password) {
  // Unnamed, with the default number of attempts and a terminating zero byte.
  static constexpr PasswordCommand kCommand{cmd::kStratCashMode,    kCashModeReply, true,     kDefaultWait, {},
                                            kCashierPasswordStatus, kBadReply,      kAttempts};
  return RunPasswordCommand(link, kCommand, PasswordBlock(password), password);
}

int close_wday(LinkState& link, std::string_view password) {
  static constexpr PasswordCommand kCommand{
      cmd::kCloseWday, kCloseWdayReply,      true,       kDefaultWait,
      "close_wday",    kAdminPasswordStatus, kNotOnline, kOneAttempt};  // a resent Z report could print a second one
  return RunPasswordCommand(link, kCommand, PasswordBlock(password), password);
}

int open_money_box(LinkState& link, std::string_view password) {
  // The only password command with its own wait: 3000 ms.
  static constexpr PasswordCommand kCommand{cmd::kOpenMoneyBox,     kMoneyBoxReply, true,     kMoneyBoxWaitMs, {},
                                            kCashierPasswordStatus, kBadReply,      kAttempts};
  return RunPasswordCommand(link, kCommand, PasswordBlock(password), password);
}

int print_report_x(LinkState& link, std::string_view password, uint8_t report_type) {
  // Sent without a terminating zero byte.
  static constexpr PasswordCommand kCommand{
      cmd::kPrintReportX, kReportXReply,        false,      kDefaultWait,
      "print_report_x",   kAdminPasswordStatus, kNotOnline, kOneAttempt};  // a resent report would print a second one
  // Password "12" with type 1 gives "<psw>12</psw><num>1</num>"; the type is written as a decimal
  // number.
  const std::string request = PasswordBlock(password) + "<num>" + std::to_string(report_type) + "</num>";
  return RunPasswordCommand(link, kCommand, request, password);
}

void print_line(LinkState& link, std::string_view text) {
  const std::string_view printed = text.substr(0, std::min(text.size(), kMaxPrintedLine));
  // The request is two 0x01 bytes, the cut text and two zero bytes.
  std::string data = "\x01\x01";
  data.append(printed);
  data.push_back('\0');
  data.push_back('\0');  // pad byte
  // No reply buffer and no result: the caller cannot learn whether the line was printed.
  Exchange(link, cmd::kPrintLine, reinterpret_cast<const uint8_t*>(data.data()), data.size(), kOneAttempt, nullptr, 0,
           kPrintLineMsPerByte * int(data.size()));
}

int get_shift_state(LinkState& link, char* text, int attempts) {
  // Expects reply code 0x90 and passes the caller's attempt count.
  return ReadXmlReply(link, cmd::kGetShiftState, kShiftStateReply, text, attempts);
}

int get_check_state(LinkState& link, char* text) {
  // Passes no attempt count, so ReadXmlReply's own default applies.
  return ReadXmlReply(link, cmd::kGetCheckState, kCheckStateReply, text);
}

}  // namespace vn
