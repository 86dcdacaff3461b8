/*
 * Builds the NPC interaction window: a name label, a row of bottom buttons, and a scrolling view
 * whose content is the body text followed by choice buttons. Choices arrive two ways: server
 * notices add event choices, and links collected from the body markup become markup choices,
 * placed relative to the first event choice. A choice of the bottom type becomes a bottom button
 * of the window instead. A picked choice travels as a notify to the content, which closes the
 * window, opens a web page, or sends the value, at most once, through the gadget or agent channel
 * chosen by kind.
 */
#include "GmNpc.h"
#include "CtlButton.h"
#include "CtlTextMl.h"
#include "AvApi.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "ConstSkill.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GdCli.h"
#include "GmAgentName.h"
#include "GmCtlSkImage.h"
#include "GmTipSkill.h"
#include "Log.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include "UiArt.h"

namespace {

constexpr const char* kSource = "GmNpc";
constexpr uint32_t kViewStyle = 0x20300;
constexpr uint32_t kBottomStyle = 0x20300;
constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kLabelFont = 8;
constexpr uint32_t kChoiceFont = 3, kChoiceHoverFont = 5;
constexpr uint32_t kBodyColour = 0xFFF0F0F0u;  // bytes 240, 240, 240, 255
constexpr float kChoiceGap = 4;
constexpr uint32_t kTextLiteral = 8;
// The default kind. Send sends only for kind 0 or 1, so content of this kind sends nothing.
constexpr uint32_t kContentNotAnswering = 2;
// One past the end of kIcons, so a choice of this type gets no icon.
constexpr uint32_t kNoType = 29;
constexpr uint32_t kHoverLayer = 1;
// With w equal to 1, the choice proc answers 1 and picks the choice, as a click would.
constexpr uint32_t kCodeActivate = 15;
enum : uint32_t {
    // kStatePressed changes the insets. kFlagSent is a bit of the content's flags, not of the
    // button state.
    kStateHighlighted = 1,
    kStatePressed = 2,
    kFlagSent = 1,
    kTexNormal = 134696,
    kTexHighlighted = 134698,
};

// The two icon sheets, shared by every choice button.
struct Sheet {
    uint32_t cell, width, height, fileId, images;
};
constexpr Sheet kSheets[2] = {{32, 256, 128, 144536, 26}, {16, 128, 64, 144537, 22}};
// Created on the first use of the choice class and released on its last frame. s_sheetsMade guards
// against a second creation.
HFrameImageList s_sheets[2] = {};
bool s_sheetsMade = false;

// By type 0 to 28: sheet (0 large, 1 small) and even index; sheet 2 none.
constexpr uint8_t kNone = 2;
// Icon indexes are even. SetHighlight sets bit 0 for the hover image and clears it for the normal
// one.
constexpr struct {
    uint8_t sheet, index;
} kIcons[29] = {
    {0, 20}, {0, 12}, {0, 14}, {0, 2},  {0, 16}, {0, 8},  {0, 10}, {0, 6},  {0, 22}, {0, 18},
    {0, 24}, {1, 0},  {kNone, 0}, {1, 10}, {1, 12}, {1, 2},  {0, 0},  {0, 2},  {1, 4},  {1, 20},
    {1, 18}, {1, 6},  {1, 8},  {0, 4},  {1, 10}, {1, 12}, {1, 14}, {kNone, 0}, {1, 16},
};

uint32_t SendAgent(uint32_t value) { return ChCliSend41(value); }
uint32_t SendGadget(uint32_t value) { return ChCliSend59(value); }
bool HasView(uint32_t agent) { return AvHasView(agent); }
// Every server, name, view and URL call in this file goes through s, so tests can replace them.
constexpr GmNpcDialogServices kReal = {SendAgent, SendGadget, HasView, ChCliGetAgentName, GdCliGetGadgetName, UiOpenUrl};
const GmNpcDialogServices* s = &kReal;

// These walk children in their order; NextChild must be read before a child is destroyed.
HFrame FirstChild(HFrame parent) { return FrGetChildByOrder(parent, kFrFirstChild, 0); }
HFrame NextChild(HFrame parent, HFrame child) { return FrGetChildByOrder(parent, kFrNextChild, child); }

// ---- One choice button -------------------------------------------------------

class CNpcChoiceFrame : public UiClassWindow {
public:
    uint32_t type = kNoType;
    uint32_t value = 0;
    uint32_t extra = 0;
    // Bits kStateHighlighted and kStatePressed.
    uint32_t state = 0;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const NpcChoiceRecord*>(create[0]);
        ASSERT_AS(record, kSource);
        type = record->type;
        value = record->value;
        extra = record->extra;
        uint32_t sheet = 0, index = 0;
        // A skill choice shows the skill in extra. A tooltip is added only for a nonzero skill
        // below the skill table's count, since the server sets the value.
        if (type == kGmNpcTypeSkill) {
            HFrame image = FrCreate(frame, kChildStyle, kGmNpcChoiceSkill, GmCtlSkImageProc, 0, nullptr);
            FrMouseSetFlags(image, 0, 0xFFFFFFFFu);
            FrSend(image, kGmSkImageSetSkill, extra);
            // The skill comes from the server: a tooltip only for a skill
            // the tables know.
            if (extra && extra < ConstSkillTable().Count()) {
                const GmTipSkillRecord tip = {extra, 0, kGmTipSkillOverRanks, 0, 0};
                FrSetTip(frame, 0, GmTipSkillProc, &tip, sizeof tip);
                FrSetTipPlacement(frame, 10, 3, {0, 0});
            }
        } else if (GmNpcChoiceIcon(type, &sheet, &index)) {
            const FrCodePair pair = {uintptr_t(s_sheets[sheet]), index};
            FrCreate(frame, kChildStyle, kGmNpcChoiceIcon, CtlImageListProc, s_sheets[sheet] ? uintptr_t(&pair) : 0,
                     nullptr);
        }
        HFrame text = FrCreate(frame, kChildStyle, kGmNpcChoiceText, CtlTextMlProc, uintptr_t(record->text), nullptr);
        FrSetFont(text, kChoiceFont);
        FrMouseSetFlags(text, 0, 0xFFFFFFFFu);
        // Hover changes arrive by broadcast, and the proc turns them into SetHighlight.
        FrRegisterBroadcast(frame, kFrCodeHoverChanged);
    }

    void OnQueryInsets(float* insets) override {
        // A pressed button moves its content by one unit through unequal insets. The mouse
        // handlers request a layout whenever the pressed bit changes, so these are read again.
        const bool pressed = state & kStatePressed;
        insets[0] = pressed ? 5.0f : 4.0f;
        insets[1] = pressed ? 3.0f : 4.0f;
        insets[2] = pressed ? 3.0f : 4.0f;
        insets[3] = pressed ? 5.0f : 4.0f;
    }

    // The leading part is the icon's width plus the gap, a fixed 36 by 32 for a skill image, or
    // nothing with a minimum height of 16. For example, an available width of 200 with a 32-wide
    // icon leaves 164 for the text, never less than 1.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 out = {0, 16};
        if (HFrame icon = Child(kGmNpcChoiceIcon)) {
            Vec2 size = {0, 0};
            FrMeasure(&size, icon, {m->availableWidth, m->availableHeight});
            out = {size.x + kChoiceGap, size.y};
        } else if (Child(kGmNpcChoiceSkill)) {
            out = {36, 32};
        } else {
            out = {0, 16};
        }
        Vec2 text = {0, 0};
        FrMeasure(&text, Child(kGmNpcChoiceText), {std::max(m->availableWidth - out.x, 1.0f), m->availableHeight});
        m->size->x = out.x + text.x;
        m->size->y = std::max(out.y, text.y);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        HFrame icon = Child(kGmNpcChoiceIcon);
        HFrame skill = Child(kGmNpcChoiceSkill);
        if (icon || skill) {
            // A skill image is docked at 32 by 32; an icon is docked at its measured size.
            Vec2 size = {32, 32};
            if (icon)
                FrMeasure(&size, icon, {r->clientWidth, r->clientHeight});
            FrDockSize limit = {kFrDockWidthFixed | kFrDockHeightFixed, size.x, size.y, 0, 0, 0, 0};
            FrDock(icon ? icon : skill, kFrDockCentre | kFrDockLeft | kFrDockCutWidth, &rest, &limit);
            FrRectInset(kFrDockLeft, &rest, kChoiceGap);
        }
        FrDock(Child(kGmNpcChoiceText), kFrDockCentre | kFrDockFullWidth, &rest, nullptr);
    }

    void OnPaint(const FrPaintInfo* p) override {
        // Paints only on layer bit 0.
        if (!(p->layers & 1))
            return;
        wchar_t name[8] = {};
        FileIdToName((state & kStateHighlighted) ? kTexHighlighted : kTexNormal, name);
        // The button's background covers it whole; its insets only border
        // the icon and the text.
        FrAddNineGridDefault(frame, UiArtFrameRect(frame, p->own), name, {32, 32}, 7, 0, 0, nullptr);
    }

    void SetHighlight(bool on) {
        // Returns on no change, so repeated hover broadcasts do not redo the work.
        if (on == bool(state & kStateHighlighted))
            return;
        state = on ? state | kStateHighlighted : state & ~kStateHighlighted;
        if (HFrame icon = Child(kGmNpcChoiceIcon)) {
            uint32_t index = 0;
            FrSend(icon, kCtlImageListGetIndex, {}, &index);
            // Bit 0 of the index switches between the normal and the hover image of the same icon.
            FrSend(icon, kCtlImageListSetIndex, on ? index | 1 : index & ~1u);
        } else if (HFrame skill = Child(kGmNpcChoiceSkill)) {
            FrSend(skill, kGmSkImageHover, on);
        }
        FrSetFont(Child(kGmNpcChoiceText), on ? kChoiceHoverFont : kChoiceFont);
        // Clears the hover layer so the background is painted again with the other texture.
        FrClearContentLayers(frame, kHoverLayer);
    }

    void Choose() {
        const GmNpcPick pick = {type, value, extra};
        FrNotify(frame, kGmNpcChoiceNotifyPicked, &pick);
    }

    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        state |= kStatePressed;
        FrRequestLayout(frame);
        FrClearContentLayers(frame, kHoverLayer);
    }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        state &= ~kStatePressed;
        FrRequestLayout(frame);
        FrClearContentLayers(frame, kHoverLayer);
        // The choice is picked only if the pointer is still over the button on release; releasing
        // elsewhere cancels.
        if (FrIsDescendant(frame, FrGetHoverFrame()))
            Choose();
    }
};

uintptr_t NpcChoiceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        // A second first use without a last frame in between is a broken lifecycle and asserts.
        if (s_sheetsMade)
            AssertFail("", kSource, __LINE__);
        s_sheetsMade = true;
        for (uint32_t i = 0; i < 2; ++i) {
            const Sheet& sh = kSheets[i];
            wchar_t name[8] = {};
            FileIdToName(sh.fileId, name);
            s_sheets[i] = FrImageListCreateFromTexture(0, 7, 0, {sh.cell, sh.cell}, {sh.width, sh.height}, name,
                                                       sh.images);
        }
        return 0;
    case kFrCodeLastFrame.code:
        for (HFrameImageList& sheet : s_sheets) {
            HandleCloseIfSet(sheet);
            sheet = nullptr;
        }
        s_sheetsMade = false;
        return 0;
    case kFrCodeHoverChanged: {
        HFrame hover = HFrame(w);
        // Highlighted while the hovered frame is the button or one of its children; a null hover
        // clears it.
        UiCtlInstanceGetObject<CNpcChoiceFrame>(m)->SetHighlight(hover && FrIsDescendant(m->frame, hover));
        break;
    }
    case kCodeActivate:
        if (w == 1) {
            UiCtlInstanceGetObject<CNpcChoiceFrame>(m)->Choose();
            return 1;
        }
        break;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        break;
    }
    return UiCtlInstance<CNpcChoiceFrame>(m, w, l);
}

// ---- The scrolling content ---------------------------------------------------

class CNpcDialogFrame : public UiClassWindow {
public:
    // Markup choices are placed in order relative to this. FrIsValid is checked before each use,
    // since the frame may have been destroyed.
    HFrame firstEventChoice = 0;
    // kFlagSent lets Send act at most once for the whole dialog.
    uint32_t flags = 0;
    uint32_t kind = kContentNotAnswering;
    // The value of a link choice whose URL prompt is open; 0 when none is.
    uint32_t pendingLink = 0;

    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const NpcDialogRecord*>(create[0]);
        // The body must be a non-empty text. The collect-links style makes the text report its
        // links, which become markup choices.
        ASSERT_AS(record && record->body && record->body[0], kSource);
        HFrame body = FrCreate(frame, kCtlTextMlCollectLinks | kChildStyle, kGmNpcContentText, CtlTextMlProc,
                               uintptr_t(record->body), nullptr);
        FrSend(body, kCtlTextMlSetColour, &kBodyColour);
        kind = record->kind;
        for (uint32_t code : {kChCliEventNpcNotice.code, kUiEvtUrlDeclined.code, kUiEvtUrlOpened.code})
            FrRegisterBroadcast(frame, code);
    }

    void AddChoice(const NpcChoiceRecord& record, bool markup) {
        // A bottom-type choice is not made here. It goes up to the window as a bottom button, and
        // only event choices may carry that type.
        if (record.type == kGmNpcTypeBottom) {
            ASSERT_AS(!markup, kSource);
            FrNotify(frame, kGmNpcContentNotifyBottom, &record);
            return;
        }
        const int32_t id = markup ? kGmNpcContentMarkupChoice : kGmNpcContentEventChoice;
        HFrame choice = FrCreate(frame, kChildStyle, id, NpcChoiceProc, uintptr_t(&record), nullptr);
        // The value is kept as user data.
        FrSetUserData(choice, record.value);
        if (!markup) {
            // The first valid event choice becomes the anchor for later markup choices.
            if (!firstEventChoice || !FrIsValid(firstEventChoice))
                firstEventChoice = choice;
        } else if (firstEventChoice && FrIsValid(firstEventChoice)) {
            FrMoveInOrder(choice, 1, firstEventChoice);
        }
    }

    void OnMarkupChoices(const CtlTextMlLinks* links) {
        // Each links notice replaces the earlier markup choices. The next child is read before
        // destroying the current one.
        for (HFrame c = FirstChild(frame); c;) {
            HFrame next = NextChild(frame, c);
            if (FrGetChildId(c) == kGmNpcContentMarkupChoice)
                FrDestroy(c);
            c = next;
        }
        for (uint32_t i = 0; links && i < links->count; ++i) {
            const CtlTextMlLink& link = links->links[i];
            // The link id gives both the choice's value and, through GmNpcMarkupType, its icon
            // type. The link text is wrapped as a literal encoded string.
            const NpcChoiceRecord record = {GmNpcMarkupType(uint32_t(link.linkId)),
                                            TextEncodeStringArgs(kTextLiteral, 7, link.text, 0),
                                            uint32_t(link.linkId), 0};
            AddChoice(record, true);
        }
    }

    void Send(uint32_t value) {
        // Later picks are ignored once a value has been sent.
        if (flags & kFlagSent)
            return;
        flags |= kFlagSent;
        if (kind == 0)
            s->sendGadgetChoice(value);
        else if (kind == 1)
            s->sendAgentChoice(value);
    }

    // The button picked.
    void Pick(const GmNpcPick* choice) {
        const uint32_t type = choice->type, value = choice->value, extra = choice->extra;
        // The close value closes the window without sending anything.
        if (value == kGmNpcValueClose) {
            FrNotify(frame, kGmNpcContentNotifyClose);
            return;
        }
        // A link choice with a page from 1 to kGmNpcLinkPageMax opens the URL and holds its value
        // until the prompt is answered. A link with page 0 is sent as a plain choice, and one with
        // a larger page is logged and then sent.
        if (type == kGmNpcTypeLink && extra) {
            if (extra <= kGmNpcLinkPageMax) {
                pendingLink = value;
                s->openUrl(extra);
                return;
            }
            LogPrintfA(2, "GmNpcInteractProc(): link choice %u names page %u, sent as a plain choice", value, extra);
        }
        Send(value);
    }

    // The web-link prompt was answered, either way. A prompt that another
    // window raised finds no link pending here and sends nothing.
    void OnLinkAnswered() {
        if (!pendingLink)
            return;
        const uint32_t value = pendingLink;
        pendingLink = 0;
        Send(value);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmNpcContentText && n->code == kCtlTextMlNotifyLinks.code)
            OnMarkupChoices(FrWParam(kCtlTextMlNotifyLinks, n));
        else if ((n->childId == kGmNpcContentEventChoice || n->childId == kGmNpcContentMarkupChoice) &&
                 n->code == kGmNpcChoiceNotifyPicked.code)
            Pick(FrWParam(kGmNpcChoiceNotifyPicked, n));
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // The body is placed at the highest y, and each choice goes below the previous one, toward
        // lower y. Choices are centred at a width of at most kGmNpcChoiceWidth. For example, with
        // H 300 and a body 100 high, the body spans 200 to 300; with a font 16 high, a 30-high
        // first choice spans 154 to 184.
        const float W = r->clientWidth, H = r->clientHeight;
        HFrame body = FrGetChild(frame, kGmNpcContentText);
        Vec2 size = {0, 0};
        FrMeasure(&size, body, {W, H});
        FrSetRect(body, {0, H - size.y}, {W, size.y});
        float y = H - size.y - FrGetFontHeight(frame);
        const float bw = std::min(W, kGmNpcChoiceWidth), x = (W - bw) * 0.5f;
        bool first = true;
        for (HFrame c = FirstChild(frame); c; c = NextChild(frame, c)) {
            const int32_t id = FrGetChildId(c);
            if (id != kGmNpcContentEventChoice && id != kGmNpcContentMarkupChoice)
                continue;
            if (!first)
                y -= kChoiceGap;
            first = false;
            Vec2 cs = {0, 0};
            FrMeasure(&cs, c, {bw, H});
            y -= cs.y;
            FrSetRect(c, {x, y}, {bw, cs.y});
        }
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        const float aw = m->availableWidth;
        Vec2 size = {0, 0};
        FrMeasure(&size, FrGetChild(frame, kGmNpcContentText), {aw, 0});
        // The height is the body, a font-height gap, every choice, and kChoiceGap between choices,
        // in the same order as OnSizeChanged.
        float h = size.y + FrGetFontHeight(frame);
        bool first = true;
        for (HFrame c = FirstChild(frame); c; c = NextChild(frame, c)) {
            const int32_t id = FrGetChildId(c);
            if (id != kGmNpcContentEventChoice && id != kGmNpcContentMarkupChoice)
                continue;
            Vec2 cs = {0, 0};
            FrMeasure(&cs, c, {std::min(aw, kGmNpcChoiceWidth), 0});
            h += cs.y + (first ? 0 : kChoiceGap);
            first = false;
        }
        m->size->x = aw;
        m->size->y = h;
    }
};

uintptr_t NpcDialogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventNpcNotice.code: {
        // The choice comes from the server: its text must decode.
        const ChCliNpcNoticeFields* notice = FrWParam(kChCliEventNpcNotice, w);
        // The event's text is the encoded text's 16-bit words.
        const NpcChoiceRecord record = {notice ? notice->value8 : 0,
                                        notice ? reinterpret_cast<const uint16_t*>(notice->text) : nullptr,
                                        notice ? notice->a : 0, notice ? notice->b : 0};
        if (!record.text || !TextIsValid(record.text)) {
            LogPrintfA(2, "GmNpcInteractProc(): a choice whose text does not decode");
            return 0;
        }
        UiCtlInstanceGetObject<CNpcDialogFrame>(m)->AddChoice(record, false);
        return 0;
    }
    case kUiEvtUrlDeclined.code:
    case kUiEvtUrlOpened.code:
        UiCtlInstanceGetObject<CNpcDialogFrame>(m)->OnLinkAnswered();
        return 0;
    // The window uses this code to send a bottom button's value, so it goes through the same
    // once-only rule.
    case kGmNpcCodeSend.code:
        UiCtlInstanceGetObject<CNpcDialogFrame>(m)->Send(FrWParam(kGmNpcCodeSend, w));
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CNpcDialogFrame>(m, w, l);
    }
}

// ---- The window --------------------------------------------------------------

class CNpcInteractFrame : public UiClassWindow {
public:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const NpcDialogRecord*>(create[0]);
        ASSERT_AS(record, kSource);
        const wchar_t* name = nullptr;
        // A name is looked up only for a nonzero agent that has a view: a gadget name for kind 0,
        // an agent name for kind 1, and none otherwise. A null encoded name leaves out the label.
        if (record->agent && s->hasView(record->agent))
            name = record->kind == 0 ? s->gadgetName(record->agent)
                   : record->kind == 1 ? s->agentName(record->agent)
                                       : nullptr;
        // Gadgets' and characters' names come encoded.
        if (const uint16_t* text = GmEncodedName(name, "GmNpcInteractProc")) {
            HFrame label = FrCreate(frame, kChildStyle, kGmNpcChildLabel, CtlTextProc, uintptr_t(text), nullptr);
            FrSetFont(label, kLabelFont);
        }
        // The view's content is created from the same record, so the body and kind reach
        // NpcDialogProc.
        const CtlViewChild content = {0, NpcDialogProc, uintptr_t(record)};
        FrCreate(frame, kViewStyle, kGmNpcChildView, CtlViewProc, uintptr_t(&content), nullptr);
    }

    template <class F>
    void ForBottomButtons(F f) const {
        for (HFrame c = FirstChild(frame); c; c = NextChild(frame, c))
            if (FrGetChildId(c) == kGmNpcChildBottom)
                f(c);
    }

    // The label takes the highest y, followed by a font-height gap. Bottom buttons are laid right
    // to left from the right edge at y 0, each at least kGmNpcBottomMinWidth wide. The view fills
    // the space between the tallest button and the label, and gets zero height when there is no
    // room.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float W = r->clientWidth, H = r->clientHeight;
        float y = H;
        if (HFrame label = Child(kGmNpcChildLabel)) {
            Vec2 size = {0, 0};
            FrMeasure(&size, label, {W, H});
            FrSetRect(label, {0, H - size.y}, size);
            y = H - size.y - FrGetFontHeight(frame);
        }
        float x = W, m = 0;
        ForBottomButtons([&](HFrame button) {
            Vec2 size = {0, 0};
            FrMeasure(&size, button, {0, 0});
            const float w = std::max(size.x, kGmNpcBottomMinWidth);
            x -= w;
            FrSetRect(button, {x, 0}, {w, size.y});
            m = std::max(m, size.y);
        });
        FrSetRect(Child(kGmNpcChildView), {0, m}, {W, std::max(y - m, 0.0f)});
    }

    void OnMeasure(const FrMeasureRecord* measure) override {
        float sum = 0, m = 0;
        ForBottomButtons([&](HFrame button) {
            Vec2 size = {0, 0};
            FrMeasure(&size, button, {0, 0});
            sum += std::max(size.x, kGmNpcBottomMinWidth);
            m = std::max(m, size.y);
        });
        // The width is at least kGmNpcMinWidth, or the buttons' total width. The view's height is
        // capped at kGmNpcMaxViewHeight and at what is left of the available height.
        Vec2 out = {std::max(kGmNpcMinWidth, sum), m};
        if (HFrame label = Child(kGmNpcChildLabel)) {
            Vec2 size = {0, 0};
            FrMeasure(&size, label, {out.x, measure->availableHeight});
            out.y += size.y + FrGetFontHeight(frame);
        }
        Vec2 view = {0, 0};
        FrMeasure(&view, Child(kGmNpcChildView),
                  {out.x, std::min(measure->availableHeight - out.y, kGmNpcMaxViewHeight)});
        out.y += std::min(view.y, kGmNpcMaxViewHeight);
        *measure->size = out;
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmNpcChildBottom && n->code == kCtlBtnNotifyClicked.code) {
            // The button's user data is the value it was given from its choice.
            FrSend(Child(kGmNpcChildView), kGmNpcCodeSend, uint32_t(FrGetUserData(n->frame)));
        } else if (n->childId == kGmNpcChildView && n->code == kGmNpcContentNotifyClose.code) {
            FrClose(frame);
        } else if (n->childId == kGmNpcChildView && n->code == kGmNpcContentNotifyBottom.code) {
            const NpcChoiceRecord* record = FrWParam(kGmNpcContentNotifyBottom, n);
            // A bottom choice record from the content becomes a button here, keeping the record's
            // value as user data.
            HFrame button =
                FrCreate(frame, kBottomStyle, kGmNpcChildBottom, UiCtlButtonProc, uintptr_t(record->text), nullptr);
            FrSetUserData(button, record->value);
            FrMoveInOrder(button, 0, 0);
        }
    }
};

}  // namespace

bool GmNpcChoiceIcon(uint32_t type, uint32_t* sheet, uint32_t* index) {
    // Types at or past the table's end, and table entries of kNone, have no icon; the outputs are
    // then left untouched. For example, kNoType (29) returns false.
    if (type >= std::size(kIcons) || kIcons[type].sheet == kNone)
        return false;
    *sheet = kIcons[type].sheet;
    *index = kIcons[type].index;
    return true;
}

uint32_t GmNpcMarkupType(uint32_t value) {
    switch (value) {
    case 127: return 26;
    case 128: return 15;
    case 130: return 21;
    // Every link id not listed maps to type 11.
    default: return 11;
    }
}

uintptr_t GmNpcInteractProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Control codes are answered 0; everything else goes to the window instance.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CNpcInteractFrame>(m, w, l);
}

// A null argument restores the real services.
void GmNpcDialogSetServices(const GmNpcDialogServices* services) { s = services ? services : &kReal; }
