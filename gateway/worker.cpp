// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "worker.h"

#include <poll.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "VellNorda02MK.h"
#include "check_file.h"
#include "sales_buffer.h"
#include "cp1251.h"
#include "line_channel.h"
#include "settle.h"

namespace vn::gateway {

using nlohmann::json;
using vn::cp1251::FromUtf8;
using vn::cp1251::ToUtf8;

namespace {

constexpr int kParentFd = 3;
LineChannel g_parent(kParentFd);
int g_last_percent = -1;

void Emit(const json& event) { g_parent.Send(event.dump()); }

void VN_STDCALL OnPrepare(int percent) {
  if (percent == g_last_percent) return;
  g_last_percent = percent;
  Emit({{"event", "progress"}, {"percent", percent}});
}

void* ShowDialog(const char* caption, const char* text, const char* button) {
  Emit({{"event", "prompt"},
        {"caption", ToUtf8(caption ? caption : "")},
        {"text", ToUtf8(text ? text : "")},
        {"button", ToUtf8(button ? button : "")}});
  static int box;
  return &box;
}
void HideDialog(void*) { Emit({{"event", "prompt-closed"}}); }

// During the confirmation wait the parent may send {"op":"cancel"}: the wait dialog's cancel path.
void HostPump() {
  pollfd p{kParentFd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  bool closed = false;
  auto line = g_parent.Receive(std::chrono::milliseconds(0), &closed);
  if (closed) {
    VellNordaCancelWait();  // the parent is gone: nobody can confirm
    return;
  }
  if (line && json::parse(*line, nullptr, false).value("op", "") == "cancel") VellNordaCancelWait();
}

// Close-check events of the current job: the check, then each duplicate printed.
int g_close_checks = 0;
void VN_STDCALL OnCloseCheck() { ++g_close_checks; }

// The counters the driver read around the current job's document, from its document hook.
json g_before, g_after;
constexpr auto kRecordLimit = std::chrono::seconds(60);  // the parent's journal write, as a hang guard

json CountersJson(const VellNordaCounters& c) {
  return {{"shiftNumber", c.shiftNumber},
          {"shiftOpen", c.shiftOpen != 0},
          {"checkCount", c.checkCount},
          {"drawerCash", c.drawerCash},
          {"shiftTurnover", c.shiftTurnover}};
}

// The driver's newest record that carries a tag (a job's id), as the service reads it. The driver
// drops a record once its outcome is known and the host has looked, so the worker keeps what it
// read last: the record of the job the service settles next.
json g_record;

const char* RecordState(int state) {
  switch (state) {
    case VELLNORDA_RECORD_IN_FLIGHT:
      return "in-flight";
    case VELLNORDA_RECORD_UNSETTLED:
      return "unsettled";
    case VELLNORDA_RECORD_PRINTED:
      return "printed";
    case VELLNORDA_RECORD_NOT_PRINTED:
      return "not-printed";
    case VELLNORDA_RECORD_UNKNOWN:
      return "unknown";
  }
  return "unknown";
}

void ObserveRecord() {
  VellNordaRecord r{};
  r.size = sizeof r;
  if (!VellNordaReadRecord(&r) || r.tag[0] == '\0') return;
  g_record = {
      {"tag", ToUtf8(r.tag)},         {"state", RecordState(r.state)},       {"document", r.document},
      {"letGo", r.letGo != 0},        {"inMemoryOnly", r.inMemoryOnly != 0}, {"factoryNumber", r.factoryNumber},
      {"copiesAsked", r.copiesAsked}, {"copiesPrinted", r.copiesPrinted},    {"before", CountersJson(r.before)}};
  if (r.state == VELLNORDA_RECORD_PRINTED || r.state == VELLNORDA_RECORD_NOT_PRINTED ||
      r.state == VELLNORDA_RECORD_UNKNOWN)
    g_record["after"] = CountersJson(r.after);
}

// The record of the job tagged `tag`, null when the driver has none.
json RecordFor(const std::string& tag) {
  return !tag.empty() && g_record.is_object() && g_record.value("tag", "") == tag ? g_record : json();
}

// Before the first byte of a fiscal document the parent is given the counters: it journals the
// job as running with them, on disk, and answers "go". The driver sends the check's purchases
// meanwhile and waits for that answer before the print command. Anything else (the parent gone
// or silent, a cancel, a failed journal write) stops the document: nothing prints.
int OnDocument(int stage, const VellNordaCounters* c, void*) {
  if (stage == VELLNORDA_DOCUMENT_AFTER) {
    g_after = CountersJson(*c);
    return 1;
  }
  if (stage == VELLNORDA_DOCUMENT_BEFORE) {
    g_before = CountersJson(*c);
    return g_parent.Send(json{{"event", "before"}, {"counters", g_before}}.dump()) ? 1 : 0;
  }
  for (;;) {
    bool closed = false;
    auto line = g_parent.Receive(kRecordLimit, &closed);
    if (!line) return 0;
    const std::string op = json::parse(*line, nullptr, false).value("op", "");
    if (op == "go") return 1;
    if (op == "stop" || op == "cancel") return 0;
  }
}

// The driver's error state right after a failed call, with the link code behind it when the
// register or the line gave one.
json Failure() {
  json f = {{"ok", false}, {"code", GetErrorCode()}, {"message", ToUtf8(GetErrorMsg())}};
  int link_code = 0;
  const char* link_text = nullptr;
  if (VellNordaLinkError(&link_code, &link_text)) {
    f["linkCode"] = link_code;
    f["linkCodeText"] = ToUtf8(link_text ? link_text : "");
  }
  return f;
}

json Status() {
  VellNordaRegisterStatus s{};
  s.size = sizeof s;
  if (!VellNordaStatus(&s)) return Failure();
  return {{"ok", true},
          {"status",
           {{"model", ToUtf8(s.model)},
            {"factoryNumber", s.factoryNumber},
            {"version", ToUtf8(s.version)},
            {"shiftOpen", s.shiftOpen != 0},
            {"shiftNumber", s.shiftNumber},
            {"checkCount", s.checkCount},
            {"drawerCash", s.drawerCash},
            {"shiftTurnover", s.shiftTurnover},
            {"clockDifference", s.clockDifference},
            {"hardwareError", s.hardwareError},
            {"hardwareErrorText", ToUtf8(s.hardwareErrorText)},
            {"linkRetries", s.linkRetries}}}};
}

// The counters a job of this kind moves, and nothing more: each query is a round trip on the line.
json Counters(const std::string& kind) {
  json c = json::object();
  int shift = 0, checks = 0, open = 0;
  double cash = 0;
  if (kind == "receipt") {
    if (!GetSmenaNum(&shift) || !GetCheckCount(&checks)) return Failure();
    c = {{"shiftNumber", shift}, {"checkCount", checks}};
  } else if (kind == "deposit" || kind == "withdraw") {
    if (!GetCashSum(0, &cash)) return Failure();
    c = {{"drawerCash", std::llround(cash * 100)}};
  } else if (kind == "z-report") {
    if (!GetSmenaNum(&shift) || !GetSmenaStatus(&open)) return Failure();
    c = {{"shiftNumber", shift}, {"shiftOpen", open != 0}};
  }
  return {{"ok", true}, {"counters", c}};
}

// Roubles, units and percents as the driver's integer fields hold them: floor(value × scale + 0.5),
// the driver's own rule, so the same receipt puts the same bytes on the wire.
long long Scaled(double value, int scale) { return static_cast<long long>(std::floor(value * scale + 0.5)); }

vn::cli::CheckFile CheckOf(const json& a) {
  vn::cli::CheckFile check;
  for (const auto& i : a.at("items")) {
    vn::cli::Item item;
    item.name = i.at("name").get<std::string>();
    item.price = Scaled(i.at("price").get<double>(), 100);
    item.quantity = Scaled(i.at("quantity").get<double>(), 1000);
    item.section = i.value("section", 1);
    item.has_discount = i.contains("discount");
    item.discount = Scaled(i.value("discount", 0.0), 100);
    check.items.push_back(item);
  }
  check.header = a.value("header", "");
  check.footer = a.value("footer", "");
  check.cash = Scaled(a.value("cash", 0.0), 100);
  check.noncash = Scaled(a.value("nonCash", 0.0), 100);
  check.discount = Scaled(a.value("discount", 0.0), 100);
  check.type = a.value("return", false) ? "return" : a.value("credit", false) ? "credit" : "sale";
  check.copies = a.value("copies", 0);
  return check;
}

// The driver call of a job; its outcome as the driver reports it, with the counters its document
// hook reported ("before" only when the document was started) and the driver's record of it.
// A fiscal job is a new document tagged with the job's id: never the retry of another job (each
// job is its own sale, whatever it resembles), and its record tells which job it speaks of.
json Run(const std::string& id, const std::string& kind, const json& a) {
  const auto new_document = [&] {
    if (FiscalDocument(kind)) VellNordaNewDocument(FromUtf8(id).c_str());
  };
  g_last_percent = -1;
  g_close_checks = 0;
  g_before = g_after = nullptr;
  int ok = 0;
  json extra = json::object();
  if (kind == "receipt") {
    const vn::cli::CheckFile check = CheckOf(a);
    if (const char* step = vn::cli::LoadSalesBuffer(check)) {
      json f = Failure();
      f["step"] = step;
      return f;
    }
    extra["total"] = std::round(cbGetSum() * 100) / 100;
    const auto print = [&] {
      if (!a.value("confirm", false)) return check.copies > 0 ? CheckPrintEx(check.copies) : CheckPrint();
      VellNordaSetWaitDialog(ShowDialog, HideDialog);
      VellNordaSetHostPump(HostPump);
      const int printed = CheckPrint02MK();
      VellNordaSetHostPump(nullptr);
      VellNordaSetWaitDialog(nullptr, nullptr);
      return printed;
    };
    new_document();
    ok = print();
    // The check, then its duplicates: one close-check event each.
    if (g_close_checks > 0) extra["copiesPrinted"] = g_close_checks - 1;
  } else if (kind == "deposit" || kind == "withdraw") {
    const int kopecks = int(std::llround(a.at("amount").get<double>() * 100));
    new_document();
    ok = CashInOut(kind == "deposit" ? kopecks : -kopecks);
  } else if (kind == "x-report") {
    new_document();
    ok = PrintXReport(FromUtf8(a.value("password", "30")).c_str(), a.value("type", 0));
  } else if (kind == "z-report") {
    new_document();
    ok = PrintZReport(FromUtf8(a.value("password", "30")).c_str());
  } else if (kind == "lines") {
    ok = 1;
    for (const auto& line : a.at("lines"))
      if (!(ok = KKMPrintStr(FromUtf8(line.get<std::string>()).c_str()))) break;
    if (ok && a.value("feed", 0) > 0) ok = Feed(a.value("feed", 0));
  } else if (kind == "drawer") {
    ok = OpenMoneyBox(FromUtf8(a.value("password", "30")).c_str());
  } else if (kind == "display") {
    ok = VellNordaShowDisplay(FromUtf8(a.value("text", "")).c_str());  // an empty text blanks it
  } else {
    return {{"ok", false}, {"code", -1}, {"message", "unknown job kind"}};
  }
  json out = ok ? json{{"ok", true}, {"message", ToUtf8(GetErrorMsg())}} : Failure();
  out.update(extra);
  ObserveRecord();
  if (const json record = RecordFor(id); record.is_object()) out["record"] = record;
  int outcome = 0, shift = 0, checks = 0;
  if (VellNordaLastDocument(&outcome, &shift, &checks) == 1)
    out["lastDocument"] = {{"outcome", outcome}, {"shiftNumber", shift}, {"checkCount", checks}};
  if (!g_before.is_null()) out["before"] = g_before;
  if (!g_after.is_null()) {
    out["after"] = g_after;
  } else if (ok && !g_before.is_null()) {
    // A document that printed with its answer in time leaves no "after" counters behind (a
    // deposit, a Z report): read them for the answer's document part.
    const json after = Counters(kind);
    if (after.value("ok", false)) out["after"] = after["counters"];
  }
  return out;
}

}  // namespace

int WorkerMain(const std::string& /*register_id*/, const std::string& device, const std::string& log_dir) {
  if (!log_dir.empty()) SetProtocolDir(log_dir.c_str());
  SetChPrepareEvent(OnPrepare);
  SetCloseCheckEvent(OnCloseCheck);
  VellNordaSetDocumentHook(OnDocument, nullptr);
  for (;;) {
    bool closed = false;
    auto line = g_parent.Receive(std::chrono::milliseconds(-1), &closed);
    if (!line) {
      if (closed) break;
      continue;
    }
    const json request = json::parse(*line, nullptr, false);
    if (request.is_discarded()) continue;
    const std::string op = request.value("op", "");
    json reply;
    if (op == "connect") {
      // The connect reads the register's record file and settles a record left there (by this
      // worker before a crash, or by its predecessor) from the counters: read it now, before any
      // query closes its retry window.
      reply = VellNordaConnectDevice(device.c_str()) ? json{{"ok", true}} : Failure();
      ObserveRecord();
      // Not settled at the connect (the register did not answer the counters then): a query
      // that closes no retry window asks once more, before the status query would settle and
      // drop it unseen.
      const std::string state = g_record.is_object() ? g_record.value("state", "") : "";
      if (reply.value("ok", false) && (state == "in-flight" || state == "unsettled")) {
        int shift = 0;
        if (GetSmenaNum(&shift)) ObserveRecord();
      }
    } else if (op == "status") {
      reply = Status();
    } else if (op == "counters") {
      // Any query first settles a record the connect could not (the register did not answer
      // then); the shift number does not close a retry window, so the record is still there.
      const std::string tag = request.value("tag", "");
      int shift = 0;
      if (!tag.empty() && GetSmenaNum(&shift)) ObserveRecord();
      reply = Counters(request.value("kind", ""));
      if (const json record = RecordFor(tag); record.is_object()) reply["record"] = record;
    } else if (op == "run") {
      try {
        reply = Run(request.value("id", ""), request.value("kind", ""), request.value("args", json::object()));
      } catch (const json::exception& e) {
        reply = {{"ok", false}, {"code", -1}, {"message", std::string("bad job: ") + e.what()}};
      }
    } else if (op == "cancel" || op == "go" || op == "stop") {
      continue;  // no wait is running; the answer to a document that stopped before printing
    } else {
      reply = {{"ok", false}, {"code", -1}, {"message", "unknown op"}};
    }
    reply["reply"] = true;
    if (!g_parent.Send(reply.dump())) break;
  }
  SetChPrepareEvent(nullptr);
  SetCloseCheckEvent(nullptr);
  DisconnectKKM();
  return 0;
}

}  // namespace vn::gateway
