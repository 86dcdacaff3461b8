/*
 * Manages a queued blurb window that shows lines from the server. CBlurbItem pulls lines through
 * the services at creation and takes later lines from weapon-set broadcasts. Each line goes into a
 * frame list as a GmBlurbLineProc child, either a heading or a bulleted text. The item coordinates
 * with its frame queue: it enqueues itself, fades in when the queue shows it, stays for 21 seconds
 * and fades out over 1 second, then tells the queue to hide it. The services pointer can be
 * swapped, and passing null restores the real services.
 */
#include "GmBlurb.h"
#include "ChCli.h"
#include "FrCodes.h"
#include "Prop.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "Log.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiCtlTip.h"
#include "UiFrameQueue.h"
#include <algorithm>

namespace {

enum : uint32_t {
    kListStyle = 0x4280,
    kTextStyle = 0x200,
    kBulletStyle = 0x300,
    kHeadingFont = 8,
    kLineFont = 7,
    // Bits of CBlurbItem::flags, not line flags.
    kClearBeforeNext = 0x1,  // the item's flags
    kSoundAtShow = 0x2,
    kTimerShown = 0,
    kTimerFade = 1,
    kSoundFileId = 144773,
};
constexpr float kShownSeconds = 21.0f, kFadeSeconds = 1.0f;
// Colour bytes blue, green, red, alpha: a pale gold for headings.
constexpr uint32_t kHeadingColour = 0xFFFFEAB8u;

void PlaySound() {
    wchar_t name[4] = {};
    FileIdToName(kSoundFileId, name);
    UiPlaySound(name, 0);
}
uint32_t NextLine(uint32_t* index, const wchar_t** text, uint32_t* flags) {
    // With no character in the property slot this returns 0, which ends the create loop at once.
    return PropGet(kPropSlotCharacter) ? ChCliNextWeaponSet(index, text, flags) : 0;
}
const GmBlurbServices kReal = {PlaySound, NextLine};
const GmBlurbServices* s_services = &kReal;

class CBlurbItem : public UiClassWindow {
public:
    // Holds kClearBeforeNext and kSoundAtShow.
    uint32_t flags = 0;

    HFrame List() const { return FrGetChild(frame, 0); }
    HFrame FirstLine() const { return FrGetChildByOrder(List(), kFrFirstChild, 0); }

    void OnCreate(const uintptr_t*) override {
        HFrame list = FrCreate(frame, kListStyle, 0, CtlFrameListProc, 0, nullptr);
        FrMouseSetFlags(list, 0, 0xFFFFFFFFu);
        FrAddHandler(frame, UiCtlTipProc, 0);
        FrRegisterBroadcast(frame, kChCliEventWeaponSet.code);
        FrRegisterBroadcast(frame, kChCliEventWeaponSetsCleared.code);
        uint32_t index = 0, added = 0;
        const wchar_t* text = nullptr;
        uint32_t lineFlags = 0;
        // Lines are pulled until nextLine returns 0, and only valid lines are counted.
        while (s_services->nextLine(&index, &text, &lineFlags))
            added += Add(reinterpret_cast<const uint16_t*>(text), lineFlags) ? 1 : 0;
        // An item with no lines asks the queue to drop and hide it at once.
        if (!added)
            FrNotify(frame, kUiFrameQueueDequeueHide);
        // The item stays invisible until Show fades it in.
        FrSetAlpha(frame, 0);
    }
    void OnMayClose(uint32_t* answer) override {
        *answer = 1;
        HideAtOnce();
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only a double click of button 0 over the item closes it.
        if (mouse->button == 0 && (mouse->doubleClick & 1) && mouse->over)
            HideAtOnce();
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        // The width is capped at kGmBlurbWidth and at a positive available width.
        float width = float(kGmBlurbWidth);
        if (measure->availableWidth > 0)
            width = std::min(width, measure->availableWidth);
        FrMeasure(measure->size, List(), {width, 0});
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrSetRect(List(), {0, 0}, {laid->clientWidth, laid->clientHeight});
    }
    void OnTimer(const FrTimerMsg* timer) override {
        // The timers run in a chain: when the shown timer ends, the fade-out starts; when the fade
        // timer ends, the queue is told to hide the item.
        if (timer->id == kTimerShown)
            HideGradually(true);
        else if (timer->id == kTimerFade)
            FrNotify(frame, kUiFrameQueueHide);
    }

    // A line from the server; false (with a log line) for a text that is no
    // encoded string.
    bool Add(const uint16_t* text, uint32_t lineFlags) {
        if (!text || !TextIsValid(text)) {
            LogPrintfA(2, "GmBlurbItemProc(): a blurb line without a valid text; left out");
            return false;
        }
        HFrame list = List();
        // A pending clear from OnCleared, or a line flagged as a new list, empties the list first;
        // the pending flag is used up.
        if ((flags & kClearBeforeNext) || (lineFlags & kGmBlurbNewList)) {
            flags &= ~kClearBeforeNext;
            FrDestroyChildren(list);
        }
        const bool wasEmpty = !FirstLine();
        // The first line in an empty list makes the next Show play the sound.
        if (wasEmpty)
            flags |= kSoundAtShow;
        const GmBlurbLineRecord record = {text, lineFlags};
        CtlFrameListAddItem(list, 0, {0, GmBlurbLineProc, uintptr_t(&record)});
        // Only the line first in the list's order is told: its bullet is hidden while it was alone
        // and shown once another line joins.
        FrSend(FirstLine(), kGmBlurbLineSetBullet, wasEmpty ? 0u : 1u);
        return true;
    }
    void OnLine(const ChCliWeaponSetEvent* e) {
        if (!e || !Add(reinterpret_cast<const uint16_t*>(e->name), e->value))
            return;
        // If the item is already shown, Show restarts its fade and timers; otherwise it joins the
        // queue with the sound pending.
        if (FrNotify(frame, kUiFrameQueueIsShown) == 1) {
            Show();
            return;
        }
        flags |= kSoundAtShow;
        FrNotify(frame, kUiFrameQueueEnqueue);
    }
    void OnCleared() {
        // The list is emptied only when the next line arrives; the item fades out now.
        flags |= kClearBeforeNext;
        HideGradually(true);
    }
    void Show() {
        // Both timers are killed first so that an earlier fade or shown timer cannot fire over the
        // new showing.
        FrTimerKill(frame, kTimerShown);
        FrTimerKill(frame, kTimerFade);
        FrFade(frame, 0.0f, 1.0f, kFadeSeconds, 0);
        FrTimerSet(frame, kTimerShown, kShownSeconds);
        if (flags & kSoundAtShow) {
            flags &= ~kSoundAtShow;
            // The sound plays at most once per pending flag.
            s_services->playSound();
        }
        FrActivateWindow(frame);
    }
    void HideGradually(bool report) {
        FrTimerKill(frame, kTimerShown);
        FrTimerKill(frame, kTimerFade);
        FrFade(frame, 1.0f, 0.0f, kFadeSeconds, 0);
        FrTimerSet(frame, kTimerFade, kFadeSeconds);
        // Called with false when the queue itself asks through the may-hide message, so the queue
        // is not told twice.
        if (report)
            FrNotify(frame, kUiFrameQueueDequeue);
    }
    void HideAtOnce() {
        FrTimerKill(frame, kTimerShown);
        FrTimerKill(frame, kTimerFade);
        FrSetAlpha(frame, 0);
        // Unlike HideGradually, there is no fade; the queue is told to dequeue and hide at once.
        FrNotify(frame, kUiFrameQueueDequeueHide);
    }
};

// ---- Lines ---------------------------------------------------------------------

enum : uint32_t { kLineText = 0, kLineBullet = 1 };

Vec2 MeasureOf(HFrame f, float width) {
    Vec2 size{};
    // A missing or hidden child measures as 0 by 0, so a hidden bullet takes no width.
    if (f && FrIsShown(f))
        FrMeasure(&size, f, {width, 0});
    return size;
}

}  // namespace

const GmBlurbServices* GmBlurbGetServices() { return s_services; }
// A null argument restores the real services.
void GmBlurbSetServices(const GmBlurbServices* services) { s_services = services ? services : &kReal; }

uintptr_t GmBlurbItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= kFrStyleWindow;
        return UiCtlInstance<CBlurbItem>(m, w, l);
    case kUiFrameQueueChildShown.code:
        UiCtlInstanceGetObject<CBlurbItem>(m)->Show();
        return 0;
    case kUiFrameQueueChildMayHide.code:
        *FrLParam(kUiFrameQueueChildMayHide, l) = 0;
        UiCtlInstanceGetObject<CBlurbItem>(m)->HideGradually(false);
        return 0;
    case kUiFrameQueueChildWaiting.code:
        return 0;
    case kChCliEventWeaponSet.code:
        UiCtlInstanceGetObject<CBlurbItem>(m)->OnLine(FrWParam(kChCliEventWeaponSet, w));
        return 0;
    case kChCliEventWeaponSetsCleared.code:
        UiCtlInstanceGetObject<CBlurbItem>(m)->OnCleared();
        return 0;
    default:
        return UiCtlInstance<CBlurbItem>(m, w, l);
    }
}

uintptr_t GmBlurbLineProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        // The record lives on Add's stack, so it is read only here, during creation.
        auto* record = reinterpret_cast<const GmBlurbLineRecord*>(*FrWParam(kFrCodeCreate, w));
        ASSERT(record);
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        HFrame text = FrCreate(m->frame, kTextStyle, kLineText, CtlTextProc, uintptr_t(record->text), nullptr);
        FrMouseSetFlags(text, 0, 0xFFFFFFFFu);
        // Headings get no bullet child, which makes a later SetBullet message a no-op for them.
        if (record->flags & kGmBlurbHeading) {
            FrSetFont(text, kHeadingFont);
            FrSend(text, kCtlTextSetColour, &kHeadingColour);
        } else {
            FrSetFont(text, kLineFont);
            HFrame bullet = FrCreate(m->frame, kBulletStyle, kLineBullet, UiCtlBulletProc, 0, nullptr);
            FrMouseSetFlags(bullet, 0, 0xFFFFFFFFu);
            FrSend(bullet, kUiCtlBulletSetFirst, 1);
        }
        break;
    }
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 0, insets[1] = 2, insets[2] = 0, insets[3] = 2;
        return 0;
    }
    case kFrCodeMeasure.code: {
        auto* measure = FrWParam(kFrCodeMeasure, w);
        const Vec2 bullet = MeasureOf(FrGetChild(m->frame, kLineBullet), 0);
        // Example: an available width of 300 and a bullet 12 wide leave 288 for the text; an
        // available width of 0 measures the text at 0.
        const float rest = measure->availableWidth > 0 ? std::max(0.0f, measure->availableWidth - bullet.x) : 0;
        const Vec2 text = MeasureOf(FrGetChild(m->frame, kLineText), rest);
        *measure->size = {bullet.x + text.x, std::max(bullet.y, text.y)};
        return 0;
    }
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, w);
        FrRect rest = {0, 0, laid->clientWidth, laid->clientHeight};
        HFrame bullet = FrGetChild(m->frame, kLineBullet);
        if (bullet && FrIsShown(bullet)) {
            const Vec2 size = MeasureOf(bullet, 0);
            FrSetRect(bullet, {0, rest.y1 - size.y}, size);
            // The text starts right of the bullet; the min stops that start from passing the right
            // edge.
            rest.x0 = std::min(rest.x1, size.x);
        }
        if (HFrame text = FrGetChild(m->frame, kLineText))
            FrSetRect(text, {rest.x0, rest.y0}, {rest.x1 - rest.x0, rest.y1 - rest.y0});
        break;
    }
    case kGmBlurbLineSetBullet.code:
        if (HFrame bullet = FrGetChild(m->frame, kLineBullet)) {
            // After showing or hiding the bullet, the line is laid out again.
            FrShow(bullet, int(FrWParam(kGmBlurbLineSetBullet, w) != 0));
            FrRequestLayout(m->frame);
        }
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

void GmViewCreateBlurb(HFrame queue) {
    // The queue creates the item itself, as a child running GmBlurbItemProc.
    UiPlacementChildRecord record = {0, 0, GmBlurbItemProc, 0};
    FrSend(queue, kUiFrameQueueCreateChild, &record);
}
