#pragma once
#include "ActCodes.h"
#include <cstdint>
#include "FrApi.h"

// What the player types a login into: the login dialog (the login
// screen's child 11), the login host and its one page with the account,
// password, remember and security fields, the account field with its
// regional e-mail suffix, the re-authentication dialog and the code-entry
// dialog of the portal's second step. Main event context only.

// The creation record of the login host and page; either text may be null.
struct LoginDefaults {
    const wchar_t* account;
    const wchar_t* security;
};
static_assert(sizeof(LoginDefaults) == 2 * sizeof(void*));
// From the remembered names when flag preference 45 is set; a non-empty
// "email" switch replaces the account and a non-empty "character" switch
// the security field. The texts stay valid until the preferences change.
LoginDefaults LoginDefaultsLoad();

// Filled by the login page (code 1070), zeroed first.
struct LoginRecord {
    wchar_t account[64];    // the account field's text and its suffix
    wchar_t password[202];  // at most 100 characters and the terminator
    wchar_t security[20];
};
static_assert(sizeof(LoginRecord) == 572);

// The codes and notifications of the dialog, the host (which passes its
// codes to its page) and the account field: ActCodes.h.

// The login dialog's notification 6 points at this.
struct ActLoginSuccess {
    const LoginReply* reply;
    uint32_t validationStatus;
};
static_assert(sizeof(ActLoginSuccess) == (sizeof(void*) == 4 ? 8 : 16));

// Children of the login dialog.
enum : int32_t {
    kActDlgLoginChildHost = 1,
    kActDlgLoginChildLogin = 2,
    kActDlgLoginChildCreate = 3,
    kActDlgLoginChildTerritory = 4,
    kActDlgLoginChildTerritoryText = 5,
    kActDlgLoginChildForgot = 6,
    kActDlgLoginChildSupport = 8,
    kActDlgLoginChildNetDiag = 9,
    kActDlgLoginChildError10 = 10,
    kActDlgLoginChildWait = 11,
    kActDlgLoginChildError12 = 12,
};
// Children of the login page.
enum : int32_t {
    kActLoginChildAccountText = 0,
    kActLoginChildAccount = 1,
    kActLoginChildRemember = 2,
    kActLoginChildPasswordText = 3,
    kActLoginChildPassword = 4,
    kActLoginChildSecurityTitle = 5,
    kActLoginChildSecurityDesc = 6,
    kActLoginChildSecurity = 7,
};
// Page style bits.
enum : uint32_t {
    kActLoginAccountFixed = 0x1000,  // the account field stays disabled
    kActLoginNoSecurity = 0x2000,    // the security field stays disabled
    kActLoginNoRemember = 0x4000,
};

// Children of the re-authentication dialog.
enum : int32_t {
    kActDlgAuthChildTitle = 0,
    kActDlgAuthChildLogin = 1,
    kActDlgAuthChildOk = 2,
    kActDlgAuthChildCancel = 3,
    kActDlgAuthChildWait = 4,
    kActDlgAuthChildError5 = 5,
    kActDlgAuthChildError6 = 6,
    kActDlgAuthChildError7 = 7,
};
// Children of the code-entry dialog.
enum : int32_t {
    kActCodeChildIntro = 0,
    kActCodeChildLink = 1,
    kActCodeChildPrompt = 2,
    kActCodeChildEdit = 3,
    kActCodeChildRemember = 4,
    kActCodeChildSubmit = 5,
    kActCodeChildCancel = 6,
};

uintptr_t ActDlgLoginProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCtlLoginHostProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCtlLoginProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCtlLoginAccountProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The dialog that asks a logged-in player for the password again: it tells
// its parent 6 when the login succeeded, 7 when the player cancelled.
uintptr_t ActDlgAuthProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Row 6 of the login screen; its creation value is the first word of the
// portal's request. It tells its parent 6 when it is done.
uintptr_t ActFrLoginCodeEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The login page of a host (its page control's one page), or 0.
HFrame ActCtlLoginHostGetPage(HFrame host);

// The e-mail domain of a regional suffix kind (1, 3, 4, 5 or 6); other
// kinds assert.
const wchar_t* ActLoginSuffixText(uint32_t kind);
// The suffix kind the account field shows for a text without "@": by the
// mode, else the text language, else the server region; 0 for none.
uint32_t ActLoginSuffixKind(uint32_t mode, uint32_t textLanguage, int32_t serverRegion);
// 1 where a typed character is not allowed in an account name.
uint32_t ActLoginAccountMark(wchar_t c);
// The territory a language and server region choose, and its drop-list
// item (0 when none has it).
uint32_t ActDlgLoginTerritoryFor(uint32_t language, int32_t serverRegion);
uint32_t ActDlgLoginTerritoryItem(uint32_t territory);
