/*
 * Runs the pre-game frame: a lit 3D scene with a camera that sits behind the login, character
 * select and character creation child frames. UiPregameProc routes frame messages to one CPregame
 * object, and only one can be live at a time through s_live. The object keeps the select list's
 * characters as reference-counted models in `slots`. Characters whose appearance files are not yet
 * in the archive wait in `queue`, which timer 1 polls, while timer 2 waits for the music file. The
 * screen state is never stored: it is read from which child frames are alive. Character indices
 * `shown`, `creation`, `chosen` and `remembered` all index `slots`, so slots are emptied in place
 * rather than removed.
 */
#include "UiPregame.h"
#include "FrCodes.h"
#include "ActCodes.h"
#include "CrCodes.h"
#include "MdlTex.h"
#include "ChSummary.h"
#include "CharData.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "UiChModel.h"
#include "UiChRename.h"
#include "UiChSelector.h"
#include "UiPregameLocal.h"
#include "ActFrLogin.h"
#include "UiChSelect.h"
#include "UiCardPage.h"
#include "UiConnIndicator.h"
#include "UiCtlInstance.h"
#include "UiRootLocal.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "Log.h"
#include "FrCache.h"
#include "FrForm.h"
#include "FrRect.h"
#include <cmath>
#include <cstring>
#include "UiGame.h"

namespace {

// Timer ids 1 and 2 share the frame and are killed and re-armed on their own; kSlotGrowth is the
// growth step given to both arrays.
enum : uint32_t {
    kTimerDress = 1,
    kTimerMusic = 2,
    kMouseFlags = 38,       // right and middle buttons, the wheel
    kFileBackdrop = 134812,  // asked of the download layer for the scenes that follow
    kFileMusic = 96693,
    kMusicAtOnce = 65,
    kMusicLater = 67,
    kSlotGrowth = 5,
};
// Registered with flags 4 each time the select list is shown or returned to.
constexpr uint32_t kSelectKeys[] = {28, 29, 30, 31};
constexpr uint32_t kSelectKeyFlags = 4;
// The re-arm interval of both the dress timer and the music timer, in seconds.
constexpr float kDressPoll = 1.0f;
// The top and height the camera frames when no character is shown, or when its measured height is
// not above zero.
constexpr float kEmptyFrame = 70;
constexpr uint32_t kSoundFade = 500;
// Field index passed to CharDataAppearanceSet; setting it to ~0u yields the mask of the whole
// field.
constexpr uint32_t kProfessionField = 3;  // of the appearance word
constexpr uint32_t kFirstProfession = 1;

// The procs the four child frames are created with; UiPregameGetServices hands out this same
// object, so a proc changed before a child is made takes effect for that child.
UiPregameServices s_services = {ActFrLoginProc, CharSelectProc, UiCardPageProc, UiConnIndicatorProc};

class CPregame;
// Set by OnCreate, which asserts it was null, and cleared by OnDestroy; the exported getters
// answer only for this frame.
CPregame* s_live = nullptr;  // one pre-game frame at a time
constexpr float kLoginFadeSeconds = 0.25f;

// A child being destroyed counts as absent, so a login frame fading out under kFrFadeDestroy no
// longer makes State() report 1.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Copies at most 19 characters and always terminates; a null source gives an empty name. A
// 25-character name keeps its first 19.
void CopyName(wchar_t (&to)[20], const wchar_t* from) {
    uint32_t i = 0;
    for (; from && i + 1 < 20 && from[i]; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// Names are equal when they match up to a shared terminator or through all 20 characters; a
// mismatch stops the scan before either string is read past its end.
bool SameName(const wchar_t* a, const wchar_t* b) {
    for (uint32_t i = 0; i < 20; ++i) {
        if (a[i] != b[i])
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

class CPregame : public UiClassWindow {
public:
    // Slot references are dropped here, not in OnDestroy, so models stay valid until the object
    // itself goes.
    ~CPregame() {
        ReleaseSlots();
        queue.Clear();
        UiPregameSceneRelease(&scene);
    }
    void OnCreate(const uintptr_t* create) override { UiPregameOnCreate(create); }
    void OnDestroy() override { UiPregameOnDestroy(); }
    // create[0] is the account string: nonzero opens the login child with it as user data, zero
    // goes straight to the select list. The camera is initialised before the scene is built on it.
    void UiPregameOnCreate(const uintptr_t* create) {
        ASSERT(!s_live);
        s_live = this;
        UiShellGetServices()->sndStopAll(kSoundFade);
        // The scene's own lighting: models lit under it take half the
        // light (the previews and dolls read the mode).
        ModelSetLightingMode(1);
        // The scene is the world behind the screens: it stays when the
        // interface hides (the login screen's idle hider), its children go.
        FrSetHideWithUi(frame, 0);
        // The draw-update broadcast is registered so OnBeforeRender and OnRenderContent run each
        // frame.
        FrRegisterBroadcast(frame, kFrCodeDrawUpdate);
        FrMouseSetFlags(frame, kMouseFlags, 0);
        UiPregameCameraInit(&camera);
        UiPregameSceneBuild(&scene, frame);
        const wchar_t* email = reinterpret_cast<const wchar_t*>(create[0]);
        if (email) {
            FrCreate(frame, 0x80, kUiPregameChildLogin, s_services.loginFrame, uintptr_t(email), nullptr);
            LogPrintfA(0, "UiPregame: the login screen");
        } else
            UiPregameShowSelect();
        // The connection indicator gets priority 1 and keeps its own layout name, unlike the
        // screens it overlays.
        HFrame indicator = FrCreate(frame, 0, kUiPregameChildIndicator, s_services.connIndicator, 0, L"DnStat");
        FrSetPriority(indicator, 1);
        FrSetLayoutName(frame, L"UiPregame");
        const uint32_t backdrop = kFileBackdrop;
        const UiPregameFileServices* files = UiPregameGetFileServices();
        // One file is asked for; the scene does not wait for it.
        files->requestFiles(1, &backdrop);
        // A music file already here plays now; otherwise the timer waits
        // for it, so that it never plays twice.
        if (files->fileInArchive(kFileMusic))
            files->playMusic(kFileMusic, kMusicAtOnce);
        else
            FrTimerSet(frame, kTimerMusic, 0);
        // These broadcasts reach UiPregameProc, which turns a cancelled travel into a world-ready
        // event.
        FrRegisterBroadcast(frame, kUiEvtTravelCancelled.code);
        FrRegisterBroadcast(frame, kUiEvtWorldReady.code);
    }
    // Only the lighting mode is undone here; the scene and slots outlive this call until the
    // destructor.
    void UiPregameOnDestroy() {
        s_live = nullptr;
        ModelSetLightingMode(0);
    }
    // Every child id from login through indicator is enabled or disabled; absent or dying children
    // are skipped.
    void OnEnableChanged(int32_t enabled) override {
        for (int32_t id = kUiPregameChildLogin; id <= kUiPregameChildIndicator; ++id)
            if (HFrame child = Live(frame, id))
                FrEnable(child, int(enabled));
    }
    // Button 1 captures the cursor unless a turn drag is already in progress, and button 2 unless
    // a zoom drag is; captured moves return as kFrCodeMouseCaptured and reach OnDrag.
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if ((mouse->button == 1 && !(mouse->pressed & kUiPregameDragTurn)) ||
            (mouse->button == 2 && !(mouse->pressed & kUiPregameDragZoom)))
            FrMouseCaptureCursor(mouse->button);
    }
    void OnTimer(const FrTimerMsg* timer) override { UiPregamePollAppearance(timer); }
    // Timer 1 dresses the queued characters, timer 2 waits for the music.
    void UiPregamePollAppearance(const FrTimerMsg* timer) {
        if (timer->id == kTimerDress)
            PollDressQueue();
        else if (timer->id == kTimerMusic)
            PollMusic();
    }
    // When the shown model's height differs from the cached frameHeight by more than 1, the camera
    // targets are recomputed. Example: cache 0 and height 72 recompute and cache 72; a later 72.5
    // does not. Every slot model then advances by dt, including hidden ones.
    void OnBeforeRender(const float* seconds) override {
        const float dt = seconds ? *seconds : 0;
        if (CUiChModel* model = ShownModel()) {
            float range[2] = {}, height = 0;
            UiChModelGetHeightRange(model, range, &height);
            if (fabsf(height - frameHeight) > 1) {
                frameHeight = height;
                UiPregameComputeTargets(true);
            }
        }
        UiPregameSceneSetGlobalLight(&scene);
        UiPregameStepCamera(&camera, dt);
        UiPregameSceneAdvance(dt);
        for (const UiPregameSlot& slot : slots)
            if (slot.model)
                UiChModelUpdate(slot.model, dt, nullptr);
    }
    void OnRenderContent(const FrRenderInfo* render) override {
        const float dt = render ? render->seconds : 0;
        UiPregameSceneBeforeRender(&scene, &camera, dt);
        UiPregameRender(&scene, &camera, ShownModel(), dt);
    }
    void OnSizeChanged(const FrLaidOutRecord*) override { UiPregameComputeTargets(false); }
    // Children's notices are either forwarded to the parent as pregame notices or handled here
    // when they change the slots or the screen.
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kUiPregameChildLogin:
                if (n->code == kActFrLoginNotifyDone.code)
                    FrNotify(frame, kUiPregameNotifyLoggedIn, FrWParam(kActFrLoginNotifyDone, n));
                else if (n->code == kActFrLoginNotifyCreate.code)
                    FrNotify(frame, kUiPregameNotifyAccountCreate, FrWParam(kActFrLoginNotifyCreate, n));
                else if (n->code == kActFrLoginNotifyManage.code)
                    FrNotify(frame, kUiPregameNotifyAccountManage);
                return;
            case kUiPregameChildSelect:
                switch (n->code) {
                    case kCharSelectNotifyEditAccount.code: FrNotify(frame, kUiPregameNotifyAccountEdit); return;
                    case kCharSelectNotifyAddEntry.code: UiPregameAddSlot(FrWParam(kCharSelectNotifyAddEntry, n)); return;
                    case kCharSelectNotifyCreate.code: UiPregameShowCreateView(FrWParam(kCharSelectNotifyCreate, n)); return;
                    // The list is about to be filled again, so every slot and queued entry is
                    // dropped.
                    case kCharSelectNotifyRefill.code: EmptySlots(); return;
                    case kCharSelectNotifyDeleted.code: RemoveSlot(FrWParam(kCharSelectNotifyDeleted, n)); return;
                    case kCharSelectNotifyLogout.code: UiPregameShowLogin(0); return;
                    case kCharSelectNotifyRelayed.code:
                        FrNotify(frame, kUiPregameNotifySelectRelayed, FrWParam(kCharSelectNotifyRelayed, n));
                        return;
                    case kCharSelectNotifyRenamed.code: RenameSlot(FrWParam(kCharSelectNotifyRenamed, n)); return;
                    case kCharSelectNotifyPlay.code: FrNotify(frame, kUiPregameNotifyPlay, FrWParam(kCharSelectNotifyPlay, n)); return;
                    case kCharSelectNotifySelected.code:
                        // Passes false so that the list's own selection is not sent back to it.
                        UiPregameSelectSlot(FindSlot(FrWParam(kCharSelectNotifySelected, n)), false);
                        return;
                    case kCharSelectNotifyEmail.code:
                        FrNotify(frame, kUiPregameNotifyEmail, FrWParam(kCharSelectNotifyEmail, n));
                        return;
                    default: return;
                }
            case kUiPregameChildCreate:
                if (n->code == kUiCardPageNotifyBack.code)
                    UiPregameBackToSelect();
                else if (n->code == kUiCardPageNotifyNext.code)
                    FrNotify(frame, kUiPregameNotifyCreate, FrWParam(kUiCardPageNotifyNext, n));
                return;
            default:
                return;
        }
    }
    // Create is tested first because the select list stays alive, hidden, beneath the creation
    // preview. The result is 5 when no screen child is alive.
    uint32_t State() const {
        if (Live(frame, kUiPregameChildCreate))
            return 3;
        if (Live(frame, kUiPregameChildSelect))
            return 2;
        if (Live(frame, kUiPregameChildLogin))
            return 1;
        return 5;
    }
    void RegisterSelectKeys() {
        for (uint32_t key : kSelectKeys)
            FrKeyRegister(frame, key, kSelectKeyFlags);
    }
    // Camera mode 3 frames the selected character; the list child replaces none, so any old list
    // must be gone before this runs.
    void UiPregameShowSelect() {
        FrBroadcast(kUiEvtRatingStart);
        RegisterSelectKeys();
        FrCreate(frame, 0x80, kUiPregameChildSelect, s_services.charSelect, 0, nullptr);
        SetMode(3);
        LogPrintfA(0, "UiPregame: the character select screen");
    }
    // Dress and music timers stop and the queue empties before the slots go, because queued
    // entries name slot indices. The game session and chat log are reset and a fresh login child
    // replaces any old one. `chosen` and `remembered` are left as they are.
    void UiPregameShowLogin(uint32_t style) {
        FrTimerKill(frame, kTimerDress);
        queue.Clear();
        FrTimerKill(frame, kTimerMusic);
        if (HFrame select = Live(frame, kUiPregameChildSelect))
            FrDestroy(select);
        shown = -1;
        creation = -1;
        ReleaseSlots();
        UiShellGetServices()->chatLogTell(0, 0);
        UiShellGetServices()->gcSessionReset();
        if (HFrame old = Live(frame, kUiPregameChildLogin))
            FrDestroy(old);
        FrCreate(frame, style | 0x80, kUiPregameChildLogin, s_services.loginFrame, 0, nullptr);
        SetMode(0);
        FrBroadcast(kUiEvtRatingStop);
        LogPrintfA(0, "UiPregame: the login screen");
    }
    // The select list is hidden and disabled but kept, so BackToSelect can show it again. `shown`
    // is cleared so no select character is framed, and `chosen` records the slot CreationStarts
    // prefers.
    void UiPregameShowCreateView(int32_t slot) {
        ASSERT(slot >= 0 && uint32_t(slot) < slots.Count());
        if (HFrame select = Live(frame, kUiPregameChildSelect)) {
            FrShow(select, 0);
            FrEnable(select, 0);
        }
        chosen = slot;
        FrCreate(frame, 0x80, kUiPregameChildCreate, s_services.createPreview, 0, nullptr);
        SetMode(0);
        shown = -1;
    }
    // `shown` is restored from the list's selected index; an index outside the slots becomes -1.
    // The camera goes back to mode 3 only when the list is still alive.
    void UiPregameBackToSelect() {
        if (HFrame preview = Live(frame, kUiPregameChildCreate))
            FrDestroy(preview);
        RegisterSelectKeys();
        if (HFrame select = Live(frame, kUiPregameChildSelect)) {
            const int32_t index = int32_t(FrSend(select, kCharSelectGetSelectedIndex));
            shown = index >= 0 && uint32_t(index) < slots.Count() ? index : -1;
            FrShow(select, 1);
            FrEnable(select, 1);
            SetMode(3);
        }
    }
    // Any old select list is destroyed first, because UiPregameShowSelect always creates a new
    // one.
    void OnCharacterData() {
        if (HFrame select = Live(frame, kUiPregameChildSelect))
            FrDestroy(select);
        // The login frame gives way to the select list: disabled at once,
        // then faded out and gone, so that it neither shows through the
        // list nor takes its clicks.
        if (HFrame login = Live(frame, kUiPregameChildLogin)) {
            FrEnable(login, 0);
            FrFade(login, 1.0f, 0.0f, kLoginFadeSeconds, kFrFadeDestroy);
        }
        UiPregameShowSelect();
    }
    // Asserts a login child exists; if it has no form child, only a warning is logged.
    void AutoLogin(const UiLoginRecord* given) {
        HFrame login = Live(frame, kUiPregameChildLogin);
        ASSERT(login);
        if (!FrGetChild(login, kUiPregameLoginChildForm)) {
            LogPrintfA(2, "UiPregameProc(): the login frame has no login form");
            return;
        }
        // The login form takes the password alone: the account is what its
        // page shows (the "email" switch filled it).
        ActFrLoginSendToLogin(login, given ? given->password : nullptr);
    }

    // ---- Camera ----

    void SetMode(uint32_t mode) {
        // Targets are recomputed only when UiPregameSetMode reports a change.
        if (UiPregameSetMode(&camera, mode))
            UiPregameComputeTargets(false);
    }
    // A creation in progress takes precedence over the selected character; an out-of-range index
    // or an emptied slot gives null.
    CUiChModel* ShownModel() const {
        const int32_t at = creation >= 0 ? creation : shown;
        return at >= 0 && uint32_t(at) < slots.Count() ? slots[uint32_t(at)].model : nullptr;
    }
    // Mode 0 frames nothing. Otherwise both top and height start at 70 and become the model's
    // current height when it is positive, so a model measuring 0 is framed as 70. Passing force
    // updates the model first so that a new appearance is measured.
    void UiPregameComputeTargets(bool force) {
        if (camera.mode == 0) {
            UiPregameFrameTargets(&camera, 0, 0, 0);
            return;
        }
        float top = kEmptyFrame, height = kEmptyFrame;
        if (CUiChModel* model = ShownModel()) {
            if (force)
                UiChModelUpdate(model, 0, nullptr);
            float range[2] = {}, current = 0;
            UiChModelGetHeightRange(model, range, &current);
            if (current > 0)
                top = height = current;
        }
        UiPregameFrameTargets(&camera, UiPregameSceneViewHeight(&scene, &camera), top, height);
    }
    // The wheel delta travels in the button field and is read as signed, so a raw 0xFFFFFFFF turns
    // into -1.
    void OnWheel(const FrMouseMsg* mouse) { UiPregameOnWheel(&camera, float(int32_t(mouse->button))); }
    void OnDrag(const FrMouseMsg* mouse) { UiPregameOnDrag(&camera, mouse->pressed, mouse->x, mouse->y); }

    // ---- Character slots ----

    void ReleaseSlots() {
        for (UiPregameSlot& slot : slots)
            if (slot.model)
                UiChModelRelease(slot.model);
        slots.Clear();
    }
    // The dress timer and queue go before the slots, since queued summaries index slots of the
    // list being dropped.
    void EmptySlots() {
        // The queued summaries name slots of the list that goes.
        FrTimerKill(frame, kTimerDress);
        queue.Clear();
        ReleaseSlots();
        shown = -1;
        creation = -1;
    }
    // Empty slots never match, so removed entries and placeholders cannot be found by name; a null
    // name gives -1.
    int32_t FindSlot(const wchar_t* name) const {
        if (!name)
            return -1;
        for (uint32_t i = 0; i < slots.Count(); ++i)
            if (slots[i].model && SameName(slots[i].name, name))
                return int32_t(i);
        return -1;
    }
    // An incomplete record still appends an empty slot, keeping slot count in step with the
    // entries added. A summary that fails to decode is logged, and its decoded state is still
    // used.
    void UiPregameAddSlot(const CharSelectorAddRecord* add) {
        UiPregameSlot slot = {};
        if (!add || !add->model || !add->entry) {
            slots.Add(slot);
            return;
        }
        slot.model = add->model;
        UiChModelAddRef(slot.model);
        CopyName(slot.name, add->entry->name);
        slots.Add(slot);
        UiPregameScenePlace(&scene, slot.model);
        UiChSummary summary;
        ChSummaryInit(&summary);
        if (!ChSummaryDecode(&summary, add->entry->dataSize, add->entry->data, nullptr))
            LogPrintfW(2, L"Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
                       slot.name);
        if (summary.kind <= 2)
            UiChModelSetAppearance(slot.model, summary.appearance);
        UiPregameApplyAppearance(int32_t(slots.Count() - 1), summary);
    }
    void UiPregameApplyAppearance(int32_t index, const UiChSummary& summary) {
        CUiChModel* model = slots[uint32_t(index)].model;
        if (UiPregameAppearanceReady(&summary, true)) {
            UiPregameDress(model, &summary);
            return;
        }
        if (queue.Empty())
            FrTimerSet(frame, kTimerDress, kDressPoll);
        queue.Add({index, summary});
        if (!UiChModelGetComposite(model))
            return;
        // Until its files come the character wears its profession's outfit;
        // one of no profession, or of one past the table, takes the first
        // profession's look rather than standing there bare.
        if (!ChSummaryGetProfession(&summary)) {
            // The profession field is cleared and set to kFirstProfession; every other appearance
            // bit is kept.
            const uint32_t field = CharDataAppearanceSet(kProfessionField, ~0u);
            UiChModelSetAppearance(model, (summary.appearance & ~field) |
                                              CharDataAppearanceSet(kProfessionField, kFirstProfession));
        }
        UiChModelDressDefault(model, summary.chapter, 0);
    }
    // Entries whose slot has gone (out of range or emptied) are dropped, ready ones are dressed
    // and dropped, and `i` advances only past waiting ones. Example: [A ready, B waiting, C
    // removed] leaves [B] and re-arms the timer.
    void PollDressQueue() {
        for (uint32_t i = 0; i < queue.Count();) {
            const UiPregameQueued& q = queue[i];
            CUiChModel* model = uint32_t(q.slot) < slots.Count() ? slots[uint32_t(q.slot)].model : nullptr;
            if (!model) {
                queue.RemoveAt(i);
                continue;
            }
            if (!UiPregameAppearanceReady(&q.summary, false)) {
                ++i;
                continue;
            }
            UiPregameDress(model, &q.summary);
            queue.RemoveAt(i);
        }
        if (!queue.Empty())
            FrTimerSet(frame, kTimerDress, kDressPoll);
    }
    // Music plays only once its file is in the archive; until then the check repeats every second.
    void PollMusic() {
        const UiPregameFileServices* files = UiPregameGetFileServices();
        if (files->fileInArchive(kFileMusic))
            files->playMusic(kFileMusic, kMusicLater);
        else
            FrTimerSet(frame, kTimerMusic, kDressPoll);
    }
    // The slot is emptied rather than erased, so the indices of later slots, the queue and
    // `creation` stay valid.
    void RemoveSlot(const wchar_t* name) {
        const int32_t at = FindSlot(name);
        if (at < 0)
            return;
        UiChModelRelease(slots[uint32_t(at)].model);
        slots[uint32_t(at)] = {};
        if (shown == at)
            shown = -1;
    }
    // The new name is truncated to 19 characters like every other slot name.
    void RenameSlot(const CharRenameResult* rename) {
        if (!rename)
            return;
        const int32_t at = FindSlot(rename->oldName);
        if (at >= 0)
            CopyName(slots[uint32_t(at)].name, rename->newName);
    }
    // -1 means no character. Resetting frameHeight makes the next OnBeforeRender measure the new
    // model afresh.
    void UiPregameSelectSlot(int32_t slot, bool notify) {
        ASSERT(slot >= -1 && slot < int32_t(slots.Count()));
        if (slot == shown)
            return;
        shown = slot;
        frameHeight = 0;
        UiPregameComputeTargets(false);
        if (notify && slot >= 0)
            if (HFrame select = Live(frame, kUiPregameChildSelect))
                FrSend(select, kCharSelectSelectName, slots[uint32_t(slot)].name);
    }

    // ---- Character creation ----

    void CreationStarts() {
        for (int32_t id : {kUiPregameChildCreate, kUiPregameChildSelect})
            if (HFrame child = Live(frame, id)) {
                FrShow(child, 0);
                FrEnable(child, 0);
            }
        if (creation >= 0)
            return;
        int32_t at = chosen;
        if (at < 0 || uint32_t(at) >= slots.Count() || slots[uint32_t(at)].model) {
            at = -1;
            for (uint32_t i = 0; i < slots.Count() && at < 0; ++i)
                if (!slots[i].model)
                    at = int32_t(i);
        }
        // Creation follows the game server's word: with every slot taken
        // the character stays off the scene.
        if (at < 0) {
            LogPrintfA(2, "UiPregameProc(): no free character slot for the character being created");
            return;
        }
        UiPregameSlot& slot = slots[uint32_t(at)];
        slot.model = UiChModelCreate();
        UiChModelAddRef(slot.model);
        slot.name[0] = 0;
        UiPregameScenePlace(&scene, slot.model);
        creation = at;
    }
    // With a creation under way, the preview returns and the creation slot is released and
    // emptied; with none, the screen goes back to the select list.
    void CreationEnded() {
        if (HFrame preview = Live(frame, kUiPregameChildCreate)) {
            FrShow(preview, 1);
            FrEnable(preview, 1);
        }
        if (creation >= 0) {
            UiPregameSlot& slot = slots[uint32_t(creation)];
            if (slot.model)
                UiChModelRelease(slot.model);
            slot = {};
            creation = -1;
        } else {
            UiPregameBackToSelect();
        }
    }
    CUiChModel* CreationModel() const {
        return creation >= 0 && uint32_t(creation) < slots.Count() ? slots[uint32_t(creation)].model : nullptr;
    }
    // The model is updated at zero time so its height reflects the new word. Targets are
    // recomputed except in camera modes 1 and 2, and the scene follows the model's scale.
    void CreationAppearance(uint32_t word) {
        CUiChModel* model = CreationModel();
        if (!model)
            return;
        UiChModelSetAppearance(model, word);
        UiChModelUpdate(model, 0, nullptr);
        if (camera.mode != 1 && camera.mode != 2)
            UiPregameComputeTargets(true);
        UiPregameSceneFollowHeight(&scene, UiChModelGetScale(model));
    }
    // Items are put on only after the composite and its model exist; a slot index at or past
    // kUiChModelSlotCount is logged and ignored.
    void CreationItem(uint32_t item, uint32_t equipSlot) {
        CUiChModel* model = CreationModel();
        if (!model || !UiChModelGetComposite(model) || !UiChModelGetModel(model))
            return;
        if (equipSlot >= kUiChModelSlotCount) {
            LogPrintfA(2, "UiPregameProc(): equipment slot %u of item %u is past the slots", equipSlot, item);
            return;
        }
        UiChModelSetEquipped(model, item, equipSlot);
    }
    float ShownFrameHeight() const {
        CUiChModel* model = ShownModel();
        if (!model)
            return 0;
        float range[2] = {}, current = 0;
        UiChModelGetHeightRange(model, range, &current);
        return current;
    }
    // In the select state, hiding remembers `shown` and showing restores it if it still indexes a
    // slot; the child is looked up with FrGetChild.
    void ShowCurrent(bool show) {
        const uint32_t state = State();
        const int32_t id = state == 3 ? kUiPregameChildCreate : state == 2 ? kUiPregameChildSelect
                         : state == 1 ? kUiPregameChildLogin : -1;
        if (id < 0)
            return;
        if (state == 2) {
            if (!show)
                remembered = shown;
            else if (remembered >= 0 && uint32_t(remembered) < slots.Count())
                shown = remembered;
        }
        FrShow(FrGetChild(frame, id), show);
    }
    // Events without a request are ignored. From creation the select list is destroyed first, so
    // BackToSelect only removes the preview and registers keys; the login screen then replaces
    // everything.
    void OnWorldReady(const UiWorldReadyEvent* ready) {
        if (!ready || !ready->request)
            return;
        if (State() == 3) {
            if (HFrame select = Live(frame, kUiPregameChildSelect))
                FrDestroy(select);
            UiPregameBackToSelect();
        }
        UiPregameShowLogin(0);
    }

    // Indices are -1 for none; frameHeight caches the shown model's last measured height.
    UiPregameCamera camera{};
    UiPregameScene scene;
    Array<UiPregameSlot> slots{kSlotGrowth};
    Array<UiPregameQueued> queue{kSlotGrowth};
    int32_t shown = -1, creation = -1, chosen = -1, remembered = -1;
    float frameHeight = 0;
};

}  // namespace

UiPregameServices* UiPregameGetServices() { return &s_services; }

// Each getter answers only for the live pregame frame, and gives null or -1 for any other frame.
const UiPregameCamera* UiPregameGetCamera(HFrame pregame) {
    return s_live && s_live->frame == pregame ? &s_live->camera : nullptr;
}

int32_t UiPregameGetShownSlot(HFrame pregame) {
    return s_live && s_live->frame == pregame ? s_live->shown : -1;
}

const Vec3* UiPregameGetAnchor(HFrame pregame) {
    return s_live && s_live->frame == pregame ? &s_live->scene.lookAtAnchor : nullptr;
}

// Indices at or past kUiPregameSceneModels give null.
HModel UiPregameGetSceneModel(HFrame pregame, uint32_t index) {
    return s_live && s_live->frame == pregame && index < kUiPregameSceneModels ? s_live->scene.models[index] : nullptr;
}

uintptr_t UiPregameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodePreCreate.code:
            *FrWParam(kFrCodePreCreate, w)->style |= 0x40;
            return 0;
        case kUiPregameGetState.code:
        case kUiPregameScreenState.code:  // the screen manager's name for the same question
            return UiCtlInstanceGetObject<CPregame>(m)->State();
        case kUiPregameAutoLogin.code:
            UiCtlInstanceGetObject<CPregame>(m)->AutoLogin(FrWParam(kUiPregameAutoLogin, w));
            return 0;
        case kUiPregameCharacterData.code:
            UiCtlInstanceGetObject<CPregame>(m)->OnCharacterData();
            return 0;
        case kUiPregameSetModeCode.code:
            UiCtlInstanceGetObject<CPregame>(m)->SetMode(FrWParam(kUiPregameSetModeCode, w));
            return 0;
        case kUiPregameSelectRefresh.code:
            if (HFrame select = Live(m->frame, kUiPregameChildSelect))
                FrSend(select, kCharSelectRefreshList);
            return 0;
        case kUiPregameCreateEnded.code:
            UiCtlInstanceGetObject<CPregame>(m)->CreationEnded();
            return 0;
        case kUiPregameCreateStarts.code:
            UiCtlInstanceGetObject<CPregame>(m)->CreationStarts();
            return 0;
        case kUiPregameFrameHeight.code: {
            const float height = UiCtlInstanceGetObject<CPregame>(m)->ShownFrameHeight();
            if (float* out = FrLParam(kUiPregameFrameHeight, l))
                *out = height;
            // The height is truncated in the return value and given in full through the lParam;
            // 71.6 returns 71 and writes 71.6.
            return uintptr_t(height);
        }
        // Without a shown model the span stays {0, 0}.
        case kUiPregameScreenSpan.code: {
            CPregame* scene = UiCtlInstanceGetObject<CPregame>(m);
            float span[2] = {0, 0};
            if (scene->ShownModel())
                UiPregameSceneScreenSpan(&scene->scene, &scene->camera, scene->ShownFrameHeight(), span);
            if (UiPregameSpan* out = FrLParam(kUiPregameScreenSpan, l))
                *out = {span[0], span[1]};
            return 0;
        }
        case kUiPregameAppearance.code:
            UiCtlInstanceGetObject<CPregame>(m)->CreationAppearance(FrWParam(kUiPregameAppearance, w));
            return 0;
        case kUiPregameItem.code:
            UiCtlInstanceGetObject<CPregame>(m)->CreationItem(FrWParam(kUiPregameItem, w), FrLParam(kUiPregameItem, l));
            return 0;
        case kUiPregameShown.code:
            return 0;
        // The creation slot goes both to the optional lParam output and to the return value; -1
        // means none.
        case kUiPregameGetCreateSlot.code: {
            const int32_t slot = UiCtlInstanceGetObject<CPregame>(m)->creation;
            if (int32_t* out = FrLParam(kUiPregameGetCreateSlot, l))
                *out = slot;
            return uintptr_t(slot);
        }
        case kUiPregameEnable.code:
            UiCtlInstanceGetObject<CPregame>(m)->ShowCurrent(w != 0);
            return 0;
        case kUiEvtWorldReady.code:
            UiCtlInstanceGetObject<CPregame>(m)->OnWorldReady(FrWParam(kUiEvtWorldReady, w));
            return 0;
        // A cancelled travel is broadcast again as a world-ready event, so every world-ready
        // listener hears of it.
        case kUiEvtTravelCancelled.code: {
            static const UiWorldReadyEvent kNone = {0, 0};
            FrBroadcast(kUiEvtWorldReady, &kNone);
            return 0;
        }
        // The drag is handled and then still passed on to the instance's default handling.
        case kFrCodeMouseCaptured.code:
            if (w)
                UiCtlInstanceGetObject<CPregame>(m)->OnDrag(FrWParam(kFrCodeMouseCaptured, w));
            return UiCtlInstance<CPregame>(m, w, l);
        case kFrCodeMouseWheel.code:
            if (w)
                UiCtlInstanceGetObject<CPregame>(m)->OnWheel(FrWParam(kFrCodeMouseWheel, w));
            return UiCtlInstance<CPregame>(m, w, l);
        default:
            // Codes at or above kFrFirstControlCode are answered 0 without reaching the instance.
            if (m->code >= kFrFirstControlCode)
                return 0;
            return UiCtlInstance<CPregame>(m, w, l);
    }
}
