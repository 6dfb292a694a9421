// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// PrintCheck: prints one sale check on a НОРДА-02МК register through VellNorda02MK.dll.
//
//   csc /platform:x86 PrintCheck.cs VellNorda.cs     (beside x86\VellNorda02MK.dll; x64 likewise)
//   PrintCheck.exe 1                                  (the COM port number)
using System;

static class PrintCheck
{
    // Held in fields: the driver keeps their addresses while they are set.
    static readonly VellNorda.ErrorEvent OnError = (code, message) =>
        Console.WriteLine("error event: " + code + " " + VellNorda.FromDriver(message));
    static readonly VellNorda.CloseCheckEvent OnCloseCheck = () => Console.WriteLine("чек напечатан");

    static int Fail(string what)
    {
        Console.WriteLine(what + ": ошибка " + VellNorda.GetErrorCode() + " — " + VellNorda.ErrorMessage());
        VellNorda.DisconnectKKM();
        return 1;
    }

    static int Main(string[] args)
    {
        string com = args.Length > 0 ? args[0] : Environment.GetEnvironmentVariable("VELLNORDA_COM");
        int port = com != null ? int.Parse(com) : 1;

        VellNorda.SetErrorEvent(OnError);
        VellNorda.SetCloseCheckEvent(OnCloseCheck);
        try
        {
            if (VellNorda.ConnectKKM(port) != 1) return Fail("ConnectKKM");
            int number;
            if (VellNorda.GetKKMNum(out number) != 1) return Fail("GetKKMNum");
            Console.WriteLine("ККМ №" + number);

            VellNorda.cbClearSales();
            if (VellNorda.cbAddSale(VellNorda.Text("Хлеб ржаной"), 45.50, 2, 1) != 1) return Fail("cbAddSale");
            if (VellNorda.cbAddSaleEx(VellNorda.Text("Сыр «Российский»"), 310.00, 0.25, 2, 10.0) != 1)
                return Fail("cbAddSaleEx");
            VellNorda.cbSetCash(200.00);
            VellNorda.cbSetTitle(VellNorda.Text("Магазин «Норда»"));
            for (int i = 1; i <= VellNorda.cbGetSalesCount(); ++i)
            {
                IntPtr name;
                double price, quantity;
                int section;
                if (VellNorda.cbGetSale(i, out name, out price, out quantity, out section) == 1)
                    Console.WriteLine(i + ". " + VellNorda.FromDriver(name) + " " + price.ToString("0.00") + " × " + quantity);
            }
            Console.WriteLine("итог " + VellNorda.cbGetSum().ToString("0.00"));
            if (VellNorda.CheckPrint() != 1) return Fail("CheckPrint");

            double cash;
            if (VellNorda.GetCashSum(0, out cash) != 1) return Fail("GetCashSum");
            Console.WriteLine("в ящике " + cash.ToString("0.00"));
            VellNorda.DisconnectKKM();
            return 0;
        }
        finally
        {
            VellNorda.SetErrorEvent(null);
            VellNorda.SetCloseCheckEvent(null);
        }
    }
}
