// The check description file of the command-line host: one line per item, UTF-8.
//
//   # comment
//   header  ООО "Ромашка"
//   footer  Спасибо за покупку!
//   item    25.50 2 1 Хлеб ржаной          price, quantity, section, name
//   item    99.90 1.5 2 -5 Сыр             ... with a discount (%) before the name when signed
//   cash    300
//   noncash 0
//   discount 3                              on the whole check, % (negative: markup)
//   type    sale | return | credit
//   copies  1                               duplicates after the check
#pragma once

#include <string>
#include <vector>

namespace vn::cli {

struct Item {
  std::string name;  // UTF-8
  double price = 0, quantity = 0, discount = 0;
  int section = 1;
  bool has_discount = false;
};

struct CheckFile {
  std::vector<Item> items;
  std::string header, footer;  // UTF-8
  double cash = 0, noncash = 0, discount = 0;
  std::string type = "sale";
  int copies = 0;
};

// Parses the text; false with a message naming the line on an error.
bool ParseCheckFile(const std::string& text, CheckFile* check, std::string* error);

}  // namespace vn::cli
