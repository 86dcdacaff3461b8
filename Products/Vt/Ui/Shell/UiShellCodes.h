#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the shell's windows (the screen manager,
// the pre-game scene, the district controls, the frame queue, the tabard),
// declared once with what they carry; senders and receivers both go
// through these declarations (FrPayload.h).

struct CharSelectPlayRecord;
struct GcLoginResult;
struct UiDistrictRecord;
struct UiDistrictSelectionRecord;
struct UiPlacementChildRecord;
struct UiTabardDesign;

// The login the switches gave, for the pre-game scene's automatic login.
struct UiLoginRecord {
    const wchar_t* email;
    const wchar_t* password;
    const wchar_t* character;
};

// What the screen manager knows of the signed-in account once its data has
// arrived: the key its UI state belongs to, its e-mail address and the
// four account-state words (the content and feature bit sets, low word
// first; all 0 for an account that has none yet).
struct UiCharacterListRecord {
    uint32_t accountKey[4];
    wchar_t email[64];
    uint32_t accountState[4];
};
static_assert(sizeof(UiCharacterListRecord) == 160);

// The shown character's lowest and highest projected height, -1 to 1.
struct UiPregameSpan {
    float low;
    float high;
};
static_assert(sizeof(UiPregameSpan) == 8);

// UiDistrict
inline constexpr FrCode<const UiDistrictRecord*> kUiDistrictSelectorInit{70};
inline constexpr FrCode<UiDistrictSelectionRecord*> kUiDistrictSelectorGetSelection{71};
inline constexpr FrNotice<const UiDistrictRecord*> kUiDistrictSelectorNotifyOk{70};
inline constexpr FrNotice<> kUiDistrictSelectorNotifyCancel{71};
inline constexpr FrNotice<const UiDistrictRecord*> kUiDistrictSelectorNotifyChanged{72};
inline constexpr FrCode<const UiDistrictRecord*> kUiDistrictDropSetCurrent{70};
inline constexpr FrNotice<const UiDistrictRecord*> kUiDistrictDropNotifyChosen{6};

// UiFrameQueue
inline constexpr FrCode<> kUiFrameQueueDestroyAll{73};
inline constexpr FrCode<int32_t> kUiFrameQueueClose{74};  // child id: the close request
inline constexpr FrCode<const UiPlacementChildRecord*, HFrame*> kUiFrameQueueCreateChild{75};  // answers the child
// the child id; answers the child or 0 (and writes it when lparam is given)
inline constexpr FrCode<int32_t, HFrame*> kUiFrameQueueGetChild{77};
inline constexpr FrCode<> kUiFrameQueueChildShown{70};
inline constexpr FrCode<FrNone, uint32_t*> kUiFrameQueueChildMayHide{71};  // preset 1: 0 keeps the child on screen
inline constexpr FrCode<> kUiFrameQueueChildWaiting{72};  // to the shown child: another child of its queue was queued
// What a child tells its queue. Kind 3 is the framework's own: the child is
// being destroyed.
inline constexpr FrNotice<> kUiFrameQueueDequeueHide{6};
inline constexpr FrNotice<> kUiFrameQueueDequeue{7};  // without hiding
// Hidden but still the shown child and queued: nothing else shows.
inline constexpr FrNotice<> kUiFrameQueueHide{8};
inline constexpr FrNotice<> kUiFrameQueueEnqueue{9};
inline constexpr FrNotice<> kUiFrameQueueIsShown{10};   // answers 1 for the shown child
inline constexpr FrNotice<> kUiFrameQueueHasLater{11};  // answers 1 when a later sibling is queued
// The queue to its own parent: the game view's notification queue asks for
// the game's end. Nothing sends it: a queue tells its parent nothing of its
// own, and the notices it holds report only that they are done (7) or ask
// whether they show (10); the game view keeps its answer for the day a
// notice asks for the end.
inline constexpr FrNotice<> kUiFrameQueueNotifyQuit{11};

// UiPregame
inline constexpr FrCode<> kUiPregameCreateEnded{70};
inline constexpr FrCode<> kUiPregameCreateStarts{71};
// answers the shown character's height too, 0 without one
inline constexpr FrCode<FrNone, float*> kUiPregameFrameHeight{72};
// Both 0 without a shown character.
inline constexpr FrCode<FrNone, UiPregameSpan*> kUiPregameScreenSpan{73};
inline constexpr FrCode<uint32_t> kUiPregameAppearance{74};  // the creation character's appearance word
inline constexpr FrCode<uint32_t, uint32_t> kUiPregameItem{75};  // the item or 0, and the equipment slot 0-8
inline constexpr FrCode<uint32_t> kUiPregameShown{76};  // the doll's shown flag (the scene needs no action)
inline constexpr FrCode<FrNone, int32_t*> kUiPregameGetCreateSlot{77};  // the creation slot, -1 none; answers it too
inline constexpr FrCode<> kUiPregameGetState{78};  // answers the pre-game state: 3 creation, 2 select, 1 login, 5 none
// The screen manager's question for the same answer.
inline constexpr FrCode<> kUiPregameScreenState{84};
inline constexpr FrCode<const UiLoginRecord*> kUiPregameAutoLogin{79};
inline constexpr FrCode<const UiCharacterListRecord*> kUiPregameCharacterData{80};  // the account's data has arrived
inline constexpr FrCode<uint32_t> kUiPregameSetModeCode{81};  // the camera mode
inline constexpr FrCode<> kUiPregameSelectRefresh{82};
// 1: the frame of the current pre-game state shows again; 0: it hides.
inline constexpr FrCode<uint32_t> kUiPregameEnable{83};

// The pre-game scene's notifications to the screen manager: its children's
// outcomes, passed on.
inline constexpr FrNotice<const int32_t*> kUiPregameNotifyAccountCreate{6};  // the address of the region
inline constexpr FrNotice<> kUiPregameNotifyAccountEdit{7};
inline constexpr FrNotice<> kUiPregameNotifyAccountOffer{8};
inline constexpr FrNotice<> kUiPregameNotifyAccountManage{9};
// The login is complete: the login frame's value passed on as it came, the
// address of a pointer to the login frame's copy of the login reply. The
// screen manager makes its account record from the reply and the account
// client's state.
inline constexpr FrNotice<const GcLoginResult* const*> kUiPregameNotifyLoggedIn{11};
inline constexpr FrNotice<const CharSelectPlayRecord*> kUiPregameNotifyPlay{12};
inline constexpr FrNotice<const wchar_t*> kUiPregameNotifyEmail{13};
// The select screen's notification 12, passed on with its word unread.
inline constexpr FrNotice<uintptr_t> kUiPregameNotifySelectRelayed{10};
// Creation chose the kind of the new character: its card, 0 role-playing,
// 1 player versus player.
inline constexpr FrNotice<uint32_t> kUiPregameNotifyCreate{14};

// The loading screen: the character has reported in, the screen fades out.
inline constexpr FrCode<> kLdFrameFadeOut{70};

// The error and choice dialogs' answers to their parent.
inline constexpr FrNotice<> kUiErrNotifyOk{6};
inline constexpr FrNotice<> kUiErrNotifyCancel{7};
// The relogin dialog's, as its login form ended: the form was cancelled, or
// the player logged in again.
inline constexpr FrNotice<> kUiReloginNotifyGaveUp{6};
inline constexpr FrNotice<> kUiReloginNotifyLoggedIn{7};
// Child 15 of the screen manager: 6 logs out, 7 goes back to the pre-game
// scene. No window of the client is made as that child (the manager opens
// its dialogs as 8 to 17 but not 15), so nothing sends these; they are
// declared so that the manager reads them by name.
inline constexpr FrNotice<> kUiGameChild15NotifyLogout{6};
inline constexpr FrNotice<> kUiGameChild15NotifyPregame{7};
// The reconnect dialog's: reconnect, or give up.
inline constexpr FrNotice<> kUiReconnectNotifyReconnect{6};
inline constexpr FrNotice<> kUiReconnectNotifyCancel{7};

// UiTabard
inline constexpr FrCode<const UiTabardDesign*> kUiTabardSetDesign{70};
inline constexpr FrCode<uint32_t*> kUiTabardGetId{71};

// UI events the root hears that no module sends yet.
inline constexpr FrEvent<uintptr_t> kEvtConfirm{0x1000017E};  // the request, kept as given
inline constexpr FrEvent<uintptr_t*> kEvtConfirmQuery{0x10000180};  // answers the pending request
