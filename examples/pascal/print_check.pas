// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
{ print_check: prints one sale check on a НОРДА-02МК register through the unit VellNordaHeader.

    fpc -Fu<dir of VellNordaHeader.pas> print_check.pas
    VELLNORDA_PORTS=/dev/vellnorda ./print_check 1

  On Windows (Delphi: dcc32 -U<dir> print_check.pas; Free Pascal as above, -Mdelphi works too):
    print_check.exe 1     (COM1, the VellNorda02MK.dll of the program's bitness beside it)

  Texts passed to the driver are Windows-1251 bytes: the names below are written as byte codes. }
program print_check;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

uses
  SysUtils, VellNordaHeader;

var
  Closed: Integer = 0;
  LastPercent: Integer = -1;

procedure OnPrepare(Percent: LongInt); {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
begin
  LastPercent := Percent;
end;

procedure OnCloseCheck; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
begin
  Inc(Closed);
  WriteLn('check printed');
end;

procedure OnError(Code: LongInt; Msg: PAnsiChar); {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
begin
  WriteLn('error event: ', Code);
end;

procedure Fail(const What: string);
begin
  WriteLn(What, ' failed: error ', GetErrorCode);
  DisconnectKKM;
  Halt(1);
end;

var
  Port, Number, Checks: LongInt;
  Cash: Double;
begin
  if ParamCount >= 1 then Port := StrToInt(ParamStr(1))
  else Port := StrToIntDef(GetEnvironmentVariable('VELLNORDA_COM'), 1);

  SetChPrepareEvent(OnPrepare);
  SetCloseCheckEvent(OnCloseCheck);
  SetErrorEvent(OnError);
  if ConnectKKM(Port) <> 1 then Fail('ConnectKKM');
  if GetKKMNum(@Number) <> 1 then Fail('GetKKMNum');
  WriteLn('register ', Number, ', software version ', GetKKMVers);

  { 'Хлеб' and 'Сыр' in Windows-1251 }
  if cbAddSale(#$D5#$EB#$E5#$E1, 45.50, 2, 1) <> 1 then Fail('cbAddSale');
  if cbAddSaleEx(#$D1#$FB#$F0, 310.00, 0.25, 2, 10.0) <> 1 then Fail('cbAddSaleEx');
  cbSetCash(200.00);
  cbSetTitle('VellNorda Pascal example');
  WriteLn('total ', FormatFloat('0.00', cbGetSum));
  if CheckPrint <> 1 then Fail('CheckPrint');
  WriteLn('prepared ', LastPercent, '%, close-check events ', Closed);

  { Two exports with decorated names. }
  if GetCashSum(0, @Cash) <> 1 then Fail('GetCashSum');
  WriteLn('cash in the drawer ', FormatFloat('0.00', Cash));
  if StopWait <> 1 then Fail('StopWait');
  if GetCheckCount(@Checks) <> 1 then Fail('GetCheckCount');
  WriteLn('checks in the shift: ', Checks);

  DisconnectKKM;
  SetChPrepareEvent(nil);
  SetCloseCheckEvent(nil);
  SetErrorEvent(nil);
  if Closed <> 1 then Halt(1);
end.
