/*
 * Each visibility toggle is a window holding a drop menu, and the menu's face and entry icons are
 * drawn from three image lists shared by all toggles. A toggle reads the character's visibility
 * word through InvGetServices, and InvVisibilityCurrentOption maps that word to an option value,
 * which the menu shows as its image. Opening the menu adds the kind's four entries, and choosing
 * one calls setVisibility unless the choice is already current. Feature-flag broadcasts update the
 * menu image and the tooltip. The shared lists are created by the first frame of the face or entry
 * procedure and released by the last one.
 */
#include "FrCodes.h"
#include "InvBag.h"
#include "Array.h"
#include "ChCli.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrTip.h"
#include "Handle.h"
#include "InvLocal.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiDrop.h"
#include "UiTip.h"
#include <iterator>

// The visibility toggles of the equipment pane: each owns two bits of the
// character's visibility word (cape, helm, costume 1, costume 2) and offers
// four options as a drop menu. A pick goes to the server as the kind's bits
// with the kind's mask; the menu follows the word when the server changes it.

namespace {

// Equals the number of option values (0 to 6) and also stands for no matching option.
constexpr uint32_t kNoOption = 7;
// Returned for an option that has no picture; Picture then draws nothing.
constexpr uint32_t kNoImage = 4;
constexpr uint32_t kNoText = 100298;

// Value indexes kOptionTexts and kOptionImages, and bits is compared only under the kind's mask.
struct Option {
    uint32_t value;
    uint32_t bits;
};
struct KindRow {
    uint32_t mask;
    Option options[4];
    uint32_t title;
};
// The first option of a kind is all bits: only the kind's mask of it counts.
constexpr KindRow kKinds[kInvVisibilityKinds] = {
    {0x03, {{0, 0x03}, {2, 0x01}, {5, 0x02}, {6, 0x00}}, 810},
    {0x0C, {{0, 0x0C}, {2, 0x04}, {4, 0x08}, {3, 0x00}}, 811},
    {0x30, {{1, 0x30}, {2, 0x10}, {4, 0x20}, {3, 0x00}}, 89052},
    {0xC0, {{1, 0xC0}, {2, 0x40}, {4, 0x80}, {3, 0x00}}, 89053},
};
// Indexed by option value; any value of 7 or more gets kNoText.
constexpr uint32_t kOptionTexts[] = {812, 89054, 813, 816, 814, 815, 817};
// Several options share a picture, for example values 4 and 5 both use image 2.
constexpr uint32_t kOptionImages[] = {0, 0, 1, 3, 2, 2, 3};
static_assert(std::size(kOptionTexts) == kNoOption && std::size(kOptionImages) == kNoOption);

// The three pictures of the toggles: the eight option images (four, each
// plain and lit), the button's two backgrounds and its highlight. They live
// while any toggle face or entry icon does.
HFrameImageList s_options = nullptr, s_backgrounds = nullptr, s_highlight = nullptr;

HFrameImageList MakeList(uint32_t file, uint32_t format, uint32_t stageOp, uint32_t flags, ImgSize cell, ImgSize page,
                         uint32_t count) {
    // FileIdToName writes the texture file's name into this 16-character buffer.
    wchar_t name[16];
    FileIdToName(file, name);
    return FrImageListCreateFromTexture(format, stageOp, flags, cell, page, name, count);
}

uint32_t OptionText(uint32_t value) { return value < kNoOption ? kOptionTexts[value] : kNoText; }

// Draws what the toggle's button or an entry asks for; false for nothing.
bool Picture(uint32_t kind, uint32_t option, HFrameImageList* list, uint32_t* image) {
    // Kinds 1 and 2 use the background list (image 1 for kind 1, image 0 for kind 2), kind 3 uses
    // the highlight, and kinds 4 and 5 use the option pictures.
    switch (kind) {
    case 1:
    case 2:
        *list = s_backgrounds, *image = kind == 1 ? 1 : 0;
        break;
    case 3:
        *list = s_highlight, *image = 0;
        break;
    case 4:
    case 5: {
        const uint32_t shown = InvVisibilityOptionImage(option);
        if (shown == kNoImage)
            return false;
        *list = s_options, *image = shown * 2 + (kind == 4 ? 1 : 0);
        break;
    }
    default:
        return false;
    }
    // The lists exist only while a face or entry frame counts as a user, so drawing at any other
    // time fails here.
    ASSERT(*list);
    return true;
}

uintptr_t FaceProc(const FrMessage* m, uintptr_t w, uintptr_t l);

class CInvVisibilityTip : public UiTipSource {
public:
    uint32_t kind = 0;
    const uint16_t* GetText() override {
        // The option comes from the services' current word, and its text fills argument 10 of the
        // kind's title.
        const uint32_t option = InvVisibilityCurrentOption(kind, InvGetServices().visibilityFlags());
        return TextEncodeStringArgs(kKinds[kind].title, 10, TextEncodeString(OptionText(option)), 0);
    }
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        if (code != kChCliEventFeatureFlags.code)
            return 0;
        const ChCliFeatureFlagsEvent* e = FrWParam(kChCliEventFeatureFlags, wparam);
        // Returns 1 only for a feature-flag event whose cleared bits touch this kind's mask, and 0
        // for anything else.
        return e && (e->cleared & kKinds[kind].mask) ? 1 : 0;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override { codes->Add(kChCliEventFeatureFlags.code); }
};
// The base comes first so that MakeTip can cast the record it receives back to a TipRecord.
struct TipRecord {
    UiTipSourceRecord base;
    uint32_t kind;
};
UiTipSource* MakeTip(const UiTipSourceRecord* record) {
    auto* tip = new CInvVisibilityTip;
    tip->kind = reinterpret_cast<const TipRecord*>(record)->kind;
    return tip;
}

class CInvVisibilityStatus : public UiClassWindow {
public:
    uint32_t kind = 0;

    HFrame Menu() const { return FrGetChild(frame, 0); }
    uint32_t Current() const { return InvVisibilityCurrentOption(kind, InvGetServices().visibilityFlags()); }

    void OnCreate(const uintptr_t* create) override {
        // The kind comes from the first creation word and indexes kKinds, hence the range check.
        kind = uint32_t(create[0]);
        ASSERT(kind < kInvVisibilityKinds);
        const UiDropMenuCreate menu = {FaceProc, 0};
        HFrame drop = FrCreate(frame, 0x280, 0, UiCtlDropMenuProc, uintptr_t(&menu), nullptr);
        // The menu image is set to the current option value.
        FrSend(drop, kUiDropMenuSetImage, Current());
        // Registering makes feature-flag broadcasts reach InvVisibilityStatusProc, which forwards
        // them to OnFlagsChanged.
        FrRegisterBroadcast(frame, kChCliEventFeatureFlags.code);
        // The tip is attached only when the drop menu reports a button.
        if (HFrame button = FrAsk(drop, kUiDropMenuGetButton)) {
            const TipRecord tip = {{MakeTip}, kind};
            FrSetTip(button, 0, UiTipSourceProc, &tip, sizeof tip);
        }
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only notifications from the drop menu, child 0, are handled.
        if (n->childId != 0)
            return;
        const KindRow& row = kKinds[kind];
        if (n->code == kUiDropMenuNotifyOpened.code) {
            // The four entries are added each time the menu opens, and each entry's user word is
            // its option value, which its icon draws from.
            for (const Option& o : row.options) {
                const UiDropMenuItem item = {o.value, nullptr, InvVisibilityEntryProc, o.value,
                                             TextEncodeString(OptionText(o.value))};
                FrSend(Menu(), kUiDropMenuAdd, &item);
            }
        } else if (n->code == kUiDropMenuNotifyChosen.code) {
            const uint32_t value = FrWParam(kUiDropMenuNotifyChosen, n);
            // Choosing the option that is already current sends nothing.
            if (value == Current())
                return;
            for (const Option& o : row.options)
                if (o.value == value) {
                    // For kind 1, value 4 sends bits 0x08 with mask 0x0C, which sets bit 3 and
                    // clears bit 2 of the word.
                    InvGetServices().setVisibility(o.bits & row.mask, row.mask);
                    return;
                }
        }
    }
    void OnFlagsChanged(const ChCliFeatureFlagsEvent* e) {
        // The event's own flags are used rather than the services' word.
        if (e && (e->cleared & kKinds[kind].mask))
            FrSend(Menu(), kUiDropMenuSetImage, InvVisibilityCurrentOption(kind, e->flags));
    }
    void OnMeasure(const FrMeasureRecord* m) override { FrMeasure(m->size, Menu(), {m->availableWidth, m->availableHeight}); }
};

}  // namespace

uint32_t InvVisibilityCurrentOption(uint32_t kind, uint32_t flags) {
    ASSERT(kind < kInvVisibilityKinds);
    const KindRow& row = kKinds[kind];
    // Each kind's four options cover all four patterns of its two bits, so a valid kind always
    // finds a match. For example, kind 2 with flags 0x26 masks to 0x20 and gives value 4.
    for (const Option& o : row.options)
        if ((o.bits & row.mask) == (flags & row.mask))
            return o.value;
    return kNoOption;
}

uint32_t InvVisibilityOptionImage(uint32_t option) { return option < kNoOption ? kOptionImages[option] : kNoImage; }

uintptr_t InvVisibilityStatusProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Flag broadcasts are handled before the control-code check and go straight to the instance's
    // object.
    if (m->code == kChCliEventFeatureFlags.code) {
        UiCtlInstanceGetObject<CInvVisibilityStatus>(m)->OnFlagsChanged(FrWParam(kChCliEventFeatureFlags, w));
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CInvVisibilityStatus>(m, w, l);
}

namespace {

// The lists live while frames of either procedure do.
uint32_t s_listUsers = 0;

// The first FirstUse from either procedure creates the three lists, and the LastFrame that brings
// the count back to zero closes them.
uintptr_t Lists(const FrMessage* m) {
    if (m->code == kFrCodeFirstUse.code && s_listUsers++ == 0) {
        ASSERT(!s_options && !s_backgrounds && !s_highlight);
        s_options = MakeList(157730, 19, 7, 18, {24, 24}, {128, 64}, 8);
        s_backgrounds = MakeList(157732, 17, 7, 18, {24, 24}, {64, 32}, 2);
        s_highlight = MakeList(152636, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
    } else if (m->code == kFrCodeLastFrame.code && --s_listUsers == 0) {
        for (HFrameImageList* list : {&s_options, &s_backgrounds, &s_highlight}) {
            // Each list is closed if set and then nulled, so the assertion before the next
            // creation holds.
            HandleCloseIfSet(*list);
            *list = nullptr;
        }
    }
    return 0;
}

// The toggle's face: a drop button drawn through its box requests, whose
// state is the current option.
uintptr_t FaceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Makes UiCtlDropButtonProc the base procedure of the face.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlDropButtonProc;
        return 0;
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return Lists(m);
    case kFrCodeBoxRequest.code: {
        auto* r = FrWParam(kFrCodeBoxRequest, w);
        HFrameImageList list = nullptr;
        uint32_t image = 0;
        // The picture follows the request's kind, with its state as the option, and the default
        // procedure still runs afterward.
        if (r && Picture(r->kind, r->state, &list, &image))
            FrAddImageListImage(m->frame, r->rect, list, image, r->layer, r->model);
        return FrDefProc(m, w, l);
    }
    default:
        return FrDefProc(m, w, l);
    }
}

}  // namespace

// An entry's icon, whose user word is its option value.
uintptr_t InvVisibilityEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return Lists(m);
    case kFrCodePaint.code: {
        auto* p = FrWParam(kFrCodePaint, w);
        // An icon without a user word counts as no option and draws nothing.
        const auto option = m->userData ? uint32_t(*m->userData) : kNoOption;
        HFrameImageList list = nullptr;
        uint32_t image = 0;
        // Only the layer with bit 0x20 draws, and it uses kind 5, the plain cell.
        if (p && (p->layers & 0x20) && Picture(5, option, &list, &image))
            FrAddImageListImage(m->frame, p->own, list, image, 5, nullptr);
        return FrDefProc(m, w, l);
    }
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {24, 24};
        return 0;
    }
    default:
        return FrDefProc(m, w, l);
    }
}
