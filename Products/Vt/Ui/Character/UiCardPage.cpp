/*
 * Builds the page for choosing a character's kind. On creation it reads two chapter masks through
 * s_chapters and creates the title, card selector, Back and Next. It then adds two cards, greying
 * any card whose mask is empty, and preselects the first playable one. Selector notifications fade
 * a restriction text in or out while a greyed card is hovered, and pass a chosen card's index to
 * the parent. Showing the page again restarts the selector's flip-in. s_chapters is process-wide
 * and can be replaced by UiCardPageSetChapterSource.
 */
#include "UiCardPage.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrText.h"
#include "GrMaterial.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCardSelect.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiGame.h"

namespace {

constexpr const char* kSource = "UiCardPage";

enum : uint32_t {
    kTextTitle = 379,
    kTextBack = 27,
    kTextNext = 28,
    kTextPvmRestriction = 384,
    kTextPvpRestriction = 85988,
};

struct CardKind {
    uint32_t textId;
    uint32_t textureId;
    int32_t restrictionChild;
    uint32_t restrictionText;
};
// The entry index is the card's index in the selector, since OnCreate adds the cards in this
// order.
const CardKind kCards[2] = {
    {380, 164471, kUiCardPagePvmRestriction, kTextPvmRestriction},
    {382, 164473, kUiCardPagePvpRestriction, kTextPvpRestriction},
};

// Four slots, so UiCardPathBuild lays three control points.
const UiCardSelectorCreate kSelector = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};
constexpr uint32_t kTextureFlags = 64;
constexpr float kFadeSeconds = 0.5f;
constexpr uint32_t kSoundButton = 175328;

void PlayButton() {
    wchar_t name[3];
    FileIdToName(kSoundButton, name);
    UiPlaySound(name, 0);
}

const UiCardPageChapters kMapClient = {MsCliGetChapterMask, MsCliGetChapterMask2};
const UiCardPageChapters* s_chapters = &kMapClient;

// The card's face: its texture, greyed for a kind the account may not
// play. The grey goes onto a copy, since loads of one name share data.
HHandle CardMaterial(uint32_t textureId, bool enabled) {
    wchar_t name[3];
    FileIdToName(textureId, name);
    HGrTexture texture = GrTextureLoad(name, kTextureFlags);
    // A failed load yields a null material; OnCreate still adds the card with it.
    if (!texture)
        return nullptr;
    if (!enabled) {
        // The original handle is closed once the clone exists, so the colour adjustment touches
        // only the copy.
        HGrTexture grey = GrTextureClone(texture);
        HandleClose(texture);
        texture = grey;
        // Brightness, contrast, hue, saturation, value.
        GrTextureAdjustColor(texture, 0.0f, 1.0f, 0.0f, 0.3f, 0.8f);
    }
    const uint32_t op = 0;
    HHandle material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HandleClose(texture);
    return material;
}

class CPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnShownChanged(int32_t shown) override;
    void OnPaint(const FrPaintInfo* paint) override { UiGameDrawBanner(frame, paint, 0); }

private:
    // A card is playable while its chapter mask is nonzero: card 0 reads first, and any other
    // index reads second.
    bool Enabled(uint32_t card) const { return card == 0 ? first != 0 : second != 0; }
    void Restriction(uint32_t card, bool show);

    uint32_t first = 0, second = 0;
};

void CPage::OnCreate(const uintptr_t*) {
    // The masks are read once per creation, so a later change does not regrey the cards.
    first = s_chapters->first();
    second = s_chapters->second();
    HFrame title = FrCreate(frame, 0x24000, kUiCardPageTitle, UiCtlTitleProc,
                            uintptr_t(TextEncodeString(kTextTitle)), L"Title");
    FrSetPriority(title, 1);
    HFrame selector = FrCreate(frame, kFrStyleFillParent, kUiCardPageSelector, UiCardSelectorProc,
                               uintptr_t(&kSelector), nullptr);
    FrSetPriority(selector, -1);
    FrSetFont(selector, 9);
    FrCreate(frame, 0x22000, kUiCardPageBack, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextBack)), L"Back");
    FrCreate(frame, 0x24000, kUiCardPageNext, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextNext)), L"Next");
    for (uint32_t i = 0; i < 2; ++i) {
        const UiCardAddRecord add = {Enabled(i) ? 1u : 0u, CardMaterial(kCards[i].textureId, Enabled(i))};
        FrSend(selector, kUiCardAdd, &add);
        // The page closes its own material handle right after the send; HandleCloseIfSet tolerates
        // a null material.
        HandleCloseIfSet(add.material);
        const UiCardTextRecord text = {i, 0, TextEncodeString(kCards[i].textId)};
        FrSend(selector, kUiCardSetText, &text);
    }
    // Card 0 is preselected if its mask is set, otherwise card 1. If both masks are empty, nothing
    // is preselected.
    if (first)
        FrSend(selector, kUiCardPreselect);
    else if (second)
        FrSend(selector, kUiCardPreselect, 1);
    FrSetLayoutName(frame, L"CharCreate-PvpPvm");
}

// Why a greyed card cannot be picked, faded in while it is hovered.
void CPage::Restriction(uint32_t card, bool show) {
    const CardKind& kind = kCards[card];
    HFrame text = FrGetChild(frame, kind.restrictionChild);
    if (!show) {
        if (text)
            FrFade(text, 1.0f, 0.0f, kFadeSeconds, 0);
        return;
    }
    uint32_t flags = 0;
    // The text child is made on first hover, and the layout is reapplied so the new child gets its
    // place. Only this first fade-in passes kFrFadeFromStart.
    if (!text) {
        text = FrCreate(frame, 0, kind.restrictionChild, CtlTextProc, uintptr_t(TextEncodeString(kind.restrictionText)),
                        card == 0 ? L"TxtPvmRestrict" : L"TxtPvpRestrict");
        FrAddHandler(text, UiCtlTipProc, 0);
        FrSetLayoutName(frame, L"CharCreate-PvpPvm");
        flags = kFrFadeFromStart;
    }
    FrFade(text, 0.0f, 1.0f, kFadeSeconds, flags);
}

void CPage::OnChildNotify(FrNotifyRecord* notify) {
    switch (notify->childId) {
    case kUiCardPageSelector:
        // lparam<2 keeps the index inside kCards, and only greyed cards show a restriction. A
        // nonzero wparam starts the fade-in, and zero fades the text out.
        if (notify->code == kUiCardNotifyHighlight.code && notify->lparam < 2 && !Enabled(FrLParam(kUiCardNotifyHighlight, notify)))
            Restriction(FrLParam(kUiCardNotifyHighlight, notify), notify->wparam != 0);
        else if (notify->code == kUiCardNotifySelected.code && notify->wparam != 0)
            FrNotify(frame, kUiCardPageNotifyNext, FrLParam(kUiCardNotifySelected, notify));
        break;
    case kUiCardPageBack:
        if (notify->code == kCtlBtnNotifyClicked.code) {
            PlayButton();
            // The parent's handling may destroy the page, so the handle is kept and checked for
            // validity before disabling.
            const HFrame self = frame;
            FrNotify(self, kUiCardPageNotifyBack);
            if (FrIsValid(self))
                FrEnable(self, 0);
        }
        break;
    case kUiCardPageNext:
        if (notify->code == kCtlBtnNotifyClicked.code) {
            PlayButton();
            // selected stays -1 when nothing is chosen, and then Next does nothing.
            int32_t selected = -1;
            FrSend(FrGetChild(frame, kUiCardPageSelector), kUiCardGetSelected, {}, &selected);
            if (selected >= 0)
                FrNotify(frame, kUiCardPageNotifyNext, uint32_t(selected));
        }
        break;
    default:
        break;
    }
}

void CPage::OnShownChanged(int32_t shown) {
    // Each return to the page plays the flip-in again.
    if (shown)
        if (HFrame selector = FrGetChild(frame, kUiCardPageSelector))
            FrSend(selector, kUiCardRestart);
}

}  // namespace

uintptr_t UiCardPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<CPage>(m, w, l);
}

// A null source restores kMapClient.
void UiCardPageSetChapterSource(const UiCardPageChapters* source) { s_chapters = source ? source : &kMapClient; }
