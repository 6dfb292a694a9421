// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The kit's C# declarations (examples/csharp/VellNorda.cs) against the driver library under Mono:
// every entry point binds by its name, texts go in and come out as Windows-1251, the events
// arrive through their delegates, doubles and out parameters pass as the driver expects.
using System;
using System.Reflection;
using System.Runtime.InteropServices;

static class CsharpDeclarations
{
    static int failed = 0;
    static int lastCode = -1;
    static string lastMessage = null;
    static readonly VellNorda.ErrorEvent OnError = (code, message) =>
    {
        lastCode = code;
        lastMessage = VellNorda.FromDriver(message);
    };

    static void Check(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok   " : "FAIL ") + what);
        if (!ok) ++failed;
    }

    static int Main()
    {
        try
        {
            Marshal.PrelinkAll(typeof(VellNorda));
            Check(true, "all 56 declarations bind to the library's entry points");
        }
        catch (Exception e)
        {
            Check(false, "binding the declarations: " + e.Message);
            return 1;
        }
        int imports = 0;
        foreach (MethodInfo m in typeof(VellNorda).GetMethods(BindingFlags.Public | BindingFlags.Static))
            if ((m.Attributes & MethodAttributes.PinvokeImpl) != 0) ++imports;
        Check(imports == 56, "56 exports are declared (" + imports + ")");

        VellNorda.SetErrorEvent(OnError);
        const string title = "Магазин «Норда» №1";
        VellNorda.cbSetTitle(VellNorda.Text(title));
        IntPtr text;
        Check(VellNorda.cbGetTitle(out text) == 1 && VellNorda.FromDriver(text) == title,
              "cbSetTitle/cbGetTitle: the title comes back as it went in (Windows-1251)");

        IntPtr name;
        double price, quantity;
        int section;
        Check(VellNorda.cbGetSale(0, out name, out price, out quantity, out section) == 0 &&
              VellNorda.GetErrorCode() == 10 && VellNorda.ErrorMessage() == "Покупки с таким номером в КЛ нет",
              "cbGetSale(0): 10 and GetErrorMsg read through IntPtr");
        Check(lastCode == 10 && lastMessage == "Покупки с таким номером в КЛ нет",
              "the error event through its delegate: code and message");

        VellNorda.cbClearSales();
        Check(VellNorda.cbAddSaleEx(VellNorda.Text("Сыр «Российский»"), 1.125, 1.5, 259, -2.125) == 1 &&
              VellNorda.cbGetSale(1, out name, out price, out quantity, out section) == 1 &&
              VellNorda.FromDriver(name) == "Сыр «Российский»" && price == 1.13 && quantity == 1.5 && section == 3,
              "cbAddSaleEx/cbGetSale: name, price, quantity and section through the declarations");
        Check(VellNorda.cbSetCash(double.NaN) == 0 && VellNorda.GetErrorCode() == 13, "cbSetCash(NaN): 0 and 13");
        Check(VellNorda.cbSetDiscountValue(12.5) == 1 && VellNorda.cbGetDiscountValue() == 12.5,
              "cbSetDiscountValue/cbGetDiscountValue: a double each way");
        VellNorda.cbClearSales();
        VellNorda.SetErrorEvent(null);
        Console.WriteLine(failed == 0 ? "all passed" : failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
