#pragma once
#include <cstdint>
#include "ExeAddr.h"
#include "FrApi.h"

// Error dialogs: the text of a failed request composed from its error
// record, the dialog kind its error code chooses, and the three dialog
// procedures. A dialog tells its parent the outcome as notification 6 or 7
// and closes itself; the parent must not destroy it afterwards. Main event
// context only.

// The error record of a failed request, as the request code fills it for
// every operation kind. Addresses count as present when any byte is set.
struct UiErrorRecord {
    uint32_t code;
    wchar_t name[64];         // the name some texts take as an argument
    uint32_t detail;
    ExeNetAddr address;       // the server the operation talked to
    int32_t territory;        // login: the player's territory
    ExeNetAddr territoryAddress;
    int16_t diag0;            // login: four diagnostic numbers
    uint16_t diag1;
    uint16_t diag2;
    int16_t diag3;
    uint32_t banTime;         // login: seconds of ban left
    uint32_t banReason;
};

// Operation kinds with texts of their own.
enum : uint32_t {
    kUiErrKindLogin = 14,
    kUiErrKindTerritory = 35,
};

// Dialog styles.
enum : uint32_t {
    kUiErrStyle = 0xA0,
    kUiErrStyleRetry = 0x20A0,   // error code 227
    kUiErrStyleNumbered = 0x80,
    kUiErrStyleModal = 0x1000,   // with 0xA0: the body keeps the icon off
    kUiErrStyleWide = 0x2000,
};

// What the dialogs and texts ask of other modules; tests put doubles here.
struct UiErrorServices {
    void (*readReconnectAddress)(uint8_t out[24]);
    void (*openUrl)(uint32_t addressId);
    uint32_t (*territoryNameId)(int32_t territory);
    uint32_t (*accountTerritory)();
    // The account login form of the account screens (child 0 of the
    // re-login dialog).
    FrProc loginForm;
};
UiErrorServices* UiErrorGetServices();
const UiErrorServices& UiErrorRealServices();

void UiShowRequestError(HFrame parent, int32_t childId, uint32_t kind, const UiErrorRecord* record);
// out code must be given; it is set to the record's error code.
const uint16_t* UiErrorGetText(uint32_t kind, const UiErrorRecord* record, uint32_t* outCode);
HFrame UiErrorCreateDialog(HFrame parent, int32_t childId, const uint16_t* text, uint32_t code);
HFrame UiErrorCreateDialogForCode(HFrame parent, int32_t childId, uint32_t code);
HFrame UiErrorCreateNumbered(HFrame parent, int32_t childId, uint32_t code, const wchar_t* string);
HFrame UiShowErrorDialog(HFrame parent, int32_t childId, const uint16_t* text, uint32_t modal, uint32_t wide);
FrProc UiErrorGetDialogProc(uint32_t code);

const uint16_t* UiErrorAddNumber(uint32_t code, const uint16_t* text);
const uint16_t* UiErrorTextWithArg(uint32_t code, const wchar_t* string);
// outFlag (or null) is cleared.
const uint16_t* UiErrorGenericText(uint32_t code, uint32_t* outFlag);
// address null or absent: only the reconnect file's may be shown (code 7).
const uint16_t* UiErrorAddAddress(uint32_t code, const ExeNetAddr* address, const uint16_t* text);
// The login texts (operation kind 14) before the diagnostic suffix; sets
// *addressShown when the text holds an address itself.
const uint16_t* UiErrorLoginText(const UiErrorRecord* record, uint32_t* addressShown);
// The territory text of error code 8: the territory address may be null.
const uint16_t* UiErrorTerritoryText(int32_t territory, const ExeNetAddr* address, uint32_t* addressShown);

uintptr_t UiErrorDialogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiErrorChoiceDialogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiErrorReloginDialogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The screen manager's error screen: creation data UiErrorData* (a text id,
// or an operation kind with an error code and detail); it turns itself into
// the dialog the code chooses.
uintptr_t UiErrorScreenProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
