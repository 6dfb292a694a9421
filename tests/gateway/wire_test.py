#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""A receipt and a display text sent through the register service put the same request bytes on
the wire as a host calling the library directly (the Python binding, ctypes)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.environ["VELLNORDA_PYTHON_BINDING"])
from support import Emulator, Gateway  # noqa: E402
import vellnorda  # noqa: E402

RECEIPT = {
    "items": [{"name": "Хлеб ржаной", "price": 45.90, "quantity": 2, "section": 1},
              {"name": "Сыр «Российский»", "price": 312.00, "quantity": 0.45, "section": 2, "discount": -5}],
    "cash": 500.00, "nonCash": 0, "discount": 3, "header": "ООО «Ромашка»", "footer": "Спасибо за покупку!",
}
DISPLAY = "Итого 91.80"


def contains_run(haystack, needle):
    return any(haystack[i:i + len(needle)] == needle for i in range(len(haystack) - len(needle) + 1))


class WireBytes(unittest.TestCase):
    def test_gateway_sends_what_a_direct_host_sends(self):
        direct = Emulator(trace=True)
        try:
            d = vellnorda.Driver()
            d.connect_device(direct.device)
            start = len(direct.trace_lines())
            d.clear_sales()
            d.set_clear_buf_mode(1)
            for item in RECEIPT["items"]:
                d.add_sale(item["name"], item["price"], item["quantity"], item["section"], item.get("discount"))
            d.set_return_mode(0)
            d.set_credit_mode(0)
            d.set_discount(RECEIPT["discount"])
            d.set_cash(RECEIPT["cash"])
            d.set_non_cash(RECEIPT["nonCash"])
            d.set_title(RECEIPT["header"])
            d.set_bottom(RECEIPT["footer"])
            d.check_print()
            expected = direct.trace_lines()[start:]
            start = len(direct.trace_lines())
            d.show_display(DISPLAY)
            expected_display = direct.trace_lines()[start:]
            d.disconnect()
        finally:
            direct.close()
        self.assertGreater(len(expected), 4)
        self.assertTrue(any(("20 " * 5).strip() in line for line in expected_display), expected_display)

        via = Emulator(trace=True)
        gw = Gateway(["--register", f"emu={via.device}"])
        try:
            code, _, answer = gw.post("emu", "receipt", RECEIPT, key="wire-1")
            self.assertEqual(code, 200, answer)
            sent = via.trace_lines()
            self.assertTrue(contains_run(sent, expected),
                            "direct:\n" + "\n".join(expected) + "\n\nthrough the gateway:\n" + "\n".join(sent))
            code, _, answer = gw.post("emu", "display", {"text": DISPLAY})
            self.assertEqual(code, 200, answer)
            sent = via.trace_lines()
            self.assertTrue(contains_run(sent, expected_display),
                            "direct:\n" + "\n".join(expected_display) + "\n\nthrough the gateway:\n" + "\n".join(sent))
        finally:
            gw.close()
            via.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
