#include "ActDlgLogin.h"
#include "ActLocal.h"
#include "ActMatrixCard.h"
#include "ActMotd.h"
#include "Diag.h"
#include "FriendApi.h"
#include "FrTime.h"
#include "FrBroadcast.h"
#include "GcAuth.h"
#include "GcPortal.h"
#include "InInstall.h"
#include "Log.h"
#include "CtApi.h"
#include "Map.h"
#include "PrApi.h"
#include "Str.h"
#include "MsCli.h"
#include "OsLocale.h"
#include "SndApi.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiError.h"
#include "UiOptions.h"
#include <cstring>

// The real services of the login screen and its dialogs.

namespace {

// The portal call takes the remember flag as text, "1" or "0".
void SubmitCode(const wchar_t* code, uint32_t remember) { GcPortalSecondaryAuth(code, remember ? L"1" : L"0"); }
void EulaAccept(uint32_t version) {
    if (!GcSendLoginByte(version))
        LogPrintfA(2, "ActFrLoginProc(): no connection took the agreement's acceptance");
}
void ChooseGameAccount(const wchar_t* name) {
    if (name)
        GcPortalChooseAccount(name);
}
int32_t QueryRegion(int32_t* region) { return GcGetServerValue(region); }
void CurrentCharacter(wchar_t* out, uint32_t capacity) {
    // The copy is limited to 20 characters, the size of this buffer, even when the caller's
    // capacity is larger.
    wchar_t name[20];
    GcGetCharacterName(name, 20);
    // Outside a loaded map, or when the name is empty, the output gets the string PrGetString
    // returns for 2 instead.
    if (MapIsLoaded() && name[0])
        CtApiCopyName(out, name, capacity < 20 ? capacity : 20);
    else
        StrCopyW(out, PrGetString(2), capacity);
}
void DocumentsDir(wchar_t* out, uint32_t capacity) { InGetDocumentsDir(out, capacity); }
void StartNetDiag(const wchar_t* path) { DiagRun(path); }
void ShowEventError(HFrame parent, int32_t childId, uint32_t eventId, const LoginReply* reply) {
    UiErrorRecord record = {};
    record.code = reply->result;
    // The whole name field is copied, then index 63 is set to 0, so a name that fills the field
    // still ends inside it.
    memcpy(record.name, reply->accountName, sizeof record.name);
    record.name[63] = 0;
    // Portal codes 0 and 3 are narrowed to 16 bits; codes 1 and 2 are copied unchanged.
    record.diag0 = int16_t(reply->portalCodes[0]);
    record.diag1 = reply->portalCodes[1];
    record.diag2 = reply->portalCodes[2];
    record.diag3 = int16_t(reply->portalCodes[3]);
    UiShowRequestError(parent, childId, eventId, &record);
}

}  // namespace

// The answer is 6 for the matrix card row and 7 for every other row.
uint32_t ActStandInAnswer(uint32_t row) { return row == kActRowMatrixCard ? 6 : 7; }

uintptr_t ActStandInDialogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodeCreate:
            // The answer is held back until the first draw-start broadcast rather than sent during
            // creation.
            FrRegisterBroadcast(m->frame, kFrCodeDrawStart);
            break;
        case kFrCodeDrawStart: {
            // Unregistering first keeps the answer to a single notification.
            FrUnregisterBroadcast(m->frame, kFrCodeDrawStart);
            // The row is the child id counted from the first dialog's id; for example, the first
            // dialog's id plus 2 gives row 2.
            const int32_t row = FrGetChildId(m->frame) - kActFrLoginFirstDialog;
            LogPrintfA(3, "ActFrLoginProc(): dialog %d is not there yet", row);
            FrNotifyParent(m->frame, ActStandInAnswer(uint32_t(row)), 0, 0);
            return 0;
        }
        default:
            // Control codes at or above kFrFirstControlCode are swallowed here instead of reaching
            // FrDefProc.
            if (m->code >= kFrFirstControlCode)
                return 0;
            break;
    }
    return FrDefProc(m, w, l);
}

// The entries are positional, so their order must follow the declaration of ActLoginServices. The
// braced list holds one dialog procedure per dialog row, by row index.
static const ActLoginServices kReal = {
    GcPortalLoginStart,
    GcSetPasswordLength,
    SubmitCode,
    GcSendLoginCode,
    EulaAccept,
    ChooseGameAccount,
    GcCancelRequests,
    GcSessionReset,
    QueryRegion,
    GcGetAccountTerritory,
    GcGetAccountName,
    CurrentCharacter,

    OsGetSystemCountry,
    OsGetUserLanguage,
    TextGetLanguage,
    InGetTerritory,
    DocumentsDir,

    FriendClear,
    MsCliResetChapterMasks,
    UiOpenUrl,
    SndStopAll,
    StartNetDiag,
    ShowEventError,

    {ActStandInDialogProc, ActDlgLoginProc, ActMatrixCardProc, ActStandInDialogProc, ActStandInDialogProc,
     ActStandInDialogProc, ActFrLoginCodeEntryProc},
    ActMotdProc,
    UiNetWaitProc,
};
// Starts as a copy of kReal. Changes made through ActGetServices land here and leave kReal
// untouched.
static ActLoginServices s_services = kReal;

ActLoginServices* ActGetServices() { return &s_services; }
const ActLoginServices& ActRealServices() { return kReal; }
