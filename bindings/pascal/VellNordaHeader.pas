// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
{ VellNordaHeader: the НОРДА-02МК register driver for Free Pascal, Lazarus and Delphi hosts.

  All 56 exports of VellNorda02MK.dll / libVellNorda02MK.so and the four event procedure types.
  stdcall on Windows, the C convention on Linux. Texts are zero-terminated Windows-1251 bytes
  (PAnsiChar); with a UTF-8 Lazarus program convert them (UTF8ToWinCP / WinCPToUTF8, unit LConvEncoding).

  Integer arguments are LongInt. The compiler refuses a constant outside LongInt, and a host
  compiled with range checks (the R+ switch) gets ERangeError at the call for an Int64 variable
  outside it; without range checks the value is cut to 32 bits (CashInOut(-4294962296) would be a
  deposit of 50.00), so build hosts with range checks on. Double arguments that are not finite or
  do not fit their field (NaN, infinity, beyond 32 bits once scaled) are refused by the driver with
  its own codes, also under the FPU settings of Delphi and Free Pascal programs (no EInvalidOp).

  The Windows branch keys on MSWINDOWS, which Delphi and Free Pascal both define. This comment
  holds no braces: Delphi, and Free Pascal in Delphi mode, do not nest comments.

  Five exports carry decorated names ('?StartWait@@YGHXZ' and the others). On Windows they are
  bound by those names. On Linux the GNU linker reads '@@' in a symbol as a version, so the unit
  finds them in the loaded library at start-up (dlopen of the library the program is linked to). }
unit VellNordaHeader;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  VellNordaLib = 'VellNorda02MK.dll';
{$ELSE}
  VellNordaLib = 'VellNorda02MK';           { links -lVellNorda02MK }
  VellNordaSoName = 'libVellNorda02MK.so.1';
{$ENDIF}

type
  PPAnsiChar = ^PAnsiChar;
  { Host event procedures. }
  TChPrepareEvent = procedure(Percent: LongInt); {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  TErrorEvent = procedure(Code: LongInt; Msg: PAnsiChar); {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  TQueryEvent = procedure; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  TCloseCheckEvent = procedure; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};

{ 1..56 in ordinal order }
function CashInOut(Kopecks: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'CashInOut';
function CheckPrint02MK: LongInt; {$IFDEF MSWINDOWS}stdcall; external VellNordaLib name '?CheckPrint02MK@@YGHXZ'{$ELSE}cdecl{$ENDIF};
function CheckPrint: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'CheckPrint';
function CheckPrintEx(Copies: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'CheckPrintEx';
function ClearIndicator: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'ClearIndicator';
function ConnectKKM(Port: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'ConnectKKM';
function DisconnectKKM: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'DisconnectKKM';
function Feed(Lines: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'Feed';
function GetCashSum(Unused: LongInt; Sum: PDouble): LongInt; {$IFDEF MSWINDOWS}stdcall; external VellNordaLib name '?GetCashSum@@YGHHPAN@Z'{$ELSE}cdecl{$ENDIF};
function GetCheckCount(Count: PLongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'GetCheckCount';
function GetErrorCode: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'GetErrorCode';
function GetErrorMsg: PAnsiChar; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'GetErrorMsg';
function GetKKMNum(Number: PLongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'GetKKMNum';
function GetKKMVers: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'GetKKMVers';
function GetKLNum(Number: PLongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'GetKLNum';
function GetSmenaNum(Number: PLongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'GetSmenaNum';
function GetSmenaStatus(Open: PLongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'GetSmenaStatus';
function KKMPrintStr(Text: PAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'KKMPrintStr';
function KkmLock: LongInt; {$IFDEF MSWINDOWS}stdcall; external VellNordaLib name '?KkmLock@@YGHXZ'{$ELSE}cdecl{$ENDIF};
function Lock: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'Lock';
function OpenMoneyBox(Password: PAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'OpenMoneyBox';
function PrintXReport(Password: PAnsiChar; Kind: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'PrintXReport';
function PrintZReport(Password: PAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'PrintZReport';
function SetCasherPassword(Password: PAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'SetCasherPassword';
function SetChPrepareEvent(Event: TChPrepareEvent): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'SetChPrepareEvent';
function SetCloseCheckEvent(Event: TCloseCheckEvent): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'SetCloseCheckEvent';
function SetErrorEvent(Event: TErrorEvent): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'SetErrorEvent';
function SetProtocolDir(Directory: PAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'SetProtocolDir';
function SetQueryEvent(Event: TQueryEvent): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'SetQueryEvent';
procedure SetSupplierCode(Code: PAnsiChar); {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'SetSupplierCode';
function StartWait: LongInt; {$IFDEF MSWINDOWS}stdcall; external VellNordaLib name '?StartWait@@YGHXZ'{$ELSE}cdecl{$ENDIF};
function StopWait: LongInt; {$IFDEF MSWINDOWS}stdcall; external VellNordaLib name '?StopWait@@YGHXZ'{$ELSE}cdecl{$ENDIF};
function UnLock: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'UnLock';
function cbAddSale(Name: PAnsiChar; Price, Quantity: Double; Section: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbAddSale';
function cbAddSaleEx(Name: PAnsiChar; Price, Quantity: Double; Section: LongInt; Discount: Double): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbAddSaleEx';
function cbClearSales: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbClearSales';
function cbDeleteSale(Position: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbDeleteSale';
function cbGetBottom(Text: PPAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetBottom';
function cbGetCash: Double; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetCash';
function cbGetClearBufMode: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetClearBufMode';
function cbGetCreditMode: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetCreditMode';
function cbGetDiscountValue: Double; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetDiscountValue';
function cbGetNonCash: Double; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetNonCash';
function cbGetReturnMode: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetReturnMode';
function cbGetSale(Position: LongInt; Name: PPAnsiChar; Price, Quantity: PDouble; Section: PLongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetSale';
function cbGetSalesCount: LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetSalesCount';
function cbGetSum: Double; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetSum';
function cbGetTitle(Text: PPAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbGetTitle';
function cbSetBottom(Text: PAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbSetBottom';
function cbSetCash(Amount: Double): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbSetCash';
function cbSetClearBufMode(Mode: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbSetClearBufMode';
function cbSetCreditMode(Mode: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbSetCreditMode';
function cbSetDiscountValue(Percent: Double): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbSetDiscountValue';
function cbSetNonCash(Amount: Double): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbSetNonCash';
function cbSetReturnMode(Mode: LongInt): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbSetReturnMode';
function cbSetTitle(Text: PAnsiChar): LongInt; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VellNordaLib name 'cbSetTitle';

{$IFNDEF MSWINDOWS}
{ Extensions of the Linux library: plain C calls. }
type
  THostPump = procedure; cdecl;
  TShowWaitDialog = function(Caption, Text, Button: PAnsiChar): Pointer; cdecl;
  THideWaitDialog = procedure(Dialog: Pointer); cdecl;
function VellNordaConnectDevice(Path: PAnsiChar): LongInt; cdecl; external VellNordaLib name 'VellNordaConnectDevice';
function VellNordaEventFd: LongInt; cdecl; external VellNordaLib name 'VellNordaEventFd';
function VellNordaDispatch: LongInt; cdecl; external VellNordaLib name 'VellNordaDispatch';
function VellNordaSetHostPump(Pump: THostPump): LongInt; cdecl; external VellNordaLib name 'VellNordaSetHostPump';
function VellNordaSetWaitDialog(Show: TShowWaitDialog; Hide: THideWaitDialog): LongInt; cdecl; external VellNordaLib name 'VellNordaSetWaitDialog';
function VellNordaCancelWait: LongInt; cdecl; external VellNordaLib name 'VellNordaCancelWait';

const
  VELLNORDA_PRINTED = 1;
  VELLNORDA_NOT_PRINTED = 0;
  VELLNORDA_UNKNOWN = -1;
{$PACKRECORDS C}
type
  { VellNordaRegisterStatus of the header; set Size to SizeOf(TVellNordaRegisterStatus) before the call. }
  TVellNordaRegisterStatus = record
    Size: LongInt;
    Model: array[0..63] of AnsiChar;
    FactoryNumber: LongInt;
    Version: array[0..31] of AnsiChar;
    ShiftOpen, ShiftNumber, CheckCount: LongInt;
    DrawerCash, ShiftTurnover: Int64;
    ClockDifference, HardwareError: LongInt;
    HardwareErrorText: array[0..127] of AnsiChar;
    LinkRetries: LongInt;
  end;
  PVellNordaRegisterStatus = ^TVellNordaRegisterStatus;
function VellNordaLastDocument(Outcome, ShiftNumber, CheckCount: PLongInt): LongInt; cdecl; external VellNordaLib name 'VellNordaLastDocument';
function VellNordaStatus(Status: PVellNordaRegisterStatus): LongInt; cdecl; external VellNordaLib name 'VellNordaStatus';
function VellNordaLinkError(Code: PLongInt; Text: PPAnsiChar): LongInt; cdecl; external VellNordaLib name 'VellNordaLinkError';
function VellNordaShowDisplay(Text: PAnsiChar): LongInt; cdecl; external VellNordaLib name 'VellNordaShowDisplay';
type
  { VellNordaDeviceInfo of the header; set Size to SizeOf(TVellNordaDeviceInfo) before the call. }
  TVellNordaDeviceInfo = record
    Size: LongInt;
    Model: array[0..63] of AnsiChar;
    FactoryNumber: LongInt;
    Version: array[0..31] of AnsiChar;
  end;
  PVellNordaDeviceInfo = ^TVellNordaDeviceInfo;
function VellNordaProbeDevice(Path: PAnsiChar; Info: PVellNordaDeviceInfo): LongInt; cdecl; external VellNordaLib name 'VellNordaProbeDevice';

const
  VELLNORDA_DOCUMENT_BEFORE = 0;
  VELLNORDA_DOCUMENT_AFTER = 1;
  VELLNORDA_DOCUMENT_PRINT = 2;
  VELLNORDA_DOCUMENT_CHECK = 1;
  VELLNORDA_DOCUMENT_CASH = 2;
  VELLNORDA_DOCUMENT_ZREPORT = 3;
type
  { VellNordaCounters of the header: the register's counters around a fiscal document. }
  TVellNordaCounters = record
    Size, Document, ShiftNumber, ShiftOpen, CheckCount: LongInt;
    DrawerCash, ShiftTurnover: Int64;
  end;
  PVellNordaCounters = ^TVellNordaCounters;
  { Return 0 at VELLNORDA_DOCUMENT_BEFORE or _PRINT to stop the document before it prints. }
  TVellNordaDocumentHook = function(Stage: LongInt; Counters: PVellNordaCounters; Context: Pointer): LongInt; cdecl;
function VellNordaSetDocumentHook(Hook: TVellNordaDocumentHook; Context: Pointer): LongInt; cdecl; external VellNordaLib name 'VellNordaSetDocumentHook';

const
  VELLNORDA_RECORD_IN_FLIGHT = 0;
  VELLNORDA_RECORD_UNSETTLED = 1;
  VELLNORDA_RECORD_PRINTED = 2;
  VELLNORDA_RECORD_NOT_PRINTED = 3;
  VELLNORDA_RECORD_UNKNOWN = 4;
type
  { VellNordaRecord of the header: the document record of the connected register. }
  TVellNordaRecord = record
    Size, State, Document, InMemoryOnly, LetGo, FactoryNumber: LongInt;
    Tag: array[0..63] of AnsiChar;
    CopiesAsked, CopiesPrinted: LongInt;
    Amount: Int64;
    Before, After: TVellNordaCounters;
  end;
  PVellNordaRecord = ^TVellNordaRecord;
function VellNordaNewDocument(Tag: PAnsiChar): LongInt; cdecl; external VellNordaLib name 'VellNordaNewDocument';
function VellNordaReadRecord(Rec: PVellNordaRecord): LongInt; cdecl; external VellNordaLib name 'VellNordaReadRecord';
{$ENDIF}

implementation

{$IFNDEF MSWINDOWS}
uses dl;

type
  TCall0 = function: LongInt; cdecl;
  TCashSumCall = function(Unused: LongInt; Sum: PDouble): LongInt; cdecl;

var
  PCheckPrint02MK, PKkmLock, PStartWait, PStopWait: TCall0;
  PGetCashSum: TCashSumCall;

function Call0(F: TCall0): LongInt;
begin
  if Assigned(F) then Result := F() else Result := 0;
end;

function CheckPrint02MK: LongInt; cdecl; begin Result := Call0(PCheckPrint02MK); end;
function KkmLock: LongInt; cdecl; begin Result := Call0(PKkmLock); end;
function StartWait: LongInt; cdecl; begin Result := Call0(PStartWait); end;
function StopWait: LongInt; cdecl; begin Result := Call0(PStopWait); end;

function GetCashSum(Unused: LongInt; Sum: PDouble): LongInt; cdecl;
begin
  if Assigned(PGetCashSum) then Result := PGetCashSum(Unused, Sum) else Result := 0;
end;

procedure BindDecoratedNames;
var
  Handle: Pointer;
begin
  { The program is linked to the library, so this finds the copy already loaded. }
  Handle := dlopen(VellNordaSoName, RTLD_NOW);
  if Handle = nil then Exit;
  PCheckPrint02MK := TCall0(dlsym(Handle, '?CheckPrint02MK@@YGHXZ'));
  PGetCashSum := TCashSumCall(dlsym(Handle, '?GetCashSum@@YGHHPAN@Z'));
  PKkmLock := TCall0(dlsym(Handle, '?KkmLock@@YGHXZ'));
  PStartWait := TCall0(dlsym(Handle, '?StartWait@@YGHXZ'));
  PStopWait := TCall0(dlsym(Handle, '?StopWait@@YGHXZ'));
end;

initialization
  BindDecoratedNames;
{$ENDIF}
end.
