#pragma once
#include "ActCodes.h"
#include <cstdint>
#include "ActFrLogin.h"
#include "FrApi.h"

// What the login screen shows for an account whose e-mail address has not
// been validated: the validation error dialog with its four ways on, and the
// form that changes the account's address. Both talk to the account service
// through requests whose results arrive as account events. Main event
// context only.

// The validation dialog's creation value points at this record; the status
// is 2 or 3 (asserted: the login screen opens the dialog only for those).
struct ActValidationCreate {
    const LoginReply* reply;
    uint32_t status;
};
static_assert(sizeof(ActValidationCreate) == (sizeof(void*) == 4 ? 8 : 16));

enum : int32_t {
    kActValidChildAccount = 0,
    kActValidChildChange = 1,
    kActValidChildResend = 2,
    kActValidChildContinue = 3,
    kActValidChildCancel = 4,
    kActValidChildError = 5,
    kActValidChildWait = 6,
};
// Notifications to the login screen.
uintptr_t ActDlgValidationErrorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

enum : int32_t {
    kActChangeEmailChildTitle = 0,
    kActChangeEmailChildEmail1 = 1,
    kActChangeEmailChildEmail2 = 2,
    kActChangeEmailChildPassword = 3,
    kActChangeEmailChildLabel1 = 4,
    kActChangeEmailChildLabel2 = 5,
    kActChangeEmailChildLabelPassword = 6,
    kActChangeEmailChildSubmit = 7,
    kActChangeEmailChildCancel = 8,
    kActChangeEmailChildWait = 9,
    kActChangeEmailChildError = 10,
};

// Account event 16's payload, which the form hands the login screen with
// its notification 6 (7 is cancel): the result, the new address and the
// server's text.
struct ActChangeEmailResult {
    uint32_t result;
    wchar_t name[64];
    wchar_t text[64];
};
static_assert(sizeof(ActChangeEmailResult) == 260);

uintptr_t ActCtlChangeEmailProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The form's submit: checks the addresses and sends the change, or shows
// why not.
void ActCtlChangeEmailSubmit(HFrame form);
