// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The five exports with decorated Windows names. On Windows the module-definition file gives
// them their names; on Linux they are defined under same-length placeholders ("QStartWait__YGHXZ")
// that the build writes over with the decorated names after linking.
#pragma once

#include "VellNorda02MK.h"

#if defined(_WIN32)
#define VN_DECORATED(name) name
#else
#define VN_DECORATED(name) VN_DECORATED_##name
#define VN_DECORATED_CheckPrint02MK QCheckPrint02MK__YGHXZ
#define VN_DECORATED_GetCashSum QGetCashSum__YGHHPAN_Z
#define VN_DECORATED_KkmLock QKkmLock__YGHXZ
#define VN_DECORATED_StartWait QStartWait__YGHXZ
#define VN_DECORATED_StopWait QStopWait__YGHXZ
#endif

extern "C" {
// "?GetCashSum@@YGHHPAN@Z": cash in the drawer in roubles; the first argument is not used.
VN_API int VN_STDCALL VN_DECORATED(GetCashSum)(int unused, double* sum);
}
