// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// VellNorda02MK for .NET programs (C#, P/Invoke): all 56 exports and the four event procedure types.
//
// Texts at the driver are zero-terminated Windows-1251 bytes. They are passed as byte[] made by
// Text() and read from IntPtr by FromDriver(). CharSet.Ansi would not do: it means the system's
// ANSI code page on Windows (not always 1251) and UTF-8 on Mono and .NET on Linux.
// On .NET Core and .NET 5 or later, code page 1251 needs
//   Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
// once before the first call (package System.Text.Encoding.CodePages on .NET Core); .NET
// Framework and Mono have it built in.
//
// The 32-bit DLL uses stdcall, as declared here; on x64 there is one calling convention and the
// attribute is ignored. Use the DLL of the process's bitness: x86\VellNorda02MK.dll for a 32-bit
// (or "Prefer 32-bit") process, x64\VellNorda02MK.dll for a 64-bit one.
//
// Every call comes from one thread, the window thread. Keep the delegates given to the event
// setters referenced (a field) as long as they are set, or the garbage collector frees them
// while the driver still holds their address; set them to null before the program ends.
using System;
using System.Runtime.InteropServices;
using System.Text;

public static class VellNorda
{
    public const string Library = "VellNorda02MK";

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void PrepareEvent(int percent);
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void ErrorEvent(int code, IntPtr message);
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void QueryEvent();
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void CloseCheckEvent();

    static readonly Encoding Cp1251 = Encoding.GetEncoding(1251);

    // A text for the driver: Windows-1251 bytes with the terminating zero.
    public static byte[] Text(string text)
    {
        byte[] bytes = Cp1251.GetBytes(text ?? "");
        Array.Resize(ref bytes, bytes.Length + 1);
        return bytes;
    }

    // A text of the driver (GetErrorMsg, cbGetSale, cbGetTitle, cbGetBottom, the error event).
    public static string FromDriver(IntPtr text)
    {
        if (text == IntPtr.Zero) return "";
        int length = 0;
        while (Marshal.ReadByte(text, length) != 0) ++length;
        byte[] bytes = new byte[length];
        Marshal.Copy(text, bytes, 0, length);
        return Cp1251.GetString(bytes);
    }

    public static string ErrorMessage() { return FromDriver(GetErrorMsg()); }

    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "CashInOut", ExactSpelling = true)]
    public static extern int CashInOut(int kopecks);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbAddSale", ExactSpelling = true)]
    public static extern int cbAddSale(byte[] name, double price, double quantity, int section);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbAddSaleEx", ExactSpelling = true)]
    public static extern int cbAddSaleEx(byte[] name, double price, double quantity, int section, double discount);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbClearSales", ExactSpelling = true)]
    public static extern int cbClearSales();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbDeleteSale", ExactSpelling = true)]
    public static extern int cbDeleteSale(int position);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetBottom", ExactSpelling = true)]
    public static extern int cbGetBottom(out IntPtr text);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetCash", ExactSpelling = true)]
    public static extern double cbGetCash();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetClearBufMode", ExactSpelling = true)]
    public static extern int cbGetClearBufMode();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetCreditMode", ExactSpelling = true)]
    public static extern int cbGetCreditMode();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetDiscountValue", ExactSpelling = true)]
    public static extern double cbGetDiscountValue();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetNonCash", ExactSpelling = true)]
    public static extern double cbGetNonCash();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetReturnMode", ExactSpelling = true)]
    public static extern int cbGetReturnMode();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetSale", ExactSpelling = true)]
    public static extern int cbGetSale(int position, out IntPtr name, out double price, out double quantity, out int section);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetSalesCount", ExactSpelling = true)]
    public static extern int cbGetSalesCount();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetSum", ExactSpelling = true)]
    public static extern double cbGetSum();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbGetTitle", ExactSpelling = true)]
    public static extern int cbGetTitle(out IntPtr text);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbSetBottom", ExactSpelling = true)]
    public static extern int cbSetBottom(byte[] text);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbSetCash", ExactSpelling = true)]
    public static extern int cbSetCash(double amount);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbSetClearBufMode", ExactSpelling = true)]
    public static extern int cbSetClearBufMode(int mode);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbSetCreditMode", ExactSpelling = true)]
    public static extern int cbSetCreditMode(int mode);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbSetDiscountValue", ExactSpelling = true)]
    public static extern int cbSetDiscountValue(double percent);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbSetNonCash", ExactSpelling = true)]
    public static extern int cbSetNonCash(double amount);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbSetReturnMode", ExactSpelling = true)]
    public static extern int cbSetReturnMode(int mode);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "cbSetTitle", ExactSpelling = true)]
    public static extern int cbSetTitle(byte[] text);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "CheckPrint", ExactSpelling = true)]
    public static extern int CheckPrint();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "?CheckPrint02MK@@YGHXZ", ExactSpelling = true)]
    public static extern int CheckPrint02MK();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "CheckPrintEx", ExactSpelling = true)]
    public static extern int CheckPrintEx(int copies);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "ClearIndicator", ExactSpelling = true)]
    public static extern int ClearIndicator();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "ConnectKKM", ExactSpelling = true)]
    public static extern int ConnectKKM(int port);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "DisconnectKKM", ExactSpelling = true)]
    public static extern int DisconnectKKM();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "Feed", ExactSpelling = true)]
    public static extern int Feed(int lines);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "?GetCashSum@@YGHHPAN@Z", ExactSpelling = true)]
    public static extern int GetCashSum(int unused, out double sum);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "GetCheckCount", ExactSpelling = true)]
    public static extern int GetCheckCount(out int count);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "GetErrorCode", ExactSpelling = true)]
    public static extern int GetErrorCode();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "GetErrorMsg", ExactSpelling = true)]
    public static extern IntPtr GetErrorMsg();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "GetKKMNum", ExactSpelling = true)]
    public static extern int GetKKMNum(out int number);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "GetKKMVers", ExactSpelling = true)]
    public static extern int GetKKMVers();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "GetKLNum", ExactSpelling = true)]
    public static extern int GetKLNum(out int number);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "GetSmenaNum", ExactSpelling = true)]
    public static extern int GetSmenaNum(out int number);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "GetSmenaStatus", ExactSpelling = true)]
    public static extern int GetSmenaStatus(out int open);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "?KkmLock@@YGHXZ", ExactSpelling = true)]
    public static extern int KkmLock();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "KKMPrintStr", ExactSpelling = true)]
    public static extern int KKMPrintStr(byte[] text);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "Lock", ExactSpelling = true)]
    public static extern int Lock();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "OpenMoneyBox", ExactSpelling = true)]
    public static extern int OpenMoneyBox(byte[] password);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "PrintXReport", ExactSpelling = true)]
    public static extern int PrintXReport(byte[] password, int kind);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "PrintZReport", ExactSpelling = true)]
    public static extern int PrintZReport(byte[] password);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "SetCasherPassword", ExactSpelling = true)]
    public static extern int SetCasherPassword(byte[] password);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "SetChPrepareEvent", ExactSpelling = true)]
    public static extern int SetChPrepareEvent(PrepareEvent handler);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "SetCloseCheckEvent", ExactSpelling = true)]
    public static extern int SetCloseCheckEvent(CloseCheckEvent handler);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "SetErrorEvent", ExactSpelling = true)]
    public static extern int SetErrorEvent(ErrorEvent handler);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "SetProtocolDir", ExactSpelling = true)]
    public static extern int SetProtocolDir(byte[] directory);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "SetQueryEvent", ExactSpelling = true)]
    public static extern int SetQueryEvent(QueryEvent handler);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "SetSupplierCode", ExactSpelling = true)]
    public static extern void SetSupplierCode(byte[] code);
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "?StartWait@@YGHXZ", ExactSpelling = true)]
    public static extern int StartWait();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "?StopWait@@YGHXZ", ExactSpelling = true)]
    public static extern int StopWait();
    [DllImport(Library, CallingConvention = CallingConvention.StdCall, EntryPoint = "UnLock", ExactSpelling = true)]
    public static extern int UnLock();
}
