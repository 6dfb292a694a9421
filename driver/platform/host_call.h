// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Calls into the host's own code (its event procedures). On Windows a host written in Delphi or
// MSVC C++ raises structured exceptions (RaiseException, an access violation) that C++ catch
// clauses of this compiler never see; a frame-based handler around the call stops them there,
// after the host's own handlers had their turn. C++ exceptions pass on to the caller's catch.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
#if defined(_WIN32)
// Runs call(context); a structured exception escaping from it is caught and the call returns.
void vn_call_host_procedure(void (*call)(void*), void* context);
#else
static inline void vn_call_host_procedure(void (*call)(void*), void* context) { call(context); }
#endif
#ifdef __cplusplus
}
#endif
