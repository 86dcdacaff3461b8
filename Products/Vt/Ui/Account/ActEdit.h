#pragma once
#include <cstdint>
#include "FrApi.h"

// The account editor (the screen manager's child 2): a wizard whose first
// page the account type chooses. The player picks what to change (account
// name, password or postal address) and is sent to the account web page
// for it; the editor also lists what the account owns and, for accounts of
// the publisher's service, explains where to go. It tells its parent 6
// when it is done. Main event context only.

constexpr int32_t kActEditPageCount = 24;

// Children: the rows of the child table, then the dialogs made on demand.
enum : int32_t {
    kActEditChildWeb = 1,
    kActEditChildBottomBar = 3,
    kActEditChildCancel = 7,
    kActEditChildNext = 10,
    kActEditChildPrev = 11,
    kActEditChildTitle = 13,
    kActEditChildEmail = 14,
    kActEditChildPassword = 15,
    kActEditChildPasswordReset = 16,
    kActEditChildTypeExplain = 17,
    kActEditChildTypeAccountName = 18,
    kActEditChildTypePassword = 20,
    kActEditChildTypeAddress = 21,
    kActEditChildBorder = 22,
    kActEditChildPlayOrvExplain = 23,
    kActEditChildContent = 24,
    kActEditChildAddress = 2,
    kActEditChildError = 28,
    kActEditChildInfo = 29,
    kActEditChildFirstWait = 30,  // + the request's number
};

// The editor's first page and that page's next page (-1 none): by the
// creation style (0x4000 the content overview, 0x2000 the password reset)
// and the account type.
void ActEditStartPage(uint32_t style, uint32_t accountType, int32_t* page, int32_t* next);
// The page a type button leads to from a page (child 18, 20 or 21).
int32_t ActEditTypeChoice(int32_t button, int32_t currentPage);
// Page titles (text ids) and layouts.
uint32_t ActEditPageTitle(int32_t page);
const wchar_t* ActEditPageLayout(int32_t page);

uintptr_t ActEditProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActEditWebProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActEdContentProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Children of the content page.
enum : int32_t {
    kActEdContentTextMajor = 0,
    kActEdContentListMajor = 1,
    kActEdContentTextMinor = 2,
    kActEdContentListMinor = 3,
};

// What the windows hold, for tests. False for a frame of another kind.
bool ActEditGetPage(HFrame editor, int32_t* page, int32_t* next);
// The page a web-redirect page was told at its last showing.
bool ActEditWebGetPage(HFrame web, int32_t* page);
// The text ids of the lines of list 1 (major) or 3 (minor), in order; the
// number of lines.
uint32_t ActEdContentGetLines(HFrame content, int32_t list, uint32_t* ids, uint32_t capacity);
