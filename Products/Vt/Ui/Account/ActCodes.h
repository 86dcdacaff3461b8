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
inline constexpr FrCode<const AddressRecord*> kActCrFillAddress{71};

// ActDlgChooseAcct
inline constexpr FrNotice<const wchar_t*> kActChooseAcctNotifyChosen{6};  // the game account's name
inline constexpr FrNotice<> kActChooseAcctNotifyCancel{7};
inline constexpr FrCode<FrNone, wchar_t*> kActChooseAcctItemGetName{72};  // 64 characters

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
