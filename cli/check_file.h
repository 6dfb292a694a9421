// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The check file of the command-line host (docs/cli.md): one line per item, UTF-8.
//
//   # comment
//   header   ООО "Ромашка"
//   footer   Спасибо за покупку!
//   item     25.50 2 1 Хлеб ржаной          price, quantity, section (1–99), name
//   item     99,90 1,5 2 +5 Сыр             a signed percent before the name: +5 discount, -5 markup
//   cash     300
//   noncash  0
//   discount 3                              on the whole check, percent: +3 discount, -3 markup
//   type     sale | return | credit
//   copies   1                              duplicates after the check (0–10)
//
// Every number is checked here, before any port is opened; an error names the line and the field.
#pragma once

#include <string>
#include <vector>

namespace vn::cli {

struct Item {
  std::string name;        // UTF-8
  long long price = 0;     // kopecks
  long long quantity = 0;  // thousandths
  long long discount = 0;  // hundredths of a percent: positive discount, negative markup
  int section = 1;
  bool has_discount = false;
};

struct CheckFile {
  std::vector<Item> items;
  std::string header, footer;                     // UTF-8
  long long cash = 0, noncash = 0, discount = 0;  // kopecks, kopecks, hundredths of a percent
  std::string type = "sale";
  int copies = 0;
};

constexpr int kMaxCopies = 10;
constexpr long long kMaxMoney = 2147483647;  // kopecks: what the register's 32-bit fields hold

// Parses the text; false with a message naming the line and the field on an error.
bool ParseCheckFile(const std::string& text, CheckFile* check, std::string* error);

// Reads a check file: a regular file, not empty, at most 1 MiB. False with a message otherwise.
bool ReadCheckFile(const std::string& path, std::string* text, std::string* error);

}  // namespace vn::cli
