// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The truth about fiscal documents: whether a document reached the tape is decided from the
// register's own counters (shift number, shift state, the shift's check count and turnover, the
// drawer's cash), read before the committing command and after it, never from a state reply
// alone. The rules live in the document record (driver/operations/document_record.h).
#pragma once

#include <cstdint>
#include <string>

#include "driver/core/driver.h"
#include "driver/operations/document_record.h"

namespace vn {

// get_shift_state; 1 when the register answered.
int ReadCounters(LinkState& link, RegisterCounters* counters, int attempts = link::kDefaultAttempts);

// The host's document hook (see VellNordaSetDocumentHook). DocumentStarting runs after the
// "before" counters were read and before the first byte of the document, DocumentPrinting just
// before the command that prints it: each gives the driver code, 0 when the export may go on (a
// host that cannot record the document stops it; nothing is printed then). DocumentCounted passes
// the counters read after the print command.
int DocumentStarting(TNordaVell& driver, DocumentKind kind, const RegisterCounters& before, std::string_view who);
int DocumentPrinting(TNordaVell& driver, DocumentKind kind, const RegisterCounters& before, std::string_view who);
void DocumentCounted(TNordaVell& driver, DocumentKind kind, const RegisterCounters& after);

// The link error of a register that cannot be asked: gone, or silent.
void MarkLineLost(LinkState& link);

// Stores the outcome of a fiscal export that ended before its committing command (nothing
// printed) for VellNordaLastDocument.
void RecordNotPrinted(TNordaVell& driver, const RegisterCounters& counters);

// What the entry of every export that talks to the register does first: a device that went
// away is opened again, and used only if the same register (name and number) answers there;
// the document record is asked (DocumentRecord::AtEntry). The driver code, 0 when the export
// may go on.
int EnterRegisterExport(TNordaVell& driver, bool fiscal);

// The detail text of a document that may have printed: what the host checks before printing again.
// `settled_later`: the counters will tell at the next export (not so for an X report, nor for
// counters that moved otherwise than the document moves them).
std::string MayHavePrinted(std::string_view what, bool settled_later = true);

}  // namespace vn
