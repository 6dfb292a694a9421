// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "requests.h"

#include <cmath>
#include <set>

#include "cp1251.h"

namespace vn::gateway {

using nlohmann::json;

// Names the eight job kinds ValidateJob accepts; "drawer" shares the X and Z report branch.
bool IsPrintKind(const std::string& kind) {
  static const std::set<std::string> kinds = {"receipt",  "deposit", "withdraw", "x-report",
                                              "z-report", "lines",   "drawer",   "display"};
  return kinds.count(kind) != 0;
}

namespace {

// Only the first fault is kept: each check returns false, so chained && calls stop there, and Fail
// never replaces a fault already set.
struct Checker {
  std::optional<Invalid> fault;

  bool Fail(const std::string& field, const std::string& detail) {
    if (!fault) fault = Invalid{field, detail};
    return false;
  }

  // Refuses a non-object and any key outside `names`; an unknown "foo" is named "foo" at the top
  // and "items[0].foo" inside an item, and a non-object at the top is named "body".
  bool Known(const json& object, const std::string& path, std::initializer_list<const char*> names) {
    if (!object.is_object()) return Fail(path.empty() ? "body" : path, "must be a JSON object");
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* n : names) known = known || key == n;
      if (!known) return Fail(path.empty() ? key : path + "." + key, "unknown field");
    }
    return true;
  }

  // A number in [low, high]; `above_low`: low itself is refused. `decimals` >= 0: rounded to that
  // many decimals first (kopecks, thousandths), as the register takes it; a value that is not 0
  // but rounds to 0 is refused rather than sent as 0.
  bool Number(const json& o, const char* name, const std::string& field, double low, double high, bool above_low,
              double* out, bool required = false, int decimals = -1) {
    // An absent optional field passes and leaves *out at the caller's default.
    if (!o.contains(name)) return required ? Fail(field, "is required") : true;
    const json& v = o.at(name);
    if (!v.is_number()) return Fail(field, "must be a number");
    double d = v.get<double>();
    if (!std::isfinite(d)) return Fail(field, "must be a finite number");
    // Rounding happens only up to 1e15 in size; larger values skip it and then fail the range
    // check, since every caller's bound is far smaller.
    if (decimals >= 0 && std::fabs(d) <= 1e15) {
      const double scale = std::pow(10.0, decimals);
      const double rounded = std::round(d * scale) / scale;
      // Example: price 0.004 with 2 decimals gives round(0.4) / 100 = 0, which is refused, while
      // 19.999 becomes 20.
      if (rounded == 0 && d != 0)
        return Fail(field, decimals == 2 ? "меньше копейки: округляется до 0" : "меньше тысячной: округляется до 0");
      d = rounded;
    }
    // `above_low` makes the bound strict: quantity 0 is refused, but price 0 is allowed.
    if (d < low || (above_low && d == low) || d > high)
      return Fail(field,
                  "must be " + std::string(above_low ? "above " : "from ") + Format(low) + " to " + Format(high));
    *out = d;
    return true;
  }

  bool Integer(const json& o, const char* name, const std::string& field, long long low, long long high, int* out) {
    if (!o.contains(name)) return true;
    const json& v = o.at(name);
    // is_number_integer is false for a JSON 2.0, so it is refused even though its value is whole.
    if (!v.is_number_integer()) return Fail(field, "must be a whole number");
    const long long n = v.get<long long>();
    // An unsigned JSON value past `high` is refused as "too large" before the signed comparison,
    // which could not hold a value past the range of long long.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > (unsigned long long)high)
      return Fail(field, "too large");
    if (n < low || n > high) return Fail(field, "must be from " + std::to_string(low) + " to " + std::to_string(high));
    *out = int(n);
    return true;
  }

  bool Bool(const json& o, const char* name, const std::string& field, bool* out) {
    if (!o.contains(name)) return true;
    if (!o.at(name).is_boolean()) return Fail(field, "must be true or false");
    *out = o.at(name).get<bool>();
    return true;
  }

  // A UTF-8 text of at most `max_chars` characters, each with a cp1251 form and no control character.
  bool Text(const json& o, const char* name, const std::string& field, size_t max_chars, std::string* out,
            bool required = false, bool not_empty = false) {
    if (!o.contains(name)) return required ? Fail(field, "is required") : true;
    const json& v = o.at(name);
    if (!v.is_string()) return Fail(field, "must be a string");
    // The emptiness check applies only with `not_empty`; otherwise "" goes on to TextValue and
    // passes.
    if (not_empty && v.get<std::string>().empty()) return Fail(field, "пусто: нужен хотя бы один символ");
    return TextValue(v.get<std::string>(), field, max_chars, out);
  }

  bool TextValue(const std::string& s, const std::string& field, size_t max_chars, std::string* out) {
    size_t chars = 0;
    // Counts code points, not bytes: "Привет" is 12 UTF-8 bytes but 6 characters, and
    // NextCodePoint advances `i` across each one.
    for (size_t i = 0; i < s.size(); ++chars) {
      const char32_t cp = vn::cp1251::NextCodePoint(s, i);
      // Below 0x20 this includes tab, line feed and carriage return, so a text can never carry a
      // line break.
      if (cp < 0x20 || cp == 0x7F) return Fail(field, "contains a control character");
      // U+FFFD, the replacement character, is refused together with any code point for which
      // FromCodePoint gives a negative result.
      if (cp == 0xFFFD || vn::cp1251::FromCodePoint(cp) < 0)
        return Fail(field, "contains a character with no Windows-1251 form");
    }
    if (chars > max_chars) return Fail(field, "is longer than " + std::to_string(max_chars) + " characters");
    *out = s;
    return true;
  }

  static std::string Format(double d) {
    char b[32];
    // %.15g writes kMaxAmount as 21474836.47 and drops trailing zeros, so the range messages read,
    // for example, "from 0 to 21474836.47".
    std::snprintf(b, sizeof b, "%.15g", d);
    return b;
  }
};

}  // namespace

std::optional<Invalid> ValidateJob(const std::string& kind, const json& body, const std::string& register_password,
                                   json* args) {
  Checker c;
  *args = json::object();
  if (kind == "receipt") {
    if (!c.Known(body, "",
                 {"items", "cash", "nonCash", "return", "credit", "discount", "header", "footer", "copies", "confirm"}))
      return c.fault;
    if (!body.contains("items")) return Invalid{"items", "is required"};
    const json& items = body.at("items");
    if (!items.is_array() || items.empty()) return Invalid{"items", "must be a non-empty array"};
    if (items.size() > size_t(kMaxItems)) return Invalid{"items", "at most " + std::to_string(kMaxItems) + " items"};
    json out_items = json::array();
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string p = "items[" + std::to_string(i) + "]";
      const json& item = items[i];
      if (!c.Known(item, p, {"name", "price", "quantity", "section", "discount"})) return c.fault;
      std::string name;
      double price = 0, quantity = 1, discount = 0;
      int section = 1;
      // Defaults apply when a field is absent: quantity 1, section 1, discount 0; price and
      // quantity are rounded to kopecks and thousandths, while discount is not rounded.
      c.Text(item, "name", p + ".name", kMaxNameChars, &name, true, true) &&
          c.Number(item, "price", p + ".price", 0, kMaxAmount, false, &price, true, 2) &&
          c.Number(item, "quantity", p + ".quantity", 0, kMaxQuantity, true, &quantity, false, 3) &&
          c.Integer(item, "section", p + ".section", 1, 99, &section) &&
          c.Number(item, "discount", p + ".discount", -100, 100, false, &discount);
      if (c.fault) return c.fault;
      json out = {{"name", name}, {"price", price}, {"quantity", quantity}, {"section", section}};
      // An item's discount is passed on only when it was given, so an absent discount and an
      // explicit 0 reach the worker differently; the receipt-level discount is always sent.
      if (item.contains("discount")) out["discount"] = discount;
      out_items.push_back(out);
    }
    (*args)["items"] = out_items;
    double cash = 0, non_cash = 0, discount = 0;
    bool is_return = false, credit = false, confirm = false;
    int copies = 0;
    std::string header, footer;
    c.Number(body, "cash", "cash", 0, kMaxAmount, false, &cash, false, 2) &&
        c.Number(body, "nonCash", "nonCash", 0, kMaxAmount, false, &non_cash, false, 2) &&
        c.Number(body, "discount", "discount", -100, 100, false, &discount) &&
        c.Bool(body, "return", "return", &is_return) && c.Bool(body, "credit", "credit", &credit) &&
        c.Bool(body, "confirm", "confirm", &confirm) && c.Integer(body, "copies", "copies", 0, 9, &copies) &&
        c.Text(body, "header", "header", kMaxHeaderChars, &header) &&
        c.Text(body, "footer", "footer", kMaxHeaderChars, &footer);
    if (c.fault) return c.fault;
    // Return and credit both default to false; only both true together is refused.
    if (is_return && credit) return Invalid{"credit", "a check is either a return or a credit, not both"};
    if (confirm && copies > 0) return Invalid{"copies", "copies are not printed after a confirmation wait"};
    (*args)["cash"] = cash;
    (*args)["nonCash"] = non_cash;
    (*args)["discount"] = discount;
    (*args)["return"] = is_return;
    (*args)["credit"] = credit;
    (*args)["confirm"] = confirm;
    (*args)["copies"] = copies;
    (*args)["header"] = header;
    (*args)["footer"] = footer;
    return std::nullopt;
  }
  if (kind == "deposit" || kind == "withdraw") {
    double amount = 0;
    // Amount is required and must be above 0: a deposit or withdrawal of 0 is refused.
    if (!c.Known(body, "", {"amount"}) || !c.Number(body, "amount", "amount", 0, kMaxAmount, true, &amount, true, 2))
      return c.fault;
    (*args)["amount"] = amount;
    return std::nullopt;
  }
  if (kind == "x-report" || kind == "z-report" || kind == "drawer") {
    // No password is built in: a Z report's comes with the request; the X report and the drawer
    // may use the one configured for the register.
    std::string password = kind == "z-report" ? "" : register_password;
    int type = 0;
    if (kind == "x-report" ? !c.Known(body, "", {"password", "type"}) : !c.Known(body, "", {"password"}))
      return c.fault;
    // With `not_empty`, an explicit "" password is refused rather than replaced by the configured
    // one.
    c.Text(body, "password", "password", kMaxPasswordChars, &password, false, true) &&
        c.Integer(body, "type", "type", 0, 255, &type);
    if (c.fault) return c.fault;
    if (password.empty())
      return Invalid{"password", kind == "z-report"
                                     ? "обязателен: пароль Z-отчёта даётся в запросе"
                                     : "обязателен: в запросе или в password-file кассы в файле настроек"};
    (*args)["password"] = password;
    // Only the X report accepts and passes on "type", default 0; the drawer accepts only
    // "password".
    if (kind == "x-report") (*args)["type"] = type;
    return std::nullopt;
  }
  if (kind == "lines") {
    if (!c.Known(body, "", {"lines", "feed"})) return c.fault;
    if (!body.contains("lines") || !body.at("lines").is_array() || body.at("lines").empty())
      return Invalid{"lines", "must be a non-empty array of strings"};
    if (body.at("lines").size() > size_t(kMaxLines))
      return Invalid{"lines", "at most " + std::to_string(kMaxLines) + " lines"};
    json lines = json::array();
    for (size_t i = 0; i < body.at("lines").size(); ++i) {
      const json& l = body.at("lines")[i];
      const std::string field = "lines[" + std::to_string(i) + "]";
      std::string text;
      if (!l.is_string()) return Invalid{field, "must be a string"};
      if (!c.TextValue(l.get<std::string>(), field, kMaxLineChars, &text)) return c.fault;
      lines.push_back(text);
    }
    int feed = 0;
    // The paper feed after the lines defaults to 0 and is capped at 20.
    if (!c.Integer(body, "feed", "feed", 0, 20, &feed)) return c.fault;
    (*args)["lines"] = lines;
    (*args)["feed"] = feed;
    return std::nullopt;
  }
  if (kind == "display") {
    // A text on the customer display; an empty text, or {"clear": true}, blanks it.
    std::string text;
    bool clear = false;
    if (!c.Known(body, "", {"text", "clear"}) || !c.Bool(body, "clear", "clear", &clear) ||
        !c.Text(body, "text", "text", kMaxDisplayChars, &text))
      return c.fault;
    // Examples: {"text": ""} blanks the display, {"clear": true} sends an empty text, and
    // {"clear": false} with no text is refused.
    if (!body.contains("text") && !clear) return Invalid{"text", "is required (or \"clear\": true)"};
    if (clear && !text.empty()) return Invalid{"clear", "a text and \"clear\": true do not go together"};
    (*args)["text"] = text;
    return std::nullopt;
  }
  // The unknown kind is reported against "path" because the kind comes from the request path's
  // last part.
  return Invalid{"path", "unknown operation"};
}

}  // namespace vn::gateway
