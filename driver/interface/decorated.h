// Exports that the library publishes only under decorated names. The functions themselves keep
// hidden plain names; a placeholder of the same length as the decorated name is exported and
// renamed after linking (cmake/rename_dynamic_symbols.py).
#pragma once

#include "VellNorda02MK.h"

extern "C" {
// "?GetCashSum@@YGHHPAN@Z": cash in the drawer in roubles; the first argument is not used.
__attribute__((visibility("hidden"))) int VN_STDCALL GetCashSum(int unused, double* sum);
}
