/*
 * Builds and runs the vote window about one named player. GmVoteProc makes a texture image list
 * shared by every vote window on first use, closes it on the last frame, and hands other
 * non-control messages to a CVoteFrame instance. The frame copies the name, then creates the
 * image, the title, six radio buttons, the description and the Cancel and Vote buttons. Refresh
 * checks the button of the stored preference. A click on a choice writes the preference and
 * refreshes; Vote sends through the services table and closes; Cancel only closes. OnMeasure and
 * OnSizeChanged share the same half-font-height gap.
 */
#include "GmVote.h"
#include "ChCliCommand.h"
#include "CtlButton.h"
#include "CtlImage.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <algorithm>

namespace {

constexpr const char* kSource = "GmVote";
constexpr uint32_t kChoiceStyle = uint32_t(kCtlBtnRadio) | 0x300;
constexpr uint32_t kCancelStyle = uint32_t(kUiBtnBackground) | uint32_t(kCtlBtnKeyEscape) | 0x300;
constexpr uint32_t kVoteStyle = kUiBtnBackground | 0x300;
constexpr uint32_t kTextStyle = 0x300;
// The stacked children take the full width from the top of the remaining rectangle, and the two
// buttons share the bottom-right corner, each dock cutting its space off `rest`.
constexpr uint32_t kStack = kFrDockTop | kFrDockFullWidth | kFrDockCutHeight;
constexpr uint32_t kCorner = kFrDockBottom | kFrDockRight | kFrDockCutWidth;
constexpr uint32_t kImageDock = kFrDockCentre | kFrDockLeft | kFrDockCutWidth;

enum : uint32_t {
    kTextCancel = 24,
    kTextVote = 77606,
    kTextTitle = 77607,
    kTextNoMinorTip = 77612,
    kImageFile = 144535,
    kMinorValue = 3,     // the vote not always offered
    kFallbackValue = 2,  // shown in its place
};

// By button: the value sent, the caption and the description.
struct Choice {
    uint32_t value, caption, description;
};
// Button order is not value order: button 0 sends 2 and button 5 sends 3, so GmVoteButtonOf(3) is
// 5 and GmVoteValueOf(0) is 2.
constexpr Choice kChoices[kGmVoteChoices] = {
    {2, 77613, 77614}, {1, 77610, 77611}, {4, 77617, 77618},
    {0, 77608, 77609}, {5, 83740, 83741}, {3, 77615, 77616},
};

// One list serves every open vote window; `s_imagesMade` marks that first use has already built
// it.
HFrameImageList s_images = nullptr;
bool s_imagesMade = false;

constexpr GmVoteServices kReal = {ChCliVote};
// Points at the real send unless GmVoteSetServices has swapped it.
const GmVoteServices* s = &kReal;

class CVoteFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnMeasure(const FrMeasureRecord* measure) override;

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void Refresh();
    void Send();

    // The server takes 31 characters and a terminator.
    wchar_t name[kGmVoteNameMax + 1] = {};
};

void CVoteFrame::OnCreate(const uintptr_t* create) {
    // create[0] carries the VoteRecord pointer. The copy stops at the terminator or after 31
    // characters, and because `name` starts zeroed it always stays terminated.
    auto* record = reinterpret_cast<const VoteRecord*>(create[0]);
    ASSERT_AS(record && record->name, kSource);
    for (uint32_t i = 0; i < kGmVoteNameMax && record->name[i]; ++i)
        name[i] = record->name[i];

    FrCodePair image = {uintptr_t(s_images), 1};
    // When no image list exists, the image control is created with no parameter.
    FrCreate(frame, 0, kGmVoteChildImage, CtlImageListProc, s_images ? uintptr_t(&image) : 0, nullptr);
    FrCreate(frame, kTextStyle, kGmVoteChildTitle, CtlTextMlProc,
             uintptr_t(TextEncodeStringArgs(kTextTitle, 7, name, 0)), nullptr);
    // The choice buttons take child ids 0 to 5, equal to their index in kChoices, so OnChildNotify
    // can index kChoices by child id.
    for (uint32_t b = 0; b < kGmVoteChoices; ++b)
        FrCreate(frame, kChoiceStyle, int32_t(b), UiCtlButtonProc, uintptr_t(TextEncodeString(kChoices[b].caption)),
                 nullptr);
    // The disabled state set here is what Refresh and Send test to fall back from value 3 to value
    // 2.
    if (!record->allChoices) {
        HFrame minor = Child(int32_t(GmVoteButtonOf(kMinorValue)));
        FrEnable(minor, 0);
        FrSetTip(minor, 0, UiTipTextProc, TextEncodeString(kTextNoMinorTip), 0);
        FrSetTipPlacement(minor, 10, 5, {0, 0});
    }
    FrCreate(frame, kTextStyle, kGmVoteChildDescription, CtlTextMlProc, 0, nullptr);
    // Refresh must run after the description exists (it sets that text) and after the minor button
    // is disabled.
    Refresh();
    HFrame cancel =
        FrCreate(frame, kCancelStyle, kGmVoteChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
                 nullptr);
    HFrame vote =
        FrCreate(frame, kVoteStyle, kGmVoteChildVote, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextVote)), nullptr);
    // A second button procedure on top keeps both buttons at least 100 wide.
    for (HFrame button : {cancel, vote})
        FrAddHandler(button, UiCtlButtonProc, kUiBtnMinWidth100);
}

// The stored vote checked; value 3 when it is not offered shows as 2.
void CVoteFrame::Refresh() {
    // Stored 3 gives button 5; when that button is disabled the check moves to button 0, which
    // sends 2.
    uint32_t button = GmVoteButtonOf(GmVoteStoredValue());
    if (!FrIsEnabled(Child(int32_t(button))))
        button = GmVoteButtonOf(kFallbackValue);
    FrSend(Child(int32_t(button)), kCtlBtnSetChecked, 1);
    CtlTextMlSetText(Child(kGmVoteChildDescription), TextEncodeString(kChoices[button].description));
}

// A stored 3 that is not offered sends the 2 the window shows: the player
// votes for what is checked.
void CVoteFrame::Send() {
    uint32_t value = GmVoteStoredValue();
    // Uses the same test as Refresh, so the value sent always matches the button shown checked.
    if (!FrIsEnabled(Child(int32_t(GmVoteButtonOf(value)))))
        value = kFallbackValue;
    s->send(name, value);
}

void CVoteFrame::OnChildNotify(FrNotifyRecord* n) {
    if (n->code != kCtlBtnNotifyClicked.code)
        return;
    // A choice click stores its value in the preference immediately, before any vote is sent.
    if (n->childId >= kGmVoteChildFirstChoice && n->childId < int32_t(kGmVoteChoices)) {
        PrSetNumber(kGmVotePref, kChoices[n->childId].value);
        Refresh();
        return;
    }
    // The send reads the `name` member, so it has to happen before FrDestroy.
    if (n->childId == kGmVoteChildVote)
        Send();
    if (n->childId == kGmVoteChildVote || n->childId == kGmVoteChildCancel)
        FrDestroy(frame);
}

void CVoteFrame::OnSizeChanged(const FrLaidOutRecord* r) {
    // Half the font height is the gap between every pair of docked children.
    const float h = FrGetFontHeight(frame) * 0.5f;
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    FrDock(Child(kGmVoteChildImage), kImageDock, &rest, nullptr);
    // A gap of two units separates the image on the left from everything else.
    FrRectInset(kFrDockLeft, &rest, 2 * h);
    FrDock(Child(kGmVoteChildTitle), kStack, &rest, nullptr);
    for (uint32_t b = 0; b < kGmVoteChoices; ++b) {
        FrRectInset(kFrDockTop, &rest, h);
        FrDock(Child(int32_t(b)), kStack, &rest, nullptr);
    }
    FrRectInset(kFrDockTop, &rest, h);
    FrDock(Child(kGmVoteChildDescription), kStack, &rest, nullptr);
    FrRectInset(kFrDockTop, &rest, h);
    // Cancel takes the bottom-right corner first; Vote sits to its left after a gap of `h`.
    FrDock(Child(kGmVoteChildCancel), kCorner, &rest, nullptr);
    FrRectInset(kFrDockRight, &rest, h);
    FrDock(Child(kGmVoteChildVote), kCorner, &rest, nullptr);
}

void CVoteFrame::OnMeasure(const FrMeasureRecord* m) {
    const float h = FrGetFontHeight(frame) * 0.5f;
    auto size = [&](int32_t id, float width) {
        Vec2 out = {0, 0};
        FrMeasure(&out, Child(id), {width, m->availableHeight});
        return out;
    };
    // With h = 8 and a widest choice of 500: 500 + 32 = 532, which beats the buttons' 200 + 150 +
    // 8 = 358 and the 450 floor; adding h + 56 gives w = 596.
    float w = 450;
    for (uint32_t b = 0; b < kGmVoteChoices; ++b)
        w = std::max(w, size(int32_t(b), 0).x + 4 * h);
    w = std::max(w, size(kGmVoteChildVote, 0).x + size(kGmVoteChildCancel, 0).x + h);
    w += h + 56;
    float height = size(kGmVoteChildTitle, w).y + h;
    for (uint32_t b = 0; b < kGmVoteChoices; ++b)
        height += h + size(int32_t(b), w).y;
    // The description gets at least 80 of height, so changing texts does not resize the window.
    height += h + std::max(size(kGmVoteChildDescription, w).y, 80.0f) + 2 * h + size(kGmVoteChildVote, w).y;
    m->size->x = w;
    m->size->y = height;
}

}  // namespace

uint32_t GmVoteButtonOf(uint32_t value) {
    for (uint32_t b = 0; b < kGmVoteChoices; ++b)
        if (kChoices[b].value == value)
            return b;
    // Six, the same as kGmVoteChoices, so the result is never a valid button index.
    return kGmVoteNone;
}

uint32_t GmVoteValueOf(uint32_t button) { return button < kGmVoteChoices ? kChoices[button].value : kGmVoteNone; }

uint32_t GmVoteStoredValue() {
    uint32_t value = PrGetNumber(kGmVotePref);
    // An out-of-range preference reads as 0, which is button 3.
    return value < kGmVoteChoices ? value : 0;
}

uintptr_t GmVoteProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        // A second first-use without a last frame in between fails the assertion, but the list is
        // still rebuilt.
        if (s_imagesMade)
            AssertFail("", kSource, __LINE__);
        s_imagesMade = true;
        wchar_t file[8] = {};
        FileIdToName(kImageFile, file);
        s_images = FrImageListCreateFromTexture(0, 7, 0, {64, 64}, {256, 64}, file, 3);
        return 0;
    }
    case kFrCodeLastFrame.code:
        // Resetting the flag here lets the next first use build a new list.
        HandleCloseIfSet(s_images);
        s_images = nullptr;
        s_imagesMade = false;
        return 0;
    default:
        // Control codes are answered with 0 and never reach the instance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CVoteFrame>(m, w, l);
    }
}

void GmVoteSetServices(const GmVoteServices* services) { s = services ? services : &kReal; }
