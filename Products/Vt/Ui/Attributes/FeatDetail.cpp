/*
 * Builds the tooltip for a ranked entry from three words passed at creation: data[0], a category
 * and a zero-based position, which go to MsCliGetFeatEntry to find the entry. OnCreate makes a
 * picture, a summary, a map line and one text per member name, with a bullet between each pair of
 * names. OnMeasure and OnSizeChanged then look up the same children by id, so all three must keep
 * the same id scheme. The picture list is shared by every frame of FeatDetailProc and is held from
 * the first-use message to the last-frame message.
 */
#include "FeatBoard.h"
#include "ConstMission.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrText.h"
#include "Handle.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiTip.h"
#include <algorithm>

// The tooltip of a ranked entry with details: its picture, the map, a
// summary line and the members' names, flowing onto new lines as needed.

namespace {

constexpr uint32_t kPicturesFile = 193163;
constexpr uint32_t kTextLiteral = 8, kTextSummary = 34034, kTextPosition = 27505;
constexpr uint32_t kMapFont = 8, kSummaryFont = 7;
constexpr uint32_t kPictureCount = 4;
// Names take ids from 3 upward in member order. The bullet between name id k-1 and name id k gets
// id k+7, because it is created as member index plus 10. Ids up to kLastName therefore never meet
// the bullet ids, which start at 11.
constexpr int32_t kChildPicture = 0, kChildSummary = 1, kChildMap = 2, kFirstName = 3, kLastName = 10;
constexpr float kMinTextWidth = 224, kPictureColumn = 68, kMinHeight = 96, kBullet = 7;

HFrameImageList s_pictures;

// Returns a child only while it exists and is not being torn down, so layout and measuring treat a
// dying child as absent.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}
// The bullet before name k.
int32_t BulletBefore(int32_t name) { return name + 7; }

// Each member name is a text control with one extra style bit. When the insets message carries a
// buffer, it fills all four values with 2, 4, 2, 4; every other message goes to the default
// handler.
uintptr_t FeatDetailNameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        FrCreateRecord* create = FrWParam(kFrCodePreCreate, w);
        *create->base = CtlTextProc;
        *create->style |= 0x80000;
        return 0;
    }
    if (m->code == kFrCodeInsets.code && l) {
        float* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 2, insets[1] = 4, insets[2] = 2, insets[3] = 4;
        return 0;
    }
    return FrDefProc(m, w, l);
}

// Bullets draw through UiCtlBulletProc. The insets message is answered without touching the
// buffer, so bullets keep whatever insets the caller preset.
uintptr_t FeatDetailBulletProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlBulletProc;
        return 0;
    }
    if (m->code == kFrCodeInsets.code)
        return 0;
    return FrDefProc(m, w, l);
}

class CFeatDetailFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // The three words come from the tooltip that FeatEntry sets: its a, b and index.
        const auto* data = reinterpret_cast<const uint32_t*>(create[0]);
        ASSERT(data);
        const uint32_t category = data[1], position = data[2];
        const MsCliFeatEntry* e = MsCliGetFeatEntry(data[0], category, position);
        // With no entry no child is made, so OnSizeChanged and OnMeasure find no picture or map,
        // return early and leave the size untouched.
        if (!e)
            return;
        // The count is cut to the size of the extras array. A null name is shown as an empty
        // string.
        const uint32_t members = std::min<uint32_t>(e->extraCount, kMsCliFeatExtraTexts);
        for (uint32_t i = 1; i <= members; ++i) {
            FrCreate(frame, 0x80300, int32_t(i + 2), FeatDetailNameProc,
                     uintptr_t(TextEncodeStringArgs(kTextLiteral, 7, e->extras[i - 1] ? e->extras[i - 1] : L"", 0)),
                     nullptr);
            // A bullet is made only between names. With three members, bullets 11 and 12 follow
            // names 3 and 4, and name 5 gets none.
            if (i < members) {
                HFrame bullet = FrCreate(frame, 0, int32_t(i + 10), FeatDetailBulletProc, 0, nullptr);
                FrSend(bullet, kUiCtlBulletSetFirst, 1);
            }
        }
        // Positions 0 to 2 pick their own picture, and every later position shares picture 3, the
        // last of the four. A null list gives the image control a zero parameter.
        FrCodePair pair = {uintptr_t(s_pictures), std::min<uint32_t>(position, 3)};
        FrCreate(frame, 0, kChildPicture, CtlImageListProc, s_pictures ? uintptr_t(&pair) : 0, nullptr);
        const uint32_t map = MsCliGetMapId();
        // A map id outside the mission table falls back to a fixed text id instead of indexing
        // past the table.
        const uint32_t mapName =
            map < ConstMissionTable().Count() ? ConstMissionGet(map)->nameId : 100298;
        HFrame mapLine = FrCreate(frame, 0x80300, kChildMap, CtlTextProc, uintptr_t(TextEncodeString(mapName)), nullptr);
        FrSetFont(mapLine, kMapFont);
        // The summary nests three texts: the category's tab name, the 1-based position (position 4
        // shows as 5) and the entry's number.
        HFrame summary = FrCreate(
            frame, 0x80300, kChildSummary, CtlTextProc,
            uintptr_t(TextEncodeStringArgs(kTextSummary, 10, TextEncodeString(FeatCategoryTabTextId(category)), 11,
                                           TextEncodeStringArgs(kTextPosition, 1, position + 1, 0), 1, e->number, 0)),
            nullptr);
        FrSetFont(summary, kSummaryFont);
    }

    // y grows upward: names run from the top left, a name that does not fit
    // starts a new line at the left and its bullet hides.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        HFrame picture = Live(frame, kChildPicture);
        if (!picture)
            return;
        // The header is stacked from the free rect. The picture is docked on the left with a
        // 4-unit gap after it. The map and the summary are docked along the top with 2 units
        // between them, and one font height is reserved below the summary.
        FrDock(picture, 0x94, &rect, nullptr);
        FrRectInset(kFrDockLeft, &rect, 4);
        if (HFrame map = Live(frame, kChildMap))
            FrDock(map, 0x114, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, 2);
        if (HFrame summary = Live(frame, kChildSummary))
            FrDock(summary, 0x114, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
        HFrame first = Live(frame, kFirstName);
        if (!first)
            return;  // no members: no name rows
        const Vec2 available = {rect.x1 - rect.x0, rect.y1 - rect.y0};
        // x starts at the left of the free area and y at its top, and each row is placed below y
        // by its own height.
        float x = rect.x0, y = rect.y1;
        Vec2 p = {0, 0};
        FrMeasure(&p, first, available);
        FrSetRect(first, {x, y - p.y}, p);
        for (int32_t id = kFirstName + 1; id <= kLastName; ++id) {
            HFrame name = Live(frame, id);
            if (!name)
                break;
            HFrame bullet = Live(frame, BulletBefore(id));
            ASSERT(bullet);  // made with every name after the first
            // x moves past the previous name plus a 2-unit gap. The 9 tested next is the 7-unit
            // bullet plus its own 2-unit gap, and it counts even when the name ends up wrapping.
            x += p.x + 2;
            Vec2 n = {0, 0};
            FrMeasure(&n, name, available);
            if (n.x + x + 9 > rect.x1) {
                y -= n.y;
                x = rect.x0;
                FrShow(bullet, 0);
            } else {
                FrShow(bullet, 1);
                // The bullet is centred on the previous name's row. With p.y 16 and y 100 it
                // starts at 100 + 1 - 16 + 4.5 = 89.5, a 7-unit square inside the row from 84 to
                // 100.
                FrSetRect(bullet, {x, y + 1 - p.y + (p.y - kBullet) / 2}, {kBullet, kBullet});
                x += 9;
            }
            FrSetRect(name, {x, y - n.y}, n);
            // The next bullet is centred against this name's height.
            p = n;
        }
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        HFrame map = Live(frame, kChildMap);
        if (!map)
            return;
        Vec2 mapSize = {0, 0}, summarySize = {0, 0};
        FrMeasure(&mapSize, map, {0, 0});
        if (HFrame summary = Live(frame, kChildSummary))
            FrMeasure(&summarySize, summary, {0, 0});
        // The text column is as wide as the widest of the map, the summary and the 224 minimum.
        // The 68-unit picture column is added to it only in the final size.
        const float w = std::max({mapSize.x, kMinTextWidth, summarySize.x});
        const float header = FrGetFontHeight(frame) + mapSize.y + summarySize.y + 2;
        // rest counts down from the available height: each wrapped row subtracts its height, and
        // the last row's height is added once. Example: a header of 40, two wraps of 16 and a last
        // row of 16 give 40 + 32 + 16 = 88, which the 96 minimum then raises.
        float rest = m->availableHeight - header;
        float last = 0;
        if (HFrame first = Live(frame, kFirstName)) {
            Vec2 f = {0, 0};
            FrMeasure(&f, first, {w, 0});
            float x = f.x + 2;
            last = f.y;
            for (int32_t id = kFirstName + 1; id <= kLastName; ++id) {
                HFrame name = Live(frame, id);
                if (!name)
                    break;
                Vec2 n = {0, 0};
                FrMeasure(&n, name, {0, 0});
                float d = x + 9;
                if (n.x + x + 9 > w) {
                    rest -= n.y;
                    d = 0;
                }
                // d is where this name starts after its bullet, or 0 after a wrap, matching the x
                // steps in OnSizeChanged.
                x = n.x + d + 2;
                last = n.y;
            }
        }
        *m->size = {w + kPictureColumn, std::max(kMinHeight, m->availableHeight - rest + last)};
    }
};

}  // namespace

uintptr_t FeatDetailProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: FrAnswerTipProc(m, w); return 0;
    case kFrCodeFirstUse.code: {
        // The list is made once, and the assert catches a second first-use while a list is still
        // held.
        ASSERT(!s_pictures);
        wchar_t name[4];
        FileIdToName(kPicturesFile, name);
        s_pictures = FrImageListCreateFromTexture(2, 7, 0, {64, 96}, {256, 128}, name, kPictureCount);
        return 0;
    }
    case kFrCodeLastFrame.code:
        // Clearing the shared pointer lets a later first-use build the list again without tripping
        // the assert.
        if (s_pictures)
            HandleClose(s_pictures);
        s_pictures = nullptr;
        return 0;
    default:
        // Codes at or above kFrFirstControlCode are answered with 0 here and never reach the frame
        // object.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CFeatDetailFrame>(m, w, l);
    }
}
