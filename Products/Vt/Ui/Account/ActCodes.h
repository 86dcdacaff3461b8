#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the account screens (login frame and
// dialog, account creation, the matrix card), declared once with what they
// carry (FrPayload.h).

struct ActChangeEmailResult;
struct AddressRecord;
struct LoginRecord;
struct GcLoginResult;
// The login result record of account event 14.
using LoginReply = GcLoginResult;

// ActCreate
struct ActCrEmailRecord;
inline constexpr FrCode<const AddressRecord*> kActCrFillAddress{71};
// The pages fill their record (answer 1).
inline constexpr FrCode<FrNone, AddressRecord*> kActCrAddressGetRecord{70};
inline constexpr FrCode<FrNone, ActCrEmailRecord*> kActCrEmailGetRecord{70};
// The address and e-mail pages tell the wizard whether the page may be
// left forward (complete) or not.
inline constexpr FrNotice<> kActCrPageNotifyComplete{6};
inline constexpr FrNotice<> kActCrPageNotifyIncomplete{7};
// The first page's Create button; the wizard's end to its parent.
inline constexpr FrNotice<> kActCrFirstNotifyCreate{6};
inline constexpr FrNotice<> kActCreateNotifyFinished{6};

// ActDlgChooseAcct
inline constexpr FrNotice<const wchar_t*> kActChooseAcctNotifyChosen{6};  // the game account's name
inline constexpr FrNotice<> kActChooseAcctNotifyCancel{7};
inline constexpr FrCode<FrNone, wchar_t*> kActChooseAcctItemGetName{72};  // 64 characters
// An entry tells its selecting list: select me; and then it was double
// clicked.
inline constexpr FrNotice<> kActChooseAcctItemNotifySelectMe{7};
inline constexpr FrNotice<> kActChooseAcctItemNotifyDoubleClicked{8};

// ActDlgLogin
inline constexpr FrCode<const wchar_t*> kActDlgLoginWithPassword{70};  // log in with the page's account
inline constexpr FrCode<> kActDlgLoginClear{71};
inline constexpr FrCode<> kActDlgLoginClearPassword{72};
inline constexpr FrCode<LoginRecord*> kActDlgLoginFillRecord{73};
inline constexpr FrCode<LoginRecord*> kActLoginFillRecord{1070};
inline constexpr FrCode<> kActLoginClear{1071};
inline constexpr FrCode<> kActLoginClearPassword{1072};
inline constexpr FrCode<FrNone, uint32_t*> kActLoginIsComplete{1073};
inline constexpr FrCode<> kActLoginFocusAccount{1074};
inline constexpr FrCode<> kActLoginFocus{1075};
inline constexpr FrCode<uint32_t> kActLoginSetSuffixMode{1076};  // 0 to 2
inline constexpr FrCode<uint32_t, wchar_t*> kActAccountGetText{82};  // the capacity, the buffer
inline constexpr FrCode<uint32_t> kActAccountSetMode{83};  // the suffix mode, at most 2

// ActDlgValidation
inline constexpr FrCode<> kActChangeEmailSubmit{70};  // the change-of-e-mail form submits
// The change of e-mail address: done (its result record), or cancelled.
inline constexpr FrNotice<const ActChangeEmailResult*> kActChangeEmailNotifyDone{6};
inline constexpr FrNotice<> kActChangeEmailNotifyCancel{7};
inline constexpr FrNotice<> kActValidNotifyChange{6};
inline constexpr FrNotice<> kActValidNotifyCancel{7};
inline constexpr FrNotice<> kActValidNotifyContinue{8};
inline constexpr FrNotice<> kActValidNotifyMailSent{9};

// ActDlgEula
inline constexpr FrNotice<uint32_t> kActEulaNotifyAccept{6};  // the version accepted
inline constexpr FrNotice<> kActEulaNotifyDecline{7};

// ActFrLogin
// the address of a pointer to the login reply's copy
inline constexpr FrNotice<const LoginReply* const*> kActFrLoginNotifyDone{6};
inline constexpr FrNotice<const int32_t*> kActFrLoginNotifyCreate{7};  // the address of the region
inline constexpr FrNotice<> kActFrLoginNotifyDialog8{8};

// ActMatrixCard
inline constexpr FrCode<uint32_t> kActCellSetHeader{70};  // the character shown
inline constexpr FrCode<uint32_t> kActCellSetMark{71};  // the character shown
// The keypad tells the card: a digit pressed (0 to 9), or clear.
inline constexpr FrNotice<uint32_t> kActKeypadNotifyDigit{6};
inline constexpr FrNotice<> kActKeypadNotifyClear{7};
// The card tells the login frame: cancelled, or answered (the typed text,
// valid for the call only: the card wipes it after).
inline constexpr FrNotice<> kActCardNotifyCancel{6};
inline constexpr FrNotice<const wchar_t*> kActCardNotifyAnswer{7};
// The tests' questions: a cell's state, and the keypad's digit order (its
// ten words).
inline constexpr FrCode<> kActCellGetState{0x7FFF0002};
inline constexpr FrCode<> kActKeypadGetOrder{0x7FFF0003};

// Codes other families send here
struct ActLoginSuccess;
// The login dialog tells the login frame the account server took the login.
inline constexpr FrNotice<const ActLoginSuccess*> kActDlgLoginNotifyDone{6};
