/*
 * Shows one icon for each equipment slot the doll reports as downloading, next to a caption that
 * fades in with the first icon and out with the last. CrDownloadProc routes the doll's start and
 * finish codes to CDownload, which keeps an intrusive list of entries. List order fixes each
 * icon's place in the row, and Arrange retargets every entry whenever the list changes. Each
 * before-render broadcast advances every entry's slide and moves its icon child, whose id is slot
 * + 1. The shared image list lives from the procedure's first use to its last frame.
 */
#include "CrDownload.h"
#include "CrContext.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrTime.h"
#include "Handle.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include <cstddef>

namespace {

constexpr const char* kSource = "CrDownload";
constexpr uint32_t kCaptionText = 684;
constexpr uint32_t kIconsFile = 122641;  // 128 x 64, eight 32 x 32 icons
// The icon file holds eight icons, indices 0-7, so 8 from CrSlotDownloadIcon means the slot has no
// icon.
constexpr uint32_t kNoIcon = 8;
constexpr float kFadeSeconds = 0.5f;
constexpr uint32_t kFrCodeBeforeRender = 67;

// The icons, one list for every indicator; made with the procedure's first
// frame and closed with its last.
HFrameImageList s_icons = nullptr;
bool s_iconsMade = false;

struct CrDownloadEntry {
    ListLink link;
    float startX;
    float targetX;
    float progress;  // 0 to 1 of the slide from start to target
    uint32_t slot;
};

// Linear blend between start and target. For example, startX 0, targetX 32 and progress 0.5 give
// 16.
float CurrentX(const CrDownloadEntry& e) { return e.startX + (e.targetX - e.startX) * e.progress; }

class CDownload : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        ListInit(&entries, int32_t(offsetof(CrDownloadEntry, link)));
        // The caption starts invisible. Start and Finish fade it along with the list's first and
        // last entries.
        HFrame caption = FrCreate(frame, 0x22000, kCrDownloadCaption, CtlTextProc,
                                  uintptr_t(TextEncodeString(kCaptionText)), nullptr);
        FrSetAlpha(caption, 0);
        FrRegisterBroadcast(frame, kFrCodeBeforeRender);
    }
    void OnDestroy() override {
        // The list owns the entries, and each one is unlinked and freed here.
        while (CrDownloadEntry* e = ListFirstAs<CrDownloadEntry>(&entries)) {
            ListUnlink(&e->link);
            MemFree(e);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        if (HFrame caption = FrGetChild(frame, kCrDownloadCaption)) {
            Vec2 size = {};
            // Sizes the caption to its measured text within the client area, at the top left.
            // Arrange reads this measure as the start of the row.
            FrMeasure(&size, caption, {laidOut->clientWidth, laidOut->clientHeight});
            FrSetRect(caption, {0, 0}, size);
        }
    }
    void OnBeforeRender(const float* seconds) override { Slide(seconds ? *seconds : 0); }

    CrDownloadEntry* Find(uint32_t slot) {
        for (CrDownloadEntry* e = ListFirstAs<CrDownloadEntry>(&entries); e;
             e = ListNextAs<CrDownloadEntry>(&entries, e))
            if (e->slot == slot)
                return e;
        return nullptr;
    }
    void Start(uint32_t slot) {
        const uint32_t icon = CrSlotDownloadIcon(slot);
        // A slot without an icon, or one already listed, is ignored, so a repeated start adds
        // nothing.
        if (icon == kNoIcon || Find(slot))
            return;
        if (ListEmpty(&entries))
            FrFade(FrGetChild(frame, kCrDownloadCaption), 0, 1.0f, kFadeSeconds, 0);
        auto* e = static_cast<CrDownloadEntry*>(MEM_ALLOC(sizeof(CrDownloadEntry), 0));
        *e = {};
        e->slot = slot;
        ListLinkConstruct(&e->link, int32_t(offsetof(CrDownloadEntry, link)));
        ListInsert(&entries, e, kListBefore, nullptr);
        // A finished icon of this slot may still be fading out under the same id. It is destroyed
        // so that the new icon is the only child with that id.
        if (HFrame old = FrGetChild(frame, int32_t(slot) + 1))
            FrDestroy(old);
        const FrCodePair image = {uintptr_t(s_icons), icon};
        // With no image list, the image control is created without a parameter.
        HFrame view = FrCreate(frame, 0, int32_t(slot) + 1, CtlImageListProc, s_icons ? uintptr_t(&image) : 0,
                               nullptr);
        FrFade(view, 0, 1.0f, kFadeSeconds, kFrFadeFromStart);
        Arrange();
        // Puts the new icon at its starting x before the first slide.
        Place(*e);
    }
    void Finish(uint32_t slot) {
        CrDownloadEntry* e = Find(slot);
        if (!e)
            return;
        // The icon fades out and destroys itself. The entry is removed at once, so CrDownloadIconX
        // reports false from this point.
        if (HFrame view = FrGetChild(frame, int32_t(slot) + 1))
            FrFade(view, 1.0f, 0, kFadeSeconds, kFrFadeDestroy);
        ListUnlink(&e->link);
        MemFree(e);
        // The icons that remain get new targets, one step further left for each entry that was
        // before this one.
        Arrange();
        if (ListEmpty(&entries))
            FrFade(FrGetChild(frame, kCrDownloadCaption), 1.0f, 0, kFadeSeconds, 0);
    }
    // Each icon heads for its place in the row from wherever it is now; a
    // new one comes out from under the caption's start.
    void Arrange() {
        Vec2 caption = {};
        if (HFrame text = FrGetChild(frame, kCrDownloadCaption))
            FrGetMeasuredSize(&caption, text);
        uint32_t k = 0;
        for (CrDownloadEntry* e = ListFirstAs<CrDownloadEntry>(&entries); e;
             e = ListNextAs<CrDownloadEntry>(&entries, e), ++k) {
            // Starting from the current x keeps an icon that is mid-slide moving on from where it
            // is, instead of jumping.
            e->startX = CurrentX(*e);
            // For a caption 100 wide, the entry with k = 2 aims at 100 + 4 + 28 * 2 = 160.
            e->targetX = caption.x + kCrDownloadGap + kCrDownloadIconStep * float(k);
            e->progress = 0;
        }
    }
    void Slide(float dt) {
        for (CrDownloadEntry* e = ListFirstAs<CrDownloadEntry>(&entries); e;
             e = ListNextAs<CrDownloadEntry>(&entries, e)) {
            // progress grows by the frame's seconds and is capped at 1, so each slide takes one
            // second whatever its distance.
            e->progress = e->progress + dt < 1.0f ? e->progress + dt : 1.0f;
            Place(*e);
        }
    }
    void Place(const CrDownloadEntry& e) {
        if (HFrame view = FrGetChild(frame, int32_t(e.slot) + 1))
            FrSetRect(view, {CurrentX(e), 0}, {kCrDownloadIconSize, kCrDownloadIconSize});
    }

    List entries;
};

void MakeIcons() {
    // Fires if the icons are made twice without a FreeIcons call in between.
    if (s_iconsMade)
        AssertFail("", kSource, __LINE__);
    s_iconsMade = true;
    wchar_t name[4];
    FileIdToName(kIconsFile, name);
    // Cuts 32 x 32 cells from the 128 x 64 texture, four to a row in two rows, which gives eight
    // images.
    s_icons = FrImageListCreateFromTexture(IMG_FORMAT_ARGB_8888, 0, 0, {32, 32}, {128, 64}, name, 8);
}

void FreeIcons() {
    // Clears the flag so the next first use can make the list again.
    HandleCloseIfSet(s_icons);
    s_icons = nullptr;
    s_iconsMade = false;
}

}  // namespace

uintptr_t CrDownloadProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        MakeIcons();
        return 0;
    case kFrCodeLastFrame.code:
        FreeIcons();
        return 0;
    case kCrDownloadStart.code:
    case kCrDownloadFinish.code:
        // Slots come from the doll's table of the outfit: above 8 is a
        // slot of no outfit.
        if (w >= kCrSlotCount) {
            LogPrintfA(2, "CrDownloadProc(): equipment slot %u is not 0-8; ignored", FrWParam(kCrDownloadStart, w));
            return 0;
        }
        if (m->code == kCrDownloadStart.code)
            UiCtlInstanceGetObject<CDownload>(m)->Start(FrWParam(kCrDownloadStart, w));
        else
            UiCtlInstanceGetObject<CDownload>(m)->Finish(FrWParam(kCrDownloadFinish, w));
        return 0;
    default:
        break;
    }
    // Unhandled control codes are answered with 0. The rest go to the CDownload instance wrapper.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CDownload>(m, w, l);
}

bool CrDownloadIconX(HFrame indicator, uint32_t equipSlot, float* x) {
    ASSERT(x);
    HFrame view = FrGetChild(indicator, int32_t(equipSlot) + 1);
    // An icon that is fading out after Finish counts as gone.
    if (!view || FrIsDestroying(view))
        return false;
    Vec2 at = {};
    FrGetPlacementInfo(view, &at, nullptr, nullptr, nullptr);
    *x = at.x;
    return true;
}
