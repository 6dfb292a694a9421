// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Sequences of sales-buffer calls with fuzzed texts, positions and amounts, through the
// exported functions: no crash, the count stays within the capacity, reads agree with it,
// and a call that fails leaves the buffer as it was.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VellNorda02MK.h"
#include "driver/core/driver.h"
#include "fuzz/fuzz_wire.h"

namespace {

// Every field the exported getters show. The defaulted == compares all of them, so a failed call
// that changes any one of them, the texts included, is caught.
struct Snapshot {
  int count;
  double cash, noncash, discount;
  int ret, credit;
  std::string title, bottom;
  bool operator==(const Snapshot&) const = default;
};

// The getters hand back pointers into the driver's texts. Building std::string from them copies
// the text, so the snapshot keeps its value after later calls change the buffer.
Snapshot Take() {
  const char* t = nullptr;
  const char* b = nullptr;
  cbGetTitle(&t);
  cbGetBottom(&b);
  Snapshot s{
      cbGetSalesCount(), cbGetCash(), cbGetNonCash(), cbGetDiscountValue(), cbGetReturnMode(), cbGetCreditMode(), t, b};
  return s;
}

// Four input bytes read low byte first; bytes the input lacks read as 0. For example 01 00 00 80
// gives 0x80000001, a negative int, so positions and modes also get tested with negative values.
int Int(vn::fuzz::InputReader& in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(in.Byte()) << (8 * i);
  return int(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vn::fuzz::InputReader in(data, size);
  vn::fuzz::Bench bench(in);  // the log goes nowhere
  // The buffer and clear mode are reset at the start and again at the end, so each input begins
  // from an empty buffer whatever the previous input left.
  vn::Driver().sales = {};
  vn::Driver().ClearBufMode = true;
  // At most 400 operations per input, fewer when the input runs out. The first byte of each step,
  // modulo 15, picks the call.
  for (int step = 0; step < 400 && !in.empty(); ++step) {
    const Snapshot before = Take();
    // Starts at 1 so calls that return nothing, such as clear and the setters, are only held to
    // the count range and not to the unchanged-state rule.
    int ok = 1;
    switch (in.Byte() % 15) {
      case 0: {
        const std::string n = in.Text();
        const double p = in.Double(), q = in.Double();
        ok = cbAddSale(n.c_str(), p, q, Int(in));
        break;
      }
      case 1: {
        const std::string n = in.Text();
        const double p = in.Double(), q = in.Double();
        const int s = Int(in);
        ok = cbAddSaleEx(n.c_str(), p, q, s, in.Double());
        break;
      }
      case 2:
        ok = cbDeleteSale(Int(in));
        break;
      case 3:
        cbClearSales();
        break;
      case 4: {
        const char* name = nullptr;
        double p = 0, q = 0;
        int s = 0;
        const int pos = Int(in);
        ok = cbGetSale(pos, &name, &p, &q, &s);
        // A successful read must name a position from 1 to the count before the call and give a
        // non-null name, a status of 0..255 and non-negative price and quantity. The form !(p >=
        // 0) also rejects NaN.
        if (ok && (!name || pos < 1 || pos > before.count || s < 0 || s > 255 || !(p >= 0) || !(q >= 0))) std::abort();
        // Walking the whole name lets a sanitizer catch a text that is not terminated or no longer
        // valid.
        if (ok) (void)std::strlen(name);
        break;
      }
      case 5:
        ok = cbSetDiscountValue(in.Double());
        break;
      case 6:
        cbSetCash(in.Double());
        break;
      case 7:
        cbSetNonCash(in.Double());
        break;
      case 8:
        cbSetReturnMode(Int(in));
        break;
      case 9:
        cbSetCreditMode(Int(in));
        break;
      case 10: {
        const std::string t = in.Text();
        cbSetTitle(t.c_str());
        break;
      }
      case 11: {
        const std::string t = in.Text();
        cbSetBottom(t.c_str());
        break;
      }
      case 12: {
        const double sum = cbGetSum();
        if (std::isnan(sum)) std::abort();
        break;
      }
      case 13:
        cbSetClearBufMode(Int(in));
        break;
      case 14: {  // many purchases at once, to reach the capacity
        const int n = in.Byte();
        for (int k = 0; k < n; ++k) cbAddSale("x", 1.0, 1.0, 1);
        // Up to 255 adds whose results are ignored. For example, with 90 purchases and n = 20 the
        // count must stop at 99.
        if (cbGetSalesCount() != std::min(99, before.count + n)) std::abort();  // the 100th is refused
        break;
      }
    }
    const Snapshot after = Take();
    if (after.count < 0 || after.count > 99) std::abort();
    if (!ok && !(after == before)) std::abort();
  }
  vn::Driver().sales = {};
  return 0;
}
