// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
/* VellNorda02MK — driver of the НОРДА-02МК fiscal cash register.
 *
 * All texts are zero-terminated Windows-1251 bytes. Integers are 32-bit, amounts are doubles.
 * Functions return 1 for success and 0 for failure unless noted; after a failure GetErrorCode()
 * and GetErrorMsg() tell why. Every call comes from one thread, the host's window thread.
 */
#ifndef VELLNORDA02MK_H
#define VELLNORDA02MK_H

#if defined(_WIN32) && !defined(_WIN64)
#define VN_STDCALL __stdcall
#elif defined(_WIN32)
#define VN_STDCALL
#else
#define VN_STDCALL
#endif

#if defined(_WIN32)
#define VN_IMPORT __declspec(dllimport)
#else
#define VN_IMPORT
#endif

#ifndef VN_API
#define VN_API VN_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Host event procedures. */
typedef void(VN_STDCALL* TChPrepareEvent)(int percent); /* 0..100 while a check is prepared */
typedef void(VN_STDCALL* TErrorEvent)(int code, const char* message);
typedef void(VN_STDCALL* TQueryEvent)(void);      /* a request to the register starts */
typedef void(VN_STDCALL* TCloseCheckEvent)(void); /* a check or duplicate was printed */

/* Connection and errors */
VN_API int VN_STDCALL ConnectKKM(int port);
VN_API int VN_STDCALL DisconnectKKM(void);
VN_API int VN_STDCALL GetErrorCode(void);
VN_API const char* VN_STDCALL GetErrorMsg(void);
VN_API int VN_STDCALL SetProtocolDir(const char* directory);

/* Events and supplier code */
VN_API int VN_STDCALL SetChPrepareEvent(TChPrepareEvent event);
VN_API int VN_STDCALL SetErrorEvent(TErrorEvent event);
VN_API int VN_STDCALL SetQueryEvent(TQueryEvent event);
VN_API int VN_STDCALL SetCloseCheckEvent(TCloseCheckEvent event);
VN_API void VN_STDCALL SetSupplierCode(const char* code);

/* Fiscal operations */
VN_API int VN_STDCALL CheckPrint(void);
VN_API int VN_STDCALL CheckPrintEx(int copies);
VN_API int VN_STDCALL CashInOut(int kopecks);
VN_API int VN_STDCALL PrintXReport(const char* password, int kind);
VN_API int VN_STDCALL PrintZReport(const char* password);

/* Service */
VN_API int VN_STDCALL ClearIndicator(void);
VN_API int VN_STDCALL Feed(int lines);
VN_API int VN_STDCALL Lock(void);
VN_API int VN_STDCALL UnLock(void);
VN_API int VN_STDCALL KKMPrintStr(const char* text);
VN_API int VN_STDCALL SetCasherPassword(const char* password);
VN_API int VN_STDCALL OpenMoneyBox(const char* password);

/* Information */
VN_API int VN_STDCALL GetKKMNum(int* number);
VN_API int VN_STDCALL GetKKMVers(void);
VN_API int VN_STDCALL GetSmenaNum(int* number);
VN_API int VN_STDCALL GetKLNum(int* number);
VN_API int VN_STDCALL GetSmenaStatus(int* open);
VN_API int VN_STDCALL GetCheckCount(int* count);

/* Sales buffer */
VN_API int VN_STDCALL cbAddSale(const char* name, double price, double quantity, int section);
VN_API int VN_STDCALL cbAddSaleEx(const char* name, double price, double quantity, int section, double discount);
VN_API int VN_STDCALL cbDeleteSale(int position);
VN_API int VN_STDCALL cbClearSales(void);
VN_API int VN_STDCALL cbGetSalesCount(void);
VN_API int VN_STDCALL cbGetSale(int position, const char** name, double* price, double* quantity, int* section);
VN_API int VN_STDCALL cbSetReturnMode(int mode);
VN_API int VN_STDCALL cbGetReturnMode(void);
VN_API int VN_STDCALL cbSetCreditMode(int mode);
VN_API int VN_STDCALL cbGetCreditMode(void);
VN_API int VN_STDCALL cbSetDiscountValue(double percent);
VN_API double VN_STDCALL cbGetDiscountValue(void);
VN_API int VN_STDCALL cbSetCash(double amount);
VN_API double VN_STDCALL cbGetCash(void);
VN_API int VN_STDCALL cbSetNonCash(double amount);
VN_API double VN_STDCALL cbGetNonCash(void);
VN_API int VN_STDCALL cbSetClearBufMode(int mode);
VN_API int VN_STDCALL cbGetClearBufMode(void);
VN_API int VN_STDCALL cbSetTitle(const char* text);
VN_API int VN_STDCALL cbGetTitle(const char** text);
VN_API int VN_STDCALL cbSetBottom(const char* text);
VN_API int VN_STDCALL cbGetBottom(const char** text);
VN_API double VN_STDCALL cbGetSum(void);

#if !defined(_WIN32)
/* POSIX extensions (the Linux library only). */
VN_API int VellNordaConnectDevice(const char* path);
/* The confirmation wait in a host's own loop: poll VellNordaEventFd() for reading and call
 * VellNordaDispatch() when it is readable; it runs the due driver timers on the calling thread. */
VN_API int VellNordaEventFd(void);
VN_API int VellNordaDispatch(void);
/* Called on every pass of CheckPrint02MK's loop so the host's windows stay alive; null removes it. */
VN_API int VellNordaSetHostPump(void (*pump)(void));
/* The host draws the wait dialog (cp1251 texts); null functions: the wait runs headless. */
VN_API int VellNordaSetWaitDialog(void* (*show)(const char* caption, const char* text, const char* button),
                                  void (*hide)(void* dialog));
/* What the wait dialog's button and close box call: cancels the wait (error 34). */
VN_API int VellNordaCancelWait(void);

/* The truth about the last fiscal export (check, deposit/withdrawal, X or Z report): *outcome is
 * VELLNORDA_PRINTED, VELLNORDA_NOT_PRINTED or VELLNORDA_UNKNOWN (the line died after the print
 * command and the register could not be asked: the next export settles it; or the counters moved
 * otherwise than the document moves them: only the tape can tell, see VellNordaReadRecord), with
 * the register's shift number and the shift's check count that prove it (0 where they were not
 * read). A new process reports the record it read from the file at its ConnectKKM.
 * Returns 0 when no fiscal export has run since the library was loaded. Null pointers are skipped. */
#define VELLNORDA_PRINTED 1
#define VELLNORDA_NOT_PRINTED 0
#define VELLNORDA_UNKNOWN (-1)
VN_API int VellNordaLastDocument(int* outcome, int* shiftNumber, int* checkCount);

/* The link code behind the driver's current error (GetErrorCode): what the register or the line
 * said that the error code was reported for, as the protocol log shows it after "kkm:", and its
 * text (cp1251, library storage). 0 when the last call succeeded or its error did not come from
 * the register or the line. Returns 1 when the code is not 0, 0 when it is (or when another
 * thread holds the driver). Null pointers are skipped. */
VN_API int VellNordaLinkError(int* code, const char** text);

/* Shows a text (cp1251) on the customer display: its bytes up to its end or the 16th byte, then
 * spaces; a null or empty text blanks it like ClearIndicator. 1 on success, 0 on failure (the
 * error state tells why, as for ClearIndicator). */
VN_API int VellNordaShowDisplay(const char* text);

/* The register's status in one call. The caller sets `size` to sizeof(VellNordaRegisterStatus)
 * (older, smaller structs are filled up to their size). Texts are cp1251. Returns 1 when the
 * register answered every query; 0 otherwise (GetErrorCode/GetErrorMsg tell why; the fields
 * read so far are filled). */
typedef struct VellNordaRegisterStatus {
  int size;       /* sizeof(VellNordaRegisterStatus), set by the caller */
  char model[64]; /* "НОРДА-02МК" as the register names itself */
  int factoryNumber;
  char version[32]; /* the register's software version as it reports it, "2.05" */
  int shiftOpen;    /* 1 open, 0 closed */
  int shiftNumber;
  int checkCount;              /* checks in the shift */
  long long drawerCash;        /* kopecks, signed */
  long long shiftTurnover;     /* kopecks */
  int clockDifference;         /* seconds, register clock minus this computer's */
  int hardwareError;           /* driver code of the register's hardware error, 0 none */
  char hardwareErrorText[128]; /* its text, empty when none */
  int linkRetries;             /* repeated attempts of the link since connect */
} VellNordaRegisterStatus;
VN_API int VellNordaStatus(VellNordaRegisterStatus* status);

/* Asks the device at `path` who it is with one read-only identity query, on a port of its own
 * (the connected register, if any, is not touched; nothing is sent that could change the
 * device's state: no connect, no disconnect). Returns 1 when a register answered (info filled),
 * 0 otherwise: GetErrorCode()/GetErrorMsg() tell why (1 with a text that says busy or missing,
 * 2 when nothing answered). The caller sets info->size. */
typedef struct VellNordaDeviceInfo {
  int size;       /* sizeof(VellNordaDeviceInfo), set by the caller */
  char model[64]; /* cp1251 */
  int factoryNumber;
  char version[32];
} VellNordaDeviceInfo;
VN_API int VellNordaProbeDevice(const char* path, VellNordaDeviceInfo* info);

/* The document hook, for a host that keeps its own journal of fiscal documents (checks,
 * deposits and withdrawals, Z reports). The export calls it with the register's counters:
 * - VELLNORDA_DOCUMENT_BEFORE: the counters read before the document, when nothing of it has
 *   been sent yet: the host writes its record;
 * - VELLNORDA_DOCUMENT_PRINT: the same counters, just before the command that prints the
 *   document (a check's purchases are in the register by then, not on paper): the host's record
 *   must be on disk by now;
 * - VELLNORDA_DOCUMENT_AFTER: the counters read after the print command, when the register could
 *   be asked (the return value is not used).
 * A return of 0 at BEFORE or PRINT stops the export there: nothing prints, a prepared check is
 * discarded, error 34. Duplicates and X reports do not call it. The hook runs on the export's
 * thread and must not call the library. Null removes it. */
#define VELLNORDA_DOCUMENT_BEFORE 0
#define VELLNORDA_DOCUMENT_AFTER 1
#define VELLNORDA_DOCUMENT_PRINT 2
#define VELLNORDA_DOCUMENT_CHECK 1
#define VELLNORDA_DOCUMENT_CASH 2 /* deposit or withdrawal */
#define VELLNORDA_DOCUMENT_ZREPORT 3
typedef struct VellNordaCounters {
  int size;     /* sizeof(VellNordaCounters) */
  int document; /* VELLNORDA_DOCUMENT_CHECK, _CASH or _ZREPORT */
  int shiftNumber;
  int shiftOpen;           /* 1 open, 0 closed */
  int checkCount;          /* checks in the shift */
  long long drawerCash;    /* kopecks, signed */
  long long shiftTurnover; /* kopecks: the shift's sales and credits less its returns */
} VellNordaCounters;
typedef int (*VellNordaDocumentHook)(int stage, const VellNordaCounters* counters, void* context);
VN_API int VellNordaSetDocumentHook(VellNordaDocumentHook hook, void* context);

/* The document record. Before the command that commits a fiscal document (print_check,
 * add_sum, close_wday, print_report_x) the driver writes a record of it to the file
 * "VellNorda02MK_document_<factory number>.rec" in the protocol directory (or, when that cannot
 * be written, in $XDG_STATE_HOME/vellnorda/), and settles it from the register's counters:
 * - an outcome that cannot be known at once (the line died after the command) is settled by the
 *   next export that reaches the same register, in this process or in the next one after a
 *   crash; until then every fiscal export returns 0 (code 2, "мог быть напечатан") and sends
 *   nothing;
 * - the next CheckPrint/CheckPrintEx/CheckPrint02MK/StartWait with the same purchases, check type
 *   and discount (or CashInOut with the same amount, or PrintZReport while the shift is still
 *   closed as the earlier Z left it) is its retry: printed -> 1 with nothing printed again but the
 *   duplicates still owed; not printed -> printed now; not to be known -> refused once (code 94),
 *   and the next identical call prints as a new document;
 * - the retry window closes when the host has looked: GetCheckCount answered (clear-buffer mode
 *   off) or GetCheckCount followed by cbClearSales, GetCashSum (deposits), VellNordaStatus, or
 *   the next check or Z report this program sends.
 * GetErrorMsg and the error event give the code's text followed by the detail for an unknown
 * outcome, a refused retry and a check whose duplicates did not all print.
 *
 * VellNordaNewDocument: the next fiscal export (of any kind) is a new document whatever it
 * resembles (no retry matching, no refusal; an unsettled record still stops it), and `tag`
 * (cp1251, up to 63 bytes; null: none) is stored in its record. Returns 1. */
VN_API int VellNordaNewDocument(const char* tag);

/* The newest record of the connected register, when there is one. */
#define VELLNORDA_RECORD_IN_FLIGHT 0   /* the committing command went out, no answer yet */
#define VELLNORDA_RECORD_UNSETTLED 1   /* unknown: the counters could not be read yet */
#define VELLNORDA_RECORD_PRINTED 2     /* settled: printed */
#define VELLNORDA_RECORD_NOT_PRINTED 3 /* settled: not printed */
#define VELLNORDA_RECORD_UNKNOWN 4     /* unknown for good: only the tape can tell */
typedef struct VellNordaRecord {
  int size;         /* sizeof(VellNordaRecord), set by the caller */
  int state;        /* VELLNORDA_RECORD_... */
  int document;     /* VELLNORDA_DOCUMENT_CHECK, _CASH, _ZREPORT, or 4 for an X report */
  int inMemoryOnly; /* 1: no file could be written, the record lives only in this process */
  int letGo;        /* the register was let go (DisconnectKKM) before it was settled */
  int factoryNumber;
  char tag[64];    /* VellNordaNewDocument's tag, cp1251 */
  int copiesAsked; /* duplicates asked */
  int copiesPrinted;
  long long amount;         /* deposits and withdrawals: kopecks, signed */
  VellNordaCounters before; /* the counters read before the committing command */
  VellNordaCounters after;  /* the counters that settled it (zero while not settled) */
} VellNordaRecord;
/* Returns 1 and fills `record` (up to its size) when the connected register has a record, 0 when
 * it has none. */
VN_API int VellNordaReadRecord(VellNordaRecord* record);
#endif

#ifdef __cplusplus
}
#endif

/* Five exports carry the decorated names of the Windows DLL: "?CheckPrint02MK@@YGHXZ",
 * "?GetCashSum@@YGHHPAN@Z", "?KkmLock@@YGHXZ", "?StartWait@@YGHXZ", "?StopWait@@YGHXZ".
 * On Windows an import library maps the plain names; on Linux these inline functions find the
 * decorated names in the program's global scope (the library is linked to the program). */
#if defined(_WIN32)
#ifdef __cplusplus
extern "C" {
#endif
VN_API int VN_STDCALL CheckPrint02MK(void);
VN_API int VN_STDCALL GetCashSum(int unused, double* sum);
VN_API int VN_STDCALL KkmLock(void);
VN_API int VN_STDCALL StartWait(void);
VN_API int VN_STDCALL StopWait(void);
#ifdef __cplusplus
}
#endif
#elif !defined(VN_BUILDING_DRIVER)
#include <dlfcn.h>
static inline void* VellNordaDecorated(const char* name) {
  static void* self = 0;
  if (!self) self = dlopen(0, RTLD_NOW);
  return self ? dlsym(self, name) : 0;
}
static inline int VellNordaCall0(const char* name) {
  int (*f)(void) = (int (*)(void))VellNordaDecorated(name);
  return f ? f() : 0;
}
static inline int CheckPrint02MK(void) { return VellNordaCall0("?CheckPrint02MK@@YGHXZ"); }
static inline int KkmLock(void) { return VellNordaCall0("?KkmLock@@YGHXZ"); }
static inline int StartWait(void) { return VellNordaCall0("?StartWait@@YGHXZ"); }
static inline int StopWait(void) { return VellNordaCall0("?StopWait@@YGHXZ"); }
static inline int GetCashSum(int unused, double* sum) {
  int (*f)(int, double*) = (int (*)(int, double*))VellNordaDecorated("?GetCashSum@@YGHHPAN@Z");
  return f ? f(unused, sum) : 0;
}
#endif

#endif /* VELLNORDA02MK_H */
