/*
 * Turns error records into localized message texts and creates the dialogs that show them. Generic
 * texts come from a code table sorted for binary search. Login and the other request kinds
 * override some codes, and bans get their text by reason and length. The error number and network
 * addresses may then be added to the text. Dialog creation chooses between a numbered message box,
 * a two-button choice box and a relogin form, and UiErrorScreenProc makes the same choice at
 * pre-create time from a data block.
 */
#include "UiError.h"
#include "ActDlgLogin.h"
#include "FrCodes.h"
#include "UiApi.h"
#include "UiCtlDialog.h"
#include "UiRootLocal.h"
#include "CtlText.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "GcApi.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include <cstdio>
#include <cstring>

// Where the asserted misuse is reported.
static constexpr const char* kSource = "../Ui/UiError";

namespace {

// Texts by error code; arg, when set, is a text id given as the one argument.
struct CodeText {
    uint32_t code;
    uint32_t id;
    // A nonzero value is inserted through WithText; 0 means the text is used without an argument.
    uint32_t arg;
};

// Sorted by code.
constexpr CodeText kGeneric[] = {
    {3, 1262, 0},     {4, 1262, 0},      {5, 1258, 0},     {6, 1255, 0},     {7, 1257, 0},
    {9, 1283, 0},     {10, 1262, 0},     {11, 1265, 0},    {12, 1256, 0},    {13, 1262, 0},
    {15, 1262, 0},    {16, 1262, 0},     {17, 1279, 0},    {19, 1262, 0},    {20, 1262, 0},
    {24, 1262, 0},    {26, 1264, 0},     {34, 1302, 0},    {35, 1282, 0},    {40, 1262, 0},
    {41, 1266, 0},    {42, 1262, 0},     {43, 1267, 0},    {44, 1268, 0},    {45, 1271, 0},
    {46, 1262, 0},    {47, 1281, 0},     {48, 1262, 0},    {49, 1263, 0},    {50, 1262, 0},
    {56, 1262, 0},    {57, 1262, 0},     {58, 1253, 0},    {72, 1262, 0},    {93, 1284, 0},
    {94, 1299, 0},    {95, 1300, 0},     {102, 1244, 0},   {103, 1243, 0},   {104, 1246, 0},
    {105, 1247, 0},   {107, 1254, 0},    {109, 1262, 0},   {116, 1288, 0},   {119, 1250, 0},
    {120, 1248, 0},   {121, 1249, 0},    {122, 1251, 0},   {125, 1297, 0},   {126, 1298, 0},
    {127, 1262, 0},   {128, 81872, 81862}, {133, 1245, 0}, {140, 1306, 0},   {141, 1305, 0},
    {164, 1259, 0},   {165, 1260, 0},    {167, 31413, 31412}, {180, 61773, 0}, {181, 41983, 0},
    {186, 47358, 0},  {207, 59815, 0},   {223, 81475, 0},  {241, 1262, 0},   {247, 99707, 0},
};
// Text for codes missing from the table, and for dialogs created with no text.
constexpr uint32_t kUnknownText = 1272;

// Permanent bans and timed bans by reason; the others' text is the last row's.
struct ReasonText {
    uint32_t reason;
    uint32_t id;
};
// Searched linearly by ReasonId, so the row order does not matter; reasons 29 and 30 share one
// text.
constexpr ReasonText kPermanent[] = {
    {4, 1315},  {5, 1309},  {6, 1308},  {7, 1307},  {16, 1311}, {17, 1312}, {18, 1313},
    {19, 1314}, {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053}, {30, 88053},
};
constexpr uint32_t kPermanentOther = 1310;
constexpr ReasonText kTimed[] = {
    {1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},  {6, 1317},  {7, 1316},  {10, 1320}, {12, 1324},
    {13, 1325}, {14, 1326}, {15, 1327}, {16, 1328}, {17, 1329}, {18, 1330}, {19, 1331}, {21, 1333},
    {22, 1334}, {25, 79423}, {28, 85985}, {29, 88053}, {30, 88053},
};
constexpr uint32_t kTimedOther = 1323;
constexpr uint32_t kTimedWithDays = 79423;  // {text 81877, h}
// A ban of this many hours or more is shown with the permanent texts.
constexpr uint32_t kHoursPermanent = 8760;

// The web addresses of help links 1 to 9 in an error text.
constexpr uint32_t kHelpLinks[9] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// The first row with the reason wins; a reason that is not listed gives other.
template <size_t N>
uint32_t ReasonId(const ReasonText (&table)[N], uint32_t reason, uint32_t other) {
    for (const ReasonText& row : table)
        if (row.reason == reason)
            return row.id;
    return other;
}

// An address counts as given when any byte is nonzero; null, or every byte zero, means none.
bool Present(const ExeNetAddr* address) {
    if (!address)
        return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(address);
    for (uint32_t i = 0; i < sizeof(ExeNetAddr); ++i)
        if (bytes[i])
            return true;
    return false;
}

// Formats the address into at most 32 wide characters before encoding it as a text argument.
const uint16_t* AddressText(const ExeNetAddr* address) {
    wchar_t text[32];
    ExeAddrToString(address, text, 32, 1);
    return TextEncodeStringArgs(8, 7, text, 0);
}

const uint16_t* WithName(uint32_t id, const UiErrorRecord* record) {
    wchar_t name[64];
    memcpy(name, record->name, sizeof name);
    name[63] = 0;  // the record comes from outside: bounded whatever it holds
    return TextEncodeStringArgs(id, 7, name, 0);
}

const uint16_t* WithText(uint32_t id, uint32_t argId) {
    return TextEncodeStringArgs(id, 10, TextEncodeString(argId), 0);
}

void RealOpenUrl(uint32_t id) { UiOpenUrl(id); }
uint32_t RealAccountTerritory() { return uint32_t(GcGetAccountTerritory()); }

}  // namespace

// The entries follow UiErrorServices' field order. s_services is the copy every call uses, and
// tests may replace it.
static const UiErrorServices kReal = {
    MsCliReadReconnectAddress, RealOpenUrl, UiTerritoryNameId, RealAccountTerritory, ActDlgAuthProc,
};
static UiErrorServices s_services = kReal;

UiErrorServices* UiErrorGetServices() { return &s_services; }
const UiErrorServices& UiErrorRealServices() { return kReal; }

// Lower-bound binary search over the sorted table. Example: code 128 finds a row with an argument
// and gives text 81872 holding text 81862, while code 8, which is not listed, gives kUnknownText.
const uint16_t* UiErrorGenericText(uint32_t code, uint32_t* outFlag) {
    // outFlag, when given, is always set to 0.
    if (outFlag)
        *outFlag = 0;
    uint32_t lo = 0, hi = sizeof kGeneric / sizeof kGeneric[0];
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (kGeneric[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < sizeof kGeneric / sizeof kGeneric[0] && kGeneric[lo].code == code) {
        const CodeText& row = kGeneric[lo];
        return row.arg ? WithText(row.id, row.arg) : TextEncodeString(row.id);
    }
    return TextEncodeString(kUnknownText);
}

// Codes 25, 29 and 31 have texts that take the string, using an empty one when it is null; other
// codes fall back to the generic table.
const uint16_t* UiErrorTextWithArg(uint32_t code, const wchar_t* string) {
    uint32_t id = code == 25 ? 1273 : code == 29 ? 1274 : code == 31 ? 1275 : 0;
    if (!id)
        return UiErrorGenericText(code, nullptr);
    return TextEncodeStringArgs(id, 7, string ? string : L"", 0);
}

// Zero-pads to three digits, so code 7 reads 007, and combines the number with the text in text
// 1240.
const uint16_t* UiErrorAddNumber(uint32_t code, const uint16_t* text) {
    wchar_t number[16];
    swprintf(number, 16, L"%03u", code);
    return TextEncodeStringArgs(1240, 10, text, 8, number, 0);
}

// Adds the given address and, for code 7 only, the stored reconnect address when it is set and
// differs from the given one. One address uses text 1241 and two use text 38864. Example: no given
// address but a stored one makes the stored one the first and only address.
const uint16_t* UiErrorAddAddress(uint32_t code, const ExeNetAddr* address, const uint16_t* text) {
    const uint16_t* first = nullptr;
    const uint16_t* second = nullptr;
    bool given = Present(address);
    if (given)
        first = AddressText(address);
    if (code == 7) {
        ExeNetAddr kept{};
        // Reads into a zeroed record, so if nothing is written the address stays absent.
        s_services.readReconnectAddress(reinterpret_cast<uint8_t*>(&kept));
        if (Present(&kept) && (!given || memcmp(&kept, address, sizeof kept) != 0)) {
            if (first)
                second = AddressText(&kept);
            else
                first = AddressText(&kept);
        }
    }
    if (second)
        return TextEncodeStringArgs(38864, 10, text, 11, first, 12, second, 0);
    if (first)
        return TextEncodeStringArgs(1241, 10, text, 11, first, 0);
    // With no address the text is returned unchanged.
    return text;
}

// With an address, that address is shown and addressShown is set, so UiErrorGetText does not add
// another one. Without one, addressShown is left as it was.
const uint16_t* UiErrorTerritoryText(int32_t territory, const ExeNetAddr* address, uint32_t* addressShown) {
    const uint16_t* name = TextEncodeString(s_services.territoryNameId(territory));
    if (!Present(address))
        return TextEncodeStringArgs(1295, 10, name, 11, TextEncodeString(17), 0);
    *addressShown = 1;
    return TextEncodeStringArgs(1296, 10, name, 11, AddressText(address), 12, TextEncodeString(17), 0);
}

// A banTime of 0 uses the plain text; any other value is rounded up by 60, so 61 gives 2 hours and
// 1 gives 1 hour.
static const uint16_t* BanText(const UiErrorRecord* record) {
    if (record->banTime == 0)
        return TextEncodeString(1271);
    // Widened to 64 bits so that adding 59 cannot overflow.
    uint32_t hours = uint32_t((uint64_t(record->banTime) + 59) / 60);
    if (hours < 1)
        hours = 1;
    if (hours >= kHoursPermanent)
        return TextEncodeString(ReasonId(kPermanent, record->banReason, kPermanentOther));
    uint32_t id = ReasonId(kTimed, record->banReason, kTimedOther);
    // Reason 25 maps to this text, which also takes text 81877 besides the hours.
    if (id == kTimedWithDays)
        return TextEncodeStringArgs(id, 10, TextEncodeString(81877), 1, hours, 0);
    return TextEncodeStringArgs(id, 1, hours, 0);
}

// Code 8 names the territory and may show its address; codes 21 and 244 insert the record's name.
const uint16_t* UiErrorLoginText(const UiErrorRecord* record, uint32_t* addressShown) {
    switch (record->code) {
        case 8: return UiErrorTerritoryText(record->territory, &record->territoryAddress, addressShown);
        case 18: return TextEncodeString(1280);
        case 21: return WithName(1277, record);
        case 32: return TextEncodeString(1261);
        case 45: return BanText(record);
        case 128: return WithText(81872, 81862);
        case 224: return TextEncodeString(81871);
        case 225: return WithText(81873, 81864);
        case 226: return TextEncodeString(82873);
        case 227: return TextEncodeString(89055);
        case 244: return WithName(99708, record);
        case 249: return TextEncodeString(1272);
        default: return UiErrorGenericText(record->code, nullptr);
    }
}

// Chooses a text by request kind and code, then falls back to the generic table. Finally it adds
// the kind's address unless the text already shows one. Example: kind kUiErrKindTerritory with
// code 8 names the account's territory without an address, so addressShown stays 0 and
// record->address is still added.
const uint16_t* UiErrorGetText(uint32_t kind, const UiErrorRecord* record, uint32_t* outCode) {
    if (!outCode)
        AssertFail("", kSource, 1428);
    const uint32_t code = record->code;
    *outCode = code;
    const uint16_t* text = nullptr;
    const ExeNetAddr* address = nullptr;
    uint32_t addressShown = 0;
    switch (kind) {
        case 13:
            text = code == 22 ? WithName(1270, record) : nullptr;
            address = &record->address;
            break;
        case kUiErrKindLogin: {
            text = UiErrorLoginText(record, &addressShown);
            // Login errors with a nonzero first diagnostic get all four values appended in
            // brackets after a blank line.
            if (record->diag0 != 0) {
                wchar_t suffix[64];
                swprintf(suffix, 64, L"\n\n[%d:%u:%u:%d]", int(record->diag0), unsigned(record->diag1),
                         unsigned(record->diag2), int(record->diag3));
                text = TextEncodeAppendArgs(text, 8, 7, suffix, 0);
            }
            address = &record->address;
            break;
        }
        case 16:
            text = code == 22 ? WithName(1270, record) : code == 70 ? TextEncodeString(1252) : nullptr;
            break;
        case 18:
            text = code == 21   ? WithName(1277, record)
                   : code == 67 ? WithName(1278, record)
                   : code == 68 ? TextEncodeString(1269)
                                : nullptr;
            break;
        // These kinds only add the record's address to the generic text.
        case 22:
        case 30:
            address = &record->address;
            break;
        case 29:
            text = code == 19   ? TextEncodeString(record->detail ? 1290 : 1289)
                   : code == 33 ? TextEncodeString(1291)
                                : nullptr;
            address = &record->address;
            break;
        case kUiErrKindTerritory:
            if (code == 8)
                text = UiErrorTerritoryText(int32_t(s_services.accountTerritory()), nullptr, &addressShown);
            address = &record->address;
            break;
        case 37:
        case 203: {
            // Kind 203 also checks codes 232 and 235 when none of the shared codes match.
            uint32_t id = code == 25 ? 1273 : code == 29 ? 1274 : code == 31 ? 1275 : 0;
            if (kind == 203 && !id)
                id = code == 232 ? 88054 : code == 235 ? 87738 : 0;
            text = id ? WithName(id, record) : nullptr;
            break;
        }
        default:
            break;
    }
    if (!text)
        text = UiErrorGenericText(code, nullptr);
    if (addressShown)
        return text;
    return UiErrorAddAddress(code, address, text);
}

// Code 104 gets the two-button choice dialog; every other code gets the plain message box.
FrProc UiErrorGetDialogProc(uint32_t code) {
    return code == 104 ? UiErrorChoiceDialogProc : UiErrorDialogProc;
}

// Code 14 opens the relogin form without a text. Plain message boxes get the error number added,
// and code 227 gets the retry style.
HFrame UiErrorCreateDialog(HFrame parent, int32_t childId, const uint16_t* text, uint32_t code) {
    if (code == 14)
        return FrCreate(parent, kUiErrStyleNumbered, childId, UiErrorReloginDialogProc, 0, nullptr);
    FrProc proc = UiErrorGetDialogProc(code);
    if (!proc)
        AssertFail("", kSource, 1535);
    if (proc == UiErrorDialogProc)
        text = UiErrorAddNumber(code, text);
    uint32_t style = code == 227 ? kUiErrStyleRetry : kUiErrStyle;
    return FrCreate(parent, style, childId, proc, uintptr_t(text), nullptr);
}

HFrame UiErrorCreateDialogForCode(HFrame parent, int32_t childId, uint32_t code) {
    return UiErrorCreateDialog(parent, childId, UiErrorGenericText(code, nullptr), code);
}

HFrame UiErrorCreateNumbered(HFrame parent, int32_t childId, uint32_t code, const wchar_t* string) {
    const uint16_t* text = UiErrorAddNumber(code, UiErrorTextWithArg(code, string));
    return FrCreate(parent, kUiErrStyleNumbered, childId, UiErrorGetDialogProc(code), uintptr_t(text), nullptr);
}

HFrame UiShowErrorDialog(HFrame parent, int32_t childId, const uint16_t* text, uint32_t modal, uint32_t wide) {
    uint32_t style = modal ? kUiErrStyleModal | kUiErrStyle : kUiErrStyle;
    if (wide)
        style |= kUiErrStyleWide;
    return FrCreate(parent, style, childId, UiErrorDialogProc, uintptr_t(text), nullptr);
}

void UiShowRequestError(HFrame parent, int32_t childId, uint32_t kind, const UiErrorRecord* record) {
    uint32_t code = 0;
    const uint16_t* text = UiErrorGetText(kind, record, &code);
    UiErrorCreateDialog(parent, childId, text, code);
}

// The message box under a dialog, with the product's dialog frame on it.
static HFrame CreateBody(HFrame dialog, uint32_t style, const uint16_t* text) {
    HFrame body = FrCreate(dialog, style, 0, UiCtlMsgBoxProc, uintptr_t(text), nullptr);
    FrAddHandler(body, UiCtlDialogProc, 0);
    return body;
}

// Destroys the dialog only while its frame is still valid.
static void Close(HFrame dialog) {
    if (FrIsValid(dialog))
        FrDestroy(dialog);
}

// Builds the message body from the text passed at creation and activates the body when the dialog
// is activated. The body's button 5 sends OK and closes, and links 1 to 9 open help pages.
uintptr_t UiErrorDialogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodeCreate.code: {
            const uint16_t* text = FrCreateData<const uint16_t*>(w);
            if (!text)
                text = TextEncodeString(kUnknownText);
            uint32_t style = m->style & kUiErrStyleModal ? 0x108000 : 0x188000;
            if (m->style & kUiErrStyleWide)
                style |= kDlgMsgWide;
            HFrame body = CreateBody(m->frame, style, text);
            FrSend(body, kDlgMsgSetCaption5, TextEncodeString(23));
            break;
        }
        case kFrCodeActivate.code:
            if (w)
                if (HFrame body = FrGetChild(m->frame, 0))
                    FrActivateWindow(body);
            break;
        case kFrCodeChildNotify.code: {
            const FrNotifyRecord* notify = FrWParam(kFrCodeChildNotify, w);
            if (notify->code == kDlgMsgNotifyButton5.code) {
                HFrame dialog = m->frame;
                // The notice goes out before the frame is closed, so handlers still see a live
                // dialog.
                FrNotify(dialog, kUiErrNotifyOk);
                Close(dialog);
                return 0;
            }
            // Link numbers index kHelpLinks from 1, so link 2 opens id 8; numbers outside 1 to 9
            // are ignored.
            if (notify->code == kDlgMsgNotifyLink.code && notify->wparam >= 1 && notify->wparam <= 9)
                s_services.openUrl(kHelpLinks[notify->wparam - 1]);
            break;
        }
        default:
            break;
    }
    return FrDefProc(m, w, l);
}

// Button 5 counts as cancel and button 2 as OK; other notices go on to the default procedure.
uintptr_t UiErrorChoiceDialogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodeCreate.code: {
            const uint16_t* text = FrCreateData<const uint16_t*>(w);
            HFrame body = CreateBody(m->frame, 0x49000, text ? text : TextEncodeString(kUnknownText));
            FrSend(body, kDlgMsgSetCaption5, TextEncodeString(23));
            FrSend(body, kDlgMsgSetCaption2, TextEncodeString(24));
            break;
        }
        case kFrCodeChildNotify.code: {
            const FrNotifyRecord* notify = FrWParam(kFrCodeChildNotify, w);
            const bool cancel = notify->code == kDlgMsgNotifyButton5.code;
            if (!cancel && notify->code != kDlgMsgNotifyButton2.code)
                break;
            HFrame dialog = m->frame;
            FrNotify(dialog, cancel ? kUiErrNotifyCancel : kUiErrNotifyOk);
            Close(dialog);
            return 0;
        }
        default:
            break;
    }
    return FrDefProc(m, w, l);
}

// Hosts the login form from the services table and turns its done or cancel notice into a
// logged-in or gave-up notice before closing.
uintptr_t UiErrorReloginDialogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodeCreate.code: {
            HFrame form = FrCreate(m->frame, 0x30, 0, s_services.loginForm, 0, nullptr);
            FrAddHandler(form, UiCtlDialogProc, 0);
            break;
        }
        case kFrCodeChildNotify.code: {
            const FrNotifyRecord* notify = FrWParam(kFrCodeChildNotify, w);
            // The login form ended: logged in again, or cancelled.
            const bool done = notify->code == kActDlgAuthNotifyDone.code;
            if (!done && notify->code != kActDlgAuthNotifyCancel.code)
                break;
            HFrame dialog = m->frame;
            FrNotify(dialog, done ? kUiReloginNotifyLoggedIn : kUiReloginNotifyGaveUp);
            Close(dialog);
            return 0;
        }
        default:
            break;
    }
    return FrDefProc(m, w, l);
}

// At pre-create, picks the text, procedure and style from the frame's UiErrorData and installs
// them as its base procedure and data. Every other message gets default handling.
uintptr_t UiErrorScreenProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code != kFrCodePreCreate.code)
        return FrDefProc(m, w, l);
    FrCreateRecord* create = FrWParam(kFrCodePreCreate, w);
    const UiErrorData* data = reinterpret_cast<const UiErrorData*>(create->userData);
    const uint16_t* text = nullptr;
    FrProc proc = UiErrorDialogProc;
    uint32_t style = kUiErrStyle;
    // No data gives the unknown text. A text id is used with its argument text or on its own.
    // Otherwise a record rebuilt from the error, kind and details goes through UiErrorGetText.
    if (!data) {
        LogPrintfA(2, "UiErrorScreenProc(): no error record");
        text = TextEncodeString(kUnknownText);
    } else if (data->textId && data->argumentText) {
        text = TextEncodeStringArgs(data->textId, 10, TextEncodeString(data->argumentText), 0);
    } else if (data->textId) {
        text = TextEncodeString(data->textId);
    } else {
        UiErrorRecord record{};
        record.code = data->error;
        record.detail = data->details;
        uint32_t code = 0;
        text = UiErrorGetText(data->kind, &record, &code);
        // Code 14 becomes the relogin form, which takes no text.
        if (code == 14) {
            proc = UiErrorReloginDialogProc;
            style = kUiErrStyleNumbered;
            text = nullptr;
        } else {
            proc = UiErrorGetDialogProc(code);
            if (proc == UiErrorDialogProc)
                text = UiErrorAddNumber(code, text);
            if (code == 227)
                style = kUiErrStyleRetry;
        }
    }
    *create->style |= style;
    *create->base = proc;
    *create->baseUserData = uintptr_t(text);
    return 0;
}
