#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the account screens (login frame and
// dialog, account creation, the matrix card), declared once with what they
// carry (FrPayload.h).

struct ActChangeEmailResult;
struct ActCreateState;
struct ActCrEmailChecks;
struct ActLoginSuccess;
struct ActMotdEntryState;
struct AddressRecord;
struct LoginRecord;
struct LoginScreenState;
struct GcLoginResult;
template <class T>
struct Array;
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
// The tests' questions: the wizard's state (copied out), the e-mail page's
// checks (copied out), and the address page's {valid, edited}.
inline constexpr FrCode<FrNone, ActCreateState*> kActCreateGetState{0x7FFF0004};
inline constexpr FrCode<FrNone, ActCrEmailChecks*> kActCrEmailGetChecks{0x7FFF0003};
inline constexpr FrCode<uint32_t*, uint32_t*> kActCrAddressGetState{0x7FFF0003};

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
// The login page tells the host, and the host passes on to its dialog,
// whether the account and the password both hold text (1) or not (0).
inline constexpr FrNotice<uint32_t> kActLoginNotifyComplete{6};
// The login dialog tells the login screen: logged in (the reply and the
// validation status, for the call only), create an account, and the
// portal's second step (its request word) asks for a code. Notifications
// 8 and 9 have no sender among these windows; the screen still answers
// them (8 passed on as the request to manage the account, 9 the choice of
// game account).
inline constexpr FrNotice<const ActLoginSuccess*> kActDlgLoginNotifyDone{6};
inline constexpr FrNotice<> kActDlgLoginNotifyCreate{7};
inline constexpr FrNotice<> kActDlgLoginNotifyManage{8};
inline constexpr FrNotice<> kActDlgLoginNotifyChooseAccount{9};
inline constexpr FrNotice<uint32_t> kActDlgLoginNotifyCodeEntry{10};
// The re-authentication dialog: logged in again, or cancelled.
inline constexpr FrNotice<> kActDlgAuthNotifyDone{6};
inline constexpr FrNotice<> kActDlgAuthNotifyCancel{7};
// The code-entry dialog steps aside (cancelled, or the login answered).
inline constexpr FrNotice<> kActCodeEntryNotifyDone{6};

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
inline constexpr FrNotice<> kActFrLoginNotifyManage{8};
// The tests' question: the screen's state (null before create).
inline constexpr FrCode<FrNone, const LoginScreenState**> kActFrLoginGetState{0x7FFF0001};

// ActConcise: the player chose the concise descriptions, or the full ones.
inline constexpr FrNotice<> kActConciseNotifyConcise{6};
inline constexpr FrNotice<> kActConciseNotifyFull{7};

// ActEdit
inline constexpr FrNotice<> kActEditNotifyFinished{6};
// Asks the screen manager to open web link 48. The editor itself never
// gives it (its own links open their addresses at once), so nothing in the
// client sends it; it is declared here, with the editor's other notice, so
// that the manager's reaction reads it by name.
inline constexpr FrNotice<> kActEditNotifyOpenLink{7};
// The web page asks the editor for the page it stands for: the editor
// writes its current page into the word.
inline constexpr FrNotice<int32_t*> kActEditWebNotifyAskPage{71};
// The tests' questions: the editor's current page and the one after it,
// the web page's page, and the text ids of one list of the content page
// (wparam: kActEdContentListMajor or another list).
inline constexpr FrCode<int32_t*, int32_t*> kActEditGetPage{0x7FFF0005};
inline constexpr FrCode<FrNone, int32_t*> kActEditWebGetPage{0x7FFF0005};
inline constexpr FrCode<int32_t, const Array<uint32_t>**> kActEdContentGetLines{0x7FFF0005};

// ActMotd: the tests' question: an entry's state, copied out (answer 1),
// or 0 for an entry not built yet.
inline constexpr FrCode<FrNone, ActMotdEntryState*> kActMotdEntryGetState{0x7FFF0002};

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
inline constexpr FrCode<FrNone, const uint32_t**> kActKeypadGetOrder{0x7FFF0003};
