// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
{ A Delphi-mode Pascal host of VellNorda02MK.dll, run under Wine against the emulated register
  on COM5, whose operator confirms every wait. It keeps the FPU settings a Delphi or Free Pascal
  program starts with (invalid operation, divide by zero and overflow unmasked) and raises an
  exception in every event procedure, as a careless host does.

    pascal_host.exe PORT }
program pascal_host;

{$MODE DELPHI}
{$APPTYPE CONSOLE}

uses
  SysUtils, Math, VellNordaHeader;

var
  Passed: Integer = 0;
  Failed: Integer = 0;
  EventCalls: Integer = 0;
  Closed: Integer = 0;
  LastEventError: LongInt = -1;

procedure Check(OK: Boolean; const What: string);
begin
  if OK then
  begin
    WriteLn('ok   ', What);
    Inc(Passed);
  end
  else
  begin
    WriteLn('FAIL ', What, ' (driver error ', GetErrorCode, ')');
    Inc(Failed);
  end;
  Flush(Output);
end;

procedure OnPrepare(Percent: LongInt); stdcall;
begin
  Inc(EventCalls);
  raise Exception.Create('prepare event');
end;

procedure OnQuery; stdcall;
begin
  Inc(EventCalls);
  raise Exception.Create('query event');
end;

procedure OnCloseCheck; stdcall;
begin
  Inc(EventCalls);
  Inc(Closed);
  raise Exception.Create('close-check event');
end;

procedure OnError(Code: LongInt; Msg: PAnsiChar); stdcall;
begin
  Inc(EventCalls);
  LastEventError := Code;
  raise Exception.Create('error event');
end;

{ The FPU settings the program runs with are those of a Delphi program. }
function DelphiFpuSettings: Boolean;
begin
{$IFDEF CPU386}
  Result := (Get8087CW and $1F3F) = $1332;
  WriteLn('     x87 control word $', IntToHex(Get8087CW, 4));
{$ELSE}
  Result := (GetMXCSR and $FFC0) = $1900;
  WriteLn('     MXCSR $', IntToHex(GetMXCSR, 4));
{$ENDIF}
end;

type
  TAmountCall = function(Value: Double): LongInt;

function SetCash(Value: Double): LongInt; begin Result := cbSetCash(Value); end;
function SetNonCash(Value: Double): LongInt; begin Result := cbSetNonCash(Value); end;
function SalePrice(Value: Double): LongInt; begin Result := cbAddSale('x', Value, 1, 1); end;
function SaleQuantity(Value: Double): LongInt; begin Result := cbAddSale('x', 1, Value, 1); end;
function SaleExPrice(Value: Double): LongInt; begin Result := cbAddSaleEx('x', Value, 1, 1, 0); end;
function SaleExQuantity(Value: Double): LongInt; begin Result := cbAddSaleEx('x', 1, Value, 1, 0); end;
function SaleExDiscount(Value: Double): LongInt; begin Result := cbAddSaleEx('x', 1, 1, 1, Value); end;
function SetDiscount(Value: Double): LongInt; begin Result := cbSetDiscountValue(Value); end;

const
  Calls: array[0..7] of record
    Name: string;
    Code: LongInt;
    Call: TAmountCall;
  end = ((Name: 'cbSetCash'; Code: 13; Call: SetCash),
         (Name: 'cbSetNonCash'; Code: 13; Call: SetNonCash),
         (Name: 'cbAddSale price'; Code: 14; Call: SalePrice),
         (Name: 'cbAddSale quantity'; Code: 15; Call: SaleQuantity),
         (Name: 'cbAddSaleEx price'; Code: 14; Call: SaleExPrice),
         (Name: 'cbAddSaleEx quantity'; Code: 15; Call: SaleExQuantity),
         (Name: 'cbAddSaleEx discount'; Code: 19; Call: SaleExDiscount),
         (Name: 'cbSetDiscountValue'; Code: 19; Call: SetDiscount));

procedure AmountsRefused;
var
  Values: array[0..4] of Double;
  I, J, R, Code: LongInt;
  Wrong: string;
  Name: PAnsiChar;
  Price, Quantity: Double;
  Section: LongInt;
begin
  Values[0] := NaN;
  Values[1] := Infinity;
  Values[2] := NegInfinity;
  Values[3] := MaxDouble;
  Values[4] := 1e12;
  for I := Low(Calls) to High(Calls) do
  begin
    Wrong := '';
    for J := Low(Values) to High(Values) do
    begin
      cbGetSale(0, @Name, @Price, @Quantity, @Section); { leaves code 10 behind }
      R := Calls[I].Call(Values[J]);
      Code := GetErrorCode;
      if (R <> 0) or (Code <> Calls[I].Code) then
        Wrong := Wrong + Format(' [%d]: %d/%d', [J, R, Code]);
    end;
    Check(Wrong = '', Calls[I].Name + ': NaN, +-inf and huge amounts refused with code ' +
      IntToStr(Calls[I].Code) + Wrong);
  end;
end;

var
  Port, Number: LongInt;
  Zero: Double;
begin
  if ParamCount >= 1 then Port := StrToInt(ParamStr(1)) else Port := 5;
  try
    Check(DelphiFpuSettings, 'the program runs with the FPU settings of a Delphi program');
    Zero := 0;
    try
      Zero := Zero / Zero;
      Check(False, 'the host''s own 0/0 raises an exception (invalid operation unmasked)');
    except
      on E: Exception do
        Check(True, 'the host''s own 0/0 raises ' + E.ClassName + ' (invalid operation unmasked)');
    end;

    SetChPrepareEvent(OnPrepare);
    SetQueryEvent(OnQuery);
    SetCloseCheckEvent(OnCloseCheck);
    SetErrorEvent(OnError);
    Check(ConnectKKM(Port) = 1, 'ConnectKKM');
    Check((GetKKMNum(@Number) = 1) and (Number > 0), 'GetKKMNum');

    { 'Хлеб' and 'Сыр' in Windows-1251 }
    cbClearSales;
    Check(cbAddSale(#$D5#$EB#$E5#$E1, 45.50, 2, 1) = 1, 'cbAddSale');
    Check(cbAddSaleEx(#$D1#$FB#$F0, 310.00, 0.25, 2, 10.0) = 1, 'cbAddSaleEx with a discount');
    cbSetCash(200.00);
    Check(SameValue(cbGetSum, 160.75, 0.001), 'cbGetSum: 91.00 + 69.75');
    EventCalls := 0;
    Closed := 0;
    Check((CheckPrint = 1) and (GetErrorCode = 0), 'CheckPrint prints although every event raises an exception');
    Check((Closed = 1) and (EventCalls > 3), 'its prepare, query and close-check events all ran');

    LastEventError := -1;
    Check((PrintZReport('31') = 0) and (GetErrorCode = 93) and (LastEventError = 93),
      'PrintZReport with a wrong password: 0 and 93, through the raising error event');

    cbClearSales;
    cbAddSale('Tea', 60.00, 1, 1);
    cbSetCash(60.00);
    Closed := 0;
    Check((CheckPrint02MK = 1) and (GetErrorCode = 0) and (Closed = 1),
      'CheckPrint02MK prints once the operator confirms, the events raising');
    Check((GetKKMNum(@Number) = 1) and (Number > 0), 'the next call works');

    AmountsRefused;
    Check(DelphiFpuSettings, 'the FPU settings are unchanged after the calls');
  except
    on E: Exception do
      Check(False, 'an exception reached the program: ' + E.ClassName + ': ' + E.Message);
  end;
  SetChPrepareEvent(nil);
  SetQueryEvent(nil);
  SetCloseCheckEvent(nil);
  SetErrorEvent(nil);
  DisconnectKKM;
  WriteLn(Passed, ' passed, ', Failed, ' failed');
  if Failed > 0 then Halt(1);
end.
