/*
 * The screen manager's frame procedure and what it drives: it decides which screen child exists
 * (pregame, account creation and editing, character creation, wait, reconnect, error and message
 * dialogs) and turns map client, party client and interface events into entry, travel and logout
 * steps. One static UiGameState holds the entry flags, the last travel record, the pending
 * download mode and its time-step counter; a static buffer holds the account e-mail. Travel
 * requests are built by the UiTravel functions and all go through UiGameTravel, which hands them
 * to the party client or opens a wait dialog and asks the map client. Child notifications are
 * dispatched on the key childId * 100 + code. Creation must come before any other message and may
 * happen again only after destruction has reset the state.
 */
#include "UiGame.h"
#include "ActCodes.h"
#include "CharCreate.h"
#include "FrCodes.h"
#include "CrCodes.h"
#include "DlgMsg.h"
#include "UiApi.h"
#include "UiChSelect.h"
#include "UiRootLocal.h"
#include "ConstMission.h"
#include "InInstall.h"
#include "LangApi.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiContext.h"
#include "UiLanguage.h"
#include "UiOptionsCodes.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "Login.h"
#include "MainCli.h"
#include "Param.h"
#include "Str.h"
#include <cstring>
#include <iterator>

// The screen manager's events, children and the screens' notifications;
// map loading, lost connections and failed requests are in UiGameMap.cpp.

static constexpr int32_t kNoMission = 877;
// Slots of the Pr store: number 21 receives the account territory with each character list, and
// flag 37 decides whether the account offer screen opens after it.
static constexpr uint32_t kPrNumberTerritory = 21;
static constexpr uint32_t kPrFlagAccountOffer = 37;

// The one state of the program's screen manager; UiGameOnCreate and UiGameOnDestroy both reset it
// to its default.
static UiGameState s_state;

const UiGameState* UiGameGetState() { return &s_state; }
void UiGameSetEntryFlags(uint32_t flags) { s_state.entryFlags = flags; }

static const UiShellServices* S() { return UiShellGetServices(); }

// A zeroed target, no mission (kNoMission) and kind none; every other builder starts from this
// record, so fields it does not set keep these values.
UiTravelRecord UiTravelEmpty() { return {{0, 0, 0, 0}, 0, -1, kNoMission, -3, kUiTravelNone}; }

// Only the kind and the mission change; district, language and territory keep the empty record's
// values.
UiTravelRecord UiTravelToMission(int32_t mission) {
    UiTravelRecord record = UiTravelEmpty();
    record.kind = kUiTravelMission;
    record.mission = mission;
    return record;
}

// Starts from a mission record, so its kind is kUiTravelMission and UiGameTravel treats it as a
// mission travel with a district.
UiTravelRecord UiTravelToDistrict(int32_t mission, uint32_t district, int32_t language, int32_t territory) {
    UiTravelRecord record = UiTravelToMission(mission);
    record.district = district;
    record.language = language;
    record.territory = territory;
    return record;
}

UiTravelRecord UiTravelToTarget(const uint32_t target[4]) {
    UiTravelRecord record = UiTravelEmpty();
    record.kind = kUiTravelTarget;
    memcpy(record.target, target, sizeof record.target);
    return record;
}

UiTravelRecord UiTravelBackRecord() {
    UiTravelRecord record = UiTravelEmpty();
    record.kind = kUiTravelBack;
    return record;
}

// Missions outside the table, negative ones included, read as type 0, which matches none of the
// types tested in UiTravelIsSpecialMission or UiGamePlay.
static uint32_t MissionType(int32_t mission) {
    if (mission < 0 || uint32_t(mission) >= ConstMissionTable().Count())
        return 0;
    return ConstMissionGet(uint32_t(mission))->type;
}

// Only mission records can be special; the answer is passed to msCliListKindFor when the district
// list kind is chosen.
uint32_t UiTravelIsSpecialMission(const UiTravelRecord& record) {
    if (record.kind != kUiTravelMission)
        return 0;
    uint32_t type = MissionType(record.mission);
    return type == 2 || type == 14 || type == 18 ? 1 : 0;
}

// A child that is being destroyed counts as absent, so screen state, SendTo and the enable loop
// ignore a screen already on its way out.
HFrame UiGameLiveChild(HFrame game, int32_t childId) {
    HFrame child = FrGetChild(game, childId);
    return child && !FrIsDestroying(child) ? child : 0;
}

static void DestroyChild(HFrame game, int32_t childId) {
    if (HFrame child = FrGetChild(game, childId))
        FrDestroy(child);
}

// An existing child with the same id is destroyed first, so each id names one child at a time;
// priority 0 leaves the frame's default priority.
HFrame UiGameCreateChild(HFrame game, int32_t childId, uint32_t style, FrProc proc, uintptr_t data,
                         int32_t priority) {
    DestroyChild(game, childId);
    HFrame child = FrCreate(game, style, childId, proc, data, nullptr);
    if (priority)
        FrSetPriority(child, priority);
    // What a run watched from outside reads the screens from.
    LogPrintfA(0, "UiGame: child %d shown", childId);
    return child;
}

// The message is dropped silently when the child is absent or dying. type_identity_t keeps W
// deduced from the code alone, so a literal such as 0 converts to the code's parameter type.
template <class W>
static void SendTo(HFrame game, int32_t childId, FrCode<W> code, std::type_identity_t<W> wparam = {}) {
    if (HFrame child = UiGameLiveChild(game, childId))
        FrSend(child, code, wparam);
}

// The order of the checks decides the state when several screens coexist: character creation
// outranks the game view, which outranks loading, account editing and pregame. Entry flag 8, set
// by the world-ready event, turns the game state into leaving. A pregame that answers 0 reports
// state 5.
uint32_t UiGameGetScreenState(HFrame game) {
    if (UiGameLiveChild(game, kUiGameChildCharCreate))
        return kUiStateCharCreate;
    if (UiGameLiveChild(game, kUiGameChildView))
        return s_state.entryFlags & 8 ? kUiStateGameLeaving : kUiStateGame;
    if (UiGameLiveChild(game, kUiGameChildLoading))
        return kUiStateLoading;
    if (UiGameLiveChild(game, kUiGameChildAccountEdit))
        return kUiStateAccount;
    if (HFrame pregame = UiGameLiveChild(game, kUiGameChildPregame)) {
        uint32_t answer = uint32_t(FrSend(pregame, kUiPregameScreenState));
        return answer ? answer : 5;
    }
    return kUiStateNone;
}

// The mode is applied only on the second time step after this call; calling again before then
// overwrites the mode and restarts the count at zero.
void UiGameSetDownloadMode(HFrame game, uint32_t mode) {
    s_state.downloadMode = mode;
    s_state.timeSteps = 0;
    FrRegisterBroadcast(game, kFrEvtTimeStep);
}

// Example: after UiGameSetDownloadMode(game, 1) the first step moves the count from 0 to 1 and
// returns; the second applies mode 1, asks for the start lists with 2, unregisters and resets the
// count, which keeps the assertion true.
static void OnTimeStep(HFrame game) {
    ASSERT(s_state.timeSteps < 2);
    if (s_state.timeSteps++ == 0)
        return;
    const UiShellServices* s = S();
    // The download layer turns the mode into the file client's priority.
    uint32_t mode = s_state.downloadMode;
    s->dnSetMode(mode);
    if (mode == 1)
        s->dnRequestStartLists(2);
    FrUnregisterBroadcast(game, kFrEvtTimeStep);
    s_state.timeSteps = 0;
}

// The account e-mail, at most 64 wide characters; the pregame screen receives this buffer's
// address as its creation data.
static wchar_t s_email[64];

// The map client keeps the account's e-mail; crash reports reply to it.
static void UiGameSetEmail(const wchar_t* email) {
    // A null e-mail is stored as empty, which also turns off the pregame auto-login below.
    StrCopyW(s_email, email ? email : L"", 64);
    S()->msCliSetEmail(s_email);
    S()->crashSetEmail(s_email);
}

// Entry flags are cleared and every child is destroyed before the pregame is created, so no
// earlier screen or dialog survives.
void UiGameShowPregame(HFrame game) {
    const UiShellServices* s = S();
    s_state.entryFlags = 0;
    UiGameSetDownloadMode(game, 1);
    FrDestroyChildren(game);
    HFrame pregame =
        FrCreate(game, 128, kUiGameChildPregame, s->procs.pregame, uintptr_t(s_email), nullptr);
    const ClientSettings* settings = S()->settings();
    // Auto-login is sent only when the e-mail, the stored password and the stored character name
    // are all non-empty.
    if (s_email[0] && settings->password[0] && settings->characterName[0]) {
        UiLoginRecord login = {s_email, settings->password, settings->characterName};
        FrSend(pregame, kUiPregameAutoLogin, &login);
    }
    FrBroadcastVia(s->frBroadcast, kUiEvtRatingStop);
}

// Unlike UiGameShowPregame, the pregame gets no e-mail, no auto-login is tried and no rating stop
// is broadcast; listeners hear that the game was left.
void UiGameReturnToPregame(HFrame game) {
    const UiShellServices* s = S();
    s->friendSetStatus(0);
    static const UiGameEnteredEvent kLeft = {0, 0};
    FrBroadcastVia(s->frBroadcast, kUiEvtGameEntered, &kLeft);
    s_state.entryFlags = 0;
    UiGameSetDownloadMode(game, 1);
    FrDestroyChildren(game);
    FrCreate(game, 128, kUiGameChildPregame, s->procs.pregame, 0, nullptr);
}

// Chat, friend status and the session are reset and the game-left event broadcast before the
// pregame replaces every child.
void UiGameLogout(HFrame game) {
    const UiShellServices* s = S();
    s->chatLogTell(0, 0);
    s->friendSetStatus(0);
    s->gcSessionReset();
    static const UiGameEnteredEvent kLeft = {0, 0};
    FrBroadcastVia(s->frBroadcast, kUiEvtGameEntered, &kLeft);
    UiGameShowPregame(game);
}

// Only these three screens are switched; wait, reconnect and error dialogs stay enabled so the
// player can still answer them.
void UiGameEnableScreens(HFrame game, int enable) {
    for (int32_t id : {kUiGameChildCharCreate, kUiGameChildPregame, kUiGameChildView})
        if (HFrame child = UiGameLiveChild(game, id))
            FrEnable(child, enable);
}

// Text language 7 with territory 5 or 6 opens address id 26 instead of the screen. Otherwise the
// pregame stays disabled until the finished notification re-enables it.
static void UiGameShowAccountCreate(HFrame game, uint32_t style, const int32_t* region) {
    if (UiLanguageGetEffective(kUiLangText) == 7 && (InGetTerritory() == 5 || InGetTerritory() == 6)) {
        UiOpenUrl(26);
        return;
    }
    SendTo(game, kUiGameChildPregame, kUiPregameEnable, 0);
    // The creation word is the account creation's: the region's address.
    UiGameCreateChild(game, kUiGameChildAccountCreate, style, S()->procs.accountCreate, uintptr_t(region), 0);
}

static void UiGameShowAccountEdit(HFrame game, uint32_t style) {
    SendTo(game, kUiGameChildPregame, kUiPregameEnable, 0);
    UiGameCreateChild(game, kUiGameChildAccountEdit, style, S()->procs.accountEdit, 0, 0);
}

// The reconnect screen's creation data: the countdown and the id of the text it shows.
static HFrame ShowReconnect(HFrame game, int32_t childId, uint32_t countdown, uint32_t textId) {
    UiReconnectData data = {countdown, textId};
    return UiGameCreateChild(game, childId, 0, S()->procs.reconnect, uintptr_t(&data), 0);
}

// An error screen given only a text id; code, detail and argument are zero.
static void ShowErrorText(HFrame game, int32_t childId, uint32_t textId) {
    UiErrorData data = {textId, 0, 0, 0, 0};
    UiGameCreateChild(game, childId, 0, S()->procs.error, uintptr_t(&data), 0);
}

// Entry flag 1 marks an entry in progress; flag 2 is set only for a non-empty character name, and
// an empty name is sent to the map client as null. The screens stay disabled until the wait dialog
// is destroyed.
void UiGameStartEntry(HFrame game, const wchar_t* character) {
    UiGameCreateChild(game, kUiGameChildEntryWait, 0, S()->procs.netWait, 0, 0);
    UiGameEnableScreens(game, 0);
    s_state.entryFlags |= 1;
    if (character && character[0])
        s_state.entryFlags |= 2;
    else
        s_state.entryFlags &= ~2u;
    S()->msCliSendEntry(character && character[0] ? character : nullptr);
}

void UiGameOnCharCreate(HFrame game) {
    // The wait dialog goes first, so even an event ignored below takes it off the screen.
    DestroyChild(game, kUiGameChildEntryWait);
    if (!(s_state.entryFlags & 1))
        return;
    // The event comes from what the game server sends: at the wrong moment
    // it is refused before anything changes.
    if (UiGameLiveChild(game, kUiGameChildCharCreate)) {
        LogPrintfA(2, "UiGameOnCharCreate(): character creation is open already; event ignored");
        return;
    }
    uint32_t state = UiGameGetScreenState(game);
    if (state != kUiStateCharSelect) {
        LogPrintfA(2, "UiGameOnCharCreate(): screen state %u, not character select; event ignored", state);
        return;
    }
    // Manifest downloads stop and the download mode becomes 2 while creation runs.
    S()->dnStopManifest();
    UiGameSetDownloadMode(game, 2);
    SendTo(game, kUiGameChildPregame, kUiPregameCreateStarts);
    // Creation data: 1 when entry flag 2 was set, and the pregame frame; the child is created at
    // priority 1.
    struct {
        uint32_t named;
        HFrame pregame;
    } data = {(s_state.entryFlags >> 1) & 1, UiGameLiveChild(game, kUiGameChildPregame)};
    UiGameCreateChild(game, kUiGameChildCharCreate, 128, S()->procs.charCreate, uintptr_t(&data), 1);
}

void UiGameTravel(HFrame game, const UiTravelRecord& record, uint32_t flag) {
    const UiShellServices* s = S();
    // While the pregame is shown, a layout of every frame is requested first.
    if (UiGameLiveChild(game, kUiGameChildPregame))
        s->frLayoutAll();
    // A party travel outside map entry and while the client is idle is handed to the party client
    // with no wait dialog; the record is still stored so a retry can repeat it.
    if (s->msCliPartyTravels() && !s->msCliGetMapEntryFlag() && !s->msCliIsBusy()) {
        s_state.travel = record;
        s->pyCliTravel(record.kind, &record, flag);
        return;
    }
    // A mission's district list kind comes from the map table: one the map
    // client cannot travel by is refused before the wait dialog is up, or
    // nothing would ever take the dialog down.
    uint32_t listKind = 0;
    if (record.kind == kUiTravelMission) {
        listKind = s->msCliListKindFor(&record, UiTravelIsSpecialMission(record));
        // Only the low 5 bits of the list kind are compared with the largest kind the map client
        // handles.
        if ((listKind & 31) > kUiTravelListKindMax) {
            LogPrintfA(2, "UiGameTravel(): mission %d has no district list (kind %u)", record.mission, listKind);
            return;
        }
    }
    s_state.travel = record;
    UiGameCreateChild(game, kUiGameChildTravelWait, 0, s->procs.netWait, 0, 0);
    UiGameEnableScreens(game, 0);
    // A target travels with list kind 2; any other kind, none included, becomes a travel back with
    // mission 0 and list kind 1.
    switch (record.kind) {
        case kUiTravelTarget:
            s->msCliTravel(kUiTravelTarget, 2, &record);
            return;
        case kUiTravelMission:
            s->msCliTravel(kUiTravelMission, listKind, &record);
            return;
        default: {
            UiTravelRecord back = UiTravelBackRecord();
            back.mission = 0;
            s->msCliTravel(kUiTravelBack, 1, &back);
            return;
        }
    }
}

// The destination is chosen in this order: a given mission; a non-zero target; mission 0 when the
// reset-map parameter is set; the stored last location, its target first, else its mission (with a
// district when the account's and district's regions are compatible); else mission 0.
void UiGamePlay(HFrame game, int32_t mission, const uint32_t target[4], uint32_t status, uint32_t value,
                uintptr_t data) {
    const UiShellServices* s = S();
    static const UiGameEnteredEvent kEntered = {1, 0};
    FrBroadcastVia(s->frBroadcast, kUiEvtGameEntered, &kEntered);
    // Status 4 is reported to the friend list as 1; every other status passes unchanged.
    s->friendSetStatus(status == 4 ? 1 : status);
    int32_t lastMission = kNoMission;
    uint32_t lastTarget[4] = {};
    uint32_t known = s->storeLastLocation(status, value, data, &lastMission, lastTarget);
    static const uint32_t kNone[4] = {};
    UiTravelRecord record;
    if (mission == kNoMission) {
        if (target && memcmp(target, kNone, sizeof kNone) != 0) {
            record = UiTravelToTarget(target);
        } else if (ParamGetFlag(kParamResetMap)) {
            record = UiTravelToMission(0);
        } else if (known) {
            if (memcmp(lastTarget, kNone, sizeof kNone) != 0) {
                record = UiTravelToTarget(lastTarget);
            } else if (lastMission != kNoMission) {
                int32_t territory = 0;
                uint32_t language = 0;
                UiChooseDistrict(uint32_t(lastMission), &territory, &language);
                if (DistrictRegionsCompatible(s->gcGetAccountTerritory(), territory))
                    record = UiTravelToDistrict(lastMission, 0, int32_t(language), territory);
                else
                    record = UiTravelToMission(lastMission);
            } else {
                record = UiTravelToMission(0);
            }
        } else {
            record = UiTravelToMission(0);
        }
    } else {
        record = UiTravelToMission(mission);
    }
    // Example: a stored last mission of 900, or one of type 21, is replaced by mission 0 before
    // travelling.
    if (record.kind == kUiTravelMission && (record.mission > 876 || MissionType(record.mission) == 21))
        record = UiTravelToMission(0);
    UiGameTravel(game, record, 0);
}

void UiGameOnCharacterList(HFrame game, const UiCharacterListRecord* record) {
    const UiShellServices* s = S();
    // The account context, the account client and the e-mail are updated before the pregame gets
    // the record, so it reads them already current.
    UiContextSetAccount(record->accountKey);
    s->accountOnList(record);
    UiGameSetEmail(record->email);
    SendTo(game, kUiGameChildPregame, kUiPregameCharacterData, record);
    // Territory -1 with all four account state words zero opens the account editor at once with
    // style 0x4000.
    if (s->gcGetAccountTerritory() == -1 && !record->accountState[0] && !record->accountState[1] &&
        !record->accountState[2] && !record->accountState[3])
        UiGameShowAccountEdit(game, 0x4000);
    // The territory is read again after the editor may have opened and then passed to the install
    // layer and to Pr slot 21.
    int32_t territory = s->gcGetAccountTerritory();
    s->inSetTerritory(territory);
    PrSetNumber(kPrNumberTerritory, uint32_t(territory));
    uint32_t reason = 0;
    uint32_t base = UiLanguageGetBase(kUiLangText);
    // A base language outside the text table is not checked. A disallowed one resets the language
    // defaults, and only reason 1 shows error 1382, as a top-level frame with parent 0 and id -1,
    // not as a child of this screen.
    if (base < kTextLanguageRows && !UiLanguageIsAllowed(base, kUiLangText, &reason)) {
        UiLanguageResetDefaults();
        if (reason == 1) {
            // The text names the language that is no longer allowed.
            UiErrorData error = {1382, 0, 0, 0, LangGetDistrictLanguageNameId(base)};
            FrCreate(0, 0, -1, s->procs.error, uintptr_t(&error), nullptr);
        }
    }
    // A pending reconnect for this account opens the second reconnect screen with no countdown.
    if (s->msCliHasReconnectFor(record->accountKey))
        ShowReconnect(game, kUiGameChildReconnect2, 0, 47344);
    if (PrGetFlag(kPrFlagAccountOffer))
        UiGameCreateChild(game, kUiGameChildAccountOffer, 0, s->procs.accountOffer, 0, 0);
}

// The account record once a login is complete. The login reply names the
// account (its e-mail address, a server text of at most 64 characters); the
// account client's state, filled by the same login, holds the rest: the key
// is the 16-byte id of the account's current character (the id a reconnect
// file is written for), the state words the content and feature bit sets
// as the account rule widened them.
static UiCharacterListRecord AccountRecord(const GcLoginResult& reply) {
    const UiShellServices* s = S();
    UiCharacterListRecord record = {};
    GcApi::CCharacter current = {};
    // The current character's summary is the only source of the key.
    s->gcGetCharacterSummary(nullptr, &current);
    static_assert(sizeof record.accountKey == sizeof current.id);
    memcpy(record.accountKey, current.id, sizeof record.accountKey);
    StrCopyW(record.email, reply.accountName, uint32_t(std::size(record.email)));
    // Each 64-bit set is split low word first: content into words 0 and 1, feature into words 2
    // and 3.
    const uint64_t content = s->gcGetAccountContentBits(1);
    const uint64_t feature = s->gcGetAccountFeatureBits(1);
    record.accountState[0] = uint32_t(content);
    record.accountState[1] = uint32_t(content >> 32);
    record.accountState[2] = uint32_t(feature);
    record.accountState[3] = uint32_t(feature >> 32);
    return record;
}

// The select screen's play record: the online status chosen there, and the
// character's summary (its length and bytes), from which the last location
// is read.
static void PlayRecord(HFrame game, const CharSelectPlayRecord* play) {
    S()->msCliTakeAccount(play->guildKey, play->name);
    static const uint32_t kNone[4] = {};
    // No mission and a zeroed target make UiGamePlay choose from the character's stored last
    // location.
    UiGamePlay(game, kNoMission, kNone, play->onlineStatus, play->dataSize, uintptr_t(play->data));
}

static void OnChildNotify(HFrame game, const FrNotifyRecord* n) {
    const UiShellServices* s = S();
    static const uint32_t kNone[4] = {};
    // The key is unique only while every code stays below 100.
    switch (n->childId * 100 + int32_t(n->code)) {
        case kUiGameChildAccountCreate * 100 + kActCreateNotifyFinished.code:
        case kUiGameChildAccountEdit * 100 + kActEditNotifyFinished.code:
            SendTo(game, kUiGameChildPregame, kUiPregameEnable, 1);
            return;
        case kUiGameChildAccountEdit * 100 + kActEditNotifyOpenLink.code:
            UiOpenUrl(48);
            return;
        case kUiGameChildCharCreate * 100 + kCharCreateNotifyLogout.code:
            UiGameLogout(game);
            return;
        // Entry flag 1 is dropped and a world-ready event with request 0 is broadcast, which this
        // frame's own handler ignores.
        case kUiGameChildCharCreate * 100 + kCharCreateNotifyCancelled.code: {
            s_state.entryFlags &= ~1u;
            static const UiWorldReadyEvent kZero = {0, 0};
            FrBroadcastVia(s->frBroadcast, kUiEvtWorldReady, &kZero);
            return;
        }
        case kUiGameChildCharCreate * 100 + kCharCreateNotifyPlay.code: {
            s_state.entryFlags &= ~1u;
            // Without a record, creation ends with no travel.
            if (!n->wparam)
                return;
            // Character creation's record: the created character's key
            // and name, and its summary, from which its first map is read
            // as a played character's last one.
            const CharCreatePlayRecord* play = FrWParam(kCharCreateNotifyPlay, n);
            s->msCliTakeAccount(play->createdWords, play->name);
            // A new character enters with online status 4.
            UiGamePlay(game, kNoMission, kNone, 4, play->dataLength, uintptr_t(play->data));
            return;
        }
        case kUiGameChildPregame * 100 + kUiPregameNotifyAccountCreate.code:
            UiGameShowAccountCreate(game, 0, FrWParam(kUiPregameNotifyAccountCreate, n));
            return;
        case kUiGameChildPregame * 100 + kUiPregameNotifyAccountEdit.code:
            UiGameShowAccountEdit(game, 0);
            return;
        case kUiGameChildPregame * 100 + kUiPregameNotifyAccountOffer.code:
            UiGameShowAccountCreate(game, 0x8000, nullptr);
            return;
        case kUiGameChildPregame * 100 + kUiPregameNotifyAccountManage.code:
            UiGameShowAccountEdit(game, 0x2000);
            return;
        case kUiGameChildPregame * 100 + kUiPregameNotifyLoggedIn.code:
            // Both the pointer and the reply it points to must be present; otherwise the login
            // leaves the screens as they are.
            if (const GcLoginResult* const* reply = FrWParam(kUiPregameNotifyLoggedIn, n); reply && *reply) {
                const UiCharacterListRecord record = AccountRecord(**reply);
                UiGameOnCharacterList(game, &record);
            }
            return;
        case kUiGameChildPregame * 100 + kUiPregameNotifyPlay.code:
            if (const CharSelectPlayRecord* play = FrWParam(kUiPregameNotifyPlay, n))
                PlayRecord(game, play);
            return;
        case kUiGameChildPregame * 100 + kUiPregameNotifyEmail.code:
            UiGameSetEmail(FrWParam(kUiPregameNotifyEmail, n));
            return;
        case kUiGameChildPregame * 100 + kUiPregameNotifyCreate.code:
            // The creation page's choice is the kind of the new character
            // (its card), not a name: the entry starts without a character
            // and the server answers with character creation. Entry flag
            // bit 1 carries the player-versus-player card into creation,
            // which starts in that mode.
            UiGameStartEntry(game, nullptr);
            // Flag 2 is set after UiGameStartEntry, which clears it when no character is named.
            if (FrWParam(kUiPregameNotifyCreate, n) != 0)
                s_state.entryFlags |= 2;
            return;
        // The pending request is dropped before the wait dialog goes, and the screens are enabled
        // again.
        case kUiGameChildEntryWait * 100 + kUiNetWaitNotifyCancel.code:
            s->msCliDropPending();
            UiGameEnableScreens(game, 1);
            FrDestroy(n->frame);
            return;
        // Whatever path destroys either wait dialog, the screens come back enabled.
        case kUiGameChildEntryWait * 100 + kFrNotifyDestroyed.code:
        case kUiGameChildTravelWait * 100 + kFrNotifyDestroyed.code:
            UiGameEnableScreens(game, 1);
            return;
        case kUiGameChildReconnect * 100 + kUiReconnectNotifyCancel.code:
            s->msCliClearReconnect();
            UiGameLogout(game);
            return;
        // On a failed reconnect the logout runs first, because it destroys every child; the error
        // created afterwards survives it.
        case kUiGameChildReconnect * 100 + kUiReconnectNotifyReconnect.code:
            FrDestroy(n->frame);
            if (!s->msCliReconnect()) {
                UiGameLogout(game);
                ShowErrorText(game, kUiGameChildError17, 47358);
            }
            return;
        case kUiGameChildReconnect2 * 100 + kUiReconnectNotifyCancel.code:
            FrDestroy(n->frame);
            s->msCliClearReconnect();
            return;
        // From the character list: the current character's id and name become the map client's
        // account, the game is reported entered with friend status 1, and a failed reconnect shows
        // the error without logging out.
        case kUiGameChildReconnect2 * 100 + kUiReconnectNotifyReconnect.code: {
            FrDestroy(n->frame);
            GcApi::CCharacter last = {};
            s->gcGetCharacterSummary(nullptr, &last);
            uint32_t key[4];
            memcpy(key, last.id, sizeof key);
            s->msCliTakeAccount(key, last.name);
            static const UiGameEnteredEvent kEntered = {1, 0};
            FrBroadcastVia(s->frBroadcast, kUiEvtGameEntered, &kEntered);
            s->friendSetStatus(1);
            if (!s->msCliReconnect())
                ShowErrorText(game, kUiGameChildError17, 47358);
            return;
        }
        case kUiGameChildYesNo * 100 + kDlgMsgNotifyButton6.code: {
            // A copy is passed because UiGameTravel overwrites s_state.travel with its argument.
            UiTravelRecord again = s_state.travel;
            UiGameTravel(game, again, 0);
            return;
        }
        case kUiGameChildYesNo * 100 + kDlgMsgNotifyButton4.code:
            FrBroadcastVia(s->frBroadcast, kUiEvtTravelCancelled);
            return;
        case kUiGameChildTravelWait * 100 + kUiNetWaitNotifyCancel.code:
            s->msCliDropPending();
            UiGameEnableScreens(game, 1);
            FrDestroy(n->frame);
            FrBroadcastVia(s->frBroadcast, kUiEvtTravelCancelled);
            return;
        case kUiGameChild15 * 100 + kUiGameChild15NotifyLogout.code:
            UiGameLogout(game);
            return;
        case kUiGameChild15 * 100 + kUiGameChild15NotifyPregame.code:
            UiGameReturnToPregame(game);
            return;
        // The error screen may be the relogin dialog, whose 6 and 7 are
        // the player giving up and logging in again.
        case kUiGameChildError16 * 100 + kUiErrNotifyOk.code:
            UiGameLogout(game);
            FrBroadcastVia(s->frBroadcast, kUiEvtTravelCancelled);
            return;
        case kUiGameChildError16 * 100 + kUiErrNotifyCancel.code:
            // Logging in again: a travel wait dialog is opened and the screens disabled before the
            // connection is repeated.
            UiGameCreateChild(game, kUiGameChildTravelWait, 0, s->procs.netWait, 0, 0);
            UiGameEnableScreens(game, 0);
            s->msCliRepeatConnect();
            return;
        default:
            return;
    }
}

// A null text shows nothing, and an invalid encoded text only logs. A yes/no dialog sets captions
// 4 and 6; another sets caption 5 only.
static void ShowTextDialog(HFrame game, int32_t childId, const uint16_t* text, uint32_t style, bool yesNo) {
    if (!text)
        return;
    // The text comes from the game server.
    if (!TextIsValid(text)) {
        LogPrintfA(2, "UiGameProc(): the text of dialog %d is no valid encoded string", childId);
        return;
    }
    HFrame dialog = UiGameCreateChild(game, childId, style, S()->procs.dialog, 0, 0);
    FrSend(dialog, kDlgMsgSetText, text);
    if (yesNo) {
        FrSend(dialog, kDlgMsgSetCaption4, TextEncodeString(26));
        FrSend(dialog, kDlgMsgSetCaption6, TextEncodeString(25));
    } else {
        FrSend(dialog, kDlgMsgSetCaption5, TextEncodeString(23));
    }
}

// The assertion allows one creation per destruction. Broadcasts are registered and the e-mail read
// from the settings before the pregame is shown, so its auto-login can use them.
static void UiGameOnCreate(HFrame game) {
    const UiShellServices* s = S();
    ASSERT(!s_state.created);
    s_state = UiGameState{};
    s_state.created = 1;
    s_state.travel = UiTravelEmpty();
    s->friendInit();
    s->msCliHookEvents();
    ASSERT(!s->mapIsLoaded());
    static const uint32_t kEvents[] = {
        kChCliEventMapReset.code, kAvEventObserveAgent.code,     kCiCliEventBegin.code,  kUiEvtForMapClient.code,  kMsCliEventCharCreate.code,
        kMsCliEventMapFile.code,   kMsCliEventSummaryRequest.code,   kUiEvtWorldReady.code, kMsCliEventConnectionLost.code,  kMsCliEventConnectResult.code,
        kMsCliEventConnectStart.code, kMsCliEventSkillFiles.code,  kPyCliEventSubResult.code,     kPyCliEventText.code,      kUiEvtScreenState.code,
        kUiEvtTravelFixedMission.code, kUiEvtTravelTarget.code, kUiEvtTravelStored.code, kUiEvtTravelBack.code, kUiEvtTravelDistrict.code,
        kUiEvtPlayStored.code};
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(game, code);
    UiGameSetEmail(S()->settings()->email);
    s->iconCache(0, 0, nullptr);
    UiGameShowPregame(game);
}

// The world is left before the map client's events are unhooked; state and e-mail are cleared so a
// later creation passes its assertion.
static void UiGameOnDestroy(HFrame game) {
    const UiShellServices* s = S();
    UiGameLeaveWorld(game);
    s->msCliUnhookEvents();
    s->friendShutdown();
    s->iconCache(2, 0, nullptr);
    s_state = UiGameState{};
    s_email[0] = 0;
}

uintptr_t UiGameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame game = message->frame;
    const UiShellServices* s = S();
    switch (message->code) {
        case kFrCodeCreate.code:
            UiGameOnCreate(game);
            return 0;
        case kFrCodeDestroy.code:
            UiGameOnDestroy(game);
            return 0;
        case kFrCodeChildNotify.code:
            OnChildNotify(game, FrWParam(kFrCodeChildNotify, wparam));
            return 0;
        case kFrEvtTimeStep.code:
            OnTimeStep(game);
            return 0;
        case kChCliEventMapReset.code:
            UiGameOnAgentInit(game);
            return 0;
        case kAvEventObserveAgent.code:
            // An observed agent starts the game view only when none exists yet.
            if (!UiGameLiveChild(game, kUiGameChildView))
                UiGameOnAgentInit(game);
            return 0;
        case kCiCliEventBegin.code:
            // The loading screen fades out only when load flag 1 is set.
            if (s_state.loadFlags & 1)
                SendTo(game, kUiGameChildLoading, kLdFrameFadeOut);
            return 0;
        case kUiEvtForMapClient.code:
            s->msCliPassEvent(message->code, wparam);
            return 0;
        case kMsCliEventCharCreate.code:
            UiGameOnCharCreate(game);
            return 0;
        case kMsCliEventMapFile.code:
            if (wparam)
                UiGameOnMapLoad(game, FrWParam(kMsCliEventMapFile, wparam));
            return 0;
        case kMsCliEventSummaryRequest.code:
            if (wparam) {
                const MsCliSummaryRequestEvent* request = FrWParam(kMsCliEventSummaryRequest, wparam);
                UiGameSendSummary(request->map, request->value, request->district);
            }
            return 0;
        case kUiEvtWorldReady.code:
            // Only events with a request count: a second one sets flag 8 and clears 4, a first
            // sets 4 and 8 (12). Flag 8 is what UiGameGetScreenState reports as leaving.
            if (const UiWorldReadyEvent* ready = FrWParam(kUiEvtWorldReady, wparam); ready && ready->request) {
                if (ready->second)
                    s_state.entryFlags = (s_state.entryFlags | 8) & ~4u;
                else
                    s_state.entryFlags |= 12;
            }
            return 0;
        case kPyCliEventText.code:
            if (const PyCliTextEvent* event = FrWParam(kPyCliEventText, wparam)) {
                // The server's text arrives as encoded 16-bit words.
                ShowTextDialog(game, kUiGameChildMessage, reinterpret_cast<const uint16_t*>(event->text), 0x288000,
                               false);
            }
            return 0;
        case kPyCliEventSubResult.code:
            if (wparam)
                ShowTextDialog(game, kUiGameChildYesNo,
                               FrWParam(kPyCliEventSubResult, wparam)->text,
                               0x294000, true);
            return 0;
        case kMsCliEventConnectionLost.code:
            UiGameOnDisconnect(game, FrWParam(kMsCliEventConnectionLost, wparam));
            return 0;
        case kMsCliEventConnectStart.code:
            if (wparam) {
                const MsCliConnectStartEvent* start = FrWParam(kMsCliEventConnectStart, wparam);
                const uint32_t words[3] = {start->mapId, start->sameMap, start->announce};
                UiGameOnLoadStart(game, words);
            }
            return 0;
        case kMsCliEventConnectResult.code:
            if (wparam) {
                const MsCliResultEvent* result = FrWParam(kMsCliEventConnectResult, wparam);
                UiGameOnRequestFailed(game, result->result, result->extra);
            }
            return 0;
        case kMsCliEventSkillFiles.code:
            s->iconCache(3, FrWParam(kMsCliEventSkillFiles, wparam), FrLParam(kMsCliEventSkillFiles, lparam));
            return 0;
        case kUiEvtScreenState.code:
            if (uint32_t* state = FrWParam(kUiEvtScreenState, wparam))
                *state = UiGameGetScreenState(game);
            return 0;
        case kUiEvtPlayStored.code: {
            // The stored settings' e-mail names the account, with no character key, and play
            // starts with status 4 at the last location.
            UiGameSetEmail(S()->settings()->email);
            s->msCliTakeAccount(nullptr, s_email);
            static const uint32_t kNone[4] = {};
            UiGamePlay(game, kNoMission, kNone, 4, 0, 0);
            return 0;
        }
        case kUiEvtTravelFixedMission.code:
            // A fixed mission, 549, with travel flag 1.
            UiGameTravel(game, UiTravelToMission(549), 1);
            return 0;
        case kUiEvtTravelTarget.code:
            if (const uint8_t* id = FrWParam(kUiEvtTravelTarget, wparam)) {
                uint32_t target[4];
                memcpy(target, id, sizeof target);
                UiGameTravel(game, UiTravelToTarget(target), 1);
            }
            return 0;
        case kUiEvtTravelStored.code:
            // kNoMission means no stored travel, and nothing happens.
            if (int32_t mission = s->msCliStoredTravelMission(); mission != kNoMission)
                UiGameTravel(game, UiTravelToMission(mission), 0);
            return 0;
        case kUiEvtTravelBack.code:
            UiGameTravel(game, UiTravelBackRecord(), 1);
            return 0;
        case kUiEvtTravelDistrict.code:
            if (const UiDistrictTravel* t = FrWParam(kUiEvtTravelDistrict, wparam))
                UiGameTravel(game, UiTravelToDistrict(int32_t(t->map), uint32_t(t->district), int32_t(t->language),
                                                      t->territory), 1);
            return 0;
        default:
            return FrDefProc(message, wparam, lparam);
    }
}
