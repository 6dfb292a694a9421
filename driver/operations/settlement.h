// The truth about fiscal documents: whether a document reached the tape is decided from the
// register's own counters (shift number, shift state, the shift's check count, the drawer's
// cash), read before the print command and after it, never from a state reply alone.
#pragma once

#include <cstdint>
#include <string>

#include "driver/core/driver.h"

namespace vn {

// get_shift_state; 1 when the register answered.
int ReadCounters(LinkState& link, RegisterCounters* counters);

// A check adds one to the shift's check count; the first check of a shift may open a new shift
// number with a count of one. A Z report in between (a new number, no checks) is no check.
bool CheckPrinted(const RegisterCounters& before, const RegisterCounters& after);
// A Z report closes the shift: a new shift number, or the open shift closed.
bool ZReportPrinted(const RegisterCounters& before, const RegisterCounters& after);
// A deposit (positive) or withdrawal (negative) moves the drawer's cash by its amount.
bool DepositPrinted(const RegisterCounters& before, const RegisterCounters& after, int32_t kopecks);

// The host's document hook (see VellNordaSetDocumentHook). DocumentStarting runs after the
// "before" counters were read and before the first byte of the document, DocumentPrinting just
// before the command that prints it: each gives the driver code, 0 when the export may go on (a
// host that cannot record the document stops it; nothing is printed then). DocumentCounted passes
// the counters read after the print command.
enum class DocumentKind { kCheck = 1, kCash = 2, kZReport = 3 };
int DocumentStarting(TNordaVell& driver, DocumentKind kind, const RegisterCounters& before, std::string_view who);
int DocumentPrinting(TNordaVell& driver, DocumentKind kind, const RegisterCounters& before, std::string_view who);
void DocumentCounted(TNordaVell& driver, DocumentKind kind, const RegisterCounters& after);

// The link error of a register that cannot be asked: gone, or silent.
void MarkLineLost(LinkState& link);

// Stores the outcome of a fiscal export for VellNordaLastDocument; an outcome no counter can settle
// (an X report's) is kUnknown with empty counters.
void RecordDocument(TNordaVell& driver, int outcome, const RegisterCounters& counters);
// The line died after the print command: the outcome stays unknown until the next export.
void RecordUnknown(TNordaVell& driver, PendingDocument pending);

// What the entry of every export that talks to the register does first: a device that went
// away is opened again, and used only if the same register (name and number) answers there;
// a document whose outcome is unknown is settled from the counters. The driver code, 0 when
// the export may go on.
int EnterRegisterExport(TNordaVell& driver);

// The detail text of a document that may have printed: what the host checks before printing again.
// `settled_later`: the counters will tell at the next export (not so for an X report).
std::string MayHavePrinted(std::string_view what, bool settled_later = true);

}  // namespace vn
