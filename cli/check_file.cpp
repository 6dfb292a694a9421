// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "check_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "text.h"
#include "cp1251.h"

namespace vn::cli {

namespace {

// In thousandths: 2147483.647 units, as the item's error message says.
constexpr long long kMaxQuantity = 2147483647;  // thousandths
// In hundredths: 10000 is 100 %, the bound for both an item's percent and the whole check's
// percent.
constexpr long long kMaxPercent = 10000;        // hundredths: 100 %
constexpr std::size_t kMaxFileSize = 1 << 20;
#if defined(_WIN32)
constexpr int kOpenFlags = O_RDONLY | O_BINARY;  // the bytes as written, CR LF included
#else
// O_NONBLOCK: a FIFO or a device under that name does not hold the host; only regular files pass.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
#endif

// Returns what the stream has not consumed yet, with leading spaces and tabs dropped and trailing
// ones kept; a blank remainder gives an empty string.
std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  const auto first = rest.find_first_not_of(" \t");
  return first == std::string::npos ? "" : rest.substr(first);
}

// Empty when every character of the text can be printed by the register (cp1251), else why not.
std::string TextProblem(const std::string& text) {
  // NextCodePoint moves i past the character it decodes, so substr(start, i - start) is exactly
  // that character's bytes for the message.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = cp1251::NextCodePoint(text, i);
    if (cp == 0xFFFD) return "текст не в кодировке UTF-8";
    // A negative result means the code point has no cp1251 byte.
    if (cp1251::FromCodePoint(cp) < 0) return "символ «" + text.substr(start, i - start) + "» не печатается ККМ";
  }
  return {};
}

}  // namespace

// The first bad line stops parsing with *error set, and *check keeps whatever earlier lines
// already stored. A repeated scalar key keeps its last value, while each item line appends.
bool ParseCheckFile(const std::string& text, CheckFile* check, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Lets CR LF files parse like LF ones; otherwise the CR would end up in a name or in the
    // line's last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string key;
    // On a blank line, reading the first word fails. Past that, key is non-empty, so key[0]
    // exists. Only a first word that starts with '#' makes the line a comment.
    if (!(in >> key) || key[0] == '#') continue;
    auto fail = [&](const std::string& field, const std::string& why) {
      *error = "строка " + std::to_string(number) + (field.empty() ? "" : ", поле «" + field + "»") + ": " + why;
      return false;
    };
    // One number of the line: present, plain, within its range.
    auto number_field = [&](const std::string& field, int fraction, long long min, long long max, long long* value,
                            const std::string& range) {
      std::string word;
      if (!(in >> word)) return fail(field, "нет значения");
      // ParseScaled gets the larger magnitude of the two bounds as its limit (10000 for
      // -10000..10000), and min and max are checked afterwards. With fraction 3 the value counts
      // thousandths, so a quantity of 1.5 is stored as 1500.
      if (!ParseScaled(word, fraction, max > -min ? max : -min, value) || *value < min || *value > max)
        return fail(field, "«" + word + "» — нужно число " + range);
      return true;
    };
    auto text_field = [&](const std::string& field, std::string* out) {
      *out = Rest(in);
      const std::string problem = TextProblem(*out);
      return problem.empty() ? true : fail(field, problem);
    };
    if (key == "header") {
      // A bare header line stores an empty text, since Rest gives "" and TextProblem accepts it.
      if (!text_field("header", &check->header)) return false;
    } else if (key == "footer") {
      if (!text_field("footer", &check->footer)) return false;
    } else if (key == "item") {
      Item item;
      long long section = 0;
      if (!number_field("цена", 2, 0, kMaxMoney, &item.price, "от 0 до 21474836.47 с копейками") ||
          !number_field("количество", 3, 1, kMaxQuantity, &item.quantity, "от 0.001 до 2147483.647") ||
          !number_field("отдел", 0, 1, 99, &section, "от 1 до 99"))
        return false;
      item.section = int(section);
      std::string name = Rest(in);
      // A signed number before the name: the purchase's discount (+) or markup (-), percent.
      if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
        // Only a space ends the signed word. A word that ParseScaled rejects, such as "-Сок",
        // stays part of the name instead of failing the line.
        const std::string word = name.substr(0, name.find(' '));
        long long d = 0;
        // The limit is 100 times the allowed range, so "+150" parses to 15000 and gets the
        // discount message below rather than joining the name.
        if (ParseScaled(word, 2, kMaxPercent * 100, &d)) {
          if (d < -kMaxPercent || d > kMaxPercent) return fail("скидка", "«" + word + "» — нужно от -100 до +100 %");
          item.discount = d;
          item.has_discount = true;
          // When only spaces follow the signed word, the name becomes empty and the line fails
          // below.
          const auto next = name.find_first_not_of(' ', word.size());
          name = next == std::string::npos ? "" : name.substr(next);
        }
      }
      if (name.empty()) return fail("название", "нет названия товара");
      const std::string problem = TextProblem(name);
      if (!problem.empty()) return fail("название", problem);
      item.name = name;
      check->items.push_back(item);
    } else if (key == "cash") {
      if (!number_field("cash", 2, 0, kMaxMoney, &check->cash, "от 0 до 21474836.47")) return false;
    } else if (key == "noncash") {
      if (!number_field("noncash", 2, 0, kMaxMoney, &check->noncash, "от 0 до 21474836.47")) return false;
    } else if (key == "discount") {
      if (!number_field("discount", 2, -kMaxPercent, kMaxPercent, &check->discount, "от -100 до +100 (%)"))
        return false;
    } else if (key == "copies") {
      long long copies = 0;
      if (!number_field("copies", 0, 0, kMaxCopies, &copies, "от 0 до " + std::to_string(kMaxCopies))) return false;
      check->copies = int(copies);
    } else if (key == "type") {
      std::string a;
      if (!(in >> a) || (a != "sale" && a != "return" && a != "credit"))
        return fail("type", "нужно sale, return или credit");
      check->type = a;
    } else {
      return fail("", "неизвестное слово «" + key + "»");
    }
    std::string extra;
    // For item, header and footer, Rest has already consumed the whole line. Every other key must
    // have nothing after its value, so "cash 300 руб" fails.
    if (key != "item" && key != "header" && key != "footer" && (in >> extra))
      return fail(key, "лишнее «" + extra + "» в конце строки");
  }
  // A check with zero items passes here; main refuses it unless --empty is given.
  return true;
}

// fstat on the opened descriptor describes the file actually being read, not whatever the path
// names later.
bool ReadCheckFile(const std::string& path, std::string* text, std::string* error) {
  const int fd = ::open(path.c_str(), kOpenFlags);
  if (fd < 0) {
    *error = std::string("не открывается: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (fstat(fd, &st) != 0)
    *error = std::string("не читается: ") + std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    *error = "это не обычный файл";
  else if (st.st_size == 0)
    *error = "файл пуст";
  else if (std::size_t(st.st_size) > kMaxFileSize)
    *error = "файл больше 1 МиБ";
  else
    ok = true;
  if (ok) {
    text->assign(std::size_t(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text->size()) {
      const ssize_t n = ::read(fd, text->data() + got, text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      // EINTR is retried. End of file or any other error stops the loop with the bytes read so
      // far, and a file that shrank to nothing is reported as empty below.
      if (n <= 0) break;
      got += std::size_t(n);
    }
    text->resize(got);
    if (got == 0) {
      *error = "файл пуст";
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace vn::cli
