// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Included first by every file that defines exports: gives them default visibility.
#pragma once

#if defined(_WIN32)
#define VN_API
#else
#define VN_API __attribute__((visibility("default")))
#endif

#include "VellNorda02MK.h"
