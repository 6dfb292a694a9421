#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Tests of vellnorda.py against the real library and a register on a pseudo-terminal.

Run through tests/bindings/with_emulator.py, which sets VELLNORDA_PORTS, VELLNORDA_COM and
VELLNORDA_EMULATOR_PID; VELLNORDA_LIBRARY names the library. Plain asserts, no pytest.
"""
import decimal
import os
import select
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vellnorda  # noqa: E402

kkm = vellnorda.Driver()
PORT = int(os.environ["VELLNORDA_COM"])


def test_every_export_resolves_by_its_exported_name():
    assert len(vellnorda.EXPORTS) == 56
    assert len({exported for _, exported, _, _ in vellnorda.EXPORTS}) == 56
    for plain, exported, _, _ in vellnorda.EXPORTS:
        assert getattr(kkm.raw, plain) is not None, exported
    assert kkm.raw.StopWait() == 1  # "?StopWait@@YGHXZ"


def test_messages_come_back_as_text_and_errors_as_exceptions():
    assert kkm.error_code() == 0
    assert kkm.error_message() == "Операция успешно завершена"
    events = []
    kkm.on_error(lambda code, message: events.append((code, message)))
    try:
        kkm.get_sale(1)
        raise AssertionError("cbGetSale(1) on an empty buffer succeeded")
    except vellnorda.VellNordaError as e:
        assert (e.code, e.message) == (10, "Покупки с таким номером в КЛ нет"), e
    kkm.on_error(None)
    assert events == [(10, "Покупки с таким номером в КЛ нет")]


def test_an_event_that_raises_does_not_reach_the_driver():
    kkm.on_error(lambda code, message: 1 / 0)
    try:
        kkm.set_discount(150)
    except vellnorda.VellNordaError as e:
        assert e.code == 19
    kkm.on_error(None)


def test_the_sales_buffer_keeps_cp1251_names():
    kkm.clear_sales()
    kkm.add_sale("Хлеб «Бородинский»", 45.5, 2, 1)
    kkm.add_sale("Сыр", 310, 0.25, 2, discount=10)
    kkm.set_title("Магазин №1")
    assert kkm.sales() == [("Хлеб «Бородинский»", 45.5, 2.0, 1), ("Сыр", 310.0, 0.25, 2)]
    assert kkm.title() == "Магазин №1"
    assert abs(kkm.total() - 160.75) < 0.005
    kkm.clear_sales()
    kkm.set_title("")


def test_a_check_prints_with_its_events():
    kkm.connect(PORT)
    assert kkm.kkm_number() == 123
    assert kkm.kkm_version() == 204
    seen = {"percent": [], "query": 0, "closed": 0}
    kkm.on_prepare(seen["percent"].append)
    kkm.on_query(lambda: seen.__setitem__("query", seen["query"] + 1))
    kkm.on_close_check(lambda: seen.__setitem__("closed", seen["closed"] + 1))
    kkm.add_sale("Молоко", 89.9, 1, 1)
    kkm.set_cash(100)
    kkm.set_bottom("Спасибо за покупку")
    kkm.new_document("job-1")  # a new document whatever it resembles
    kkm.check_print()
    kkm.clear_events()
    assert kkm.last_document() == (vellnorda.PRINTED, 1, 1)
    assert kkm.record() is None  # an outcome known at once leaves no record behind
    assert seen["query"] == 1 and seen["closed"] == 1, seen
    assert seen["percent"][-1] == 100, seen
    assert kkm.check_count() == 1
    assert kkm.shift_open()
    assert abs(kkm.cash_sum() - 89.9) < 0.005  # "?GetCashSum@@YGHHPAN@Z"
    assert kkm.sales_count() == 0  # emptied after the check
    # The service's keys and unit: roubles with two places, exactly (89.90, not 8990 kopecks).
    status = kkm.status()
    assert status["drawerCash"] == decimal.Decimal("89.90") and str(status["drawerCash"]) == "89.90", status
    assert str(status["shiftTurnover"]) == "89.90" and status["checkCount"] == 1, status


def test_a_library_that_does_not_load_names_vellnorda_library():
    for args, env, shown in [(("/nonexistent/libVellNorda02MK.so.1",), {}, "the path given to Driver()"),
                             ((), {"VELLNORDA_LIBRARY": "/nonexistent/lib.so"}, "$VELLNORDA_LIBRARY")]:
        saved = os.environ.get("VELLNORDA_LIBRARY")
        os.environ.update(env)
        try:
            vellnorda.Driver(*args)
            raise AssertionError("a missing library loaded")
        except OSError as e:
            assert "VELLNORDA_LIBRARY" in str(e) and shown in str(e) and "/nonexistent/" in str(e), e
        finally:
            os.environ["VELLNORDA_LIBRARY"] = saved
    assert vellnorda.__version__.count(".") == 3


# Arguments ctypes would wrap or pass on unchecked: refused before any call, nothing changes.
BAD_ARGUMENTS = [
    ("cash_in_out", (-4294962296,), ValueError),  # wrapped, it was a deposit of 50.00
    ("cash_in_out", (2**31,), ValueError),
    ("cash_in_out", (-2**31 - 1,), ValueError),
    ("cash_in_out", (12.5,), ValueError),
    ("cash_in_out", ("100",), TypeError),
    ("check_print_ex", (2**32 + 1,), ValueError),
    ("feed", (2**40,), ValueError),
    ("print_x_report", ("", 2**32), ValueError),
    ("connect", (256,), ValueError),  # COM0 to COM255
    ("connect", (-1,), ValueError),
    ("add_sale", ("Хлеб", float("nan"), 1, 1), ValueError),
    ("add_sale", ("Хлеб", 1, float("inf"), 1), ValueError),
    ("add_sale", ("Хлеб", 10**400, 1, 1), ValueError),
    ("add_sale", ("Хлеб", 1, 1, 2**32 + 1), ValueError),
    ("add_sale", ("Хлеб", 1, 1, 1, float("-inf")), ValueError),
    ("add_sale", ("Хлеб", "1", 1, 1), TypeError),
    ("delete_sale", (2**32 + 1,), ValueError),
    ("get_sale", (-2**33,), ValueError),
    ("set_discount", (float("nan"),), ValueError),
    ("set_cash", (float("inf"),), ValueError),
    ("set_non_cash", (-float("inf"),), ValueError),
]


def test_arguments_out_of_range_raise_before_the_driver_is_called():
    drawer, checks = kkm.cash_sum(), kkm.check_count()
    kkm.add_sale("Хлеб", 10, 1, 1)
    sales, cash = kkm.sales(), kkm.cash()
    for method, args, error in BAD_ARGUMENTS:
        try:
            getattr(kkm, method)(*args)
        except error:
            pass
        else:
            raise AssertionError(f"{method}{args!r} did not raise {error.__name__}")
    assert kkm.sales() == sales and kkm.cash() == cash
    assert kkm.cash_sum() == drawer and kkm.check_count() == checks, "nothing reached the register"
    kkm.cash_in_out(5000.0)  # a whole number given as a float still counts
    assert abs(kkm.cash_sum() - drawer - 50) < 0.005
    kkm.clear_sales()


def test_the_confirmation_wait_runs_in_a_host_loop():
    kkm.add_sale("Чай", 120, 1, 1)
    kkm.set_cash(120)
    closed = []
    kkm.on_close_check(lambda: closed.append(1))
    kkm.start_wait()  # "?StartWait@@YGHXZ": the register waits for [ИТОГ]
    os.kill(int(os.environ["VELLNORDA_EMULATOR_PID"]), signal.SIGUSR1)  # the operator presses it
    fd = kkm.event_fd()
    for _ in range(200):  # a bound on passes, not on time
        if closed:
            break
        if select.select([fd], [], [], 1.0)[0]:
            kkm.dispatch()
    kkm.on_close_check(None)
    assert closed == [1], kkm.error_message()
    assert kkm.error_code() == 0
    assert kkm.check_count() == 2


def test_the_customer_display_shows_a_text():
    kkm.show_display("Итого 91.80")
    assert kkm.link_error() == (0, "Операция выполнена без ошибок")
    kkm.show_display("")


def test_a_failure_carries_the_register_error():
    kkm.set_return_mode(True)
    kkm.add_sale("Возврат", 100000, 1, 1)
    try:
        kkm.check_print()
        raise AssertionError("a refund above the drawer succeeded")
    except vellnorda.VellNordaError as e:
        assert e.code == 20 and e.message == "Недостаточно наличных в кассе", e
        code, text = kkm.link_error()
        assert code == 19 and text, (code, text)
    kkm.clear_sales()
    kkm.set_return_mode(False)
    kkm.disconnect()


if __name__ == "__main__":
    failed = 0
    for name, test in [(n, f) for n, f in list(globals().items()) if n.startswith("test_")]:
        try:
            test()
            print(f"ok   {name}")
        except Exception as e:  # report every test, then fail the run
            failed += 1
            print(f"FAIL {name}: {e!r}")
    sys.exit(1 if failed else 0)
