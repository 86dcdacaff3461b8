/*
 * Supplies the real implementations behind the login screen's service table. Small adapters adjust
 * arguments for the game client's functions, such as turning a flag into a string or filling a
 * character name, and kReal lists them in the same order as ActLoginServices' members. s_services
 * starts as a copy of kReal and ActGetServices returns it, so callers can replace entries while
 * ActRealServices still gives the originals.
 */
#include "ActAccountLocal.h"
#include "ActDlgChooseAcct.h"
#include "ActDlgEula.h"
#include "ActDlgLogin.h"
#include "ActDlgValidation.h"
#include "ChCli.h"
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

// Sends the remember flag as "1" or "0".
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
// Uses the character's name, at most 20 characters, only when a map is loaded and the name is not
// empty; otherwise uses PrGetString's string 2.
void CurrentCharacter(wchar_t* out, uint32_t capacity) {
    wchar_t name[20];
    GcGetCharacterName(name, 20);
    if (MapIsLoaded() && name[0])
        CtApiCopyName(out, name, capacity < 20 ? capacity : 20);
    else
        StrCopyW(out, PrGetString(2), capacity);
}
// The character client's account: the game account the game plays under.
void GameAccountInUse(wchar_t* out, uint32_t capacity) {
    // With zero capacity nothing is written. A missing record or name gives an empty string.
    if (!capacity)
        return;
    const ChCliAccountRec* account = ChCliGetAccountRecord();
    StrCopyW(out, account && account->name ? account->name : L"", capacity);
}
void DocumentsDir(wchar_t* out, uint32_t capacity) { InGetDocumentsDir(out, capacity); }
void StartNetDiag(const wchar_t* path) { DiagRun(path); }
// Copies the reply into an error record. The name always ends at index 63, and the first and last
// portal codes are narrowed to 16 bits.
void ShowEventError(HFrame parent, int32_t childId, uint32_t eventId, const LoginReply* reply) {
    UiErrorRecord record = {};
    record.code = reply->result;
    memcpy(record.name, reply->accountName, sizeof record.name);
    record.name[63] = 0;
    record.diag0 = int16_t(reply->portalCodes[0]);
    record.diag1 = reply->portalCodes[1];
    record.diag2 = reply->portalCodes[2];
    record.diag3 = int16_t(reply->portalCodes[3]);
    UiShowRequestError(parent, childId, eventId, &record);
}

}  // namespace

// Aggregate initialization: each entry must sit at the position of its member in ActLoginServices.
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
    GcPortalGetAccountList,
    GameAccountInUse,
    GcRequestValidation,
    GcChangeAccountName,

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
    ActShowRequestError,

    {ActDlgEulaProc, ActDlgLoginProc, ActMatrixCardProc, ActCtlChangeEmailProc, ActDlgValidationErrorProc,
     ActDlgChooseAcctProc, ActFrLoginCodeEntryProc},
    ActMotdProc,
    UiNetWaitProc,
};
// The copy that callers see and can change; kReal itself stays constant.
static ActLoginServices s_services = kReal;

ActLoginServices* ActGetServices() { return &s_services; }
const ActLoginServices& ActRealServices() { return kReal; }
