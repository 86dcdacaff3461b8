/*
 * Runs the character creation window: a page-by-page wizard over a shared creation context, the
 * request that makes the character, and the play request that follows. CCharCreate owns the
 * CCrContext, builds and shows each page's children from the s_rows table on page events, and
 * forwards item, profession and server events to the context. Create rejects overlong names
 * locally, rewrites the stored character order string and sends the appearance; the server's block
 * event then fills the play record and asks the account service to play, and the posted answer
 * ends in a notification to the parent. One instance at a time is reachable through s_live.
 */
#include "CrCodes.h"
#include "UiShellCodes.h"
#include "CharCreate.h"
#include "UiChSelect.h"
#include "CrAppearance.h"
#include "CrContext.h"
#include "CrDoll.h"
#include "CrItemColor.h"
#include "CrPages.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrTime.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiError.h"
#include "UiOptions.h"
#include <cstring>
#include <cwchar>

namespace {

constexpr uint32_t kSoundButton = 175328;
constexpr uint32_t kNameMax = 20;
// The error code of a name that cannot be used, the server's own for one
// it refuses: its text names the name.
constexpr uint32_t kNameRefused = 31;
// Largest summary the server's block event may carry; it matches the size of
// CharCreatePlayRecord::data.
constexpr uint32_t kDataMax = 64;
enum : uint32_t {
    // Set once Cancel is used on the first page; the open query reports it.
    kFlagCancelled = 0x1,
    // Set from a successful creation until the play answer arrives; posted events are ignored
    // without it and the disconnect query reports it.
    kFlagPlaying = 0x2,
};
constexpr uint32_t kFrCodeFrameUpdate = 60;
constexpr uint32_t kFrCodeAccountEvent = 66;

// Six bits, one per page, covering pages 0 to 5.
enum : uint32_t { kAllPages = 0x3F };

// Each row's index is the child id given to FrCreate and FrGetChild, so the table's order must
// follow the kCharCreate child ids.
struct Row {
    const wchar_t* layout;
    FrProc proc;
    uint32_t pages;  // bit per page
    // Zero leaves the child at its default priority.
    int32_t priority;
    // Non-zero adds the default control handler at creation and gives the child focus each time
    // its page is shown.
    uint32_t focus;
    uint32_t style;
    uint32_t textId;  // caption buttons and the title
};

// Example: StateNext with pages 0x1F shows on pages 0 to 4 and StatePrev with 0x3E on pages 1 to
// 5, so the last page shows Create in place of Next and the first shows Cancel in place of Back.
const Row s_rows[kCharCreateRowCount] = {
    {L"Appearance", CrAppearanceProc, 1u << 3, 0, 0, 0, 0},
    {L"BodyScale", CrBodyScaleProc, 1u << 4, 0, 0, 0, 0},
    {L"CameraHelp", CharCreateCameraHelpProc, 1u << 5, 0, 0, 0, 0},
    {L"Chapter", CrChapterProc, 1u << 0, 0, 0, 0, 0},
    {L"Doll", CrDollProc, (1u << 3) | (1u << 4) | (1u << 5), 0, 0, 0, 0},
    {L"ItemColor", CrItemColorGroupProc, 1u << 4, 0, 0, 0, 0},
    {L"Name", CrNameProc, 1u << 5, 0, 1, 0, 0},
    {L"Profession", CrProfessionProc, 1u << 1, 0, 0, 0, 0},
    {L"Sex", CrSexProc, 1u << 2, 0, 1, 0, 0},
    {L"State", CrStateProc, kAllPages, 0, 0, 0, 0},
    {L"StateCancel", UiCtlButtonProc, 1u << 0, 2, 0, kCtlBtnKeyEscape, 27},
    {L"StateCreate", UiCtlButtonProc, 1u << 5, 2, 0, kCtlBtnKeysDefault, 447},
    {L"StateNext", UiCtlButtonProc, 0x1F, 2, 0, kCtlBtnKeysDefault, 28},
    {L"StatePrev", UiCtlButtonProc, 0x3E, 2, 0, kCtlBtnKeyEscape, 27},
    {L"StateTitle", UiCtlTitleProc, kAllPages, 1, 0, 0, 0},
};

// Indexed by the context's page number, as kLayouts is; the title row takes its text from here.
constexpr uint32_t kTitles[kCrPageCount] = {0x16A, 0x16C, 0x16E, 0x168, 0x169, 0x16D};
constexpr const wchar_t* kLayouts[kCrPageCount] = {
    L"CharCreate-StateChapterSelection", L"CharCreate-StateProfession", L"CharCreate-StateSex",
    L"CharCreate-StateAppearance",       L"CharCreate-StateBody",       L"CharCreate-StateName"};

// Codes the root registers as broadcasts at creation; Event handles them by code.
constexpr uint32_t kEvents[] = {kCrEvtPage.code,
                                kCrEvtCreateRule.code,
                                kFrCodeFrameUpdate,
                                kChCliEventProfessions.code,
                                kItCliEventDeleteOther.code,
                                kItCliEventItemDeleted.code,
                                kItCliEventItemReplaced.code,
                                kItCliEventDeleteSame.code,
                                kMsCliEventBlock.code,
                                kMsCliEventCreateRefused.code,
                                kUiEvtCharCreateOpen.code,
                                kUiEvtDisconnectTaken.code};

// The saved order follows the select screen's list, so the new name takes
// its place by the select screen's own comparison.
int CompareNames(const wchar_t* a, const wchar_t* b) { return CharSelectCompareNames(a, b); }

class CCharCreate : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override { CharCreateCreate(create); }
    void OnDestroy() override { CharCreateDestroy(); }
    // The context is null before creation and after destruction, so frame updates at those times
    // do nothing.
    void OnFrameUpdate(const FrTimeStepRecord*) override {
        if (context)
            CrContextPoll(context);
    }
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnPostedEvent(const FrPostedRecord* posted) override;

    void CharCreateCreate(const uintptr_t* create);
    void CharCreateDestroy();
    void Event(uint32_t code, uintptr_t wparam);
    void ItemReplaced(const uint32_t* item);
    void CharCreateShowPage();
    void CharCreateEnableAll(bool on);
    void ReadName();
    bool RefuseLongName();
    void Send();
    void OnCreated(const MsCliBlockEvent* event);
    void CharCreateOnRefused(uint32_t error);
    void OnPlayResult(uint32_t result);
    void CreateFailed(const char* why);

    CCrContext* context = nullptr;
    uint32_t flags = 0;
    // Filled by ReadName and OnCreated and handed to the parent with the play notification.
    CharCreatePlayRecord created = {};
};

// The one creation there is at a time, for the calls that reach it by its
// frame.
CCharCreate* s_live = nullptr;

void CCharCreate::CharCreateCreate(const uintptr_t* create) {
    // The creation argument arrives as a pointer in the first creation word.
    const auto* arg = reinterpret_cast<const CharCreateArg*>(create[0]);
    // Only one creation may be live, because CharCreateGetContext finds it through s_live.
    ASSERT(arg && !s_live);
    s_live = this;
    context = CrContextCreate(arg->scene);
    for (uint32_t code : kEvents)
        FrRegisterBroadcast(frame, code);
    // The doll keeps the scene's character dressed from the start.
    const Row& doll = s_rows[kCharCreateDoll];
    FrShow(FrCreate(frame, doll.style, kCharCreateDoll, doll.proc, uintptr_t(context), doll.layout), 0);
    if (arg->pvp)
        CrContextStartPvp(context);
    else
        CrContextStartRoleplaying(context);
    // The first page is shown by this direct call rather than by a page event.
    CharCreateShowPage();
}

// Clears s_live only if it still points at this instance, then drops the context so later frame
// updates skip polling.
void CCharCreate::CharCreateDestroy() {
    if (s_live == this)
        s_live = nullptr;
    CrContextDestroy(context);
    context = nullptr;
}

// Children are created the first time their page is shown and are only hidden afterwards, so a
// control keeps its state when the player goes back and forth.
void CCharCreate::CharCreateShowPage() {
    const uint32_t page = context->page;
    for (int32_t id = 0; id < kCharCreateRowCount; ++id) {
        const Row& row = s_rows[id];
        HFrame child = FrGetChild(frame, id);
        if (!(row.pages & (1u << page))) {
            if (child)
                FrShow(child, 0);
            continue;
        }
        if (!child) {
            uintptr_t arg = uintptr_t(context);
            // Buttons and the title get their caption text as creation argument; every other
            // control gets the context.
            if (row.proc == UiCtlButtonProc || row.proc == UiCtlTitleProc)
                arg = uintptr_t(TextEncodeString(row.textId ? row.textId : kTitles[page]));
            child = FrCreate(frame, row.style, id, row.proc, arg, row.layout);
            if (row.focus)
                FrAddHandler(child, CtlDefControlProc, 0);
            if (row.priority)
                FrSetPriority(child, row.priority);
            // Create's enabled state is set here only at creation; later changes come from the
            // create-rule event.
            if (id == kCharCreateCreate)
                FrEnable(child, CrContextCanCreate(context) ? 1 : 0);
        }
        FrShow(child, 1);
        if (row.focus)
            FrSetFocus(child);
        // The title is created once with the text of the page shown first, so each page show sends
        // the current page's title again.
        if (id == kCharCreateTitle)
            FrSend(child, kCtlTextSetEncoded, TextEncodeString(kTitles[page]));
    }
    FrSetLayoutName(frame, kLayouts[page]);
}

// Enabling never turns Create on unless the context allows a creation. Only row children are
// touched: the wait frame and the error dialogs, whose ids lie past the rows, stay as they are.
void CCharCreate::CharCreateEnableAll(bool on) {
    for (int32_t id = 0; id < kCharCreateRowCount; ++id)
        if (HFrame child = FrGetChild(frame, id))
            FrEnable(child, (on && (id != kCharCreateCreate || CrContextCanCreate(context))) ? 1 : 0);
}

// Clearing first leaves an empty name when the name field is absent; the last character is forced
// to zero whatever the field wrote.
void CCharCreate::ReadName() {
    created.name[0] = 0;
    if (HFrame name = FrGetChild(frame, kCharCreateName))
        FrSend(name, kCrNameGetText, kNameMax, created.name);
    created.name[kNameMax - 1] = 0;
}

// A name longer than a character's (19 characters, which the field marks)
// is refused here as the server refuses a name it cannot use, with the
// name as typed: sent, it would be cut to fit and made without a word.
bool CCharCreate::RefuseLongName() {
    constexpr uint32_t kTypedMax = 64;  // enough of it for the dialog to show
    wchar_t typed[kTypedMax] = {};
    if (HFrame name = FrGetChild(frame, kCharCreateName))
        FrSend(name, kCrNameGetText, kTypedMax, typed);
    typed[kTypedMax - 1] = 0;
    // Up to kNameMax - 1 (19) characters pass; 20 or more are refused. Example: a 25-character
    // name puts all 25 characters in the dialog.
    if (std::wcslen(typed) < kNameMax)
        return false;
    // An earlier error dialog is destroyed so only one exists under that child id.
    if (HFrame old = FrGetChild(frame, kCharCreateNameError))
        FrDestroy(old);
    // Controls stay disabled until the dialog's OK re-enables them in OnChildNotify.
    CharCreateEnableAll(false);
    UiErrorCreateNumbered(frame, kCharCreateNameError, kNameRefused, typed);
    return true;
}

void CharCreateInsertOrderImpl(const wchar_t* order, const wchar_t (*names)[20], uint32_t count,
                               const wchar_t* name, uint32_t slot, wchar_t* out) {
    // at is the first index whose name sorts after the new one, or count when none does; the
    // strict comparison puts the new name after equal ones.
    uint32_t at = count;
    for (uint32_t i = 0; i < count; ++i)
        if (CompareNames(names[i], name) > 0) {
            at = i;
            break;
        }
    // The places the select screen shows the characters in: a stored
    // character's own, the others' the lowest places still free, in name
    // order. A stored order may cover fewer characters than the account
    // has (none is stored before the select screen first rewrites it);
    // writing the new character's place into the first free byte would
    // then hand that place to a character already there, and the new one
    // would take whatever place was left.
    const uint32_t stored = order ? uint32_t(wcslen(order)) : 0;
    // Whether place + 1 already appears among the first before entries of out.
    auto taken = [&](uint32_t place, uint32_t before) {
        for (uint32_t j = 0; j < before; ++j)
            if (uint32_t(out[j]) == place + 1)
                return true;
        return false;
    };
    for (uint32_t i = 0; i < count; ++i) {
        // Stored codes are read as unsigned 16-bit values minus one; a zero code wraps to ~0u and
        // counts like a missing entry.
        const uint32_t place = i < stored ? uint32_t(uint16_t(order[i])) - 1 : ~0u;
        // Of duplicate stored places only the first is kept; a later one gets 0 and a fresh place
        // below.
        out[i] = place != ~0u && !taken(place, i) ? order[i] : 0;
    }
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (out[i])
            continue;
        // Free places are handed out lowest first, skipping those already in out and the new
        // character's slot. Example: stored string holding the single code 2, two names, slot 0:
        // the first keeps code 2; the second skips place 0 (the slot) and place 1 (taken) and gets
        // code 3.
        while (taken(next, count) || next == slot)
            ++next;
        out[i] = wchar_t(next + 1);
        ++next;
    }
    // The new character's place goes in at its name's turn.
    for (uint32_t i = count; i > at; --i)
        out[i] = out[i - 1];
    out[at] = wchar_t(slot + 1);
    out[count + 1] = 0;
}

void CCharCreate::Send() {
    const CrServices* s = CrGetServices();
    s->playSound(kSoundButton);
    const uint32_t word = CrContextGetAppearance(context);
    // Controls stay disabled until the server answers: a refusal or a failed record re-enables
    // them, a creation keeps them off.
    CharCreateEnableAll(false);

    // The account's characters in name order, the new one among them.
    constexpr uint32_t kMax = 64;
    wchar_t names[kMax][20];
    uint32_t count = 0;
    wchar_t entry[20];
    uint32_t deleted = 0;
    // Collects until the service reports no more characters or 64 are held, skipping deleted ones
    // and insertion-sorting the rest with the select screen's comparison.
    for (uint32_t i = 0; count < kMax && s->character(i, entry, &deleted); ++i) {
        if (deleted)
            continue;
        uint32_t at = count;
        while (at > 0 && CompareNames(names[at - 1], entry) > 0) {
            std::memcpy(names[at], names[at - 1], sizeof names[at]);
            --at;
        }
        std::memcpy(names[at], entry, sizeof entry);
        ++count;
    }
    uint32_t slot = 0;
    // Without a scene the new character's slot is 0.
    if (context->scene)
        slot = uint32_t(FrAsk(context->scene, kUiPregameGetCreateSlot));
    // kMax + 2 leaves room for the new entry and the terminator even at the largest count.
    wchar_t order[kMax + 2];
    // String 1 holds the stored order; the updated order is written back before the creation
    // request goes out.
    CharCreateInsertOrderImpl(s->getString(1), names, count, created.name, slot, order);
    s->setString(1, order);

    // The appearance word fills the first four bytes of the eight-byte value in host byte order;
    // the other four stay zero.
    uint8_t value[8] = {};
    std::memcpy(value, &word, 4);
    s->sendCreate(created.name, value);
}

// Re-enables the controls and shows the generic error dialog unless a name error dialog is already
// up.
void CCharCreate::CreateFailed(const char* why) {
    LogPrintfA(2, "CharCreateOnCreated(): %s; the creation counts as failed", why);
    CharCreateEnableAll(true);
    if (!FrGetChild(frame, kCharCreateNameError))
        UiErrorCreateDialogForCode(frame, kCharCreateNameError, 0);
}

void CCharCreate::OnCreated(const MsCliBlockEvent* event) {
    if (!event) {
        CreateFailed("no record");
        return;
    }
    // More than kDataMax bytes would not fit created.data; a non-zero count without bytes has
    // nothing to copy.
    if (event->count > kDataMax || (event->count && !event->bytes)) {
        CreateFailed("summary data longer than 64 bytes");
        return;
    }
    const CrServices* s = CrGetServices();
    // The server's spelling of the name, when given, replaces the one read from the field; either
    // way it is saved as string 2.
    if (event->name) {
        std::wcsncpy(created.name, event->name, kNameMax - 1);
        created.name[kNameMax - 1] = 0;
    }
    s->setString(2, created.name);
    CharCreateEnableAll(false);
    // finished keeps Create disabled when later create-rule events arrive.
    context->finished = 1;
    // The wait frame stays up until OnPlayResult destroys it.
    FrCreate(frame, 0, kCharCreateNetWait, UiNetWaitProc, 0, nullptr);
    static const UiGameEnteredEvent kZero = {0, 0};
    FrBroadcast(kUiEvtGameEntered, &kZero);
    std::memcpy(created.createdWords, event->block, sizeof created.createdWords);
    created.createdWord = event->value;
    created.dataLength = event->count;
    std::memset(created.data, 0, sizeof created.data);
    if (event->count)
        std::memcpy(created.data, event->bytes, event->count);
    // The account event is registered only while the play answer is awaited; OnPlayResult
    // unregisters it.
    FrRegisterBroadcast(frame, kFrCodeAccountEvent);
    s->playCharacter(created.name);
    // Posted answers are acted on only while this flag is set.
    flags |= kFlagPlaying;
}

void CCharCreate::CharCreateOnRefused(uint32_t error) {
    CharCreateEnableAll(true);
    // The name is read again from the field so the dialog names it; the re-enabled controls let
    // the player edit it.
    ReadName();
    if (HFrame old = FrGetChild(frame, kCharCreateNameError))
        FrDestroy(old);
    UiErrorCreateNumbered(frame, kCharCreateNameError, error, created.name);
}

// Result 0 hands the filled play record to the parent, 1 sends kCharCreateNotifyLogout, and any
// other value shows an error dialog whose buttons then send kCharCreateNotifyLogout.
void CCharCreate::OnPlayResult(uint32_t result) {
    flags &= ~kFlagPlaying;
    FrUnregisterBroadcast(frame, kFrCodeAccountEvent);
    if (HFrame wait = FrGetChild(frame, kCharCreateNetWait))
        FrDestroy(wait);
    if (result == 0)
        FrNotify(frame, kCharCreateNotifyPlay, &created);
    else if (result == 1)
        FrNotify(frame, kCharCreateNotifyLogout);
    else
        UiErrorCreateDialogForCode(frame, kCharCreatePlayError, result);
}

void CCharCreate::OnPostedEvent(const FrPostedRecord* posted) {
    // Only the play answer is handled, and only while one is awaited.
    if (!(flags & kFlagPlaying) || !posted || posted->code != kCharCreateAccountPlay)
        return;
    uint32_t result = 0;
    // An answer shorter than a result word counts as result 2, which takes the error-dialog path.
    if (posted->size < 4 || !posted->data) {
        LogPrintfA(2, "CharCreateOnPlayResult(): play answer of %u bytes; taken as failed", posted->size);
        result = 2;
    } else {
        std::memcpy(&result, posted->data, 4);
    }
    OnPlayResult(result);
}

void CCharCreate::OnChildNotify(FrNotifyRecord* notify) {
    const CrServices* s = CrGetServices();
    const HFrame self = frame;
    switch (notify->childId) {
    case kCharCreateChapter:
    case kCharCreateProfession:
    case kCharCreateSex:
    case kCharCreateNext:
        // The pages' notification and the button's click share a number.
        static_assert(kCrPageNotifyNext.code == kCtlBtnNotifyClicked.code);
        if (notify->code == kCtlBtnNotifyClicked.code) {
            s->playSound(kSoundButton);
            // Advancing stops at the name page, the last.
            if (context->page < kCrPageName)
                CrContextSetPage(context, context->page + 1);
        }
        break;
    case kCharCreatePrev:
        if (notify->code == kCtlBtnNotifyClicked.code) {
            s->playSound(kSoundButton);
            // Back moves down one page but never below the chapter page.
            if (context->page > kCrPageChapter && context->page <= kCrPageName)
                CrContextSetPage(context, context->page - 1);
        }
        break;
    case kCharCreateCancel:
        // Cancel counts only on the first page, the only one that shows its button.
        if (notify->code == kCtlBtnNotifyClicked.code && context->page == kCrPageChapter) {
            s->playSound(kSoundButton);
            flags |= kFlagCancelled;
            FrNotify(self, kCharCreateNotifyCancelled);
        }
        break;
    case kCharCreateCreate:
        // RefuseLongName runs before ReadName, so an overlong name is never cut short and sent.
        if (notify->code == kCtlBtnNotifyClicked.code && CrContextCanCreate(context) && !RefuseLongName()) {
            ReadName();
            Send();
        }
        break;
    case kCharCreateNameError:
        // OK on the name error hands control back to the player; Cancel sends the creation.
        if (notify->code == kUiErrNotifyOk.code)
            CharCreateEnableAll(true);
        else if (notify->code == kUiErrNotifyCancel.code)
            Send();
        break;
    case kCharCreatePlayError:
        // Either button on the play error leaves creation through the logout notification.
        if (notify->code == kUiErrNotifyOk.code || notify->code == kUiErrNotifyCancel.code)
            FrNotify(self, kCharCreateNotifyLogout);
        break;
    default:
        break;
    }
}

// An item the server replaced: taken out and put back.
void CCharCreate::ItemReplaced(const uint32_t* item) {
    if (!item)
        return;
    // Removing before adding leaves the item present in the context afterwards.
    CrContextOnItemRemoved(context, *item);
    CrContextOnItemAdded(context, *item);
}

void CCharCreate::Event(uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kCrEvtPage.code:
        CharCreateShowPage();
        break;
    case kCrEvtCreateRule.code:
        // Create is enabled only while the context allows a creation and no creation has yet
        // succeeded.
        if (HFrame create = FrGetChild(frame, kCharCreateCreate))
            FrEnable(create, CrContextCanCreate(context) && !context->finished ? 1 : 0);
        break;
    case kChCliEventProfessions.code: {
        const ChCliProfessionsEvent* e = FrWParam(kChCliEventProfessions, wparam);
        if (!e) {
            LogPrintfA(2, "CharCreateProc(): profession event without its record; ignored");
            break;
        }
        // Only the player's own agent counts; an agent of 0 is ignored.
        if (e->agent && e->agent == CrGetServices()->playerAgent())
            CrContextOnProfession(context, e->primary);
        break;
    }
    // The item client's events carry the item id by pointer.
    case kItCliEventDeleteOther.code:
        if (const uint32_t* item = FrWParam(kItCliEventDeleteOther, wparam))
            CrContextOnItemAdded(context, *item);
        break;
    case kItCliEventItemDeleted.code:
        if (const uint32_t* item = FrWParam(kItCliEventItemDeleted, wparam))
            CrContextOnItemRemoved(context, *item);
        break;
    case kItCliEventItemReplaced.code:
        ItemReplaced(FrWParam(kItCliEventItemReplaced, wparam));
        break;
    case kItCliEventDeleteSame.code:
        ItemReplaced(FrWParam(kItCliEventDeleteSame, wparam));
        break;
    case kMsCliEventBlock.code:
        OnCreated(FrWParam(kMsCliEventBlock, wparam));
        break;
    case kMsCliEventCreateRefused.code:
        CharCreateOnRefused(FrWParam(kMsCliEventCreateRefused, wparam));
        break;
    case kUiEvtCharCreateOpen.code:
        // The caller's preset word gets the cancel bit, 1 after a first-page Cancel and 0
        // otherwise.
        if (uint32_t* answer = FrWParam(kUiEvtCharCreateOpen, wparam))
            *answer = flags & kFlagCancelled;
        break;
    case kUiEvtDisconnectTaken.code:
        // Answers 1 while a play request is outstanding, 0 otherwise.
        if (uint32_t* answer = FrWParam(kUiEvtDisconnectTaken, wparam))
            *answer = (flags & kFlagPlaying) ? 1 : 0;
        break;
    default:
        break;
    }
}

}  // namespace

// Codes from kFrFirstControlCode up are broadcasts sent to Event, but only once an instance is
// attached to the frame's user data; every other code goes to UiCtlInstance.
uintptr_t CharCreateProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code >= kFrFirstControlCode) {
        if (message->userData && *message->userData)
            UiCtlInstanceGetObject<CCharCreate>(message)->Event(message->code, wparam);
        return 0;
    }
    return UiCtlInstance<CCharCreate>(message, wparam, lparam);
}

// Returns the context only for the frame that owns it; null before creation, after destruction or
// for any other frame.
CCrContext* CharCreateGetContext(HFrame root) {
    return s_live && s_live->frame == root ? s_live->context : nullptr;
}

// The order computation Send uses, callable without a window.
void CharCreateInsertOrder(const wchar_t* order, const wchar_t (*names)[20], uint32_t count, const wchar_t* name,
                           uint32_t slot, wchar_t* out) {
    CharCreateInsertOrderImpl(order, names, count, name, slot, out);
}
