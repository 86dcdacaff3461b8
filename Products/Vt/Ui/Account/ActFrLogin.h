#pragma once
#include "ActCodes.h"
#include <cstdint>
#include "FrApi.h"
#include "GcApi.h"

// The login screen: the account half of the pre-game scene (its child 0).
// It holds the login dialog and, one at a time, the dialogs that follow a
// login attempt (agreement, matrix card, validation error, change of
// address, game account choice, second-step code), and around them the
// logo, the age-rating notice of region 1, the message-of-the-day panel,
// the hide-interface toggle, the options button and the bottom bar. A
// login that passed every step becomes one notification 6 to the parent
// with the login reply. Main event context only.

// The login result record of account event 14.
using LoginReply = GcLoginResult;

// Rows of LoginDialogTable; row i is the login frame's child i + 10.
enum : uint32_t {
    kActRowEula = 0,
    kActRowLogin = 1,
    kActRowMatrixCard = 2,
    kActRowChangeEmail = 3,
    kActRowValidationError = 4,
    kActRowChooseAccount = 5,
    kActRowCodeEntry = 6,
    kActRowCount = 7,
};
constexpr int32_t kActFrLoginFirstDialog = 10;

// The login frame's other children.
enum : int32_t {
    kActFrLoginChildBottomBar = 0,
    kActFrLoginChildHideUi = 1,
    kActFrLoginChildRating = 2,
    kActFrLoginChildRatingReason = 3,
    kActFrLoginChildMotd = 4,
    kActFrLoginChildOptions = 5,
    kActFrLoginChildInfo = 6,   // an information dialog of the screen's own
    kActFrLoginChildError = 7,  // an error dialog of the screen's own
    kActFrLoginChildAddressChanged = 8,  // the information that an address change went through
    kActFrLoginChildRatingText = 9,
};

// Notifications to the parent.

// A row of LoginDialogTable: the dialog's procedure, its layout name (or
// null), the product dialog handler's data and the caption text id (set
// only below kActNoCaption).
struct ActLoginDialogRow {
    FrProc proc;
    const wchar_t* layout;
    uint32_t handlerData;
    uint32_t captionId;
};
constexpr uint32_t kActNoCaption = 100298;
// The row as the screen will open it now (index below kActRowCount).
ActLoginDialogRow ActFrLoginGetRow(uint32_t index);

// The logo rows, and the one the languages choose: 1 when the text or the
// user-locale language is traditional Chinese (6), 2 when either is
// simplified Chinese (7), else 0.
struct ActLoginLogo {
    uint32_t fileId;
    uint32_t width;
    uint32_t height;
    float offset;
};
uint32_t ActFrLoginLogoIndex(uint32_t textLanguage, uint32_t userLanguage);
ActLoginLogo ActFrLoginGetLogo(uint32_t index);
// The logo's quad in a paint of width by height: centred across, its top
// edge the offset above the paint's top.
FrRect ActFrLoginLogoRect(const ActLoginLogo& logo, float width, float height);

uintptr_t ActFrLoginProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActFrLoginBottomBarProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The child index + 10, or 0.
HFrame ActFrLoginGetDialog(HFrame frame, uint32_t index);
// index at most 6 and the child not there yet (both asserted).
HFrame ActFrLoginOpenDialog(HFrame frame, uint32_t index, uint32_t style, uintptr_t userData);
// Logs in with the login dialog's account field and this password.
void ActFrLoginSendToLogin(HFrame frame, const wchar_t* password);
void ActFrLoginShowLogin(HFrame frame);

// What the screen holds, for tests: null for a frame that is not a live
// login screen.
struct LoginScreenState {
    int32_t serverRegion;  // -1 while unknown
    int32_t localRegion;   // 0 or 1
    LoginReply reply;
    uint32_t validationStatus;
};
const LoginScreenState* ActFrLoginGetState(HFrame frame);
