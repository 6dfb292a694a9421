#include "cli/check_file.h"

#include <charconv>
#include <sstream>

namespace vn::cli {

namespace {

bool Number(const std::string& word, double* value) {
  const char* end = word.data() + word.size();
  auto [p, ec] = std::from_chars(word.data(), end, *value);  // locale-independent
  return ec == std::errc() && p == end;
}

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  const auto first = rest.find_first_not_of(" \t");
  return first == std::string::npos ? "" : rest.substr(first);
}

}  // namespace

bool ParseCheckFile(const std::string& text, CheckFile* check, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string key;
    if (!(in >> key) || key[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    std::string a, b, c;
    if (key == "header") {
      check->header = Rest(in);
    } else if (key == "footer") {
      check->footer = Rest(in);
    } else if (key == "item") {
      Item item;
      double section = 0;
      if (!(in >> a >> b >> c) || !Number(a, &item.price) || !Number(b, &item.quantity) || !Number(c, &section))
        return fail("item needs: price quantity section name");
      item.section = int(section);
      std::string name = Rest(in);
      // A signed number before the name is the purchase's discount (+) or markup (-).
      if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
        const auto space = name.find(' ');
        double d = 0;
        if (space != std::string::npos && Number(name.substr(name[0] == '+' ? 1 : 0, space - (name[0] == '+' ? 1 : 0)), &d)) {
          item.discount = d;
          item.has_discount = true;
          name = name.substr(space + 1);
        }
      }
      item.name = name;
      check->items.push_back(item);
    } else if (key == "cash" || key == "noncash" || key == "discount" || key == "copies") {
      double v = 0;
      if (!(in >> a) || !Number(a, &v)) return fail(key + " needs a number");
      if (key == "cash") check->cash = v;
      if (key == "noncash") check->noncash = v;
      if (key == "discount") check->discount = v;
      if (key == "copies") check->copies = int(v);
    } else if (key == "type") {
      if (!(in >> a) || (a != "sale" && a != "return" && a != "credit")) return fail("type is sale, return or credit");
      check->type = a;
    } else {
      return fail("unknown word '" + key + "'");
    }
  }
  return true;
}

}  // namespace vn::cli
