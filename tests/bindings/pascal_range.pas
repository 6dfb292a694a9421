// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
{ A host compiled with range checks: an Int64 outside LongInt given to an export of the unit is
  refused at the call (ERangeError) instead of reaching the driver wrapped; a NaN amount is
  refused by the driver with its own code. }
program pascal_range;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$R+}

uses
  SysUtils, Math, VellNordaHeader;

var
  Kopecks, Copies: Int64;
begin
  SetProtocolDir('/nonexistent-vellnorda-dir/');  { the log entries of this test are dropped }
  Kopecks := -4294962296;  { wrapped to 32 bits it would be a deposit of 50.00 }
  Copies := 4294967297;
  try
    CashInOut(Kopecks);
    WriteLn('CashInOut called');
  except
    on E: ERangeError do WriteLn('CashInOut refused');
  end;
  try
    CheckPrintEx(Copies);
    WriteLn('CheckPrintEx called');
  except
    on E: ERangeError do WriteLn('CheckPrintEx refused');
  end;
  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision]);
  WriteLn('cbSetCash(NaN) ', cbSetCash(NaN), ' error ', GetErrorCode);
end.
