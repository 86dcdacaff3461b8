/*
 * Shows an amount of money split into platinum (thousands) and gold, each with an icon, and lets
 * the player drag an icon to start a gold drag on a carried or stored display without
 * kGmGoldNoDrag. GmGoldProc builds the shared icon image list on first use and closes it after the
 * last frame, hands framework codes to a CGold, and turns kGmGoldShow and the item client's gold
 * broadcasts into Show or Recolour. CGold creates its text and icon children once in OnCreate;
 * Show updates texts, platinum visibility and colour, then requests layout, which OnMeasure and
 * OnSizeChanged answer with the same row of parts. Each icon is a CGoldIcon whose drag end the
 * display passes up as kGmGoldNotifyDragEnded.
 */
#include "GmGold.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "InvSlot.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "ItCli.h"
#include "Prop.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"

// The gold display and its two draggable icons.

namespace {

// Show splits amounts with it: 12345 shows 12 in the platinum text and 345 in the gold text.
constexpr uint32_t kPerPlatinum = 1000;
constexpr uint32_t kTextNumber = 4, kTextLabel = 31685, kTipGold = 765, kTipPlat = 766;
constexpr uint32_t kIconFile = 122674, kCursorAccept = 9075, kCursorRefuse = 8957, kCursorRefuseMark = 89820,
                   kCursorHover = 134684;
constexpr uint32_t kIconLayer = 5;
// kIconMost caps the icon size, so a 40-unit-high client still gets 32-unit icons; kGap separates
// the platinum pair from the gold pair.
constexpr float kIconMost = 32, kGap = 4;

// Gold windows may open before the item client is there (the storage
// window of a game view that is being made): they show nothing then.
bool HasInventory() { return PropGet(kPropSlotItem) && ItCliHasPlayerInventory(); }
// Without the inventory both read 0, so a carried or stored display shows 0 and Recolour compares
// against 0.
uint32_t Carried() { return HasInventory() ? ItCliGetGoldCharacter() : 0; }
uint32_t Stored() { return HasInventory() ? ItCliGetGoldStorage() : 0; }

// Null until the first-use code creates it and again after the last-frame code closes it; each
// icon holds its own copy of the handle inside its GmGoldIcon.
HFrameImageList s_icons;  // shared by every display, with the first and the last

// The buffer is zeroed first so any characters FileIdToName leaves unwritten read as terminators.
void FileName(uint32_t id, wchar_t (&name)[8]) {
    for (wchar_t& c : name)
        c = 0;
    FileIdToName(id, name);
}

// Counts UTF-16 units up to the terminator and passes the byte size including it: a five-unit text
// gives 12 bytes.
void SetTextTip(HFrame frame, uint32_t textId) {
    const uint16_t* text = TextEncodeString(textId);
    uint32_t length = 0;
    while (text[length])
        ++length;
    FrSetTip(frame, 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
}

class CGold : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnMeasure(const FrMeasureRecord* measure) override;

    void Show(uint32_t amount);
    void Recolour();

    uint32_t amount = 0;

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    bool PlatShown() const { return FrIsShown(Child(kGmGoldChildPlat)) != 0; }
};

void CGold::OnCreate(const uintptr_t*) {
    // The two red styles choose different sums in Recolour, so only one may be set.
    ASSERT(!(FrTestStyle(frame, kGmGoldRedCarried) && FrTestStyle(frame, kGmGoldRedBoth)));
    FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    const uint32_t colour = kGmGoldColour;
    for (int32_t id : {kGmGoldChildPlat, kGmGoldChildGold}) {
        HFrame text = FrCreate(frame, 0, id, CtlTextProc, 0, nullptr);
        FrSend(text, kCtlTextSetColour, &colour);
    }
    if (FrTestStyle(frame, kGmGoldSingle)) {
        HFrame label = FrCreate(frame, kCtlTextOneLine, kGmGoldChildLabel, CtlTextProc,
                                uintptr_t(TextEncodeString(kTextLabel)), nullptr);
        FrSend(label, kCtlTextSetColour, &colour);
    }
    // Icons get an edit style, and so can start drags, only on a carried or stored display without
    // kGmGoldNoDrag; carried gold is deposited, stored gold withdrawn.
    uint32_t iconStyle = 0;
    if (!FrTestStyle(frame, kGmGoldNoDrag)) {
        if (FrTestStyle(frame, kGmGoldCarried))
            iconStyle = kGmGoldEditDeposit;
        else if (FrTestStyle(frame, kGmGoldStored))
            iconStyle = kGmGoldEditWithdraw;
    }
    // The icon copies this record in its OnCreate, so the locals need only last through FrCreate;
    // image 0 is platinum, 1 is gold.
    const GmGoldIcon plat = {0, s_icons}, gold = {1, s_icons};
    SetTextTip(FrCreate(frame, iconStyle, kGmGoldChildPlatIcon, GmGoldIconProc, uintptr_t(&plat), nullptr), kTipPlat);
    SetTextTip(FrCreate(frame, iconStyle, kGmGoldChildGoldIcon, GmGoldIconProc, uintptr_t(&gold), nullptr), kTipGold);
    // The tracked side registers for its broadcast and shows its current amount; other displays
    // start at 0 until kGmGoldShow.
    if (FrTestStyle(frame, kGmGoldCarried)) {
        FrRegisterBroadcast(frame, kItCliEventGoldCarried.code);
        Show(Carried());
    } else if (FrTestStyle(frame, kGmGoldStored)) {
        FrRegisterBroadcast(frame, kItCliEventGoldStored.code);
        Show(Stored());
    } else {
        Show(0);
    }
    // The red styles register for the broadcasts that change the available sum, so Recolour reruns
    // when it moves.
    if (FrTestStyle(frame, kGmGoldRedCarried))
        FrRegisterBroadcast(frame, kItCliEventGoldCarried.code);
    if (FrTestStyle(frame, kGmGoldRedBoth)) {
        FrRegisterBroadcast(frame, kItCliEventGoldCarried.code);
        FrRegisterBroadcast(frame, kItCliEventGoldStored.code);
    }
}

void CGold::Show(uint32_t a) {
    amount = a;
    HFrame platText = Child(kGmGoldChildPlat), platIcon = Child(kGmGoldChildPlatIcon);
    HFrame goldText = Child(kGmGoldChildGold);
    // A single display hides the platinum pair and puts the whole amount in the gold text,
    // followed by the label.
    if (FrTestStyle(frame, kGmGoldSingle)) {
        FrShow(platText, 0);
        FrShow(platIcon, 0);
        CtlTextSetText(goldText, TextEncodeStringArgs(kTextNumber, 1, a, 0));
    } else {
        // Platinum shows for amounts of 1000 and up, or with kGmGoldAlwaysPlat even at 0.
        const bool plat = a / kPerPlatinum != 0 || FrTestStyle(frame, kGmGoldAlwaysPlat);
        FrShow(platText, plat);
        FrShow(platIcon, plat);
        CtlTextSetText(goldText, TextEncodeStringArgs(kTextNumber, 1, a % kPerPlatinum, 0));
        if (plat)
            CtlTextSetText(platText, TextEncodeStringArgs(kTextNumber, 1, a / kPerPlatinum, 0));
    }
    // Text widths and platinum visibility may have changed, so the row is laid out again.
    FrRequestLayout(frame);
    Recolour();
}

// Works only with a red style: the amount turns kGmGoldColourShort when it exceeds what is
// carried, or carried plus stored; 500 shown against 300 carried turns it.
void CGold::Recolour() {
    uint32_t available;
    if (FrTestStyle(frame, kGmGoldRedCarried))
        available = Carried();
    else if (FrTestStyle(frame, kGmGoldRedBoth))
        available = Carried() + Stored();
    else
        return;
    const uint32_t colour = available < amount ? kGmGoldColourShort : kGmGoldColour;
    // The label exists only on a single display, so a missing child is skipped.
    for (int32_t id : {kGmGoldChildPlat, kGmGoldChildGold, kGmGoldChildLabel})
        if (HFrame text = Child(id))
            FrSend(text, kCtlTextSetColour, &colour);
}

// Only the icons' drag end is passed up, as the display's own notification carrying the same drag
// record.
void CGold::OnChildNotify(FrNotifyRecord* n) {
    if (n->code == kGmGoldIconNotifyDragEnded.code &&
        (n->childId == kGmGoldChildGoldIcon || n->childId == kGmGoldChildPlatIcon))
        FrNotify(frame, kGmGoldNotifyDragEnded, FrWParam(kGmGoldIconNotifyDragEnded, n));
}

// Platinum text, platinum icon, a gap, gold text, gold icon (then the
// label of a single amount), from the left edge or packed to the right.
// The texts sit one unit below the icons.
void CGold::OnSizeChanged(const FrLaidOutRecord* r) {
    // Icons are square at this height, and the texts get the same height.
    const float h = r->clientHeight < kIconMost ? r->clientHeight : kIconMost;
    const bool plat = PlatShown();
    struct Part {
        int32_t id;
        float width;
        float drop;
    } parts[6];
    uint32_t count = 0;
    auto textWidth = [&](int32_t id) {
        Vec2 size{};
        FrMeasure(&size, Child(id), {0, 0});
        return size.x;
    };
    if (plat) {
        parts[count++] = {kGmGoldChildPlat, textWidth(kGmGoldChildPlat), 1};
        parts[count++] = {kGmGoldChildPlatIcon, h, 0};
        // The gap has no child (id -1) and only advances x.
        parts[count++] = {-1, kGap, 0};
    }
    parts[count++] = {kGmGoldChildGold, textWidth(kGmGoldChildGold), 1};
    parts[count++] = {kGmGoldChildGoldIcon, h, 0};
    if (Child(kGmGoldChildLabel))
        parts[count++] = {kGmGoldChildLabel, textWidth(kGmGoldChildLabel), 1};
    float total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += parts[i].width;
    // Right-packed, x starts at clientWidth minus total: widths 20, 32, 4, 30 and 32 in a 200-wide
    // client start at 82.
    float x = FrTestStyle(frame, kGmGoldLeft) ? 0 : r->clientWidth - total;
    // Every part ends at the client height and a text's y is one less than an icon's: with height
    // 40 and h 32, icons sit at 8, texts at 7.
    const float top = r->clientHeight;
    for (uint32_t i = 0; i < count; ++i) {
        if (parts[i].id >= 0)
            FrSetRect(Child(parts[i].id), {x, top - h - parts[i].drop}, {parts[i].width, h});
        x += parts[i].width;
    }
}

void CGold::OnMeasure(const FrMeasureRecord* m) {
    // Matches OnSizeChanged's icon size: a non-positive or larger offer falls back to 32.
    const float offered = m->availableHeight > 0 && m->availableHeight < kIconMost ? m->availableHeight : kIconMost;
    // The height stays the icon size unless a text measures taller.
    float width = 0, height = offered;
    auto addText = [&](int32_t id) {
        Vec2 size{};
        FrMeasure(&size, Child(id), {0, 0});
        width += size.x;
        if (size.y > height)
            height = size.y;
    };
    if (PlatShown()) {
        addText(kGmGoldChildPlat);
        width += offered + kGap;
    }
    addText(kGmGoldChildGold);
    width += offered;
    if (Child(kGmGoldChildLabel))
        addText(kGmGoldChildLabel);
    m->size->x = width;
    m->size->y = height;
}

// ---- The icons ------------------------------------------------------------

class CGoldIcon : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // create[0] is the GmGoldIcon pointer that CGold::OnCreate passes to FrCreate.
        const auto* c = reinterpret_cast<const GmGoldIcon*>(create[0]);
        ASSERT(c);
        icon = *c;
        // Sets the hover cursor from the start, according to the current source amount.
        Hover();
    }
    void OnPaint(const FrPaintInfo* paint) override {
        const FrRect rect = {0, 0, paint->width, paint->height};
        FrAddImageListImage(frame, rect, icon.list, icon.image, kIconLayer, nullptr);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only the first button starts a drag, and not while another drag runs.
        if (mouse->button != 0 || FrIsDragging())
            return;
        const uint32_t kind = Kind();
        // Nothing is dragged without an edit style or with 0 gold on the source side.
        if (!kind || !Source())
            return;
        const FrCodePair image = {uintptr_t(icon.list), icon.image};
        // With no image list the cursor frame gets no image pair.
        FrCursorAttachFrame(0, CtlImageListProc, icon.list ? uintptr_t(&image) : 0, {32, 32}, {16, 16});
        // Deposit icons drag carried gold, withdraw icons storage gold.
        FrDragBegin(frame, 0, 0, kind == kInvDragGold.type ? kInvDragGold : kInvDragStorageGold);
    }

    // Restores the hover cursor, removes the drag image and tells the display, which forwards the
    // record.
    void DragEnded(const FrDragMsg* drag) {
        Hover();
        FrCursorDetachFrame();
        FrNotify(frame, kGmGoldIconNotifyDragEnded, drag);
    }
    // A target that answers shows the accept cursor; otherwise the refuse image is set together
    // with the refuse mark.
    void DragFeedback(const FrDragMsg* drag) {
        wchar_t name[8];
        if (drag->answer) {
            FileName(kCursorAccept, name);
            FrSetCursorImage(frame, name, 0, 0);
            return;
        }
        FileName(kCursorRefuse, name);
        FrSetCursorImage(frame, name, 0, 0);
        FileName(kCursorRefuseMark, name);
        FrSetCursorByName(frame, name);
    }
    // The hand shows only while there is gold to take.
    void Hover() {
        if (Kind() && Source()) {
            wchar_t name[8];
            FileName(kCursorHover, name);
            FrSetCursorImage(frame, name, 7, 14);
        } else {
            FrClearCursor(frame);
        }
    }

private:
    // Deposit is tested first, so a frame with both edit styles drags carried gold.
    uint32_t Kind() const {
        if (FrTestStyle(frame, kGmGoldEditDeposit))
            return kInvDragGold.type;
        if (FrTestStyle(frame, kGmGoldEditWithdraw))
            return kInvDragStorageGold.type;
        return 0;
    }
    // With no Kind it reads the stored amount, but Hover and OnMouseDown check Kind before relying
    // on it.
    uint32_t Source() const { return Kind() == kInvDragGold.type ? Carried() : Stored(); }

    GmGoldIcon icon = {};
};

}  // namespace

uintptr_t GmGoldProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Builds the shared list from the icon texture, which every display's icons then draw from.
    case kFrCodeFirstUse.code: {
        wchar_t name[8];
        FileName(kIconFile, name);
        s_icons = FrImageListCreateFromTexture(0x11, 7, 0, {32, 32}, {64, 32}, name, 2);
        return 0;
    }
    // Cleared after closing, so the next first-use code starts from null.
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_icons);
        s_icons = nullptr;
        return 0;
    default:
        break;
    }
    // Framework codes below the control range go to the CGold instance; control codes and
    // broadcasts are dispatched here on the existing object.
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CGold>(m, w, l);
    CGold* g = UiCtlInstanceGetObject<CGold>(m);
    switch (m->code) {
    case kGmGoldShow.code:
        g->Show(FrWParam(kGmGoldShow, w));
        break;
    // A carried display shows the event's value; any other display, or a null event, only
    // recolours, which Show also does.
    case kItCliEventGoldCarried.code:
        if (const ItCliInventoryValueEvent* e = FrWParam(kItCliEventGoldCarried, w);
            e && FrTestStyle(m->frame, kGmGoldCarried))
            g->Show(e->value);
        else
            g->Recolour();
        break;
    // A stored display shows the value, a carried display ignores stored changes, and the rest
    // recolour.
    case kItCliEventGoldStored.code:
        if (const ItCliInventoryValueEvent* e = FrWParam(kItCliEventGoldStored, w);
            e && FrTestStyle(m->frame, kGmGoldStored))
            g->Show(e->value);
        else if (!FrTestStyle(m->frame, kGmGoldCarried))
            g->Recolour();
        break;
    default:
        break;
    }
    return 0;
}

uintptr_t GmGoldIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Both drag codes read their record through kFrCodeDragEnd's payload type and still reach
    // FrDefProc afterwards.
    if (m->code == kFrCodeDragEnd.code || m->code == kFrCodeDragUpdate.code) {
        CGoldIcon* icon = UiCtlInstanceGetObject<CGoldIcon>(m);
        const FrDragMsg* drag = FrWParam(kFrCodeDragEnd, w);  // the update carries the same
        if (drag && m->code == kFrCodeDragEnd.code)
            icon->DragEnded(drag);
        else if (drag)
            icon->DragFeedback(drag);
        return FrDefProc(m, w, l);
    }
    // The hover cursor follows the amount, so the hand appears or goes as the source gold leaves
    // or reaches 0.
    if (m->code == kItCliEventGoldCarried.code || m->code == kItCliEventGoldStored.code) {
        UiCtlInstanceGetObject<CGoldIcon>(m)->Hover();
        return 0;
    }
    // The icon acts on no other control codes.
    if (m->code >= kFrFirstControlCode)
        return 0;
    uintptr_t result = UiCtlInstance<CGoldIcon>(m, w, l);
    // Once created, an icon with an edit style listens to both gold broadcasts so Hover tracks its
    // source amount.
    if (m->code == kFrCodeCreate.code && FrTestStyle(m->frame, kGmGoldEditDeposit | kGmGoldEditWithdraw)) {
        FrRegisterBroadcast(m->frame, kItCliEventGoldCarried);
        FrRegisterBroadcast(m->frame, kItCliEventGoldStored);
    }
    return result;
}
