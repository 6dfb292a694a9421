// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The five exports with decorated names as a 32-bit C++ program declares them: without extern
// "C" the compiler gives them exactly the names the DLL exports them under.
__declspec(dllimport) int __stdcall CheckPrint02MK();
__declspec(dllimport) int __stdcall GetCashSum(int unused, double* sum);
__declspec(dllimport) int __stdcall KkmLock();
__declspec(dllimport) int __stdcall StartWait();
__declspec(dllimport) int __stdcall StopWait();

extern "C" void DecoratedExports(const void* volatile* five) {
  five[0] = reinterpret_cast<const void*>(&CheckPrint02MK);
  five[1] = reinterpret_cast<const void*>(&GetCashSum);
  five[2] = reinterpret_cast<const void*>(&KkmLock);
  five[3] = reinterpret_cast<const void*>(&StartWait);
  five[4] = reinterpret_cast<const void*>(&StopWait);
}
