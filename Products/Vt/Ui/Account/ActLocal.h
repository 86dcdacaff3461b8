#pragma once
#include <cstdint>
#include "ActFrLogin.h"
#include "FrApi.h"

struct PortalAccountList;

// Every service of another module that the login screen and its dialogs
// call, as one table of the real functions, and the frame procedures of
// the windows they open. Tests put recorders in their place; the windows
// that come later replace their stand-ins here.
struct ActLoginServices {
    // The account client.
    int32_t (*portalLoginStart)(const wchar_t* account, const wchar_t* password, const wchar_t* character,
                                const wchar_t* security);
    void (*setPasswordLength)(uint32_t length);
    void (*submitCode)(const wchar_t* code, uint32_t remember);
    void (*cardAnswer)(const wchar_t* answer);
    void (*eulaAccept)(uint32_t version);
    void (*chooseGameAccount)(const wchar_t* name);
    void (*cancelRequests)(uint32_t kind);
    void (*sessionReset)();
    int32_t (*queryRegion)(int32_t* region);  // 0 with the region, or an error
    int32_t (*accountTerritory)();            // -1 when none
    void (*getAccountName)(wchar_t* out, uint32_t capacity);
    // The playing character's name without its bracketed suffix while a
    // map is loaded, else the remembered one.
    void (*currentCharacter)(wchar_t* out, uint32_t capacity);
    // The portal's game accounts, and the one the game already plays under
    // (empty when none).
    void (*gameAccountList)(PortalAccountList* out);
    void (*gameAccountInUse)(wchar_t* out, uint32_t capacity);
    void (*resendValidation)();
    void (*changeEmail)(const wchar_t* newAddress, const wchar_t* password);

    // The machine, the install and the languages.
    int32_t (*localeRegion)();  // 0, 1 or -1
    uint32_t (*userLanguage)();
    uint32_t (*textLanguage)();
    int32_t (*installTerritory)();  // -1 when absent
    void (*documentsDir)(wchar_t* out, uint32_t capacity);

    // Other clients and the shell.
    void (*friendReset)();
    void (*resetChapterMasks)();
    void (*openUrl)(uint32_t link);
    void (*stopSounds)(uint32_t fadeMs);
    void (*startNetDiag)(const wchar_t* logPath);
    void (*showEventError)(HFrame parent, int32_t childId, uint32_t eventId, const LoginReply* reply);
    // The error dialog of a refused request: child childId of parent.
    void (*showRequestError)(HFrame parent, int32_t childId, uint32_t eventId, uint32_t result);

    // The dialogs of LoginDialogTable by row, the message-of-the-day panel
    // and the network wait dialog.
    FrProc rows[kActRowCount];
    FrProc motd;
    FrProc waitDialog;
};

ActLoginServices* ActGetServices();
const ActLoginServices& ActRealServices();
