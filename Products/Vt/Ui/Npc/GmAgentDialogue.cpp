/*
 * Builds the agent dialogue balloon and the announcement window. A balloon copies its speaker and
 * message when it is created, makes the two text children, starts fully transparent and tries to
 * make its portrait. Its display time is the record's milliseconds; when that is zero, it is the
 * reading time of the message once its markup has decoded. The frame queue drives the balloon: a
 * shown notice calls Show, a waiting notice shortens the timer through the shared timing
 * functions, and the timer's end fades the balloon out and dequeues it. Clock, sound and portrait
 * calls go through the services pointer.
 */
#include "GmAgentDialogue.h"
#include "Array.h"
#include "AvApi.h"
#include "FrCodes.h"
#include "GmDoll.h"
#include "InvCodes.h"
#include "Handle.h"
#include "ChCli.h"
#include "CtlDef.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "ExeTime.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "Mem.h"
#include "UiApi.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiFrameQueue.h"
#include <algorithm>

namespace {

constexpr const char* kSource = "GmAgentDialogue";
constexpr uint32_t kTextStyle = 0x300;
constexpr uint32_t kSpeakerFont = 8, kMessageFont = 7;
// Used for both directions: Show fades in over this time and FadeOut fades out over it.
constexpr float kFadeSeconds = 1.0f;
// The cap on a showing while another frame waits, shared by GmAgentDialogueShowSeconds and
// GmAgentDialogueYieldSeconds.
constexpr float kYieldSeconds = 4.0f;
constexpr float kPortraitGap = 4;
// The balloon's only timer. Show and AnotherWaits kill it before setting it, so at most one
// countdown runs.
constexpr uint32_t kTimer = 0;

uint32_t NowMs() { return ExeTimeGetMs(); }
void PlaySound(uint32_t fileId) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}
// The speaker's portrait: an equipment doll of a second composite of the
// speaker's view, dressed as its body; none while the view has no body
// (the balloon tries again before it shows).
HFrame DollPortrait(HFrame balloon, uint32_t agent) {
    // Only the composite is kept; the model handle is closed as soon as AvBuildPortrait returns. A
    // null composite yields 0, which MakePortrait treats as "try again before the next showing".
    HHandle model = nullptr, composite = nullptr;
    AvBuildPortrait(agent, &model, &composite);
    HandleCloseIfSet(model);
    if (!composite)
        return 0;
    // Player characters get the undressed flag on top of the glow shader that every portrait uses.
    const uint32_t style = AvIsPlayerCharacter(agent) ? kGmDollUndressed | kGmDollGlowShader : kGmDollGlowShader;
    HFrame doll = FrCreate(balloon, style, kGmBalloonChildPortrait, GmDollProc, 0, nullptr);
    FrAddHandler(doll, UiCtlPanelProc, kUiPanelOnTop);
    const GmDollFraming framing = {0, 0, kGmDollNoPreset};
    FrSend(doll, kGmDollSetFraming, &framing);
    FrSend(doll, kGmDollSetModel, &composite);
    HandleClose(composite);
    const GmDollPose pose = {3, 1};
    FrSend(doll, kGmDollSetPose, &pose);
    return doll;
}

// Every outside call in this file goes through s. It points at these real functions until
// GmAgentDialogueSetServices replaces them.
constexpr GmAgentDialogueServices kReal = {NowMs, PlaySound, DollPortrait};
const GmAgentDialogueServices* s = &kReal;

// A copy of an encoded string that outlives the text buffers of the turn.
const uint16_t* CopyText(const uint16_t* text) {
    // Counts 16-bit units up to the terminator and copies n + 1 of them, so the copy is terminated
    // too. For example, a three-unit string allocates 8 bytes. The text must not be null.
    uint32_t n = 0;
    while (text[n])
        ++n;
    return static_cast<const uint16_t*>(MemAllocCopy(text, (n + 1) * sizeof(uint16_t), 0, kSource, __LINE__));
}

// One queued balloon. It owns its text copies, and its state moves from created and invisible, to
// shown with a running timer, to fading out.
class CAgentDialogueFrame : public UiClassWindow {
public:
    // The clock reading taken at the last Show. Unsigned subtraction in AnotherWaits gives the
    // right elapsed time even across a wrap of the millisecond counter.
    uint32_t shownMs = 0;
    uint32_t agent = 0;
    // Zero means the time is not known yet; the decode notice fills it in once. After Show it
    // holds the length of the running timer.
    float displaySeconds = 0;
    const uint16_t* speaker = nullptr;  // own copies for the chat line
    const uint16_t* message = nullptr;

    // The text children were created with pointers to these copies, so the copies are freed only
    // when the frame goes away.
    ~CAgentDialogueFrame() {
        MemFree(const_cast<uint16_t*>(speaker));
        MemFree(const_cast<uint16_t*>(message));
    }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    bool IsShownByQueue() const { return FrNotify(frame, kUiFrameQueueIsShown) == 1; }

    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const AgentDialogueRecord*>(create[0]);
        ASSERT_AS(record, kSource);
        agent = record->agent;
        // For example, a displayMs of 2500 becomes 2.5 s. A displayMs of 0 leaves the time to
        // OnChildNotify.
        displaySeconds = float(record->displayMs) * 0.001f;
        speaker = CopyText(record->speaker);
        message = CopyText(record->message);
        HFrame name = FrCreate(frame, kTextStyle, kGmBalloonChildSpeaker, CtlTextMlProc, uintptr_t(speaker), nullptr);
        FrSetFont(name, kSpeakerFont);
        HFrame text = FrCreate(frame, kTextStyle, kGmBalloonChildMessage, CtlTextMlProc, uintptr_t(message), nullptr);
        FrSetFont(text, kMessageFont);
        for (HFrame child : {name, text})
            FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
        // Starts invisible; Show fades the alpha from 0 to 1.
        FrSetAlpha(frame, 0);
        MakePortrait();
    }

    // Tried on creation and before every showing until the speaker's model
    // lets it be made; while it is awaited the balloon hears time steps.
    void MakePortrait() {
        // An existing portrait ends the call, so the call from every Show cannot build a second
        // one.
        if (Child(kGmBalloonChildPortrait))
            return;
        HFrame portrait = s->makePortrait(frame, agent);
        if (!portrait) {
            FrUnregisterBroadcast(frame, kFrCodeTimeStep);
            return;
        }
        // A new portrait takes the balloon's current alpha, and time steps are registered so
        // OnTimeStep keeps the doll's opacity in step with the fade.
        const float alpha = FrGetAlpha(frame);
        FrSend(portrait, kGmDollSetOpacity, &alpha);
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
    }

    void OnTimeStep(const FrTimeStepRecord*) override {
        if (HFrame portrait = Child(kGmBalloonChildPortrait)) {
            const float alpha = FrGetAlpha(frame);
            FrSend(portrait, kGmDollSetOpacity, &alpha);
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Acts only on the message's decode notice, and only while no display time is known. A
        // time from the record skips this.
        if (n->childId != kGmBalloonChildMessage || n->code != kCtlTextMlNotifyDecoded.code || displaySeconds != 0)
            return;
        Array<wchar_t> shown;
        CtlTextMlGetText(Child(kGmBalloonChildMessage), &shown);
        // An empty decoded text still gets a reading time, from the empty string.
        displaySeconds = GmApiTextReadTime(shown.Count() ? shown.Data() : L"");
        // When the queue showed the balloon before its time was known, the shown notice skipped
        // Show, so the balloon shows here instead.
        if (IsShownByQueue())
            Show();
    }

    void Show() {
        MakePortrait();
        FrFade(frame, 0, 1, kFadeSeconds, 0);
        // For example, a reading time of 6 s becomes a 4 s timer when another frame waits, and 7 s
        // when none does.
        const bool waits = FrNotify(frame, kUiFrameQueueHasLater) == 1;
        displaySeconds = GmAgentDialogueShowSeconds(displaySeconds, waits);
        FrTimerKill(frame, kTimer);
        FrTimerSet(frame, kTimer, displaySeconds);
        s->playSound(kGmBalloonSoundFile);
        // The broadcast is given fresh copies, which are freed as soon as it returns. The
        // balloon's own copies stay with its text children.
        const uint16_t* text = CopyText(message);
        const uint16_t* name = CopyText(speaker);
        const ChCliAgentLineEvent line = {kGmBalloonChatChannel, text, reinterpret_cast<const wchar_t*>(name), agent, 1};
        FrBroadcast(kChCliEventAgentLine, &line);
        MemFree(const_cast<uint16_t*>(text));
        MemFree(const_cast<uint16_t*>(name));
        shownMs = s->nowMs();
    }

    // Killing the timer first keeps a pending timer from calling End again during or after the
    // fade.
    void FadeOut() {
        FrTimerKill(frame, kTimer);
        FrFade(frame, 1, 0, kFadeSeconds, 1);
    }
    // Fades out and tells the queue that this frame is done.
    void End() {
        FadeOut();
        FrNotify(frame, kUiFrameQueueDequeue);
    }

    void AnotherWaits() {
        if (!IsShownByQueue())
            return;
        // For example, a balloon shown 2.5 s ago with a 7 s timer is left 1.5 s. One shown 5 s ago
        // ends now. One with a 3 s timer keeps its timer, because the answer is negative.
        const float elapsed = float(s->nowMs() - shownMs) * 0.001f;
        const float left = GmAgentDialogueYieldSeconds(displaySeconds, elapsed);
        if (left == 0) {
            End();
        } else if (left > 0) {
            displaySeconds = left;
            FrTimerKill(frame, kTimer);
            FrTimerSet(frame, kTimer, left);
        }
    }

    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == kTimer)
            End();
    }

    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Destroys the balloon at once, with no fade and no dequeue notice.
        if (GmAgentDialogueIsDismissClick(mouse->button, mouse->doubleClick, FrIsMouseOver(frame) != 0))
            FrDestroy(frame);
    }

    // Reserves the portrait side. Measuring always reserves 70 + 4 and reports the portrait size
    // in total. Layout docks the portrait, or keeps an empty 70 when there is none, then adds the
    // gap. Either way the texts start at the same place whether or not the portrait exists yet.
    void Arrange(FrRect* rest, Vec2* total, bool measure) {
        HFrame portrait = Child(kGmBalloonChildPortrait);
        const bool right = FrTestStyle(frame, kGmBalloonStylePortraitRight) != 0;
        const uint32_t side = right ? kFrDockRight : kFrDockLeft;
        if (measure) {
            total->x = kGmBalloonPortraitSide + kPortraitGap;
            total->y = kGmBalloonPortraitSide;
            FrRectInset(side, rest, kGmBalloonPortraitSide + kPortraitGap);
        } else {
            if (portrait) {
                FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, kGmBalloonPortraitSide,
                                   kGmBalloonPortraitSide, 0, 0, 0, 0};
                FrDock(portrait, kFrDockTop | side | kFrDockCutWidth, rest, &size);
            } else {
                FrRectInset(side, rest, kGmBalloonPortraitSide);
            }
            FrRectInset(side, rest, kPortraitGap);
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        Arrange(&rest, nullptr, false);
        FrDock(Child(kGmBalloonChildSpeaker), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
        // A gap of one font height separates the speaker's line from the message.
        FrRectInset(kFrDockTop, &rest, FrGetFontHeight(frame));
        FrDock(Child(kGmBalloonChildMessage), kFrDockTop | kFrDockFullWidth, &rest, nullptr);
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rest = {0, -10000, m->availableWidth, m->availableHeight};
        Vec2 portrait = {0, 0};
        Arrange(&rest, &portrait, true);
        Vec2 speakerSize = {0, 0}, messageSize = {0, 0};
        FrDockMeasure(Child(kGmBalloonChildSpeaker), kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rest, &speakerSize,
                      nullptr);
        const float gap = FrGetFontHeight(frame);
        FrRectInset(kFrDockTop, &rest, gap);
        FrDockMeasure(Child(kGmBalloonChildMessage), kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rest, &messageSize,
                      nullptr);
        // For example, a speaker 20 high, a 16 gap and a message 40 high give 76, which exceeds
        // the 70-high portrait.
        m->size->x = portrait.x + std::max(speakerSize.x, messageSize.x);
        m->size->y = std::max(portrait.y, speakerSize.y + gap + messageSize.y);
    }
};

}  // namespace

// For example, 6 s with a waiter gives 4, 3 s with a waiter gives 4 (3 + 1), and 6 s with no
// waiter gives 7.
float GmAgentDialogueShowSeconds(float displaySeconds, bool anotherWaits) {
    if (anotherWaits && displaySeconds > kYieldSeconds)
        return kYieldSeconds;
    return displaySeconds + 1.0f;
}

float GmAgentDialogueYieldSeconds(float displaySeconds, float shownSeconds) {
    // Once the cap has passed, the answer is 0: end now. Before that, only a timer longer than the
    // cap is cut to what remains of the cap. Any other timer gets -1 and runs on as it is.
    if (shownSeconds >= kYieldSeconds)
        return 0;
    if (displaySeconds > kYieldSeconds)
        return kYieldSeconds - shownSeconds;
    return -1;
}

bool GmAgentDialogueIsDismissClick(uint32_t button, uint32_t doubleClick, bool overFrame) {
    return button == 0 && doubleClick && overFrame;
}

uintptr_t GmAgentDialogueProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The balloon is built on the tip control, which handles the messages not caught here.
    case kFrCodePreCreate.code: {
        auto* create = FrWParam(kFrCodePreCreate, w);
        *create->base = UiCtlTipProc;
        *create->baseFlags = 1;
        return 0;
    }
    case kUiFrameQueueChildShown.code: {
        auto* balloon = UiCtlInstanceGetObject<CAgentDialogueFrame>(m);
        // With no time known yet, the decode handler shows the balloon later.
        if (balloon->displaySeconds != 0)
            balloon->Show();
        return 0;
    }
    case kUiFrameQueueChildMayHide.code:
        *FrLParam(kUiFrameQueueChildMayHide, l) = 0;
        UiCtlInstanceGetObject<CAgentDialogueFrame>(m)->FadeOut();
        return 0;
    case kUiFrameQueueChildWaiting.code:
        UiCtlInstanceGetObject<CAgentDialogueFrame>(m)->AnotherWaits();
        return 0;
    default:
        // Control codes that reach this point are answered 0 and not passed to the instance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CAgentDialogueFrame>(m, w, l);
    }
}

// A dialog whose create step wraps the required text in a scrolling view with a markup text child.
// Every message, the create message included, then goes on to FrDefProc.
uintptr_t GmAnnouncementProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    case kFrCodeCreate.code: {
        auto* text = FrCreateData<const uint16_t*>(w);
        ASSERT_AS(text, "GmAnnouncement");
        const CtlViewChild content = {0, CtlTextMlProc, uintptr_t(text)};
        FrCreate(m->frame, 0x20080, 0, CtlViewProc, uintptr_t(&content), nullptr);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// A null argument restores the real services.
void GmAgentDialogueSetServices(const GmAgentDialogueServices* services) { s = services ? services : &kReal; }
