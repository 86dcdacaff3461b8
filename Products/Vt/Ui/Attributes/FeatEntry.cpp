/*
 * Builds one row of the ranking from an MsCliFeatEntry passed at creation. Indexes 0 to 2 get a
 * rank picture and later indexes a 1-based position text; each row also shows a fixed-width score
 * and the name, all in a font chosen by index. OnMeasure and OnSizeChanged share the same column
 * widths, and OnPaint adds a stripe to alternate rows. When the entry's value is set, the row
 * carries a FeatDetailProc tooltip fed with the entry's a, b and index. The three-picture list is
 * shared by every row and is held between the first-use and last-frame messages.
 */
#include "FeatBoard.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GrBuild.h"
#include "Handle.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include "UiArt.h"

// One ranked entry: a picture for the first three places, else the
// position; the score and the name. Even places are striped.

namespace {

constexpr uint32_t kPicturesFile = 193161;
constexpr uint32_t kTextPosition = 27505, kTextNumber = 4;
constexpr uint32_t kColour = 0xFFF0F0F0, kStripe = 0x20FFFFFF;
constexpr uint32_t kLineFont = 9;
constexpr uint32_t kPictureCount = 3;

HFrameImageList s_pictures;

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CFeatEntryFrame : public UiClassWindow {
public:
    // The zero-based index picks picture or number, the font, the picture size and the striping.
    uint32_t position = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* e = reinterpret_cast<const MsCliFeatEntry*>(create[0]);
        ASSERT(e);
        position = e->index;
        // Index 2 gets the third picture, while index 3 shows the text 4.
        if (position < kPictureCount) {
            FrCodePair pair = {uintptr_t(s_pictures), position};
            FrCreate(frame, 0, kFeatEntryChildPicture, CtlImageListProc, s_pictures ? uintptr_t(&pair) : 0, nullptr);
        } else {
            FrCreate(frame, 0x84300, kFeatEntryChildNumber, CtlTextProc,
                     uintptr_t(TextEncodeStringArgs(kTextPosition, 1, position + 1, 0)), nullptr);
        }
        FrCreate(frame, 0x84300, kFeatEntryChildScore, CtlTextProc,
                 uintptr_t(TextEncodeStringArgs(kTextNumber, 1, e->number, 0)), nullptr);
        HFrame name = FrCreate(frame, 0x84300, kFeatEntryChildName, CtlTextProc, 0, nullptr);
        CtlTextSetPlainText(name, e->text ? e->text : L"");
        // Only the children that exist get colour and font. On picture rows there is no number
        // child, so it is skipped.
        for (int32_t id : {kFeatEntryChildNumber, kFeatEntryChildScore, kFeatEntryChildName})
            if (HFrame text = Live(frame, id)) {
                uint32_t colour = kColour;
                FrSend(text, kCtlTextSetColour, &colour);
                FrSetFont(text, FeatEntryFontId(position));
            }
        // A zero value means no tooltip. The three words are read back by FeatDetail's frame as
        // its entry lookup arguments.
        if (e->value) {
            const uint32_t data[3] = {e->a, e->b, e->index};
            FrSetTip(frame, 0, FeatDetailProc, data, sizeof data);
        }
    }
    void OnQueryInsets(float* insets) override {
        if (insets)
            insets[0] = 20, insets[1] = 4, insets[2] = 20, insets[3] = 4;
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // Rows with an odd index, and paints without layer bit 0, draw nothing, so indexes 0, 2
        // and 4 carry the stripe.
        if (!paint || !(paint->layers & 1) || position % 2)
            return;
        HGrMaterial solid = GrBuildSolidMaterial(kStripe, 0x3e0, 0x12);
        // The stripe runs under the whole row, insets included.
        FrAddModel(frame, UiArtFrameRect(frame, paint->own), solid, {1, 1}, {0, 0}, 0, nullptr);
        // A new material is built on every paint, and the local handle is closed right after the
        // model is added.
        HandleClose(solid);
    }
    // The tooltip opens towards the middle of the screen.
    void OnPlacementChanged(const FrMovedRecord*) override {
        Vec2 size = {0, 0}, root = {0, 0}, centre = {0, 0};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrGetPlacementInfo(0, nullptr, &root, nullptr, nullptr);
        FrScreenToFrame(&centre, frame, {size.x / 2, size.y / 2}, 0);
        // The row's centre is compared with half the root's width: to the right of it the tip uses
        // placement 2, 4, and otherwise 4, 2.
        if (centre.x > root.x / 2)
            FrSetTipPlacement(frame, 2, 4, {0, 0});
        else
            FrSetTipPlacement(frame, 4, 2, {0, 0});
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame picture = Live(frame, kFeatEntryChildPicture)) {
            const float s = FeatEntryRankImageSize(position);
            FrRect copy = rect;
            // The picture is centred in a 40-unit column. A 32-unit picture is inset by 4, and the
            // column then takes max(32 + 4, 44) = 44 from the rect.
            FrRectInset(kFrDockLeft, &copy, (40 - s) / 2);
            FrDockSize fixed = {kFrDockWidthFixed | kFrDockHeightFixed, s, s, 0, 0, 0, 0};
            FrDock(picture, 6, &copy, &fixed);
            FrRectInset(kFrDockLeft, &rect, std::max(s + 4, 44.0f));
        }
        // Number and score get fixed widths of 40 and 90, each followed by a 4-unit gap, and the
        // name takes what is left. On picture rows the absent number costs no width.
        for (const auto& [id, width] : {std::pair{kFeatEntryChildNumber, 40.0f}, std::pair{kFeatEntryChildScore, 90.0f}})
            if (HFrame text = Live(frame, id)) {
                FrDockSize fixed = {kFrDockWidthFixed, width, 0, 0, 0, 0, 0};
                FrDock(text, 0x86, &rect, &fixed);
                FrRectInset(kFrDockLeft, &rect, 4);
            }
        if (HFrame name = Live(frame, kFeatEntryChildName))
            FrDock(name, 0x22, &rect, nullptr);
    }
    // Reports the sum of the column widths, never less than the available width, and the tallest
    // of the font, the picture and the texts.
    void OnMeasure(const FrMeasureRecord* m) override {
        // Height starts at the line font's height, so a row whose children are all missing is
        // still one line tall.
        float width = 0, height = FrFontGetHeight(kLineFont);
        if (Live(frame, kFeatEntryChildPicture)) {
            const float s = FeatEntryRankImageSize(position);
            width += std::max(s + 4, 44.0f);
            height = std::max(height, s);
        }
        // These widths are the layout widths plus their gaps (44 = 40 + 4, 94 = 90 + 4), and the
        // name adds its measured width. They must change together with OnSizeChanged.
        for (const auto& [id, w] : {std::pair{kFeatEntryChildNumber, 44.0f}, std::pair{kFeatEntryChildScore, 94.0f},
                                    std::pair{kFeatEntryChildName, 0.0f}})
            if (HFrame text = Live(frame, id)) {
                Vec2 size = {0, 0};
                FrMeasure(&size, text, {0, 0});
                width += w ? w : size.x;
                height = std::max(height, size.y);
            }
        *m->size = {std::max(width, m->availableWidth), height};
    }
};

}  // namespace

uintptr_t FeatEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        // Follows the same first-use and last-frame pattern as the detail tooltip's list, here
        // with three pictures for indexes 0 to 2.
        ASSERT(!s_pictures);
        wchar_t name[4];
        FileIdToName(kPicturesFile, name);
        s_pictures = FrImageListCreateFromTexture(17, 7, 0, {32, 32}, {128, 32}, name, kPictureCount);
        return 0;
    }
    case kFrCodeLastFrame.code:
        if (s_pictures)
            HandleClose(s_pictures);
        s_pictures = nullptr;
        return 0;
    default:
        // Codes at or above kFrFirstControlCode stop here with 0.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CFeatEntryFrame>(m, w, l);
    }
}
