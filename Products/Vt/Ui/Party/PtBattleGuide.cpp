/*
 * Runs the battle guide window, which lists the battles the party client offers in a sorted frame
 * list and enters the one the player picks. Each row shows a picture, a title and a description,
 * chosen by the battle's kind and by the outpost's map type. Every call to the party and map
 * clients goes through the table s_services, so tests can swap it. When the edit and the list are
 * destroyed, the window stores the edit text and the chosen battle kind in the game context, and
 * it restores both on its next creation. While the window lives, a tournaments broadcast refills
 * the list and refreshes the buttons.
 */
#include "PtBattleGuide.h"
#include "PtCodes.h"
#include "ConstMission.h"
#include "ConstTournament.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmContext.h"
#include "GmCtlSkProgress.h"
#include "Handle.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>

namespace {

// ---- The real services --------------------------------------------------------

uint32_t MapType() {
    // A map id past the end of the mission table gives ~0u, which OutpostKind then treats as no
    // battle outpost.
    const uint32_t map = MsCliGetMapId();
    if (map >= ConstMissionTable().Count())
        return ~0u;
    return ConstMissionGet(map)->type;
}

// The real functions, in the order of PtBattleServices' fields. PtBattleRealServices hands this
// table out so a test can put it back after using doubles.
const PtBattleServices kReal = {
    PyCliNextGuideEntry, PyCliGetGuideEntry, MsCliGetTournament, PyCliRequestAB, PyCliRequestA0, MapType,
};
// Starts as a copy of kReal. Every call made through S() reads this table, so a table written
// through PtBattleGetServices applies from the next call on.
PtBattleServices s_services = kReal;
const PtBattleServices& S() { return s_services; }

// ---- Texts ------------------------------------------------------------------------

constexpr uint32_t kTextNoneSelected = 59780;
constexpr uint32_t kTextEnter = 59871;
constexpr uint32_t kTextEnterNamed = 63140;
constexpr uint32_t kTextJoin = 59783;
constexpr uint32_t kTextEnterTournament = 59784;
constexpr uint32_t kTextCancel = 24;
constexpr uint32_t kTextDetails = 63141;
constexpr uint32_t kTextEmpty = 3;
constexpr uint32_t kTextNoText = 100298;
constexpr uint32_t kTextYes = 25, kTextNo = 26;
// The caption, the label and the question texts below are all indexed by the outpost kind from
// OutpostKind (0 or 1).
constexpr uint32_t kCaptions[2] = {61770, 61771};
constexpr uint32_t kLabels[2] = {59813, 59814};
constexpr uint32_t kQuestions[2] = {63142, 63143};
// Kind 0 allows 32 characters and kind 1 allows 20. The name buffers are sized from
// kEditMaximum[0] + 1 = 33, which holds either limit with its terminator.
constexpr uint32_t kEditMaximum[2] = {32, 20};

constexpr uint32_t kMapTypeBattle = 4, kMapTypeBattleOther = 15;

// How a text takes its arguments.
enum Args : uint8_t {
    kArgsNone,
    kArgsName,        // 7 = the battle's name
    kArgsNameCount,   // 7 = the name, 1 = the battle's count
    kArgsEventName,   // 10 = the tournament's name
    kArgsEventFacts,  // 1 = its second number, 10 = its kind's name, 2 = its first number
};
struct TextRow {
    // The title and description are encoded with the matching Args when the row is shown.
    uint32_t title, description;  // 0: not shown in this kind of outpost
    Args titleArgs, descriptionArgs;
};
struct TypeRow {
    TextRow outposts[2];  // map type 4, map type 15
    // Index of the picture in the shared image list s_images.
    uint32_t image;
};
constexpr TypeRow kNoRow = {{{0, 0, kArgsNone, kArgsNone}, {0, 0, kArgsNone, kArgsNone}}, 0};
// Indexed by battle kind. Rows 8 and 9 are kNoRow, and the window's Fill never lists those kinds.
// Kind 1 has no texts in a map type 4 outpost, so its entry logs and shows the empty text there.
constexpr TypeRow kTypes[kPtBattleTypeCount] = {
    {{{59785, 59786, kArgsNone, kArgsNone}, {59787, 59788, kArgsNone, kArgsNone}}, 1},
    {{{0, 0, kArgsNone, kArgsNone}, {59892, 59893, kArgsNone, kArgsNone}}, 0},
    {{{59807, 59808, kArgsName, kArgsName}, {59811, 59812, kArgsName, kArgsName}}, 0},
    {{{59805, 59806, kArgsNone, kArgsNone}, {59809, 59810, kArgsNone, kArgsNone}}, 0},
    {{{59791, 59792, kArgsName, kArgsNameCount}, {59874, 59875, kArgsName, kArgsNameCount}}, 0},
    {{{59789, 59790, kArgsNone, kArgsNone}, {59872, 59873, kArgsNone, kArgsNone}}, 0},
    {{{59795, 59796, kArgsEventName, kArgsEventFacts}, {59801, 59802, kArgsEventName, kArgsEventFacts}}, 2},
    {{{59797, 59798, kArgsEventName, kArgsNone}, {59803, 59804, kArgsEventName, kArgsNone}}, 3},
    kNoRow,
    kNoRow,
    {{{63135, 63136, kArgsNone, kArgsNone}, {63137, 63138, kArgsNone, kArgsNone}}, 2},
};

// The list's sort codes by battle type.
constexpr uint32_t kSortCodes[] = {2, 3, 5, 4, 7, 6, 0, 1};

// Maps a battle kind to its sort code, for example kind 6 to 0 and kind 4 to 7. A kind past the
// table logs and gets 0, so it sorts together with kind 6.
uint32_t SortCode(uint32_t type) {
    if (type < std::size(kSortCodes))
        return kSortCodes[type];
    LogPrintfA(2, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!", type);
    return 0;
}

// 0 for map type 4, 1 for map type 15. Any other map is not a battle
// outpost: the guide still opens there (the queue is the server's), with
// the texts of the first kind and a log line.
uint32_t OutpostKind(const char* caller) {
    const uint32_t type = S().mapType();
    if (type == kMapTypeBattle)
        return 0;
    if (type == kMapTypeBattleOther)
        return 1;
    LogPrintfA(2, "%s(): map type %u is no battle outpost; the guide shows its first kind", caller, type);
    return 0;
}

// The battle's name with its terminator, whatever the record holds.
struct Name {
    wchar_t text[33];
};
// Copies exactly 32 characters into a zeroed 33-character buffer. The 33rd character stays zero,
// so a full 32-character name is still terminated.
Name NameOf(const PartyClient::GuideEntry& battle) {
    Name n = {};
    wmemcpy(n.text, battle.name, 32);
    return n;
}

// Only kinds 6 and 7 name a tournament. Every other kind gets nullptr without a lookup. A
// tournament the map client does not hold is logged and also comes back as nullptr.
const MsCliTournament* TournamentOf(const PartyClient::GuideEntry& battle) {
    if (battle.kind != 6 && battle.kind != 7)
        return nullptr;
    const MsCliTournament* t = S().tournament(battle.tournament);
    if (!t)
        LogPrintfA(2, "PtBattleEntryProc(): battle %u names tournament %u, which is not held", battle.index,
                   battle.tournament);
    return t;
}

// Without a tournament this falls back to the no-text string, so a text's argument is never null.
const uint16_t* TournamentName(const MsCliTournament* t) {
    return t ? TextEncodeString(t->nameText) : TextEncodeString(kTextNoText);
}

const uint16_t* TournamentKindName(const MsCliTournament* t) {
    if (!t)
        return TextEncodeString(kTextNoText);
    // The tournament's format indexes the name table. A format past its end is logged and shown as
    // the no-text string.
    if (t->format >= ConstTournamentNameTable().Count()) {
        LogPrintfA(2, "PtBattleEntryProc(): tournament kind %u has no name", t->format);
        return TextEncodeString(kTextNoText);
    }
    return TextEncodeString(ConstTournamentNameId(t->format));
}

// Encodes one entry text with the arguments named by args; the argument numbers follow the Args
// comments above.
const uint16_t* EntryText(uint32_t text, Args args, const PartyClient::GuideEntry& battle,
                          const MsCliTournament* t) {
    const Name name = NameOf(battle);
    switch (args) {
    case kArgsName: return TextEncodeStringArgs(text, 7, name.text, 0);
    case kArgsNameCount: return TextEncodeStringArgs(text, 7, name.text, 1, battle.valueB, 0);
    case kArgsEventName: return TextEncodeStringArgs(text, 10, TournamentName(t), 0);
    // Without a tournament both counts are 0 and the kind's name is the no-text string.
    case kArgsEventFacts:
        return TextEncodeStringArgs(text, 1, t ? t->secondCount : 0u, 10, TournamentKindName(t), 2,
                                    t ? t->firstCount : 0u, 0);
    default: return TextEncodeString(text);
    }
}

// Returns the child only if it exists and is not being destroyed, else 0. Every later lookup goes
// through this, so no handler touches a child that is going away.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// ---- An entry -------------------------------------------------------------------------

constexpr uint32_t kImageFile = 283989;
constexpr float kImageSide = 64;
constexpr uint32_t kTitleFont = 8;

// The four pictures, shared by every entry while any exists.
HFrameImageList s_images;

// One row of the list. Its battle index comes from the creation parameter, and its texts and
// picture are set once, at creation.
class CBattleGuideEntry : public UiClassWindow {
public:
    uint32_t battle = 0;

    void OnCreate(const uintptr_t* create) override {
        // The list passes the battle's index as the parameter. Fill never adds index 0, hence the
        // assert.
        battle = uint32_t(create[0]);
        ASSERT(battle);
        HFrame image = FrCreate(frame, 0x300, kPtBattleEntryImage, CtlImgProc, 0, nullptr);
        HFrame selection = FrCreate(frame, 0, kPtBattleEntrySelection, GmCtlSelectionProc, 0, nullptr);
        FrSetPriority(selection, -1);
        HFrame description = FrCreate(frame, 0x300, kPtBattleEntryDescription, CtlTextMlProc, 0, nullptr);
        HFrame title = FrCreate(frame, 0x80300, kPtBattleEntryTitle, CtlTextMlProc, 0, nullptr);
        FrSetFont(title, kTitleFont);
        for (HFrame child : {image, selection, description, title})
            FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
        Fill();
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // The pressed notification may destroy this entry. The double-click notification is sent
        // only if the frame is still valid and not being destroyed after it.
        const HFrame self = frame;
        FrNotify(self, kPtBattleEntryNotifyPressed);
        if (mouse->doubleClick & 1 && FrIsValid(self) && !FrIsDestroying(self))
            FrNotify(self, kPtBattleEntryNotifyDoubleClicked);
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        // Entering or leaving the row sets the highlight's flag A; selection uses flag B in
        // Selected.
        if (HFrame selection = Live(frame, kPtBattleEntrySelection))
            FrSend(selection, kGmSelectionSetFlagA, entered);
    }
    // Lays out the children inside half-line margins on the left, top and bottom. The picture is
    // docked at the left; after another half-line gap come the title and, a half-line below it,
    // the description.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float half = Half();
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame selection = Live(frame, kPtBattleEntrySelection))
            FrDock(selection, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        FrRectInset(kFrDockLeft | kFrDockTop | kFrDockBottom, &rect, half);
        if (HFrame image = Live(frame, kPtBattleEntryImage))
            FrDock(image, kImageDock, &rect, nullptr);
        FrRectInset(kFrDockLeft, &rect, half);
        if (HFrame title = Live(frame, kPtBattleEntryTitle))
            FrDock(title, kTextDock, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, half);
        if (HFrame description = Live(frame, kPtBattleEntryDescription))
            FrDock(description, kTextDock, &rect, nullptr);
    }
    // Measures with the same steps as OnSizeChanged. The height is the taller of the picture and
    // the text column, plus the accumulated insets; the width is whatever is available.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float half = Half();
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 insets = {0, 0}, picture = {0, 0}, texts = {0, 0};
        FrRectInsetAccumulate(kFrDockLeft | kFrDockTop | kFrDockBottom, &rect, half, &insets);
        if (HFrame image = Live(frame, kPtBattleEntryImage))
            FrDockMeasure(image, kImageDock, &rect, &picture, nullptr);
        FrRectInsetAccumulate(kFrDockLeft, &rect, half, &insets);
        if (HFrame title = Live(frame, kPtBattleEntryTitle))
            FrDockMeasure(title, kTextDock, &rect, &texts, nullptr);
        FrRectInsetAccumulate(kFrDockTop, &rect, half, &insets);
        // Adds the half-line gap between the title and the description to the text column's
        // height.
        texts.y += half;
        if (HFrame description = Live(frame, kPtBattleEntryDescription))
            FrDockMeasure(description, kTextDock, &rect, &texts, nullptr);
        *m->size = {m->availableWidth, std::max(picture.y, texts.y) + insets.y};
    }

    // Called by PtBattleEntryProc when the list selects or deselects this row; it sets the
    // highlight's flag B.
    void Selected(uintptr_t on) {
        if (HFrame selection = Live(frame, kPtBattleEntrySelection))
            FrSend(selection, kGmSelectionSetFlagB, on ? 1u : 0u);
    }

private:
    static constexpr uint32_t kImageDock = kFrDockTop | kFrDockLeft | kFrDockCutWidth;
    static constexpr uint32_t kTextDock = kFrDockTop | kFrDockLeft | kFrDockCutHeight;

    // Half a line, rounded up. With a font height of 15 this gives ceil(7.5) = 8.
    float Half() const { return std::ceil(FrGetFontHeight(frame) / 2); }

    void Fill() {
        const PartyClient::GuideEntry* b = S().getBattle(battle);
        ASSERT(b);
        const uint32_t kind = OutpostKind("PtBattleEntryProc");
        // A kind past kTypes falls back to kNoRow, so its title is 0 and the empty-text branch
        // below is taken.
        const TypeRow& type = b->kind < kPtBattleTypeCount ? kTypes[b->kind] : kNoRow;
        const TextRow& row = type.outposts[kind];
        const uint16_t *title = nullptr, *description = nullptr;
        if (row.title) {
            const MsCliTournament* t = TournamentOf(*b);
            title = EntryText(row.title, row.titleArgs, *b, t);
            description = EntryText(row.description, row.descriptionArgs, *b, t);
        } else {
            LogPrintfA(2, "PtBattleEntryProc(): battle type %u has no texts in this outpost", b->kind);
            // Title and description both get the empty text, so the row still shows a picture, if
            // its type has one.
            title = description = TextEncodeString(kTextEmpty);
        }
        if (HFrame child = Live(frame, kPtBattleEntryTitle))
            CtlTextMlSetText(child, title);
        if (HFrame child = Live(frame, kPtBattleEntryDescription))
            CtlTextMlSetText(child, description);
        HFrame image = Live(frame, kPtBattleEntryImage);
        // The picture is skipped when the shared image list could not be created or the image
        // child is gone.
        if (!image || !s_images)
            return;
        CtlImgImage picture = {};
        picture.texture = FrImageListGetImage(s_images, type.image, &picture.uvSize, &picture.uvOrigin);
        picture.imageSize = {kImageSide, kImageSide};
        if (!picture.texture)
            return;
        FrSend(image, kCtlImgSetImage, &picture);
        // The handle from FrImageListGetImage is closed once the image has been sent to the
        // control.
        HandleClose(picture.texture);
    }
};

// ---- The window ---------------------------------------------------------------------

constexpr uint32_t kButtonStyle = 0x20100;
constexpr uint32_t kConfirmStyle = 0x94000;
constexpr uint32_t kButtonDock = 137;  // bottom, right, cut width
constexpr float kButtonMinWidth = 100;
constexpr float kGap = 3, kLabelGap = 5;

// The guide window. It owns the buttons, the name edit and the list, and it keeps them in step
// with the selected battle through Refresh.
class CBattleGuideFrame : public UiClassWindow {
public:
    uint32_t kind = 0;  // 0 map type 4, 1 map type 15

    void OnCreate(const uintptr_t*) override {
        // Fixed for the window's life. It picks the caption, the label, the question, the edit
        // limit and the saved text slot.
        kind = OutpostKind("PartyBattleProc");
        FrCreate(frame, kButtonStyle, kPtBattleChildGo, UiCtlButtonProc, 0, nullptr);
        FrCreate(frame, kButtonStyle, kPtBattleChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
                 nullptr);
        FrCreate(frame, kButtonStyle, kPtBattleChildDetails, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextDetails)), nullptr);
        HFrame edit = FrCreate(frame, 0x2C100, kPtBattleChildEdit, UiCtlEditProc, 0, nullptr);
        FrSend(edit, kCtlEditSetMaximum, kEditMaximum[kind]);
        HFrame view = FrCreate(frame, 0x20000, kPtBattleChildList, UiCtlScrollViewProc, 0, nullptr);
        FrAddHandler(view, UiFrameBorderProc, 0);
        const CtlViewChild content = {0, CtlFrameListSelectProc, 0};
        CtlViewSetContent(view, &content);
        // PtBattleCompare orders the rows by the sort code of their battle kinds.
        FrSend(view, kCtlFrameListSetCompare, PtBattleCompare);
        FrCreate(frame, 0x100, kPtBattleChildLabel, CtlTextProc, 0, nullptr);
        Fill();

        GmContextRec* context = GmGetContext();
        // Restores the edit text saved for this outpost kind when an earlier window's edit was
        // destroyed.
        CtlEditSetText(edit, context->battleGuideTexts[kind].c_str());
        // The list is new, so Fill has selected nothing. Instead, the first row in list order
        // whose battle kind matches the kind remembered by ListNotified is selected.
        if (HFrame list = List()) {
            HFrame item = 0;
            CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &item, nullptr);
            for (; item; CtlFrameListFindItem(list, kCtlFrameListAfter, FrGetChildId(item), &item, nullptr)) {
                const PartyClient::GuideEntry* b = S().getBattle(uint32_t(FrGetChildId(item)));
                if (b && b->kind == context->battleGuideChoice) {
                    FrSend(list, kCtlFrameListSelect, FrGetChildId(item));
                    break;
                }
            }
        }
        FrSetCaption(frame, TextEncodeString(kCaptions[kind]));
        Refresh();
        // From now on the tournaments event reaches PartyBattleProc, which refills the window
        // through OnGuideChanged.
        FrRegisterBroadcast(frame, kMsCliEventTournaments.code);
    }

    // Closing is never vetoed, but it leaves the queue through the same call that the Cancel
    // button makes.
    void OnMayClose(uint32_t* veto) override {
        if (veto)
            *veto = 0;
        S().leaveQueue();
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kPtBattleChildGo:
            if (n->code == kCtlBtnNotifyClicked.code)
                Go();
            break;
        case kPtBattleChildCancel:
            if (n->code == kCtlBtnNotifyClicked.code) {
                S().leaveQueue();
                FrDestroy(frame);
            }
            break;
        case kPtBattleChildDetails:
            if (n->code == kCtlBtnNotifyClicked.code) {
                const PartyClient::GuideEntry* b = Selected();
                if (b) {
                    // The selected battle's tournament key is broadcast, so whoever answers
                    // mission events can show that tournament's details.
                    const uint32_t key = b->tournament;
                    FrBroadcast(kGmMissionEventAnswer, &key);
                }
            }
            break;
        case kPtBattleChildConfirm:
            // Only the box's button 6 (captioned Yes in Go) confirms. The box's user data holds
            // the tournament key that was asked about.
            if (n->code == kDlgMsgNotifyButton6.code)
                Confirmed(uint32_t(FrGetUserData(n->frame)));
            break;
        case kPtBattleChildEdit:
            EditNotified(n);
            break;
        case kPtBattleChildList:
            ListNotified(n);
            break;
        default:
            break;
        }
    }

    // The visible buttons are docked at the bottom right, each at least 100 wide. Above them goes
    // the label-and-edit band, when the edit is shown, and the list fills the rest.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        const FrRect whole = rect;
        float tallest = 0;
        // Docking cuts each button's width from rect, so Cancel sits rightmost, then Go, then
        // Details. A hidden Details button takes no room.
        for (int32_t id : {kPtBattleChildCancel, kPtBattleChildGo, kPtBattleChildDetails}) {
            HFrame button = Live(frame, id);
            if (!button || !FrIsShown(button))
                continue;
            FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
            FrDock(button, kButtonDock, &rect, &size);
            tallest = std::max(tallest, size.outHeight);
        }
        rect = whole;
        // The rect is reset to the whole client area, and then the bottom is cut by the tallest
        // button plus the gap. For example, a 24-high button reserves 27.
        FrRectInset(kFrDockBottom, &rect, tallest + kGap);
        HFrame label = Live(frame, kPtBattleChildLabel), edit = Live(frame, kPtBattleChildEdit);
        if (label && edit && FrIsShown(edit)) {
            Vec2 labelSize = {0, 0}, editSize = {0, 0};
            FrMeasure(&labelSize, label, {rect.x1 - rect.x0, rect.y1 - rect.y0});
            // The edit gets the width that remains after the label and the 5-unit gap, clamped at
            // 0 so a narrow window gives no negative width.
            FrMeasure(&editSize, edit,
                      {std::max(rect.x1 - rect.x0 - labelSize.x - kLabelGap, 0.0f), rect.y1 - rect.y0});
            const float d = std::max(labelSize.y, editSize.y);
            FrRect band = {rect.x0, rect.y0, rect.x1, std::min(rect.y0 + d, rect.y1)};
            FrDock(label, 134, &band, nullptr);
            FrRectInset(kFrDockLeft, &band, kLabelGap);
            FrDock(edit, 34, &band, nullptr);
            // The band's height plus the gap is cut from the bottom, so the list ends above the
            // band.
            FrRectInset(kFrDockBottom, &rect, d + kGap);
        }
        if (HFrame view = Live(frame, kPtBattleChildList))
            FrDock(view, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }

    // Called when tournaments change. A pending question whose tournament no longer has a battle
    // is closed, so Yes can no longer answer for a battle that has gone.
    void OnGuideChanged() {
        Fill();
        if (HFrame box = Live(frame, kPtBattleChildConfirm)) {
            if (!FindByKey(uint32_t(FrGetUserData(box))))
                FrDestroy(box);
        }
        Refresh();
    }

private:
    HFrame List() const {
        HFrame view = FrGetChild(frame, kPtBattleChildList);
        return view ? CtlViewGetContent(view) : 0;
    }

    // The party client's record for the list's selected row. It is nullptr when nothing is
    // selected or the client has dropped that battle.
    const PartyClient::GuideEntry* Selected() const {
        HFrame list = List();
        int32_t id = 0;
        if (!list || !CtlFrameListGetSelection(list, &id))
            return nullptr;
        return S().getBattle(uint32_t(id));
    }

    // Walks the party client's battles and returns the first whose tournament key matches, or
    // nullptr.
    const PartyClient::GuideEntry* FindByKey(uint32_t key) const {
        uint32_t cursor = 0;
        while (const PartyClient::GuideEntry* b = S().nextBattle(&cursor))
            if (b->tournament == key)
                return b;
        return nullptr;
    }

    // Rebuilds the list from the party client and keeps the previous selection only if that battle
    // is listed again.
    void Fill() {
        HFrame list = List();
        if (!list)
            return;
        int32_t selected = 0;
        const bool had = CtlFrameListGetSelection(list, &selected) != 0;
        FrSend(list, kCtlFrameListClear);
        bool listed = false;
        uint32_t cursor = 0;
        while (const PartyClient::GuideEntry* b = S().nextBattle(&cursor)) {
            // Kinds 8 and 9 and index 0 are never listed. Index 0 would also break the entry's
            // assert.
            if (b->kind == 8 || b->kind == 9 || !b->index)
                continue;
            CtlFrameListAddItem(list, int32_t(b->index), CtlFrameListItemDef{0, PtBattleEntryProc, b->index});
            // Becomes true only if a selection existed before the clear and its id comes back.
            // Otherwise the list stays without a selection.
            listed = listed || (had && int32_t(b->index) == selected);
        }
        if (listed)
            FrSend(list, kCtlFrameListSelect, selected);
    }

    // Sets the Go button's text and enabled state from the selected battle's kind. It shows
    // Details for kinds 6 to 10, and shows the label and edit only for kind 3. Then it asks for a
    // new layout, because the shown set of children changes.
    void Refresh() {
        const PartyClient::GuideEntry* b = Selected();
        if (HFrame go = Live(frame, kPtBattleChildGo)) {
            uint32_t text = kTextNoneSelected;
            bool enabled = false;
            if (b) {
                switch (b->kind) {
                case 0: case 1: case 2: case 4: text = kTextEnter, enabled = true; break;
                // Kind 3 needs a name, so Go is enabled only while the edit holds at least one
                // character. The edit's change notification calls Refresh again.
                case 3: text = kTextEnterNamed, enabled = EditLength() > 0; break;
                case 5: text = kTextEnterNamed, enabled = true; break;
                case 6: text = kTextJoin, enabled = true; break;
                case 7: {
                    const MsCliTournament* t = S().tournament(b->tournament);
                    // Kind 7 can be entered only while its tournament is held and that
                    // tournament's kind is not 1.
                    text = kTextEnterTournament, enabled = t && t->kind != 1;
                    break;
                }
                default:
                    // Type 10 and the types the guide does not know are
                    // described but cannot be entered.
                    text = kTextJoin, enabled = false;
                    break;
                }
            }
            CtlBtnSetText(go, TextEncodeString(text));
            FrEnable(go, enabled ? 1 : 0);
        }
        if (HFrame details = Live(frame, kPtBattleChildDetails))
            FrShow(details, b && b->kind >= 6 && b->kind <= 10 ? 1 : 0);
        const bool named = b && b->kind == 3;
        if (HFrame label = Live(frame, kPtBattleChildLabel)) {
            CtlTextSetText(label, TextEncodeString(named ? kLabels[kind] : kTextEmpty));
            FrShow(label, named ? 1 : 0);
        }
        if (HFrame edit = Live(frame, kPtBattleChildEdit))
            FrShow(edit, named ? 1 : 0);
        // A new layout is requested because showing or hiding Details, the label and the edit
        // changes how the window is laid out.
        FrRequestLayout(frame);
    }

    // Returns 0 when the edit is gone.
    uint32_t EditLength() const {
        uint32_t length = 0;
        if (HFrame edit = Live(frame, kPtBattleChildEdit))
            FrSend(edit, kCtlEditGetLength, {}, &length);
        return length;
    }

    void Go() {
        // The button is enabled only with a selected battle the party
        // client holds; one it dropped since enters nothing.
        const PartyClient::GuideEntry* b = Selected();
        if (!b) {
            LogPrintfA(2, "PartyBattleProc(): the selected battle is not held any more; nothing entered");
            return;
        }
        // Kind 7 asks first. Any earlier question is destroyed, so at most one is open, and the
        // box keeps the tournament key for Confirmed to look up again.
        if (b->kind == 7) {
            if (HFrame old = Live(frame, kPtBattleChildConfirm))
                FrDestroy(old);
            const uint16_t* text =
                TextEncodeStringArgs(kQuestions[kind], 10, TournamentName(S().tournament(b->tournament)), 0);
            HFrame box = FrCreate(frame, kConfirmStyle, kPtBattleChildConfirm, UiCtlMsgBoxProc, uintptr_t(text),
                                  nullptr);
            FrSetUserData(box, b->tournament);
            FrAddHandler(box, UiCtlDialogProc, 0);
            FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextYes));
            FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextNo));
            return;
        }
        // Only kind 3 sends the edit's text. Every other kind sends an empty name, and the
        // buffer's size bounds the copy.
        wchar_t name[kEditMaximum[0] + 1] = {};
        if (b->kind == 3) {
            if (HFrame edit = Live(frame, kPtBattleChildEdit))
                CtlEditGetText(edit, name, uint32_t(std::size(name)));
        }
        // Entering ends the window, just as Cancel does after leaving the queue.
        S().enter(b->index, name);
        FrDestroy(frame);
    }

    void Confirmed(uint32_t key) {
        const PartyClient::GuideEntry* b = FindByKey(key);
        // The list's change closes the question when its battle goes; a
        // battle dropped without that change enters nothing.
        if (!b) {
            LogPrintfA(2, "PartyBattleProc(): no battle of tournament %u is held any more; nothing entered", key);
            return;
        }
        // Tournament battles are entered without a name.
        S().enter(b->index, L"");
        FrDestroy(frame);
    }

    // Saves the edit text on destruction, refreshes Go on each change, and treats Enter as a click
    // on Go, which honours Go's enabled state.
    void EditNotified(const FrNotifyRecord* n) {
        switch (n->code) {
        case kFrNotifyDestroyed.code: {
            wchar_t text[kEditMaximum[0] + 1] = {};
            CtlEditGetText(n->frame, text, uint32_t(std::size(text)));
            // Stored per outpost kind, for OnCreate of the next window.
            GmGetContext()->battleGuideTexts[kind] = text;
            break;
        }
        case kCtlEditNotifyChanged.code:
            Refresh();
            break;
        case kCtlEditNotifyEnter.code:
            if (HFrame go = Live(frame, kPtBattleChildGo))
                FrSend(go, kCtlBtnClick);
            break;
        default:
            break;
        }
    }

    // Saves the chosen kind when the view is destroyed. A double-clicked row clicks Go, and any
    // selection change or clear refreshes the buttons.
    void ListNotified(const FrNotifyRecord* n) {
        switch (n->code) {
        case kFrNotifyDestroyed.code: {
            HFrame list = CtlViewGetContent(n->frame);
            int32_t id = 0;
            uint32_t type = kPtBattleNoType;
            // The party client may have dropped the battle without a word
            // (a reset on the way to another map): then no kind is kept.
            if (list && CtlFrameListGetSelection(list, &id)) {
                if (const PartyClient::GuideEntry* b = S().getBattle(uint32_t(id)))
                    type = b->kind;
            }
            GmGetContext()->battleGuideChoice = type;
            break;
        }
        // Rows raise their own notifications through the list. Only a row's double click is acted
        // on.
        case kCtlFrameListNotifyItem.code: {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (note && note->code == kPtBattleEntryNotifyDoubleClicked.code) {
                if (HFrame go = Live(frame, kPtBattleChildGo))
                    FrSend(go, kCtlBtnClick);
            }
            break;
        }
        case kCtlFrameListNotifyCleared.code:
        case kCtlFrameListNotifySelected.code:
            Refresh();
            break;
        default:
            break;
        }
    }
};

}  // namespace

// Gives tests the live table to overwrite, and PtBattleRealServices gives them the real one to put
// back.
PtBattleServices* PtBattleGetServices() { return &s_services; }
const PtBattleServices& PtBattleRealServices() { return kReal; }

// Compares two rows by their battles' sort codes; a battle the client no longer holds counts as
// code 0. It returns 1 when the first row's code is not lower than the second's, and 0 otherwise.
int PtBattleCompare(HFrame a, HFrame b) {
    const PartyClient::GuideEntry* first = S().getBattle(uint32_t(FrGetChildId(a)));
    const PartyClient::GuideEntry* second = S().getBattle(uint32_t(FrGetChildId(b)));
    const uint32_t ca = first ? SortCode(first->kind) : 0, cb = second ? SortCode(second->kind) : 0;
    return ca >= cb ? 1 : 0;
}

// The rows' procedure. It loads the shared picture list on the first use of the class and releases
// it when the last frame goes.
uintptr_t PtBattleEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Runs with no list yet loaded, as the assert requires; the list is built from the image
    // file's name.
    case kFrCodeFirstUse.code: {
        ASSERT(!s_images);
        wchar_t name[4];
        FileIdToName(kImageFile, name);
        s_images = FrImageListCreateFromTexture(19, 7, 0x12, {64, 64}, {128, 128}, name, 4);
        return 0;
    }
    // s_images is cleared, so a later first use creates it again without tripping the assert.
    case kFrCodeLastFrame.code:
        if (s_images)
            HandleClose(s_images);
        s_images = nullptr;
        return 0;
    case kCtlFrameListItemDeselected.code:
    case kCtlFrameListItemSelected.code:
        // Both codes go to Selected; only the selected code sets the highlight's flag.
        UiCtlInstanceGetObject<CBattleGuideEntry>(m)->Selected(m->code == kCtlFrameListItemSelected.code);
        return 0;
    default:
        // Other control codes are answered with 0 and are not passed to the instance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CBattleGuideEntry>(m, w, l);
    }
}

// The window's procedure. The frame is based on the dialog procedure, and its instance is a
// CBattleGuideFrame.
uintptr_t PartyBattleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    if (m->code == kMsCliEventTournaments.code) {
        // The broadcast is acted on only while the frame's user data holds an instance, so it
        // never reaches an object that is not there.
        if (m->userData && *m->userData)
            UiCtlInstanceGetObject<CBattleGuideFrame>(m)->OnGuideChanged();
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CBattleGuideFrame>(m, w, l);
}
