# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""vellnorda: the НОРДА-02МК fiscal register driver (libVellNorda02MK.so / VellNorda02MK.dll)
from Python, through ctypes.

    import vellnorda
    kkm = vellnorda.Driver()                 # VELLNORDA_LIBRARY or the installed library
    kkm.connect(1)                           # COM1 (Linux: $VELLNORDA_PORTS/COM1 or /dev/ttyS0)
    kkm.add_sale("Хлеб", 45.50, 2, section=1)
    kkm.set_cash(100)
    kkm.check_print()
    kkm.disconnect()

Texts go to the driver as Windows-1251 bytes and come back as str. Numbers are checked before
the call: an integer outside the C int of the export (or its own range, such as a port number
0..255) or a float that is not a finite number raises ValueError, and a value of the wrong kind
TypeError; ctypes would otherwise wrap it (-4294962296 kopecks would become a deposit of 50.00). A failed call raises
VellNordaError with the driver's code and message (GetErrorCode, GetErrorMsg). The event
procedures are plain Python callables. The five exports with decorated names
("?StartWait@@YGHXZ" and the others) are found under those names; `raw` holds every export
as a ctypes function under its plain name.

Every call comes from one thread; events and the confirmation wait's ticks run on it.
"""
import ctypes
import ctypes.util
import decimal
import math
import numbers
import operator
import os
import sys

__version__ = "1.0.0.1"  # the project's version (CMakeLists.txt); the configure step checks they agree

__all__ = ["Driver", "VellNordaError", "EXPORTS", "ENCODING", "load_library"]

ENCODING = "cp1251"
_WINDOWS = sys.platform == "win32"
# stdcall on 32-bit Windows (WINFUNCTYPE), the C convention elsewhere.
_FUNCTYPE = ctypes.WINFUNCTYPE if _WINDOWS else ctypes.CFUNCTYPE

PrepareEvent = _FUNCTYPE(None, ctypes.c_int)                    # percent 0..100
ErrorEvent = _FUNCTYPE(None, ctypes.c_int, ctypes.c_char_p)     # code, message (cp1251)
QueryEvent = _FUNCTYPE(None)                                    # a request to the register starts
CloseCheckEvent = _FUNCTYPE(None)                               # a check or duplicate was printed
# POSIX extensions: plain C calls.
HostPump = ctypes.CFUNCTYPE(None)
ShowDialog = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p)
HideDialog = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


class RegisterStatus(ctypes.Structure):
    """VellNordaRegisterStatus of the header; `size` is set before the call."""
    _fields_ = [
        ("size", ctypes.c_int),
        ("model", ctypes.c_char * 64),
        ("factoryNumber", ctypes.c_int),
        ("version", ctypes.c_char * 32),
        ("shiftOpen", ctypes.c_int),
        ("shiftNumber", ctypes.c_int),
        ("checkCount", ctypes.c_int),
        ("drawerCash", ctypes.c_longlong),
        ("shiftTurnover", ctypes.c_longlong),
        ("clockDifference", ctypes.c_int),
        ("hardwareError", ctypes.c_int),
        ("hardwareErrorText", ctypes.c_char * 128),
        ("linkRetries", ctypes.c_int),
    ]


class DeviceInfo(ctypes.Structure):
    """VellNordaDeviceInfo of the header."""
    _fields_ = [("size", ctypes.c_int), ("model", ctypes.c_char * 64), ("factoryNumber", ctypes.c_int),
                ("version", ctypes.c_char * 32)]


class Counters(ctypes.Structure):
    """VellNordaCounters of the header: the register's counters around a fiscal document."""
    _fields_ = [("size", ctypes.c_int), ("document", ctypes.c_int), ("shiftNumber", ctypes.c_int),
                ("shiftOpen", ctypes.c_int), ("checkCount", ctypes.c_int), ("drawerCash", ctypes.c_longlong),
                ("shiftTurnover", ctypes.c_longlong)]


class Record(ctypes.Structure):
    """VellNordaRecord of the header: the document record of the connected register."""
    _fields_ = [("size", ctypes.c_int), ("state", ctypes.c_int), ("document", ctypes.c_int),
                ("inMemoryOnly", ctypes.c_int), ("letGo", ctypes.c_int), ("factoryNumber", ctypes.c_int),
                ("tag", ctypes.c_char * 64), ("copiesAsked", ctypes.c_int), ("copiesPrinted", ctypes.c_int),
                ("amount", ctypes.c_longlong), ("before", Counters), ("after", Counters)]


# VellNordaRecord's states.
RECORD_IN_FLIGHT, RECORD_UNSETTLED, RECORD_PRINTED, RECORD_NOT_PRINTED, RECORD_UNKNOWN = 0, 1, 2, 3, 4


# The document hook: (stage, counters, context) -> 0 at DOCUMENT_BEFORE or DOCUMENT_PRINT stops the
# document before it prints.
DocumentHook = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.POINTER(Counters), ctypes.c_void_p)
DOCUMENT_BEFORE, DOCUMENT_AFTER, DOCUMENT_PRINT = 0, 1, 2
DOCUMENT_CHECK, DOCUMENT_CASH, DOCUMENT_ZREPORT = 1, 2, 3

# VellNordaLastDocument's outcomes.
PRINTED, NOT_PRINTED, UNKNOWN = 1, 0, -1

_i, _d, _s = ctypes.c_int, ctypes.c_double, ctypes.c_char_p
_pi, _pd, _ps = ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_char_p)

# The 56 exports in ordinal order: (plain name, exported name, result, arguments).
EXPORTS = [
    ("CashInOut", "CashInOut", _i, [_i]),
    ("CheckPrint02MK", "?CheckPrint02MK@@YGHXZ", _i, []),
    ("CheckPrint", "CheckPrint", _i, []),
    ("CheckPrintEx", "CheckPrintEx", _i, [_i]),
    ("ClearIndicator", "ClearIndicator", _i, []),
    ("ConnectKKM", "ConnectKKM", _i, [_i]),
    ("DisconnectKKM", "DisconnectKKM", _i, []),
    ("Feed", "Feed", _i, [_i]),
    ("GetCashSum", "?GetCashSum@@YGHHPAN@Z", _i, [_i, _pd]),
    ("GetCheckCount", "GetCheckCount", _i, [_pi]),
    ("GetErrorCode", "GetErrorCode", _i, []),
    ("GetErrorMsg", "GetErrorMsg", _s, []),
    ("GetKKMNum", "GetKKMNum", _i, [_pi]),
    ("GetKKMVers", "GetKKMVers", _i, []),
    ("GetKLNum", "GetKLNum", _i, [_pi]),
    ("GetSmenaNum", "GetSmenaNum", _i, [_pi]),
    ("GetSmenaStatus", "GetSmenaStatus", _i, [_pi]),
    ("KKMPrintStr", "KKMPrintStr", _i, [_s]),
    ("KkmLock", "?KkmLock@@YGHXZ", _i, []),
    ("Lock", "Lock", _i, []),
    ("OpenMoneyBox", "OpenMoneyBox", _i, [_s]),
    ("PrintXReport", "PrintXReport", _i, [_s, _i]),
    ("PrintZReport", "PrintZReport", _i, [_s]),
    ("SetCasherPassword", "SetCasherPassword", _i, [_s]),
    ("SetChPrepareEvent", "SetChPrepareEvent", _i, [PrepareEvent]),
    ("SetCloseCheckEvent", "SetCloseCheckEvent", _i, [CloseCheckEvent]),
    ("SetErrorEvent", "SetErrorEvent", _i, [ErrorEvent]),
    ("SetProtocolDir", "SetProtocolDir", _i, [_s]),
    ("SetQueryEvent", "SetQueryEvent", _i, [QueryEvent]),
    ("SetSupplierCode", "SetSupplierCode", None, [_s]),
    ("StartWait", "?StartWait@@YGHXZ", _i, []),
    ("StopWait", "?StopWait@@YGHXZ", _i, []),
    ("UnLock", "UnLock", _i, []),
    ("cbAddSale", "cbAddSale", _i, [_s, _d, _d, _i]),
    ("cbAddSaleEx", "cbAddSaleEx", _i, [_s, _d, _d, _i, _d]),
    ("cbClearSales", "cbClearSales", _i, []),
    ("cbDeleteSale", "cbDeleteSale", _i, [_i]),
    ("cbGetBottom", "cbGetBottom", _i, [_ps]),
    ("cbGetCash", "cbGetCash", _d, []),
    ("cbGetClearBufMode", "cbGetClearBufMode", _i, []),
    ("cbGetCreditMode", "cbGetCreditMode", _i, []),
    ("cbGetDiscountValue", "cbGetDiscountValue", _d, []),
    ("cbGetNonCash", "cbGetNonCash", _d, []),
    ("cbGetReturnMode", "cbGetReturnMode", _i, []),
    ("cbGetSale", "cbGetSale", _i, [_i, _ps, _pd, _pd, _pi]),
    ("cbGetSalesCount", "cbGetSalesCount", _i, []),
    ("cbGetSum", "cbGetSum", _d, []),
    ("cbGetTitle", "cbGetTitle", _i, [_ps]),
    ("cbSetBottom", "cbSetBottom", _i, [_s]),
    ("cbSetCash", "cbSetCash", _i, [_d]),
    ("cbSetClearBufMode", "cbSetClearBufMode", _i, [_i]),
    ("cbSetCreditMode", "cbSetCreditMode", _i, [_i]),
    ("cbSetDiscountValue", "cbSetDiscountValue", _i, [_d]),
    ("cbSetNonCash", "cbSetNonCash", _i, [_d]),
    ("cbSetReturnMode", "cbSetReturnMode", _i, [_i]),
    ("cbSetTitle", "cbSetTitle", _i, [_s]),
]

# The Linux library's extensions (absent from the Windows DLL).
POSIX_EXTENSIONS = [
    ("VellNordaConnectDevice", _i, [_s]),
    ("VellNordaEventFd", _i, []),
    ("VellNordaDispatch", _i, []),
    ("VellNordaSetHostPump", _i, [HostPump]),
    ("VellNordaSetWaitDialog", _i, [ShowDialog, HideDialog]),
    ("VellNordaCancelWait", _i, []),
    ("VellNordaLastDocument", _i, [_pi, _pi, _pi]),
    ("VellNordaStatus", _i, [ctypes.POINTER(RegisterStatus)]),
    ("VellNordaProbeDevice", _i, [_s, ctypes.POINTER(DeviceInfo)]),
    ("VellNordaSetDocumentHook", _i, [DocumentHook, ctypes.c_void_p]),
    ("VellNordaLinkError", _i, [_pi, _ps]),
    ("VellNordaShowDisplay", _i, [_s]),
    ("VellNordaNewDocument", _i, [_s]),
    ("VellNordaReadRecord", _i, [ctypes.POINTER(Record)]),
]


class VellNordaError(Exception):
    """A driver call failed: `code` is GetErrorCode(), `message` GetErrorMsg() as str."""

    def __init__(self, function, code, message):
        super().__init__(f"{function}: error {code}: {message}")
        self.function, self.code, self.message = function, code, message


_INT_MIN, _INT_MAX = -2**31, 2**31 - 1


def _int(name, value, low=_INT_MIN, high=_INT_MAX):
    """`value` as an int within low..high; an integral float (2.0) counts as an integer."""
    if isinstance(value, float):
        if not value.is_integer():
            raise ValueError(f"{name}: {value!r} is not a whole number")
        value = int(value)
    value = operator.index(value)  # TypeError for anything that is not an integer
    if not low <= value <= high:
        raise ValueError(f"{name}: {value} is outside {low}..{high}")
    return value


def _real(name, value):
    """`value` as a finite float; the driver itself refuses amounts that do not fit their field."""
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{name}: {value!r} is not a number")
    try:
        result = float(value)
    except OverflowError:
        raise ValueError(f"{name}: {value} is too large") from None
    if not math.isfinite(result):
        raise ValueError(f"{name}: {value!r} is not a finite number")
    return result


def _encode(text):
    if text is None:
        return None
    return text if isinstance(text, bytes) else str(text).encode(ENCODING)


def _roubles(kopecks):
    """Kopecks as roubles, exactly: Decimal("12.50")."""
    return decimal.Decimal(kopecks).scaleb(-2).quantize(_KOPECK)


_KOPECK = decimal.Decimal("0.01")


def _decode(data):
    return "" if data is None else data.decode(ENCODING)


def load_library(path=None):
    """Loads the driver: `path`, else $VELLNORDA_LIBRARY, else the system's search. A library
    that cannot be loaded raises OSError saying where it was looked for and how to name it."""
    if path:
        source = "the path given to Driver()"
    elif os.environ.get("VELLNORDA_LIBRARY"):
        path, source = os.environ["VELLNORDA_LIBRARY"], "$VELLNORDA_LIBRARY"
    else:
        path = "VellNorda02MK.dll" if _WINDOWS else (ctypes.util.find_library("VellNorda02MK") or "libVellNorda02MK.so.1")
        source = "the system's library search"
    try:
        return (ctypes.WinDLL if _WINDOWS else ctypes.CDLL)(path)
    except OSError as e:
        raise OSError("vellnorda: the driver library %s (from %s) cannot be loaded: %s. Install the package "
                      "libvellnorda02mk1, or set VELLNORDA_LIBRARY to the library file, for example "
                      "VELLNORDA_LIBRARY=build/default/driver/libVellNorda02MK.so.1 in a built clone."
                      % (path, source, e)) from e


class _Raw:
    """Every export as a ctypes function under its plain name."""


class Driver:
    def __init__(self, path=None):
        self.lib = load_library(path)
        self.raw = _Raw()
        for plain, exported, restype, argtypes in EXPORTS:
            f = self.lib[exported]
            f.restype, f.argtypes = restype, argtypes
            setattr(self.raw, plain, f)
        self.has_posix_extensions = not _WINDOWS
        for name, restype, argtypes in POSIX_EXTENSIONS if self.has_posix_extensions else []:
            f = self.lib[name]
            f.restype, f.argtypes = restype, argtypes
            setattr(self.raw, name, f)
        self._callbacks = {}  # ctypes thunks must live as long as the driver may call them

    # --- errors -------------------------------------------------------------------------
    def error_code(self):
        return self.raw.GetErrorCode()

    def error_message(self):
        return _decode(self.raw.GetErrorMsg())

    def _ok(self, name, result):
        if result == 0:
            raise VellNordaError(name, self.error_code(), self.error_message())
        return result

    def _call(self, name, *args):
        return self._ok(name, getattr(self.raw, name)(*args))

    # --- connection, log, supplier code ---------------------------------------------------
    def connect(self, port):
        self._call("ConnectKKM", _int("port", port, 0, 255))

    def connect_device(self, path):
        """Linux: connect through a device path such as /dev/serial/by-id/..."""
        self._call("VellNordaConnectDevice", os.fsencode(path))

    def disconnect(self):
        self.raw.DisconnectKKM()

    def set_protocol_dir(self, directory):
        """The driver glues the file name to this text: end it with a path separator."""
        self.raw.SetProtocolDir(_encode(directory))

    def set_supplier_code(self, code):
        self.raw.SetSupplierCode(_encode(code))

    # --- events ---------------------------------------------------------------------------
    def _set_event(self, setter, functype, wrap, callback):
        thunk = functype()  # a null procedure switches the event off
        if callback is not None:
            def guarded(*args):
                try:
                    wrap(callback, *args)
                except Exception:  # an exception must not cross back into the driver
                    pass
            thunk = functype(guarded)
        getattr(self.raw, setter)(thunk)
        self._callbacks[setter] = thunk

    def on_prepare(self, callback):
        """callback(percent) while a check or a deposit is prepared; None switches it off."""
        self._set_event("SetChPrepareEvent", PrepareEvent, lambda f, p: f(p), callback)

    def on_error(self, callback):
        """callback(code, message) for every error the driver reports."""
        self._set_event("SetErrorEvent", ErrorEvent, lambda f, c, m: f(c, _decode(m)), callback)

    def on_query(self, callback):
        """callback() when a request to the register starts."""
        self._set_event("SetQueryEvent", QueryEvent, lambda f: f(), callback)

    def on_close_check(self, callback):
        """callback() once per printed check or duplicate."""
        self._set_event("SetCloseCheckEvent", CloseCheckEvent, lambda f: f(), callback)

    def clear_events(self):
        for setter in ("on_prepare", "on_error", "on_query", "on_close_check"):
            getattr(self, setter)(None)

    # --- fiscal operations ----------------------------------------------------------------
    def check_print(self):
        self._call("CheckPrint")

    def check_print_ex(self, copies):
        self._call("CheckPrintEx", _int("copies", copies))

    def check_print_confirmed(self):
        """CheckPrint02MK: the confirmation wait with the wait dialog, until it ends."""
        self._call("CheckPrint02MK")

    def start_wait(self):
        self._call("StartWait")

    def stop_wait(self):
        self.raw.StopWait()

    def cash_in_out(self, kopecks):
        """Deposit (zero or positive) or withdrawal (negative), in kopecks."""
        self._call("CashInOut", _int("kopecks", kopecks))

    def print_x_report(self, password, kind=0):
        self._call("PrintXReport", _encode(password), _int("kind", kind))

    def print_z_report(self, password):
        self._call("PrintZReport", _encode(password))

    # --- service ----------------------------------------------------------------------------
    def clear_indicator(self):
        self._call("ClearIndicator")

    def feed(self, lines):
        self._call("Feed", _int("lines", lines))

    def lock(self):
        self._call("Lock")

    def kkm_lock(self):
        self._call("KkmLock")

    def unlock(self):
        self._call("UnLock")

    def print_str(self, text):
        self._call("KKMPrintStr", _encode(text))

    def set_cashier_password(self, password):
        self._call("SetCasherPassword", _encode(password))

    def open_money_box(self, password):
        self._call("OpenMoneyBox", _encode(password))

    # --- information ------------------------------------------------------------------------
    def _out_int(self, name):
        value = ctypes.c_int(0)
        self._call(name, ctypes.byref(value))
        return value.value

    def kkm_number(self):
        return self._out_int("GetKKMNum")

    def kkm_version(self):
        """The register's software version times 100 (204 is 2.04)."""
        return self._call("GetKKMVers")

    def shift_number(self):
        return self._out_int("GetSmenaNum")

    def kl_number(self):
        return self._out_int("GetKLNum")

    def shift_open(self):
        return self._out_int("GetSmenaStatus") == 1

    def check_count(self):
        return self._out_int("GetCheckCount")

    def cash_sum(self):
        value = ctypes.c_double(0)
        self._call("GetCashSum", 0, ctypes.byref(value))
        return value.value

    # --- sales buffer -----------------------------------------------------------------------
    def add_sale(self, name, price, quantity, section, discount=None):
        """A purchase: price in roubles, quantity in units, discount (percent) optional."""
        price, quantity, section = _real("price", price), _real("quantity", quantity), _int("section", section)
        if discount is None:
            self._call("cbAddSale", _encode(name), price, quantity, section)
        else:
            self._call("cbAddSaleEx", _encode(name), price, quantity, section, _real("discount", discount))

    def delete_sale(self, position):
        self._call("cbDeleteSale", _int("position", position))

    def clear_sales(self):
        self.raw.cbClearSales()

    def sales_count(self):
        return self.raw.cbGetSalesCount()

    def get_sale(self, position):
        """(name, price, quantity, section) of the purchase at `position` (1 = first)."""
        name, price, quantity, section = ctypes.c_char_p(), ctypes.c_double(), ctypes.c_double(), ctypes.c_int()
        self._call("cbGetSale", _int("position", position), ctypes.byref(name), ctypes.byref(price), ctypes.byref(quantity),
                   ctypes.byref(section))
        return _decode(name.value), price.value, quantity.value, section.value

    def sales(self):
        return [self.get_sale(k) for k in range(1, self.sales_count() + 1)]

    def set_return_mode(self, on):
        self.raw.cbSetReturnMode(1 if on else 0)

    def return_mode(self):
        return self.raw.cbGetReturnMode() == 1

    def set_credit_mode(self, on):
        self.raw.cbSetCreditMode(1 if on else 0)

    def credit_mode(self):
        return self.raw.cbGetCreditMode() == 1

    def set_discount(self, percent):
        self._call("cbSetDiscountValue", _real("percent", percent))

    def discount(self):
        return self.raw.cbGetDiscountValue()

    def set_cash(self, roubles):
        self.raw.cbSetCash(_real("roubles", roubles))

    def cash(self):
        return self.raw.cbGetCash()

    def set_non_cash(self, roubles):
        self.raw.cbSetNonCash(_real("roubles", roubles))

    def non_cash(self):
        return self.raw.cbGetNonCash()

    def set_clear_buf_mode(self, on):
        self.raw.cbSetClearBufMode(1 if on else 0)

    def clear_buf_mode(self):
        return self.raw.cbGetClearBufMode() == 1

    def set_title(self, text):
        self.raw.cbSetTitle(_encode(text))

    def title(self):
        text = ctypes.c_char_p()
        self.raw.cbGetTitle(ctypes.byref(text))
        return _decode(text.value)

    def set_bottom(self, text):
        self.raw.cbSetBottom(_encode(text))

    def bottom(self):
        text = ctypes.c_char_p()
        self.raw.cbGetBottom(ctypes.byref(text))
        return _decode(text.value)

    def total(self):
        """The check's total in roubles (cbGetSum)."""
        return self.raw.cbGetSum()

    # --- the confirmation wait in the host's own loop (Linux) -------------------------------
    def event_fd(self):
        """A descriptor that becomes readable when a driver timer is due."""
        return self.raw.VellNordaEventFd()

    def dispatch(self):
        """Runs the due driver timers on this thread; returns how many ran."""
        return self.raw.VellNordaDispatch()

    def set_host_pump(self, pump):
        thunk = HostPump(pump) if pump is not None else HostPump()
        self.raw.VellNordaSetHostPump(thunk)
        self._callbacks["pump"] = thunk

    def set_wait_dialog(self, show, hide):
        """show(caption, text, button) -> any object; hide(that object). None: headless."""
        if show is None or hide is None:
            self.raw.VellNordaSetWaitDialog(ShowDialog(), HideDialog())
            self._callbacks["dialog"] = None
            return
        dialogs = {}
        serial = [0]

        def show_thunk(caption, text, button):
            serial[0] += 1  # the driver gets a non-null number; the object stays here
            dialogs[serial[0]] = show(_decode(caption), _decode(text), _decode(button))
            return serial[0]

        def hide_thunk(handle):
            hide(dialogs.pop(handle, None))

        thunks = (ShowDialog(show_thunk), HideDialog(hide_thunk))
        self.raw.VellNordaSetWaitDialog(*thunks)
        self._callbacks["dialog"] = thunks

    def cancel_wait(self):
        self.raw.VellNordaCancelWait()

    def last_document(self):
        """(outcome, shift number, check count) of the last fiscal export: outcome PRINTED,
        NOT_PRINTED or UNKNOWN; None when no fiscal export has run."""
        outcome, shift, checks = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        if not self.raw.VellNordaLastDocument(ctypes.byref(outcome), ctypes.byref(shift), ctypes.byref(checks)):
            return None
        return outcome.value, shift.value, checks.value

    def new_document(self, tag=""):
        """The next fiscal export is a new document (no retry matching); `tag` goes into its record."""
        self.raw.VellNordaNewDocument(_encode(tag))

    def record(self):
        """The connected register's document record as a dict, None when it has none."""
        r = Record()
        r.size = ctypes.sizeof(r)
        if not self.raw.VellNordaReadRecord(ctypes.byref(r)):
            return None

        def counters(c):
            return {"shiftNumber": c.shiftNumber, "shiftOpen": bool(c.shiftOpen), "checkCount": c.checkCount,
                    "drawerCash": c.drawerCash, "shiftTurnover": c.shiftTurnover}
        return {"state": r.state, "document": r.document, "inMemoryOnly": bool(r.inMemoryOnly),
                "letGo": bool(r.letGo), "factoryNumber": r.factoryNumber, "tag": _decode(r.tag),
                "copiesAsked": r.copiesAsked, "copiesPrinted": r.copiesPrinted, "amount": r.amount,
                "before": counters(r.before), "after": counters(r.after)}

    def link_error(self):
        """(link code, its text as str) behind the current error: what the register or the line
        said; code 0 when the last call succeeded or its error came from elsewhere."""
        code, text = ctypes.c_int(), ctypes.c_char_p()
        self.raw.VellNordaLinkError(ctypes.byref(code), ctypes.byref(text))
        return code.value, _decode(text.value or b"")

    def show_display(self, text):
        """Shows `text` on the customer display (its first 16 cp1251 bytes; empty blanks it)."""
        self._ok("VellNordaShowDisplay", self.raw.VellNordaShowDisplay(_encode(text)))

    def status(self):
        """The register's status as a dict with the service's keys: texts as str, amounts
        (drawerCash, shiftTurnover) in roubles as decimal.Decimal with two places."""
        s = RegisterStatus()
        s.size = ctypes.sizeof(RegisterStatus)
        self._ok("VellNordaStatus", self.raw.VellNordaStatus(ctypes.byref(s)))
        return {
            "model": _decode(s.model), "factoryNumber": s.factoryNumber, "version": _decode(s.version),
            "shiftOpen": bool(s.shiftOpen), "shiftNumber": s.shiftNumber, "checkCount": s.checkCount,
            "drawerCash": _roubles(s.drawerCash), "shiftTurnover": _roubles(s.shiftTurnover),
            "clockDifference": s.clockDifference,
            "hardwareError": s.hardwareError, "hardwareErrorText": _decode(s.hardwareErrorText),
            "linkRetries": s.linkRetries,
        }

    def probe_device(self, path):
        """{"model", "factoryNumber", "version"} of the register at `path` (one read-only identity
        query on a port of its own), or None when no register answered there."""
        info = DeviceInfo()
        info.size = ctypes.sizeof(DeviceInfo)
        if not self.raw.VellNordaProbeDevice(_encode(path), ctypes.byref(info)):
            return None
        return {"model": _decode(info.model), "factoryNumber": info.factoryNumber, "version": _decode(info.version)}
