/*
 * Implements the three cape pickers and the small controls they use. Each picker keeps its own
 * choice, builds its children in OnCreate and takes an optional starting design. Each also answers
 * the shared PickerProc protocol: Random draws a new choice, Write puts the picker's words into a
 * design, and Read loads them back. The color picker pairs a 16-hue grid with a brightness slider
 * for each target, and the pattern picker steps through patterns and their variants with arrow
 * buttons. The emblem picker lists one cell per offered emblem in two rows inside a scroll view.
 * Emblem cells and arrow buttons share image lists that are created on first use and released at
 * the last frame.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <algorithm>
#include <iterator>
#include "ConstColor.h"
#include "ConstGuild.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "CtlView.h"
#include "File.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "GmCtlColorPick.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "GuCli.h"
#include "Handle.h"
#include "ImgFmt.h"
#include "Log.h"
#include "Random.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"

// The cape designer's three pickers: colours, pattern and emblem. Each
// keeps its own words of the design, writes them into a design on request
// and tells its parent when the player changed them. Words taken from a
// guild's cape come from the server: one out of its range is logged and
// leaves the picker's own choice in place.

namespace {

constexpr uint32_t kTextEmblem = 1029, kTextBackground = 1030, kTextPattern = 1031, kTextPatternLabel = 1028;
// Each colour is a hue and a brightness level, both from 0 to 15; pickers start at level 8.
constexpr uint32_t kHues = 16, kLevels = 16, kStartLevel = 8;

// Packs a hue and a level into one design word through the color constants library.
uint32_t Compose(uint32_t hue, uint32_t level) {
    return ConstColorTabardPack(ConstColor::CTabardColor{hue, level});
}

// Fetches a child that must exist, asserting otherwise.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    ASSERT(child);
    return child;
}

// ---- Colours ------------------------------------------------------------------

constexpr int32_t kColorDesign[2] = {336, 160};
constexpr uint32_t kTopLeft = kFrFormLeft | kFrFormTop;
// Layout in the 336 by 160 design space: three target buttons across the top, the hue grid below
// on the left, and the slider to its right.
const FrFormTableRecord kColorForm[] = {
    {kTabardColorChildBackground, 0, 0, 108, 24, kTopLeft, 0, 0},
    {kTabardColorChildPattern, 114, 0, 108, 24, kTopLeft, 0, 0},
    {kTabardColorChildEmblem, 228, 0, 108, 24, kTopLeft, 0, 0},
    {kTabardColorChildGrid, 0, 30, 128, 128, kTopLeft, 0, 0},
    {kTabardColorChildBrightness, 140, 80, 196, 32, kTopLeft | kFrFormRight, 0, 0},
};

class CColorPicker : public UiClassWindow {
public:
    // By target: background, emblem, pattern.
    uint32_t hue[3] = {};
    uint32_t level[3] = {kStartLevel, kStartLevel, kStartLevel};
    // The colour that the grid and slider edit; it indexes hue and level.
    uint32_t target = kTabardTargetEmblem;

    void OnCreate(const uintptr_t* create) override {
        const auto* design = reinterpret_cast<const GuildCapeDesign*>(create[0]);
        HFrame emblem = FrCreate(frame, 0xC0000, kTabardColorChildEmblem, UiCtlButtonProc,
                                 uintptr_t(TextEncodeString(kTextEmblem)), L"BtnEmblem");
        FrSend(emblem, kCtlBtnSetChecked, 1);
        // Emblem is the target at start, matching the button created checked.
        target = kTabardTargetEmblem;
        FrCreate(frame, 0x40000, kTabardColorChildBackground, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextBackground)), L"BtnBackground");
        FrCreate(frame, 0x40000, kTabardColorChildPattern, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextPattern)),
                 L"BtnPattern");
        uint32_t colours[kHues];
        for (uint32_t i = 0; i < kHues; ++i)
            colours[i] = Compose(i, kStartLevel);
        const ColorPickParam grid = {colours, 1, 0, kHues, 4, -1};
        FrCreate(frame, 0, kTabardColorChildGrid, GmCtlColorPickProc, uintptr_t(&grid), L"ColorPick");
        HFrame slider = FrCreate(frame, 0, kTabardColorChildBrightness, UiSliderSkinProc, 0, L"Brightness");
        const CtlSliderRange range = {0, int32_t(kLevels - 1)};
        FrSend(slider, kCtlSliderSetRange, &range);
        if (design) {
            Read(design);
        } else {
            // Without a design the slider starts at level 8; otherwise Read sets it from the
            // loaded level.
            FrSend(slider, kCtlSliderSetValue, kStartLevel);
        }
        FrSetLayoutTable(frame, L"VnGuildTabardColor", kColorDesign, uint32_t(std::size(kColorForm)), kColorForm);
    }

    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {float(kColorDesign[0]), float(kColorDesign[1])}; }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kTabardColorChildBackground:
        case kTabardColorChildEmblem:
        case kTabardColorChildPattern:
            if (n->code != kCtlBtnNotifyClicked.code)
                return;
            // The button's child id is used directly as the index into hue and level, so these
            // three child ids have to lie between 0 and 2.
            target = uint32_t(n->childId);
            // The slider jumps to the new target's level and the grid redraws; no change is
            // reported, since the design itself is unchanged.
            FrSend(Live(frame, kTabardColorChildBrightness), kCtlSliderSetValue, level[target]);
            RefreshGrid();
            return;
        case kTabardColorChildBrightness:
            if (n->code != kCtlSliderNotifyChanged.code && n->code != kCtlSliderNotifyReleased.code)
                return;
            // Both moving and releasing the slider set the level, and any value above 15 is
            // clamped to 15.
            level[target] = std::min<uint32_t>(FrWParam(kCtlSliderNotifyChanged, n), kLevels - 1);
            RefreshGrid();
            FrNotify(frame, kTabardPickNotifyChanged);
            return;
        case kTabardColorChildGrid:
            // Picks outside the 16 hues are ignored.
            if (n->code != kColorPickNotifyPicked.code || n->wparam >= kHues)
                return;
            hue[target] = FrWParam(kColorPickNotifyPicked, n);
            FrNotify(frame, kTabardPickNotifyChanged);
            return;
        default:
            return;
        }
    }

    // The grid shows the current target's shades, its hue checked.
    void RefreshGrid() {
        uint32_t colours[kHues];
        for (uint32_t i = 0; i < kHues; ++i)
            colours[i] = Compose(i, level[target]);
        // The current target's hue is passed on as the checked cell.
        const ColorPickValues values = {colours, int32_t(hue[target])};
        FrSend(Live(frame, kTabardColorChildGrid), kColorPickSetValues, &values);
    }

    // The slider follows as well: it shows the current colour's brightness.
    void Random() {
        // Random reports no change to the parent; the page writes the design itself afterwards.
        for (uint32_t t = 0; t < 3; ++t) {
            // Masking with 15 keeps every drawn value within 0 to 15.
            level[t] = RandomU32() & 15;
            hue[t] = RandomU32() & 15;
        }
        FrSend(Live(frame, kTabardColorChildBrightness), kCtlSliderSetValue, level[target]);
        RefreshGrid();
    }

    // Background in word 0, the emblem's colour in word 2, the pattern's
    // in word 1.
    static constexpr uint32_t kWordOf[3] = {kCapeBackground, kCapeEmblemColour, kCapePatternColour};

    // Each target's hue and level are composed into that target's word of the design.
    void Write(GuildCapeDesign* design) const {
        ASSERT(design);
        for (uint32_t t = 0; t < 3; ++t)
            design->words[kWordOf[t]] = Compose(hue[t], level[t]);
    }

    void Read(const GuildCapeDesign* design) {
        ASSERT(design);
        for (uint32_t t = 0; t < 3; ++t) {
            const uint32_t value = design->words[kWordOf[t]];
            // A word of 256 or more cannot hold a hue and a level both under 16, so that colour
            // stays as it was.
            if (value >= kHues * kLevels) {
                LogPrintfA(2, "VnGuildTabardColor(): cape colour %u is out of range; kept", value);
                continue;
            }
            // A word of 90, for example, reads as hue 5 and level 10.
            hue[t] = value >> 4;
            level[t] = value & 15;
        }
        // The slider and the grid follow the loaded values of the current target.
        FrSend(Live(frame, kTabardColorChildBrightness), kCtlSliderSetValue, level[target]);
        RefreshGrid();
    }
};

// ---- Pattern ------------------------------------------------------------------

constexpr int32_t kPatternDesign[2] = {336, 40};
// Two arrows on each side of the label; the right pair keep their place against the right edge.
const FrFormTableRecord kPatternForm[] = {
    {kTabardPatternChildLeftLarge, 0, 8, 24, 24, kTopLeft, 0, 0},
    {kTabardPatternChildLeft, 28, 8, 24, 24, kTopLeft, 0, 0},
    {kTabardPatternChildText, 60, 8, 216, 24, kTopLeft | kFrFormRight, 0, 0},
    {kTabardPatternChildRight, 284, 8, 24, 24, kFrFormRight | kFrFormTop, 0, 0},
    {kTabardPatternChildRightLarge, 312, 8, 24, 24, kFrFormRight | kFrFormTop, 0, 0},
};
// User data for each arrow button; TabardArrowButtonProc reads it to choose the image.
constexpr uint32_t kArrowFarLeft = 0, kArrowLeft = 1, kArrowRight = 2, kArrowFarRight = 4;

class CPatternPicker : public UiClassWindow {
public:
    // Index of the pattern, below the count from Patterns().
    uint32_t pattern = 0;
    // Index of the variant within the pattern, below the count from Variants().
    uint32_t variant = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* design = reinterpret_cast<const GuildCapeDesign*>(create[0]);
        FrCreate(frame, 0x4000, kTabardPatternChildText, CtlTextProc, uintptr_t(TextEncodeString(kTextPatternLabel)),
                 L"TxtPattern");
        const struct {
            int32_t id;
            uint32_t arrow;
            const wchar_t* name;
        } kButtons[] = {{kTabardPatternChildLeftLarge, kArrowFarLeft, L"BtnLeftLarge"},
                        {kTabardPatternChildLeft, kArrowLeft, L"BtnLeft"},
                        {kTabardPatternChildRight, kArrowRight, L"BtnRight"},
                        {kTabardPatternChildRightLarge, kArrowFarRight, L"BtnRightLarge"}};
        for (const auto& b : kButtons) {
            HFrame button = FrCreate(frame, 0x20000, b.id, UiCtlButtonProc, 0, b.name);
            FrSetUserData(button, b.arrow);
            FrAddHandler(button, TabardArrowButtonProc, 0);
        }
        if (design)
            Read(design);
        FrSetLayoutTable(frame, L"VnGuldTabardPattern", kPatternDesign, uint32_t(std::size(kPatternForm)),
                         kPatternForm);
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        *m->size = {float(kPatternDesign[0]), float(kPatternDesign[1])};
    }

    static uint32_t Patterns() { return ConstGuildTabardShapeCount(); }
    static uint32_t Variants() { return ConstGuildTabardPatternCount(); }
    // Both step with wrap-around: back from 0 gives the last pattern, and on from the last gives
    // 0.
    void PatternBack() { pattern = pattern ? pattern - 1 : Patterns() - 1; }
    void PatternOn() { pattern = pattern + 1 >= Patterns() ? 0 : pattern + 1; }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        switch (n->childId) {
        case kTabardPatternChildLeftLarge:
            PatternBack();
            break;
        case kTabardPatternChildLeft:
            // Stepping back from variant 0 moves to the previous pattern's last variant: with four
            // variants, pattern 2 variant 0 becomes pattern 1 variant 3.
            if (variant == 0) {
                variant = Variants();
                PatternBack();
            }
            --variant;
            break;
        case kTabardPatternChildRight:
            // Stepping past the last variant moves to variant 0 of the next pattern.
            if (++variant >= Variants()) {
                variant = 0;
                PatternOn();
            }
            break;
        case kTabardPatternChildRightLarge:
            PatternOn();
            break;
        default:
            return;
        }
        // Every arrow click is a change; clicks from other children returned before this point.
        FrNotify(frame, kTabardPickNotifyChanged);
    }

    void Random() {
        // Pattern and variant are each drawn independently, within their own counts.
        pattern = RandomU32() % Patterns();
        variant = RandomU32() % Variants();
    }

    // The seventh word belongs to the guild's current cape.
    void Write(GuildCapeDesign* design) const {
        ASSERT(design);
        design->words[kCapePattern] = pattern;
        design->words[kCapeVariant] = variant;
        // With no stored cape for the own guild, this word is 0.
        const uint32_t* cape = GuCliGetGuildCape(GuCliGetOwnGuildIndex());
        design->words[kCapeExtra] = cape ? cape[kCapeExtra] : 0;
    }

    void Read(const GuildCapeDesign* design) {
        ASSERT(design);
        const uint32_t p = design->words[kCapePattern], v = design->words[kCapeVariant];
        // If either value is out of range, both pattern and variant stay as they were.
        if (p >= Patterns() || v >= Variants()) {
            LogPrintfA(2, "VnGuildTabardPattern(): cape pattern %u variant %u is out of range; kept", p, v);
            return;
        }
        pattern = p;
        variant = v;
    }
};

// ---- Emblems --------------------------------------------------------------------

constexpr int32_t kEmblemDesign[2] = {336, 150};
const FrFormTableRecord kEmblemForm[] = {
    {kTabardEmblemChildView, 0, 0, 336, 150, kFrFormLeft | kFrFormRight | kFrFormTop | kFrFormBottom, 0, 0},
};
// Cells dock from the top left and cut width, so each row fills from left to right.
constexpr uint32_t kRowFlags = kFrDockTop | kFrDockLeft | kFrDockCutWidth;  // 148
// Interval between checks of whether the emblem list has been measured yet.
constexpr float kTimerSeconds = 0.1f;

uint32_t EmblemChoices() { return ConstGuildTabardEmblemChoices(); }

// Two rows of cells side by side: the first half of the cells, then the rest
// below them.
void ArrangeRows(Array<HFrame>* items, const FrLaidOutRecord* r) {
    if (!items->count)
        return;
    Vec2 first{};
    // The first cell's height serves as the row height for the second row.
    FrMeasure(&first, items->data[0], {0, 0});
    const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
    FrRect rect = whole;
    // With 7 cells, half is 3: cells 0 to 2 form the top row and cells 3 to 6 the row below.
    const uint32_t half = items->count / 2;
    for (uint32_t i = 0; i < items->count; ++i) {
        if (i == half) {
            // The second row starts again at the left, one row height lower.
            rect = whole;
            FrRectInset(kFrDockTop, &rect, first.y);
        }
        FrDock(items->data[i], kRowFlags, &rect, nullptr);
    }
}

void MeasureRows(Array<HFrame>* items, const FrMeasureRecord* m) {
    *m->size = {0, 0};
    if (!items->count)
        return;
    Vec2 first{};
    FrMeasure(&first, items->data[0], {0, 0});
    const FrRect whole = {0, 0, kVnMeasureLimit, kVnMeasureLimit};
    FrRect rect = whole;
    const uint32_t half = items->count / 2;
    Vec2 row{}, total{};
    for (uint32_t i = 0; i < items->count; ++i) {
        // The half check keeps a single cell in one row instead of breaking before it.
        if (i == half && half) {
            total.x = std::max(total.x, row.x);
            row = {};
            rect = whole;
            FrRectInsetAccumulate(kFrDockTop, &rect, first.y, &total);
        }
        FrDockMeasure(items->data[i], kRowFlags, &rect, &row, nullptr);
    }
    // Width is that of the wider row; height is the first row's inset plus the height of the last
    // row.
    total.x = std::max(total.x, row.x);
    total.y += row.y;
    *m->size = total;
}

class CEmblemPicker : public UiClassWindow {
public:
    int32_t selected = 0;  // no cell is marked until another emblem is chosen
    uint32_t unused = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* design = reinterpret_cast<const GuildCapeDesign*>(create[0]);
        HFrame view = FrCreate(frame, 0xA000, kTabardEmblemChildView, UiCtlScrollViewProc, 0, L"Emblems");
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        CtlViewSetContent(view, &content);
        HFrame list = List();
        // The list uses the two-row arrange and measure functions above.
        FrSend(list, kCtlFrameListSetArrange, &ArrangeRows);
        FrSend(list, kCtlFrameListSetMeasure, &MeasureRows);
        for (uint32_t i = 0; i < EmblemChoices(); ++i)
            CtlFrameListAddItem(list, int32_t(i), {0, TabardEmblemCellProc, i});
        FrSetLayoutTable(frame, L"VnGuildTabardEmblem", kEmblemDesign, uint32_t(std::size(kEmblemForm)), kEmblemForm);
        if (design)
            Read(design);
        // The selection can be scrolled to only after the list has a size, so a timer polls for
        // it.
        FrTimerSet(frame, 0, kTimerSeconds);
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        *m->size = {float(kEmblemDesign[0]), float(kEmblemDesign[1])};
    }

    HFrame View() const { return Live(frame, kTabardEmblemChildView); }
    HFrame List() const {
        HFrame list = CtlViewGetContent(View());
        ASSERT(list);
        return list;
    }

    // Unmarks the old cell and marks the new one; choosing the current emblem does nothing.
    void Select(int32_t emblem) {
        if (emblem == selected)
            return;
        if (HFrame old = CtlFrameListGetItem(List(), selected))
            FrSend(old, kTabardEmblemCellSelect);
        if (HFrame now = CtlFrameListGetItem(List(), emblem))
            FrSend(now, kTabardEmblemCellSelect, 1);
        selected = emblem;
    }

    // The selected cell comes to the view's edge.
    void ScrollToSelection() {
        HFrame cell = CtlFrameListGetItem(List(), selected);
        if (!cell)
            return;
        Vec2 at{};
        // The cell's origin in view coordinates, plus the current scroll position, gives its place
        // in the content; a negative result is clamped to 0.
        FrScreenToFrame(&at, cell, {0, 0}, View());
        CtlViewScrollState h{};
        CtlViewGetHScroll(View(), &h);
        const float to = float(h.position) + at.x;
        CtlViewSetHScrollPos(View(), to > 0 ? int32_t(to) : 0);
    }

    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id != 0)
            return;
        Vec2 size{};
        FrGetMeasuredSize(&size, List());
        // Once the list has a measured size the scroll happens a single time; until then the timer
        // is set again.
        if (size.x > 0 && size.y > 0)
            ScrollToSelection();
        else
            FrTimerSet(frame, 0, kTimerSeconds);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kTabardEmblemChildView || n->code != kCtlFrameListNotifyItem.code)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        // Only a left press on a cell selects it.
        if (!note || note->code != kFrNotifyPressedLeft.code)
            return;
        // The note's child id is the emblem number, because each cell was added under that number.
        ASSERT(note->childId >= 0 && uint32_t(note->childId) < EmblemChoices());
        Select(note->childId);
        FrNotify(frame, kTabardPickNotifyChanged);
    }

    void Random() {
        uint32_t b = RandomU32() % EmblemChoices();
        // If the draw hits the emblem already selected, it moves on to the next one with
        // wrap-around, so Random changes the emblem whenever more than one is offered.
        if (int32_t(b) == selected)
            b = (b + 1) % EmblemChoices();
        Select(int32_t(b));
        ScrollToSelection();
    }

    void Write(GuildCapeDesign* design) const {
        ASSERT(design);
        design->words[kCapeEmblem] = uint32_t(selected);
    }

    void Read(const GuildCapeDesign* design) {
        ASSERT(design);
        const uint32_t emblem = design->words[kCapeEmblem];
        // An emblem that is not offered leaves the selection as it was.
        if (emblem >= EmblemChoices()) {
            LogPrintfA(2, "VnGuildTabardEmblem(): cape emblem %u is not offered; kept", emblem);
            return;
        }
        Select(int32_t(emblem));
        ScrollToSelection();
    }
};

// ---- Emblem cells -------------------------------------------------------------------

constexpr uint32_t kCellFile = 61201;  // 256 x 64: the selected ring, the frame, the background
// Image indexes within the cell art.
constexpr uint32_t kCellRing = 1, kCellFrame = 0, kCellBackground = 2;
constexpr uint32_t kStageOp = 7, kTextureFlags = 0x192;
constexpr uint32_t kEmblemTextureFlags = 80;

// Shared by every cell from the procedure's first use to the framework's
// end: the cell art, and the composed cells, one slot a cell.
HFrameImageList s_cellArt = nullptr, s_cells = nullptr;
// Guards MakeCellLists against a second call before FreeCellLists runs.
bool s_cellsMade = false;

void MakeCellLists() {
    ASSERT(!s_cellsMade);
    s_cellsMade = true;
    wchar_t name[8] = {};
    FileIdToName(kCellFile, name);
    // The art holds three 64 by 64 images in a 256 by 64 sheet; the composed list gives each live
    // cell its own slot.
    s_cellArt = FrImageListCreateFromTexture(IMG_FORMAT_DXT3, kStageOp, kTextureFlags, {64, 64}, {256, 64}, name, 3);
    s_cells = FrImageListCreate(IMG_FORMAT_ARGB_8888, kStageOp, 0, {64, 64});
}

void FreeCellLists() {
    HandleCloseIfSet(s_cellArt);
    HandleCloseIfSet(s_cells);
    s_cellArt = s_cells = nullptr;
    s_cellsMade = false;
}

class CEmblemCell : public UiClassWindow {
public:
    uint32_t emblem = 0;
    uint32_t slot = 0;
    HGrTexture texture = nullptr;
    uint32_t selected = 0;

    void OnCreate(const uintptr_t* create) override {
        emblem = uint32_t(create[0]);
        // Every cell takes its own slot in the shared composed list and frees it in OnDestroy.
        slot = FrImageListAllocSlot(s_cells);
        const uint32_t file = *ConstGuildTabardEmblem(emblem);
        // An emblem with no file gets no texture, but the cell still draws its background and
        // frame.
        if (!file)
            return;
        wchar_t name[8] = {};
        FileIdToName(file, name);
        texture = GrTextureLoad(name, kEmblemTextureFlags);
        if (!texture)
            return;
        GrTextureRemoveLevel(texture, 1);
        ConstColor::CTint tint{};
        // The emblem is tinted with the colour at hue 15 and level 15.
        ConstColorTabardTint(ConstColor::CTabardColor{15, 15}, &tint);
        GrTextureAdjustColor(texture, tint.t[0], tint.t[1], tint.t[2], tint.t[3], tint.t[4]);
    }

    void OnDestroy() override {
        HandleCloseIfSet(texture);
        texture = nullptr;
        // The slot is freed only while the shared list still exists.
        if (s_cells)
            FrImageListFreeSlot(s_cells, slot);
    }

    // The background with the emblem over it in the cell's own slot, then
    // the frame: over the ring when the emblem is selected. Each art cell
    // goes into a content layer of its own, so that the layers keep their
    // order however the draw batches the materials.
    void OnPaint(const FrPaintInfo* paint) override {
        if ((paint->layers & 1) && s_cells) {
            // The background is copied in first, and the emblem texture is then set over it in the
            // same slot.
            if (s_cellArt)
                FrImageListCopyImage(s_cells, slot, s_cellArt, kCellBackground, 0);
            if (texture)
                FrImageListSetImage(s_cells, slot, texture, {0, 0}, 0, 1);
            // The emblem art lies on its side: the quad turns a quarter
            // round within its 64 x 64 cell.
            HHandle model = nullptr;
            FrAddImageListImage(frame, paint->own, s_cells, slot, 0, &model);
            if (model) {
                // This maps the cell's top left to its top right and its bottom left to its top
                // left, which is a quarter turn that keeps the quad inside the 64 by 64 cell.
                const GrXform turn = {{{0, -1, 0, 64}, {1, 0, 0, 0}, {0, 0, 1, 0}}, kGrXformRotated};
                GrTransformSet(kGrTransformWorld, &turn);
                GrModelSetTransform(model, 0);
                HandleClose(model);
            }
        }
        // Layer 1 holds the ring when the cell is selected, and the plain frame when it is not.
        if ((paint->layers & 2) && s_cellArt)
            FrAddImageListImage(frame, paint->own, s_cellArt, selected ? kCellRing : kCellFrame, 1, nullptr);
        // Layer 2 draws the frame over the ring, for a selected cell only.
        if ((paint->layers & 4) && s_cellArt && selected)
            FrAddImageListImage(frame, paint->own, s_cellArt, kCellFrame, 2, nullptr);
    }

    void OnMouseDown(const FrMouseMsg* mouse) override { FrNotifyParentOnPress(frame, mouse); }

    void OnMeasure(const FrMeasureRecord* m) override { FrMeasure64(m); }

    void SetSelected(uint32_t on) {
        if (on == selected)
            return;
        selected = on;
        // Clearing the content makes the next paint rebuild the cell in its new state.
        FrClearContent(frame);
    }
};

// ---- Arrow buttons -----------------------------------------------------------------

constexpr uint32_t kArrowFile = 111776;  // 128 x 64, cells 21 x 21, 10 images
// Arrow images shared by every arrow button; s_arrowUsers counts the buttons that use them.
HFrameImageList s_arrows = nullptr;
uint32_t s_arrowUsers = 0;

}  // namespace

// Bit 1 gives image 1, bit 2 gives 5, bit 4 gives 7 and bit 8 gives 9, while no bits give 3; the
// unpressed image is one lower. The zoom button's 8 thus shows image 8, and 9 while pressed.
uint32_t TabardArrowImage(uint32_t userData, bool pressed) {
    const uint32_t image = (userData & 1) ? 1 : (userData & 2) ? 5 : (userData & 4) ? 7 : (userData & 8) ? 9 : 3;
    return pressed ? image : image - 1;
}

uintptr_t TabardArrowButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        // The first user creates the list; later users only add to the count.
        if (!s_arrowUsers++) {
            wchar_t name[8] = {};
            FileIdToName(kArrowFile, name);
            s_arrows = FrImageListCreateFromTexture(IMG_FORMAT_DXT3, kStageOp, kTextureFlags, {21, 21}, {128, 64},
                                                    name, 10);
        }
        return 0;
    case kFrCodeLastFrame.code:
        // The last user releases the list; a release when the count is already zero is ignored.
        if (s_arrowUsers && !--s_arrowUsers) {
            HandleCloseIfSet(s_arrows);
            s_arrows = nullptr;
        }
        return 0;
    case kFrCodeBoxRequest.code: {
        const auto* r = FrWParam(kFrCodeBoxRequest, w);
        // Only box requests of kind 0 draw the arrow; the rest get default handling.
        if (!r || r->kind != 0)
            return FrDefProc(m, w, l);
        uint32_t pressed = 0;
        FrSend(m->frame, kCtlBtnGetPressed, {}, &pressed);
        const uint32_t image = TabardArrowImage(uint32_t(FrGetUserData(m->frame)), pressed != 0);
        const float cx = (r->rect.x0 + r->rect.x1) / 2, cy = (r->rect.y0 + r->rect.y1) / 2;
        // The 21 by 21 image is centred on the box, extending half of 21 to each side.
        FrAddImageListImage(m->frame, {cx - 10.5f, cy - 10.5f, cx + 10.5f, cy + 10.5f}, s_arrows, image, r->layer,
                            r->model);
        return 0;
    }
    case kFrCodeInsets.code:
        // The button reports no insets.
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

// Window procedure of an emblem cell: it creates and frees the shared cell lists, answers the
// select codes, and hands the rest to the framework or the CEmblemCell instance.
uintptr_t TabardEmblemCellProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        // MakeCellLists asserts that it runs once, until FreeCellLists resets its guard.
        MakeCellLists();
        return 0;
    case kFrCodeLastFrame.code:
        FreeCellLists();
        return 0;
    case kTabardEmblemCellSelect.code:
        // Any nonzero wparam selects the cell.
        UiCtlInstanceGetObject<CEmblemCell>(m)->SetSelected(w ? 1 : 0);
        return 0;
    case kTabardEmblemCellGetSelected.code:
        *FrLParam(kTabardEmblemCellGetSelected, l) = UiCtlInstanceGetObject<CEmblemCell>(m)->selected;
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CEmblemCell>(m, w, l);
}

namespace {

// The protocol the three pickers share.
template <class T>
uintptr_t PickerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kTabardPickRandom.code:
        UiCtlInstanceGetObject<T>(m)->Random();
        return 0;
    case kTabardPickWrite.code:
        // Write and Read take the design pointer from wparam.
        UiCtlInstanceGetObject<T>(m)->Write(FrWParam(kTabardPickWrite, w));
        return 0;
    case kTabardPickRead.code:
        UiCtlInstanceGetObject<T>(m)->Read(FrWParam(kTabardPickRead, w));
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<T>(m, w, l);
}

}  // namespace

uintptr_t VnGuildTabardColor(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The color picker also reports its current target.
    if (m->code == kTabardColorGetTarget.code) {
        *FrLParam(kTabardColorGetTarget, l) = UiCtlInstanceGetObject<CColorPicker>(m)->target;
        return 0;
    }
    return PickerProc<CColorPicker>(m, w, l);
}

uintptr_t VnGuildTabardPattern(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The pattern picker also reports its pattern and variant together.
    if (m->code == kTabardPatternGet.code) {
        const auto* p = UiCtlInstanceGetObject<CPatternPicker>(m);
        *FrLParam(kTabardPatternGet, l) = {p->pattern, p->variant};
        return 0;
    }
    return PickerProc<CPatternPicker>(m, w, l);
}

uintptr_t VnGuildTabardEmblem(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The emblem picker also reports the selected emblem.
    if (m->code == kTabardEmblemGet.code) {
        *FrLParam(kTabardEmblemGet, l) = UiCtlInstanceGetObject<CEmblemPicker>(m)->selected;
        return 0;
    }
    return PickerProc<CEmblemPicker>(m, w, l);
}
