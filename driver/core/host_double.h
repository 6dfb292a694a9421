// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Doubles the driver takes from a host or reads from a reply, handled so that no floating-point
// exception can arise in the driver whatever the calling thread's FPU settings: Delphi and Free
// Pascal programs run with the invalid-operation, overflow and divide-by-zero exceptions unmasked
// (x87 control word $1332, MXCSR $1900), and there a NaN in an ordered comparison, an overflowing
// product or an out-of-range conversion to an integer traps inside the driver instead of being
// refused. So a value is first checked to be finite and of a size whose scaled product cannot
// overflow, and range checks use the quiet comparisons (std::isgreaterequal ...), which never
// signal, NaN included.
#pragma once

#include <cmath>

namespace vn {

// Larger than any amount the driver's 64-bit fields hold at any scale it uses, far below overflow.
inline constexpr double kLargestScalable = 1e20;

// Whether value × scale (scale ≤ 1000) and a rounding of it can be computed without a trap.
inline bool Scalable(double value) {
  return std::isfinite(value) && std::islessequal(std::fabs(value), kLargestScalable);
}

// low ≤ value ≤ high, false for NaN, without signalling.
inline bool WithinQuietly(double value, double low, double high) {
  return std::isgreaterequal(value, low) && std::islessequal(value, high);
}

}  // namespace vn
