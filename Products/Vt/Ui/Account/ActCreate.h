#pragma once
#include "ActCodes.h"
#include <cstdint>
#include "FrApi.h"

// The account creation wizard (the screen manager's child 1): a first
// page, the postal address page and the e-mail and password page, one at
// a time between a title bar, a bottom bar and a row of buttons. It sends
// the creation request and, once the account exists, the postal address,
// shows the outcome and tells its parent 6 when it is done. The address
// page serves the account editor too. Main event context only.

// Pages of the wizard's history.
enum : int32_t {
    kActCreatePageFirst = 2,
    kActCreatePageAddress = 3,
    kActCreatePageEmail = 5,
    kActCreatePageDone = 6,
    kActCreatePageCount = 10,
};

// Children of the wizard: the rows of its child table, then the dialogs
// made on demand.
enum : int32_t {
    kActCreateChildAddress = 0,
    kActCreateChildBottomBar = 1,
    kActCreateChildEmail = 5,
    kActCreateChildCancel = 7,
    kActCreateChildCreate = 8,
    kActCreateChildFirst = 9,
    kActCreateChildNext = 11,
    kActCreateChildPrev = 13,
    kActCreateChildTitle = 14,
    kActCreateChildWait = 16,
    kActCreateChildError = 18,
    kActCreateChildInfo = 19,
};

// Codes of the two pages: ActCodes.h.

// The address page's record: wide fields, each terminated within its size.
struct AddressRecord {
    uint32_t unused;
    wchar_t firstName[28];
    wchar_t lastName[28];
    wchar_t address1[32];
    wchar_t address2[32];
    wchar_t postalCode[12];
    wchar_t city[28];
    wchar_t countryCode[28];
};
static_assert(sizeof(AddressRecord) == 380);

// The e-mail page's record.
struct ActCrEmailRecord {
    wchar_t email[64];
    wchar_t password[101];
};
static_assert(sizeof(ActCrEmailRecord) == 330);

// The four checks of the e-mail page, in field order.
struct ActCrEmailChecks {
    bool email;
    bool emailVerify;
    bool password;
    bool passwordVerify;
};
static_assert(sizeof(ActCrEmailChecks) == 4);
ActCrEmailChecks ActCrEmailCheck(const wchar_t* email, const wchar_t* emailVerify, const wchar_t* password,
                                 const wchar_t* passwordVerify);
// Names, city and postal code hold text, one address line at least, and a
// country other than the placeholder "__".
bool ActCrAddressValid(const AddressRecord& record);
// The order of the country list: nonzero when item a (its shown name and
// value) belongs after item b. Values are country table rows + 1, 0 the
// placeholder "__". Preferred codes lead in their order, the rest follow
// by name without case.
int ActCrAddressCountryOrder(const wchar_t* nameA, uint32_t valueA, const wchar_t* nameB, uint32_t valueB);
// The code of a list value: "__" for 0, the row's code, or null past the
// table.
const wchar_t* ActCrAddressCountryCodeOf(uint32_t value);

uintptr_t ActCreateProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCreateFirstPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCrEmailProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActCrAddressProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The backdrop pushed on the account pages (handler data: bit 0 picks the
// second texture).
uintptr_t ActCrPageBackdrop(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What the windows hold, for tests.
struct ActCreateState {
    int32_t page;
    int32_t next;
    uint32_t createMode;
    uint32_t busy;
    int32_t region;
};
static_assert(sizeof(ActCreateState) == 20);
// False for a frame that is not a live wizard.
bool ActCreateGetState(HFrame wizard, ActCreateState* out);
// The results of the last checks of an e-mail page; false for no page.
bool ActCrEmailGetChecks(HFrame page, ActCrEmailChecks* out);
// Whether an address page is valid now and whether the player changed it.
bool ActCrAddressGetState(HFrame page, uint32_t* valid, uint32_t* edited);
