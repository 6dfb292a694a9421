// The sales buffer: the purchases and parameters of the check being prepared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vn {

struct Purchase {
  uint8_t Section = 0;
  uint32_t Price = 0;     // kopecks
  std::string Name;       // cp1251
  int32_t Discount = 0;   // hundredths of a percent; positive = discount, negative = markup
  uint32_t Quantity = 0;  // thousandths of a unit
};

struct SalesBuffer {
  static constexpr uint32_t kCapacity = 99;
  std::vector<Purchase> purchases;  // the first SalesCount entries are held
  uint32_t SalesCount = 0;
  int32_t CheckType = 0;  // 0 sale, 1 return, 2 credit
  int32_t DiscountValue = 0;
  uint32_t Cash = 0;
  uint32_t NonCash = 0;
  std::string Title;
  std::string Bottom;
};

}  // namespace vn
