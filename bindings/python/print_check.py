#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Prints one sale check through vellnorda.py.

    VELLNORDA_PORTS=/dev/vellnorda python3 print_check.py 1
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vellnorda  # noqa: E402


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else int(os.environ.get("VELLNORDA_COM", "1"))
    kkm = vellnorda.Driver()
    kkm.on_error(lambda code, message: print(f"ошибка {code}: {message}", file=sys.stderr))
    kkm.on_close_check(lambda: print("чек напечатан"))
    try:
        kkm.connect(port)
        print(f"ККМ №{kkm.kkm_number()}, версия ПО {kkm.kkm_version() / 100:.2f}")
        kkm.add_sale("Кофе", 150.00, 2, section=1)
        kkm.add_sale("Круассан", 95.50, 1, section=2, discount=5)
        kkm.set_cash(500)
        kkm.set_title("Кофейня «Норда»")
        kkm.set_bottom("Спасибо!")
        print(f"итог {kkm.total():.2f}")
        kkm.check_print()
    except vellnorda.VellNordaError as e:
        print(e, file=sys.stderr)
        return 1
    finally:
        kkm.disconnect()
        kkm.clear_events()
    return 0


if __name__ == "__main__":
    sys.exit(main())
