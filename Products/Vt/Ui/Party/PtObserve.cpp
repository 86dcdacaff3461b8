/*
 * Builds observer mode's party panel. CPtObserve holds a CPtObserveSwitch, a row of party buttons,
 * on top, and below it a scroll view with the chosen party's roster, which is replaced whenever
 * the choice changes. The switch makes one checkbox-style CPtObserveButton per observed party and
 * keeps the current one checked. On a party change or a menu click it notifies the panel, which
 * rebuilds its roster or passes the menu request up. A choice made from the menu comes back down
 * through kPtObserveChoose, which moves the switch's check and rebuilds. The button art lists in
 * s_art are shared by all buttons; they are loaded at first use and closed at the last frame.
 */
#include "Array.h"
#include "ConstColor.h"
#include "ConstGuild.h"
#include "CtlButton.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GrBuild.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "FrModel.h"
#include "PtLocal.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include "UiArt.h"
#include <cstring>

// Observer mode's party panel: a row of buttons, one per observed party,
// and a menu button; below them the roster of the chosen party. A party's
// button has the child id handle + 1, the menu button id 0.

namespace {

// kSwitch and kMenuButton share 0 but are ids under different parents, the panel and the switch.
constexpr int32_t kSwitch = 0, kRosterView = 1, kMenuButton = 0;
constexpr uint32_t kPartyButtonStyle = 0x850000, kMenuButtonStyle = 0x1000000;
constexpr uint32_t kMenuTip = 1234;
// Buttons are kSide squares. kGap separates party buttons, kMenuGap comes before the menu button,
// kLineStep moves to the next line, and kRosterGap lies between the switch and the roster.
constexpr float kSide = 24, kGap = 1, kMenuGap = 8, kLineStep = 25, kRosterGap = 8;

struct ObserveArt {
    // Shared by every button. A list stays null when its file gives no texture, and OnPaint then
    // falls back to the material alone.
    HFrameImageList frames = nullptr, glow = nullptr;
};
ObserveArt s_art;

void SetTip(HFrame button, const uint16_t* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    // The size covers the terminator: 5 characters give (5 + 1) * 2 = 12 bytes.
    FrSetTip(button, 0, UiTipTextProc, text, (n + 1) * sizeof(uint16_t));
    FrSetTipPlacement(button, 8, 1, {0, 0});
}

// The party button's face: a solid base in the team's tint with the
// party's emblem over it. Textures the files do not give are left out.
HGrMaterial ButtonMaterial(uint32_t team, const uint32_t* tabard) {
    HGrTexture emblem = nullptr;
    if (tabard) {
        // A zero emblem file id leaves the emblem out.
        if (const uint32_t file = *ConstGuildTabardEmblem(tabard[5])) {
            wchar_t name[8] = {};
            FileIdToName(file, name);
            if ((emblem = GrTextureLoad(name, 0x50)) != nullptr) {
                // Level 0 is removed twice, dropping the first two levels before unpacking.
                GrTextureRemoveLevel(emblem, 0);
                GrTextureRemoveLevel(emblem, 0);
                GrTextureUnpack(emblem, 1);
            }
        }
    }
    static const uint8_t kBase[4] = {0, 0, 255, 255};
    uint32_t baseColour;
    // The packed value takes the bytes in memory order, so it follows the machine's byte order.
    memcpy(&baseColour, kBase, 4);
    HGrTexture base = GrBuildSolidTexture(baseColour, 0x50);
    // A team of 0 takes tint 7.
    const ConstColor::CTint* tint = ConstColorTeamTint(team ? team : 7);
    // The first tint component is lowered by 0.3 for the base and raised by 0.6 for the emblem;
    // the other components apply unchanged.
    if (base)
        GrTextureAdjustColor(base, tint->t[0] - 0.3f, tint->t[1], tint->t[2], tint->t[3], tint->t[4]);
    if (emblem)
        GrTextureAdjustColor(emblem, tint->t[0] + 0.6f, tint->t[1], tint->t[2], tint->t[3], tint->t[4]);
    const HGrTexture textures[2] = {base, emblem};
    static const uint32_t kOps[2] = {7, 7}, kStages[2] = {18, 18};
    // Without a base no material is made, even if the emblem loaded; a base alone gives a
    // one-stage material.
    HGrMaterial material =
        base ? GrMaterialCreate(emblem ? 2 : 1, textures, kOps, kStages, nullptr, nullptr, 992, 0) : nullptr;
    // Both textures are closed here in every case; the caller owns the returned material.
    HandleCloseIfSet(base);
    HandleCloseIfSet(emblem);
    return material;
}

// ---- switch ----

class CPtObserveSwitch : public UiClassWindow {
public:
    // Handle of the checked party, 0 when there is none; its button's child id is current + 1.
    uint32_t current = 0;

    void OnCreate(const uintptr_t*) override {
        const PtServices* s = PtGetServices();
        Array<uint32_t> ids;
        s->listObserved(&ids);
        uint32_t first = 0;
        for (uint32_t id : ids) {
            // Handles of 0 or at least 0x7FFFFFFF are skipped, which keeps handle + 1 a positive
            // id distinct from the menu button's 0.
            const uint32_t handle = s->observedParty(id);
            // The list and the handles come from the map's team table.
            if (!handle || handle >= 0x7FFFFFFF)
                continue;
            HFrame button = FrCreate(frame, kPartyButtonStyle, int32_t(handle + 1), PtObserveButtonProc, 0, nullptr);
            FrSend(button, kPtObserveSetParty, handle);
            SetTip(button, PtGetInstancePartyName(handle));
            // The first valid party becomes current.
            if (!first)
                first = handle;
        }
        ids.Free();
        if (first)
            MakeCurrent(first);
        // Created after every party button.
        HFrame menu = FrCreate(frame, kMenuButtonStyle, kMenuButton, PtObserveButtonProc, 0, nullptr);
        SetTip(menu, TextEncodeString(kMenuTip));
    }

    void MakeCurrent(uint32_t party) {
        if (party == current)
            return;
        // Unchecks and lowers the old button, then checks and raises the new one; either button
        // may be missing.
        if (HFrame old = current ? FrGetChild(frame, int32_t(current + 1)) : 0) {
            FrSend(old, kCtlBtnSetChecked, 0);
            FrSetPriority(old, 0);
        }
        current = party;
        if (HFrame now = FrGetChild(frame, int32_t(party + 1))) {
            FrSend(now, kCtlBtnSetChecked, 1);
            FrSetPriority(now, 1);
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kMenuButton) {
            if (n->code != kCtlBtnNotifyClicked.code)
                return;
            Vec2 position = {0, 0}, size = {0, 0}, screen = {0, 0};
            FrGetPlacementInfo(n->frame, &position, &size, nullptr, nullptr);
            FrScreenToFrame(&screen, n->frame, {0, 0}, 0);
            // The menu record holds the button's screen origin, that origin plus its size, and the
            // current party.
            const PtObserveMenu menu = {uint32_t(screen.x), uint32_t(screen.y), uint32_t(screen.x + size.x),
                                        uint32_t(screen.y + size.y), current};
            FrNotify(frame, kPtObserveNotifyMenu, &menu);
            return;
        }
        // A check change or a click on a party button picks that party.
        if (n->code != kCtlBtnNotifyChecked.code && n->code != kCtlBtnNotifyClicked.code)
            return;
        // Child id minus 1 gives the handle back.
        const uint32_t party = uint32_t(n->childId - 1);
        if (party == current) {
            // The current button stays pressed.
            FrSend(n->frame, kCtlBtnSetChecked, 1);
            return;
        }
        MakeCurrent(party);
        FrNotify(frame, kPtObserveNotifyParty, party);
    }

    // Left to right from the first line, a wider gap before the menu
    // button; a full line goes on 25 units further.
    template <class Place>
    float Walk(float width, float height, Place place) const {
        // Starts on the line at height - kSide. With width 60, two buttons sit at x 0 and 25; the
        // next x, 50, exceeds 36, so the third wraps to x 0 and y + 25.
        float x = 0, y = height - kSide, widest = 0;
        for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
             child = FrGetChildByOrder(frame, kFrNextChild, child)) {
            place(child, x, y);
            x += kSide;
            widest = x > widest ? x : widest;
            HFrame next = FrGetChildByOrder(frame, kFrNextChild, child);
            if (!next)
                break;
            x += FrGetChildId(next) == kMenuButton ? kMenuGap : kGap;
            // Wraps when the next button would reach past width - kSide.
            if (x > width - kSide) {
                x = 0;
                y += kLineStep;
            }
        }
        return widest;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        Walk(r->clientWidth, r->clientHeight, [](HFrame child, float x, float y) {
            FrSetRect(child, {x, y}, {kSide, kSide});
        });
    }
    void Measure(const FrMeasureRecord* r) {
        uint32_t lines = 1;
        float lastY = 0;
        // A width of zero or less counts as unlimited, so all buttons fit one line.
        const float width = r->availableWidth > 0 ? r->availableWidth : 1e9f;
        const float widest = Walk(width, kSide, [&](HFrame, float, float y) {
            if (y != lastY) {
                lastY = y;
                ++lines;
            }
        });
        *r->size = {widest, kSide + kLineStep * float(lines - 1)};
    }
};

// ---- button ----

class CPtObserveButton : public UiClassWindow {
public:
    uint32_t party = 0;
    HGrMaterial material = nullptr;

    // The button owns its material and closes it on destruction or when the party changes.
    ~CPtObserveButton() { HandleCloseIfSet(material); }
    void SetParty(uint32_t handle) {
        party = handle;
        HandleCloseIfSet(material);
        const PtServices* s = PtGetServices();
        material = ButtonMaterial(s->agentTeam(handle), s->observedTabard(handle));
        FrClearContent(frame);
    }

    bool Checked() const {
        uint32_t checked = 0;
        FrSend(frame, kCtlBtnGetChecked, {}, &checked);
        return checked != 0;
    }
    bool Pressed() const {
        uint32_t pressed = 0;
        FrSend(frame, kCtlBtnGetPressed, {}, &pressed);
        return pressed != 0;
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // The art covers the whole button, its insets included.
        FrRect rect = UiArtFrameRect(frame, paint->own);
        // A checked button's art grows 4 units on every side.
        if (Checked())
            rect = {rect.x0 - 4, rect.y0 - 4, rect.x1 + 4, rect.y1 + 4};
        const bool over = FrIsMouseOver(frame) != 0;
        // Without frame art only a party button's material is drawn; the menu button shows nothing
        // and no glow is added.
        if (!s_art.frames) {
            if (material && FrGetChildId(frame) != kMenuButton)
                FrAddModel(frame, rect, material, {1, -1}, {0, 1}, 0, nullptr);
            return;
        }
        if (FrGetChildId(frame) == kMenuButton) {
            // The menu button uses images 4 and 5 of the same list.
            FrAddImageListImage(frame, rect, s_art.frames, Pressed() ? 5 : 4, 0, nullptr);
        } else {
            if (material)
                FrAddModel(frame, rect, material, {1, -1}, {0, 1}, 0, nullptr);
            // Image 1 when checked. Otherwise image 2 while pressed, unless style 0x10000 is set;
            // failing both, 3 under the mouse, else 0.
            uint32_t image = 2;
            if (Checked())
                image = 1;
            else if (FrTestStyle(frame, 0x10000) || !Pressed())
                image = over ? 3 : 0;
            FrAddImageListImage(frame, rect, s_art.frames, image, 1, nullptr);
        }
        if (over && s_art.glow)
            FrAddImageListImage(frame, rect, s_art.glow, 0, 8, nullptr);
    }
    void OnQueryInsets(float* insets) override {
        if (FrGetChildId(frame) == kMenuButton)
            return;
        // Party buttons take 2 on each side; checked or pressed moves one unit from index 3 to
        // index 1.
        insets[0] = insets[1] = insets[2] = insets[3] = 2;
        if (Checked() || Pressed())
            insets[3] -= 1, insets[1] += 1;
    }
};

// ---- panel ----

class CPtObserve : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The switch picks its first party during creation, so the panel can ask for it straight
        // away.
        HFrame sw = FrCreate(frame, 0x300, kSwitch, PtObserveSwitchProc, 0, nullptr);
        const uint32_t party = FrAsk(sw, kPtObserveGetCurrent);
        // With no observed party no roster view is made.
        if (party)
            Rebuild(party);
    }
    void Rebuild(uint32_t party) {
        ASSERT(party);
        // Each rebuild replaces the view, so the roster starts fresh for the new party.
        if (HFrame old = FrGetChild(frame, kRosterView))
            FrDestroy(old);
        const CtlViewChild content = {0x300, PtRosterProc, party};
        FrCreate(frame, 0x20300, kRosterView, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        // The parent is told on every rebuild, including the one from OnCreate and those from
        // kPtObserveChoose.
        FrNotify(frame, kPtObserveNotifyParty, party);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kSwitch) {
            // Party changes rebuild the roster; menu requests pass up unchanged.
            if (n->code == kPtObserveNotifyParty.code)
                Rebuild(FrWParam(kPtObserveNotifyParty, n));
            else if (n->code == kPtObserveNotifyMenu.code)
                FrNotify(frame, kPtObserveNotifyMenu, FrWParam(kPtObserveNotifyMenu, n));
        } else if (n->childId == kRosterView && n->code == kCtlViewNotifyResized.code) {
            // A resize is passed up only when the roster had pending changes; the ask clears them.
            if (FrSend(CtlViewGetContent(n->frame), kPtRosterTakeChanged))
                FrNotify(frame, kPtObserveNotifyResized);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // The switch is docked first, kRosterGap is cut from the top of what remains, and the view
        // takes the rest.
        FrDock(FrGetChild(frame, kSwitch), 276, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, kRosterGap);
        if (HFrame view = FrGetChild(frame, kRosterView))
            FrDock(view, 96, &rect, nullptr);
    }
    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        // Measures in the same order as layout, with the view's dock mode 304 in place of 96.
        FrDockMeasure(FrGetChild(frame, kSwitch), 276, &rect, &total, nullptr);
        FrRectInsetAccumulate(kFrDockTop, &rect, kRosterGap, &total);
        if (HFrame view = FrGetChild(frame, kRosterView))
            FrDockMeasure(view, 304, &rect, &total, nullptr);
        *r->size = total;
    }
    // Measures the view with no available space; gives 0 when there is no view.
    float RosterHeight() const {
        Vec2 size = {0, 0};
        if (HFrame view = FrGetChild(frame, kRosterView))
            FrMeasure(&size, view, {0, 0});
        return size.y;
    }
};

// Runs the default handler first, then lets T overwrite the measured size.
template <class T>
uintptr_t Measured(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        const uintptr_t result = UiCtlInstance<T>(m, w, l);
        UiCtlInstanceGetObject<T>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    return UiCtlInstance<T>(m, w, l);
}

}  // namespace

uintptr_t PtObserveProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kPtObserveRosterHeight.code: {
        const float height = UiCtlInstanceGetObject<CPtObserve>(m)->RosterHeight();
        if (float* out = FrLParam(kPtObserveRosterHeight, l))
            *out = height;
        // The return value truncates the height to an integer; the lparam copy keeps the fraction.
        return uintptr_t(height);
    }
    case kPtObserveChoose.code: {
        const PtObserveMenu* menu = FrWParam(kPtObserveChoose, w);
        ASSERT(menu);
        // Moves the switch's check without its party notify, then rebuilds directly.
        FrSend(FrGetChild(m->frame, kSwitch), kPtObserveSetCurrent, menu);
        UiCtlInstanceGetObject<CPtObserve>(m)->Rebuild(menu->party);
        return 0;
    }
    default: break;
    }
    return Measured<CPtObserve>(m, w, l);
}

uintptr_t PtObserveSwitchProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kPtObserveGetCurrent.code: {
        uint32_t* out = FrLParam(kPtObserveGetCurrent, l);
        ASSERT(out);
        *out = UiCtlInstanceGetObject<CPtObserveSwitch>(m)->current;
        return 0;
    }
    case kPtObserveSetCurrent.code: {
        const PtObserveMenu* menu = FrWParam(kPtObserveSetCurrent, w);
        ASSERT(menu);
        UiCtlInstanceGetObject<CPtObserveSwitch>(m)->MakeCurrent(menu->party);
        return 0;
    }
    default: break;
    }
    return Measured<CPtObserveSwitch>(m, w, l);
}

uintptr_t PtObserveButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->base = CtlBtnProc;
        *r->style |= kCtlBtnCheckBox;
        return 0;
    }
    case kFrCodeFirstUse.code:
        // The shared art is loaded once; a second load before kFrCodeLastFrame asserts.
        ASSERT(!s_art.frames && !s_art.glow);
        // Six cells, matching images 0 to 5 used in OnPaint.
        s_art.frames = PtImageListOver(158269, 2, 7, 18, {32, 32}, {128, 64}, 6);
        s_art.glow = PtImageListOver(152636, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
        return 0;
    case kFrCodeLastFrame.code:
        // Closing empties the pointers, so a later first use can load the art again.
        PtImageListClose(&s_art.frames);
        PtImageListClose(&s_art.glow);
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {32, 32};
        return 0;
    case kPtObserveSetParty.code:
        UiCtlInstanceGetObject<CPtObserveButton>(m)->SetParty(FrWParam(kPtObserveSetParty, w));
        return 0;
    default: break;
    }
    return UiCtlInstance<CPtObserveButton>(m, w, l);
}
