#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"

// The rename dialog of the select screen, for a character that the account
// service says must change its name: a prompt with the old name, an edit
// box for the new one, Cancel and Rename. Rename sends the request and
// waits behind the network wait dialog; the account service's answer
// closes the dialog or shows its error and leaves the dialog open for
// another try. Create it with FrCreate(parent, style, id, CharRenameProc,
// (uintptr_t) &name, name), name a const wchar_t* that must not be null.
// Main event context only.

enum : int32_t {
    kCharRenameChildCancel = 0,
    kCharRenameChildConfirm = 1,
    kCharRenameChildWait = 2,
    kCharRenameChildError = 3,
    kCharRenameChildEdit = 4,
    kCharRenameChildPrompt = 5,
};

// Notifications to the parent: renamed (wparam const CharRenameResult*)
// and cancelled.
struct CharRenameResult {
    wchar_t oldName[20];
    wchar_t newName[20];
};

constexpr uint32_t kCharRenameEvent = 37;       // the account service's answer
constexpr uint32_t kCharRenameRequestKind = 19; // the account client's kind of the request

uintptr_t CharRenameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The account client's calls, one table of the real ones; tests put doubles
// in its place. Null restores the real.
struct CharRenameServices {
    void (*rename)(const wchar_t* oldName, const wchar_t* newName);
    void (*cancel)(uint32_t kind);
};
void CharRenameSetServices(const CharRenameServices* services);
