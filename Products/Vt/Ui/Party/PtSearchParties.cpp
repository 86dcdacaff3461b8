/*
 * Builds the party-search list from the party client's search entries: a column header over a
 * scroll view whose frame list holds a category window for each type, each category holding its
 * own sorted frame list of party rows keyed by entry id. The list window fills everything at
 * creation and afterwards follows the party client's broadcasts, routing each change to the
 * category of the entry's type through this file's kCat codes; categories pass work on to rows
 * with the kRow codes. A row reads its entry afresh whenever it redraws, and a frame created with
 * kTipStyle is the same window acting as a row's tooltip. Categories count rows and shown rows for
 * their captions, and the list hides any category that shows none.
 */
#include "FrCodes.h"
#include "PtSearch.h"
#include "PtLocal.h"
#include "CtApi.h"
#include "CtlFrameList.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmAgentName.h"
#include "GmCtlSkProgress.h"
#include "LangApi.h"
#include "Log.h"
#include "PrApi.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiGroup.h"
#include <algorithm>
#include <iterator>
#include <vector>
#include "UiOptionsCodes.h"

// The first page of the party search: one collapsible category per
// advertisement type, one row per advertised party, and the same row
// frame again as the party's tooltip. Entries, their types and sizes come
// from the server through the party client: a type the board does not know
// is logged and the entry left out.

using PartyClient::SearchEntry;

namespace {

// kNoCategory, one past the last type, stands for no category in the list's selectedType and in
// the walk that picks the first selection.
constexpr uint32_t kTypes = 5, kNoCategory = 5;
// Preference flag read by FilteredOut: while it is set, language no longer hides a party.
constexpr uint32_t kPreferenceAllLanguages = 43;
// A party frame created with this style is a tooltip copy: it has no icon or highlight, shows the
// request line, and stacks its lines.
constexpr uint32_t kTipStyle = 0x1000;
// Request marks: kRequestIn when PyCliIsContactedBy holds for the entry, kRequestOut when
// PyCliHasContacted does; a row keeps both bits in requests.
constexpr uint32_t kRequestIn = 1, kRequestOut = 2;
// Text colours of a row; the own entry's row is greyed, and selection moves each colour to its
// selected counterpart.
constexpr uint32_t kColourPlain = 0xFFF0F0F0, kColourOwn = 0xFFA0A0A0;
constexpr uint32_t kColourSelected = 0xFFFFEAB8, kColourSelectedOwn = 0xFFB4B4B4;
constexpr float kRowHeight = 24.0f;

// Child ids, each scoped to its parent: the list's header and view, a category's header and rows,
// and a row's parts.
enum : int32_t {
    kListHeader = 0,
    kListView = 1,
    kCategoryHeader = 0,
    kCategoryRows = 1,
    kRowIcon = 0,
    kRowName = 1,
    kRowRequest = 2,
    kRowSize = 3,
    kRowDistrict = 4,
    kRowMessage = 5,
    kRowHighlight = 6,
};

enum : uint32_t {
};
// Bits of an entry's change mask; Refresh treats a mask of 0 as everything.
constexpr uint32_t kChangedSize = 1, kChangedFlags = 2, kChangedType = 4;

// Applied as (requests & ~clear) | set: clear ~0 with set 0 drops both marks, set kRequestIn with
// clear 0 adds one.
struct RequestChange {
    uint32_t id, mask, set, clear;
};
static_assert(sizeof(RequestChange) == 16);
// A change of an entry: its id and the kChanged bits.
struct EntryChange {
    uint32_t id, bits;
};
static_assert(sizeof(EntryChange) == 8);

// The codes between the list, its categories and their rows: this file's
// own windows only.
// A category: add the entry (with its caption updated, or quietly).
inline constexpr FrCode<uint32_t> kCatAdd{70};
inline constexpr FrCode<uint32_t> kCatAddQuiet{71};
// Drops the marks of every row and then redraws each row completely.
inline constexpr FrCode<> kCatClearRequests{72};
inline constexpr FrCode<uint32_t> kCatPartySize{73};  // the own party's size
inline constexpr FrCode<> kCatSort{74};
// Answers the category's count of shown rows, which decides whether the list shows the category.
inline constexpr FrCode<FrNone, uint32_t*> kCatShownCount{75};
inline constexpr FrCode<uint32_t, uint32_t*> kCatRemove{76};  // the entry; 1 when it had a row
inline constexpr FrCode<FrNone, uint32_t*> kCatSelectFirst{77};  // the entry selected, 0 none
inline constexpr FrCode<const RequestChange*> kCatRequests{78};
inline constexpr FrCode<uint32_t> kCatSelect{79};  // the entry, 0 for none
inline constexpr FrCode<uint32_t> kCatRefreshRows{80};  // the kChanged bits
inline constexpr FrCode<> kCatRefilter{81};
inline constexpr FrCode<const EntryChange*, uint32_t*> kCatChanged{82};  // 1 when the entry has a row
// A row (besides the frame list's selection codes).
inline constexpr FrCode<> kRowRefreshSize{72};
inline constexpr FrCode<> kRowRefresh{74};
inline constexpr FrCode<const RequestChange*> kRowSetRequests{75};
inline constexpr FrCode<uint32_t> kRowChanged{76};  // the kChanged bits

// Texts of the size line by fit (room left, exactly full, too many) and
// column (no second count, tooltip, row).
constexpr uint32_t kSizeTexts[3][3] = {{52271, 57787, 57788}, {52272, 57789, 57790}, {52273, 57791, 57792}};

// Made at the party procedure's first use and closed at its last frame; rows created while it is
// null show no icon.
HFrameImageList s_icons;

// A null parent yields 0 without a lookup, so lookups can be chained from a missing frame; a child
// being destroyed also counts as absent.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = parent ? FrGetChild(parent, id) : 0;
    return child && !FrIsDestroying(child) ? child : 0;
}

// A copy of the frame list's current children in order, leaving out any being destroyed; callers
// then send codes to each.
std::vector<HFrame> Items(HFrame list) {
    std::vector<HFrame> out;
    if (list)
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            if (!FrIsDestroying(f))
                out.push_back(f);
    return out;
}

// Example: an entry that both contacted the own party and was contacted by it gives 3.
uint32_t RequestMarks(uint32_t id) {
    return (PyCliIsContactedBy(id) ? kRequestIn : 0) | (PyCliHasContacted(id) ? kRequestOut : 0);
}

const uint16_t* Plain(const wchar_t* text) { return TextEncodeStringArgs(8, 7, text, 0); }

// A party of another district language is left out in the second territory
// unless the player asked for every language or the two parties are
// talking already.
bool FilteredOut(const SearchEntry& e) {
    // The territory test comes first, so outside the second territory no party is filtered.
    return PtIsAltTerritory() && !RequestMarks(e.id) && !PrGetFlag(kPreferenceAllLanguages) &&
           e.valueC != PtSearchGetServices()->districtLanguage();
}

// ---- A party row, and its tooltip ------------------------------------------------------------

uintptr_t InsetProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeInsets.code && l) {
        float* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 0, insets[1] = 2.0f, insets[2] = 0, insets[3] = 2.0f;
        return 1;
    }
    return FrDefProc(m, w, l);
}

class CPartySearchParty : public UiClassWindow {
public:
    // 1 while the frame list has this row selected; Colour reads it.
    uint32_t selected = 0;
    // The kRequest bits, taken from the party client at creation and afterwards changed only
    // through SetRequests.
    uint32_t requests = 0;
    // The entry id from the creation parameter, for a row and for its tooltip alike.
    uint32_t id = 0;

    // Link registers this procedure with kTipStyle and the id as the tooltip, so a frame with that
    // style is the tooltip copy.
    bool Tip() const { return FrTestStyle(frame, kTipStyle) != 0; }
    // Looked up on each use; null once the entry has left the party client.
    const SearchEntry* Entry() const { return PyCliGetSearchEntry(id); }
    // Id 0 is never the own entry, even if the own search id is 0.
    bool Own() const { return id && id == PyCliGetOwnSearchId(); }

    // A row gets a highlight, and an icon only if the texture exists; a tooltip gets font 8 for
    // the name and the request line instead. Refresh(0) then fills every line, and the chat filter
    // broadcast lets the message be re-decoded when the level changes.
    void OnCreate(const uintptr_t* create) override {
        id = uint32_t(create[0]);
        requests = RequestMarks(id);
        const bool tip = Tip();
        if (!tip) {
            // Without the icons' texture the row simply shows no icon.
            if (s_icons) {
                FrCodePair icons = {uintptr_t(s_icons), 0};
                FrShow(FrCreate(frame, 0, kRowIcon, CtlImageListProc, uintptr_t(&icons), nullptr), 0);
            }
            HFrame highlight = FrCreate(frame, 0, kRowHighlight, GmCtlSelectionProc, 0, nullptr);
            FrSetPriority(highlight, -1);
        }
        HFrame name = FrCreate(frame, 0x80300, kRowName, CtlTextProc, 0, nullptr);
        FrAddHandler(name, InsetProc, 0);
        if (tip) {
            FrSetFont(name, 8);
            FrAddHandler(FrCreate(frame, 0x300, kRowRequest, CtlTextProc, 0, nullptr), InsetProc, 0);
        }
        for (int32_t child : {kRowSize, kRowDistrict, kRowMessage}) {
            const uint32_t style = child == kRowMessage && tip ? 0x300 : 0x2300;
            HFrame line = FrCreate(frame, style, child, CtlTextMlProc, 0, nullptr);
            FrMouseSetFlags(line, 0, 0xFFFFFFFFu);
            FrAddHandler(line, InsetProc, 0);
            // The message line hands its decoding to this row, so OnChildNotify can filter the
            // text.
            if (child == kRowMessage)
                FrSend(line, kCtlTextMlSetEditByParent, 1);
        }
        Refresh(0);
        if (tip)
            FrAddHandler(frame, UiCtlTipProc, 0);
        FrRegisterBroadcast(frame, kUiEvtChatFilterLevel.code);
    }

    // bits as the entry's change mask: 0 everything.
    void Refresh(uint32_t bits) {
        const SearchEntry* e = Entry();
        if (!e)
            return;
        // Example: bits kChangedFlags redoes only the message line; kChangedType alone redoes no
        // line, since the list moves such a row between categories itself.
        if (!bits || (bits & kChangedSize))
            SizeLine(*e);
        if (!bits || (bits & kChangedFlags))
            MessageLine(*e);
        // Name, district, request line, icon and colour change only on a full refresh; Link runs
        // every time.
        if (!bits) {
            NameLine(*e);
            DistrictLine(*e);
            RequestLine(*e);
            Icon();
            Colour();
        }
        Link();
    }

    // Re-registered after every refresh and request change; a tooltip registers none of its own.
    void Link() {
        if (!Tip())
            FrSetTip(frame, kTipStyle, PtSearchPartyProc, reinterpret_cast<const void*>(uintptr_t(id)), 0);
    }

    void SizeLine(const SearchEntry& e) {
        // Example: a limit of 8 and an own party of 3 leave room 5; an entry of 4 fits (0), 5
        // fills it exactly (1), 6 is too many (2). The own entry always uses fit 0, and any other
        // gets 2 when the own party already exceeds the limit.
        const uint32_t own = PtGetPartySizeWithoutHenchmen(0), limit = PtGetMapPartySizeLimit();
        // The server's size may be anything: compare without a sum that wraps.
        uint32_t fit = 0;
        if (!Own() && limit >= own) {
            const uint32_t room = limit - own;
            fit = e.valueD < room ? 0 : e.valueD == room ? 1 : 2;
        } else if (!Own()) {
            fit = 2;
        }
        // A second count of 0 picks the first column whatever the frame; otherwise tooltip and row
        // differ. Example: a tooltip of an entry that exactly fills the room, with a second count,
        // uses kSizeTexts[1][1].
        const uint32_t column = e.valueE == 0 ? 0 : Tip() ? 1 : 2;
        const uint16_t* text = TextEncodeStringArgs(kSizeTexts[fit][column], 1, e.valueD, 2, limit, 3, e.valueE, 0);
        // The tooltip wraps the line in one more format.
        if (Tip())
            text = TextEncodeStringArgs(57778, 10, text, 0);
        if (HFrame line = Live(frame, kRowSize))
            CtlTextMlSetText(line, text);
    }

    void MessageLine(const SearchEntry& e) {
        HFrame line = Live(frame, kRowMessage);
        if (!line)
            return;
        // The line shows when there is a text or bit 0 of valueG is set; its visibility changes
        // only on a difference, and then the layout is redone because the layout places shown
        // lines only.
        const bool shown = e.text[0] || (e.valueG & 1);
        if ((FrIsShown(line) != 0) != shown) {
            FrShow(line, shown ? 1 : 0);
            FrRequestLayout(frame);
        }
        if (!shown)
            return;
        const uint16_t* message = e.text[0] ? TextEncodeStringArgs(Tip() ? 57775 : 57736, 7, e.text, 0) : nullptr;
        uint32_t frameText = 8;
        // With the bit set the own entry uses one frame text and any other one of two, picked by
        // the party client's mode flag; the message, if any, goes in as argument 10.
        if (e.valueG & 1)
            frameText = Own() ? 64898 : 64056 + (PyCliGetModeFlag() ? 1 : 0);
        const uint16_t* text;
        if (frameText == 8)
            text = message ? message : TextEncodeString(3);
        else
            text = message ? TextEncodeStringArgs(frameText, 10, message, 0) : TextEncodeString(frameText);
        CtlTextMlSetText(line, text);
    }

    void DistrictLine(const SearchEntry& e) {
        const bool alt = PtIsAltTerritory() != 0;
        const PtSearchServices* s = PtSearchGetServices();
        // A district number of -1 converts to the largest uint32, so with no district every entry
        // counts as elsewhere unless its own number is that value. The own entry always takes the
        // elsewhere texts.
        const bool elsewhere = e.valueB != uint32_t(s->districtNumber()) || e.valueC != s->districtLanguage();
        const uint32_t textId = Own() || elsewhere ? (alt ? 57761 : 52269) : (alt ? 57762 : 52270);
        // The tooltip uses the language's name id, the row its long name id.
        const uint32_t languageName =
            Tip() ? LangGetDistrictLanguageNameId(e.valueC) : LangGetDistrictLanguageLongNameId(e.valueC);
        const uint16_t* text = TextEncodeStringArgs(textId, 10, TextEncodeString(languageName), 1, e.valueB, 0);
        if (Tip())
            text = TextEncodeStringArgs(57776, 10, text, 0);
        if (HFrame line = Live(frame, kRowDistrict))
            CtlTextMlSetText(line, text);
    }

    void NameLine(const SearchEntry& e) {
        const uint16_t* profession = GmProfessionText(e.valueJ, e.valueK, int32_t(e.valueL));
        if (HFrame line = Live(frame, kRowName))
            CtlTextSetText(line, TextEncodeStringArgs(1222, 10, profession, 8, e.name, 0));
    }

    void RequestLine(const SearchEntry& e) {
        // Only tooltips create this line, so rows return here.
        HFrame line = Live(frame, kRowRequest);
        if (!line)
            return;
        const uint32_t both = kRequestIn | kRequestOut;
        // Both marks, only in, only out and none each pick their own text; with none the line is
        // hidden. The layout is requested on each call.
        const uint32_t textId = (requests & both) == both      ? 57772
                                : (requests & kRequestIn) != 0 ? 57770
                                : (requests & kRequestOut) != 0 ? 57771
                                                                 : 0;
        if (textId)
            CtlTextSetText(line, TextEncodeStringArgs(textId, 7, e.name, 0));
        FrShow(line, textId ? 1 : 0);
        FrRequestLayout(frame);
    }

    void Icon() {
        HFrame icon = Live(frame, kRowIcon);
        if (!icon)
            return;
        // Icon index 2 for both marks, 0 for in only, 1 for out only; with no mark the icon is
        // hidden.
        int32_t state = -1;
        if (requests & kRequestIn)
            state = requests & kRequestOut ? 2 : 0;
        else if (requests & kRequestOut)
            state = 1;
        if (state >= 0)
            FrSend(icon, kCtlImageListSetIndex, uint32_t(state));
        FrShow(icon, state >= 0 ? 1 : 0);
    }

    void Colour() {
        // Tooltips keep their default colours.
        if (Tip())
            return;
        const bool own = Own();
        if (HFrame highlight = Live(frame, kRowHighlight))
            FrSend(highlight, kGmSelectionSetFlagB, selected);
        const uint32_t colour = selected ? (own ? kColourSelectedOwn : kColourSelected) : (own ? kColourOwn : kColourPlain);
        if (HFrame name = Live(frame, kRowName))
            FrSend(name, kCtlTextSetColour, &colour);
        for (int32_t child : {kRowSize, kRowDistrict, kRowMessage})
            if (HFrame line = Live(frame, child))
                FrSend(line, kCtlTextMlSetColour, &colour);
    }

    void SetRequests(const RequestChange& change) {
        // Example: requests 3 with clear kRequestOut and set 0 becomes 1, and the icon, request
        // line and tooltip link are redone; an unchanged result stops here.
        const uint32_t bits = (requests & ~change.clear) | change.set;
        if (bits == requests)
            return;
        requests = bits;
        Icon();
        if (const SearchEntry* e = Entry())
            RequestLine(*e);
        Link();
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // The message is the advertiser's own text: it goes through the
        // chat filter each time it is decoded.
        if (n->childId == kRowMessage && n->code == kCtlTextMlNotifyEdit.code && n->lparam) {
            auto* text = FrLParam(kCtlTextMlNotifyEdit, n);
            if (text->Count())
                CtFilterText(text->Data(), int32_t(PrGetChatFilterLevel()));
        }
    }

    void OnMouseDown(const FrMouseMsg* mouse) override { FrNotifyParentClick(frame, mouse); }
    void OnMouseEnterLeave(uint32_t entered) override {
        if (HFrame highlight = Live(frame, kRowHighlight))
            FrSend(highlight, kGmSelectionSetFlagA, entered);
    }
    // Chooses between two tooltip placements by which half of the screen holds the row's centre: a
    // 200-wide row at x 700 on a 1280-wide screen has its centre at 800, past 640, so the first
    // placement is used.
    void OnPlacementChanged(const FrMovedRecord*) override {
        if (Tip())
            return;
        Vec2 position = {0, 0}, size = {0, 0};
        FrGetPlacementInfo(frame, &position, &size, nullptr, nullptr);
        Vec2 screen = {0, 0};
        FrGetScreenSize(&screen);
        if (position.x + size.x / 2 > screen.x / 2)
            FrSetTipPlacement(frame, 3, 12, {0, 0});
        else
            FrSetTipPlacement(frame, 5, 10, {0, 0});
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // The tooltip stacks name and request line, leaves a gap of one font height, then stacks
        // the other shown lines.
        if (Tip()) {
            for (int32_t child : {kRowName, kRowRequest})
                if (HFrame f = Live(frame, child); f && FrIsShown(f))
                    FrDock(f, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
            FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
            for (int32_t child : {kRowSize, kRowDistrict, kRowMessage})
                if (HFrame f = Live(frame, child); f && FrIsShown(f))
                    FrDock(f, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
            return;
        }
        // The highlight sits 2 in from top and bottom, the texts a further 2 in and 4 in from each
        // side.
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2.0f);
        if (HFrame f = Live(frame, kRowHighlight))
            FrDock(f, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2.0f);
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 4.0f);
        // Columns match the header: 4 inset, a 32-wide icon and a 2 gap make its 38, then 200 for
        // the name, 50 for the size and 60 for the district, each followed by 2, with the message
        // taking the rest.
        if (HFrame f = Live(frame, kRowIcon)) {
            FrDockSize size = {kFrDockWidthFixed, 32.0f, 0, 0, 0, 0, 0};
            FrDock(f, kFrDockLeft | kFrDockCutWidth | kFrDockCentre, &rect, &size);
        }
        FrRectInset(kFrDockLeft, &rect, 2.0f);
        if (HFrame f = Live(frame, kRowName)) {
            FrDockSize size = {kFrDockWidthFixed, 200.0f, 0, 0, 0, 0, 0};
            FrDock(f, kFrDockLeft | kFrDockCutWidth | kFrDockCentre, &rect, &size);
        }
        FrRectInset(kFrDockLeft, &rect, 2.0f);
        const struct {
            int32_t child;
            float width;
        } kColumns[] = {{kRowSize, 50.0f}, {kRowDistrict, 60.0f}};
        for (const auto& c : kColumns) {
            if (HFrame f = Live(frame, c.child)) {
                // A column is clipped when less room is left than its width; the rect still
                // advances by the full width so the next column keeps its place.
                FrRect cell = {rect.x0, rect.y0, std::min(rect.x1, rect.x0 + c.width), rect.y1};
                FrDock(f, kFrDockCentre, &cell, nullptr);
            }
            FrRectInset(kFrDockLeft, &rect, c.width + 2.0f);
        }
        if (HFrame f = Live(frame, kRowMessage); f && FrIsShown(f))
            FrDock(f, kFrDockFullWidth | kFrDockCentre, &rect, nullptr);
    }
    // Rows are a fixed 24 high. A tooltip is at most 400 wide, 400 when no width is offered, and
    // as tall as its shown lines plus the one-font-height gap OnSizeChanged leaves.
    void OnMeasure(const FrMeasureRecord* m) override {
        if (!Tip()) {
            *m->size = {m->availableWidth, kRowHeight};
            return;
        }
        const float width = std::min(m->availableWidth > 0 ? m->availableWidth : 400.0f, 400.0f);
        FrRect rect = {0, 0, width, m->availableHeight};
        Vec2 total = {0, 0};
        for (int32_t child : {kRowName, kRowRequest, kRowSize, kRowDistrict, kRowMessage})
            if (HFrame f = Live(frame, child); f && FrIsShown(f))
                FrDockMeasure(f, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, &total, nullptr);
        *m->size = {std::min(std::max(total.x, width), 400.0f), total.y + FrGetFontHeight(frame)};
    }
};

// ---- A category --------------------------------------------------------------------------

class CPartySearchCategory : public UiClassWindow {
public:
    // All rows in this category, and how many of them FilteredOut lets show; Caption and the
    // list's category visibility read them.
    uint32_t rows = 0;
    uint32_t shown = 0;
    // The category's type, from the creation parameter; the category's item id in the list is the
    // same number.
    uint32_t type = kNoCategory;

    HFrame Rows() const { return Live(frame, kCategoryRows); }
    HFrame Row(uint32_t id) const {
        HFrame list = Rows();
        return list && id ? CtlFrameListGetItem(list, int32_t(id)) : 0;
    }

    // The header names the type and the rows list sorts with PtSearchPartyOrder. A set preference
    // flag means closed, so the rows start hidden.
    void OnCreate(const uintptr_t* create) override {
        type = uint32_t(create[0]);
        ASSERT(type < kTypes);
        FrCreate(frame, 0x300, kCategoryHeader, UiCtlGroupHeaderProc, uintptr_t(TextEncodeString(PtSearchTypeText(type))),
                 nullptr);
        HFrame list = FrCreate(frame, 0x4200, kCategoryRows, CtlFrameListSelectProc, 0, nullptr);
        FrMouseSetFlags(list, 0, 0xFFFFFFFFu);
        FrSend(list, kCtlFrameListSetCompare, PtSearchPartyOrder);
        const bool open = !PrGetFlag(PtSearchCategoryFlag(type));
        FrSend(Live(frame, kCategoryHeader), kUiGroupHeaderSetOpen, open ? 1 : 0);
        FrShow(list, open ? 1 : 0);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }

    void Caption() {
        const uint16_t* name = TextEncodeString(PtSearchTypeText(type));
        // Example: 3 shown of 5 rows uses the two-count caption; when all 5 show, only the total
        // is given.
        const uint16_t* text = shown < rows ? TextEncodeStringArgs(57885, 10, name, 1, shown, 2, rows, 0)
                                            : TextEncodeStringArgs(57884, 10, name, 1, rows, 0);
        if (HFrame header = Live(frame, kCategoryHeader))
            FrSend(header, kUiGroupHeaderSetName, text);
    }

    void Add(uint32_t id, bool caption) {
        HFrame list = Rows();
        const SearchEntry* e = PyCliGetSearchEntry(id);
        // A missing list or entry, or an id already listed, adds nothing and counts nothing.
        if (!list || !e || Row(id))
            return;
        CtlFrameListAddItem(list, int32_t(id), CtlFrameListItemDef{0, PtSearchPartyProc, id});
        ++rows;
        // A filtered row still counts in rows; only shown stays unchanged.
        if (FilteredOut(*e))
            CtlFrameListShowItem(list, int32_t(id), 0);
        else
            ++shown;
        // Quiet adds at creation leave the caption to kCatSort, which writes it after sorting.
        if (caption)
            Caption();
    }

    // Returns 1 only when the row existed, so the list stops searching categories; both counts
    // drop by what the row contributed.
    uint32_t Remove(uint32_t id) {
        HFrame row = Row(id);
        if (!row)
            return 0;
        const bool wasShown = FrIsShown(row) != 0;
        FrSend(Rows(), kCtlFrameListRemove, int32_t(id));
        ASSERT(rows > 0);
        --rows;
        if (wasShown) {
            ASSERT(shown > 0);
            --shown;
        }
        Caption();
        return 1;
    }

    // The row's filter result against its shown state.
    void Evaluate(HFrame row) {
        // Counts change only when the wanted state differs from the current one; an entry that is
        // gone counts as filtered.
        const SearchEntry* e = PyCliGetSearchEntry(uint32_t(FrGetChildId(row)));
        const bool want = e && !FilteredOut(*e);
        if (want == (FrIsShown(row) != 0))
            return;
        CtlFrameListShowItem(Rows(), FrGetChildId(row), want ? 1 : 0);
        if (want) {
            ++shown;
        } else {
            ASSERT(shown > 0);
            --shown;
        }
        Caption();
    }

    // Recounts from zero instead of adjusting, showing or hiding every row by the filter and
    // writing the caption once.
    void Refilter() {
        shown = 0;
        for (HFrame row : Items(Rows())) {
            const SearchEntry* e = PyCliGetSearchEntry(uint32_t(FrGetChildId(row)));
            const bool want = e && !FilteredOut(*e);
            CtlFrameListShowItem(Rows(), FrGetChildId(row), want ? 1 : 0);
            shown += want ? 1 : 0;
        }
        Caption();
    }

    // Selects the first shown row and returns its entry id, or 0 when no row shows.
    uint32_t SelectFirst() {
        HFrame list = Rows(), first = 0;
        int32_t id = 0;
        if (list)
            CtlFrameListFindShownItem(list, kCtlFrameListFirst, 0, &first, &id);
        if (!first)
            return 0;
        FrSend(list, kCtlFrameListSelect, id);
        return uint32_t(id);
    }

    // An id of 0, an unlisted id or a hidden row clears the selection instead.
    void Select(uint32_t id) {
        HFrame list = Rows();
        if (!list)
            return;
        HFrame row = Row(id);
        if (row && FrIsShown(row))
            FrSend(list, kCtlFrameListSelect, int32_t(id));
        else
            FrSend(list, kCtlFrameListClearSelection);
    }

    uintptr_t OnCode(uint32_t code, uintptr_t w, uintptr_t l) {
        switch (code) {
        case kCatAdd.code: Add(FrWParam(kCatAdd, w), true); break;
        case kCatAddQuiet.code: Add(FrWParam(kCatAddQuiet, w), false); break;
        case kCatClearRequests.code: {
            for (HFrame row : Items(Rows())) {
                // Clears both marks of every row; a second pass then refreshes each row fully.
                const RequestChange change = {uint32_t(FrGetChildId(row)), 1, 0, ~0u};
                FrSend(row, kRowSetRequests, &change);
            }
            for (HFrame row : Items(Rows()))
                FrSend(row, kRowRefresh);
            break;
        }
        case kCatPartySize.code:
            for (HFrame row : Items(Rows()))
                FrSend(row, kRowRefreshSize);
            break;
        case kCatSort.code:
            FrSend(Rows(), kCtlFrameListSort);
            Caption();
            break;
        case kCatShownCount.code:
            if (uint32_t* out = FrLParam(kCatShownCount, l))
                *out = shown;
            break;
        case kCatRemove.code: {
            const uint32_t existed = Remove(FrWParam(kCatRemove, w));
            if (uint32_t* out = FrLParam(kCatRemove, l))
                *out = existed;
            break;
        }
        case kCatSelectFirst.code:
            if (uint32_t* out = FrLParam(kCatSelectFirst, l))
                *out = SelectFirst();
            break;
        case kCatRequests.code: {
            const RequestChange* change = FrWParam(kCatRequests, w);
            // Order and filter both depend on the marks, so after its marks change the row alone
            // is re-sorted and re-evaluated.
            HFrame row = Row(change->id);
            if (!row) {
                LogPrintfA(2, "PtSearchPartyCategoryProc(): entry %u has no row", change->id);
                break;
            }
            FrSend(row, kRowSetRequests, change);
            FrSend(Rows(), kCtlFrameListSortItem, int32_t(change->id));
            Evaluate(row);
            break;
        }
        case kCatSelect.code: Select(FrWParam(kCatSelect, w)); break;
        case kCatRefreshRows.code:
            for (HFrame row : Items(Rows()))
                FrSend(row, kRowChanged, FrWParam(kCatRefreshRows, w));
            break;
        case kCatRefilter.code: Refilter(); break;
        case kCatChanged.code: {
            const EntryChange* change = FrWParam(kCatChanged, w);
            // Answers whether the row exists so the list can re-add an entry whose category has
            // none.
            HFrame row = Row(change->id);
            if (row)
                FrSend(row, kRowChanged, change->bits);
            if (uint32_t* out = FrLParam(kCatChanged, l))
                *out = row ? 1 : 0;
            break;
        }
        default: break;
        }
        return 0;
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // A set preference flag keeps the category closed the next time it is built; the size is
        // invalidated so the outer list takes the new height.
        if (n->childId == kCategoryHeader && n->code == kUiGroupHeaderNotifyOpen.code) {
            const bool open = n->wparam != 0;
            PrSetFlag(PtSearchCategoryFlag(type), open ? 0 : 1);
            if (HFrame list = Rows())
                FrShow(list, open ? 1 : 0);
            FrRequestLayout(frame);
            FrInvalidateSize(frame);
            return;
        }
        // Row notifications are passed up as in the member lists: double click, cleared selection
        // and new selection.
        if (n->childId != kCategoryRows)
            return;
        if (n->code == kCtlFrameListNotifyItem.code) {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            // A row's double click.
            if (note && note->code == kFrNotifyDoubleClicked.code)
                FrNotify(frame, kPtSearchNotifyActivated);
        } else if (n->code == kCtlFrameListNotifyCleared.code) {
            FrNotify(frame, kPtSearchNotifyChanged, 0u);
        } else if (n->code == kCtlFrameListNotifySelected.code) {
            FrNotify(frame, kPtSearchNotifyChanged, uint32_t(FrWParam(kCtlFrameListNotifySelected, n)));
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame header = Live(frame, kCategoryHeader))
            FrDock(header, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        // A closed category takes no room beyond its header, both when docking and when measuring.
        if (HFrame list = Rows(); list && FrIsShown(list))
            FrDock(list, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame header = Live(frame, kCategoryHeader))
            FrDockMeasure(header, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, &total, nullptr);
        if (HFrame list = Rows(); list && FrIsShown(list))
            FrDockMeasure(list, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, &total, nullptr);
        *m->size = {m->availableWidth, total.y};
    }
};

// ---- The column header -------------------------------------------------------------------

class CPartySearchHeader : public UiClassWindow {
public:
    // Column captions with ids 1 to 4, and a separator with id 0 docked along the bottom.
    void OnCreate(const uintptr_t*) override {
        FrSetFont(frame, 3);
        const struct {
            int32_t id;
            uint32_t style, text;
        } kColumns[] = {{1, 0x82000, 47766}, {2, 0x84000, 47767}, {3, 0x84000, 47768}, {4, 0x82000, 47769}};
        for (const auto& c : kColumns)
            FrCreate(frame, c.style, c.id, CtlTextProc, uintptr_t(TextEncodeString(c.text)), nullptr);
        FrCreate(frame, 0, 0, UiSeparatorProc, 0, nullptr);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame bar = Live(frame, 0))
            FrDock(bar, kFrDockBottom | kFrDockFullWidth, &rect, nullptr);
        // 38 leaves room for a row's 4 inset, 32-wide icon and 2 gap, so the captions line up with
        // the columns.
        FrRectInset(kFrDockLeft, &rect, 38.0f);
        const float widths[] = {200.0f, 50.0f, 60.0f};
        for (int32_t id = 1; id <= 3; ++id) {
            if (HFrame f = Live(frame, id)) {
                FrDockSize size = {kFrDockWidthFixed, widths[id - 1], 0, 0, 0, 0, 0};
                FrDock(f, kFrDockLeft | kFrDockCutWidth | kFrDockCentre, &rect, &size);
            }
            FrRectInset(kFrDockLeft, &rect, 2.0f);
        }
        if (HFrame f = Live(frame, 4))
            FrDock(f, kFrDockFullWidth | kFrDockCentre, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        *m->size = {m->availableWidth, FrGetFontHeight(frame) + 6.0f};
    }
};

// ---- The party list ----------------------------------------------------------------------

class CPartySearchPartyList : public UiClassWindow {
public:
    // Entry id of the selected row, 0 for none, answered to kPtSearchGetSelection; selectedType is
    // its category, kNoCategory for none.
    uint32_t selected = 0;
    uint32_t selectedType = kNoCategory;

    HFrame List() const {
        HFrame view = Live(frame, kListView);
        return view ? CtlViewGetContent(view) : 0;
    }
    HFrame Category(uint32_t type) const {
        HFrame list = List();
        return list && type < kTypes ? CtlFrameListGetItem(list, int32_t(type)) : 0;
    }

    // Categories are added in board order but keyed by type and start hidden. Entries of known
    // types are added quietly, each category is sorted and captioned, and the first shown row is
    // selected walking types 0 to 4, without a notification.
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0, kListHeader, PtSearchPartyListHeaderProc, 0, nullptr);
        HFrame view = FrCreate(frame, 0x20000, kListView, UiCtlScrollViewProc, 0, nullptr);
        const CtlViewChild content = {0x4000, CtlFrameListProc, 0};
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        HFrame list = List();
        for (uint32_t i = 0; i < kTypes; ++i) {
            const uint32_t type = PtSearchTypeOrder(i);
            CtlFrameListAddItem(list, int32_t(type), CtlFrameListItemDef{0, PtSearchPartyCategoryProc, type});
            CtlFrameListShowItem(list, int32_t(type), 0);
        }
        uint32_t cursor = 0;
        while (const SearchEntry* e = PyCliNextSearchEntry(&cursor)) {
            if (!Known(*e))
                continue;
            FrSend(Category(e->valueF), kCatAddQuiet, e->id);
            Visibility(e->valueF, false);
        }
        for (uint32_t type = 0; type < kTypes; ++type)
            FrSend(Category(type), kCatSort);
        uint32_t first = 0, in = kNoCategory;
        // Set before the walk because kCatSelectFirst makes a category report a selection;
        // SetSelection clears it afterwards.
        selecting = true;
        for (uint32_t type = 0; type < kTypes && !first; ++type) {
            HFrame category = Category(type);
            if (!category || !FrIsShown(category))
                continue;
            first = FrAsk(category, kCatSelectFirst);
            if (first)
                in = type;
        }
        SetSelection(in, first, false);
        for (uint32_t code : {kPyCliEventSearchAdd.code, kPyCliEventSearchOwn.code, kPyCliEventContactedOwn.code, kPyCliEventContactCleared.code, kPyCliEventContactedByOwn.code, kPyCliEventSearchRemove.code, kPyCliEventSearchChange.code})
            FrRegisterBroadcast(frame, code);
    }

    // Logs and rejects any type outside 0 to 4; every caller then skips the entry.
    static bool Known(const SearchEntry& e) {
        if (e.valueF < kTypes)
            return true;
        LogPrintfA(2, "PtSearchPartyListProc(): entry %u has type %u", e.id, e.valueF);
        return false;
    }

    // A category is shown only while at least one of its rows is; refilter re-runs the filter
    // first.
    void Visibility(uint32_t type, bool refilter) {
        HFrame category = Category(type);
        if (!category)
            return;
        if (refilter)
            FrSend(category, kCatRefilter);
        const uint32_t count = FrAsk(category, kCatShownCount);
        CtlFrameListShowItem(List(), int32_t(type), count ? 1 : 0);
    }

    // The categories answer a selection made here with their own
    // notifications, which must not come back as the player's choice.
    bool selecting = false;

    // Selects the row in its category and clears the previously selected category, so only one
    // category holds a selection; the notifications this causes are dropped while selecting is
    // set.
    void SetSelection(uint32_t type, uint32_t row, bool notify) {
        selecting = true;
        if (type != kNoCategory)
            FrSend(Category(type), kCatSelect, row);
        if (selectedType != kNoCategory && selectedType != type)
            FrSend(Category(selectedType), kCatSelect, 0u);
        selecting = false;
        selected = row;
        selectedType = type;
        if (notify)
            FrNotify(frame, kPtSearchNotifyChanged, row);
    }

    void Add(const SearchEntry* e) {
        if (!e || !Known(*e))
            return;
        FrSend(Category(e->valueF), kCatAdd, e->id);
        Visibility(e->valueF, false);
    }

    // Tries categories in type order and stops at the first that had a row for the id.
    void Remove(uint32_t id) {
        for (uint32_t type = 0; type < kTypes; ++type) {
            if (FrAsk(Category(type), kCatRemove, id)) {
                Visibility(type, false);
                return;
            }
        }
    }

    // Sends the change to the entry's category, then re-checks that category's visibility, since
    // FilteredOut passes any party with a mark.
    void Requests(uint32_t id, uint32_t set, uint32_t clear) {
        const SearchEntry* e = PyCliGetSearchEntry(id);
        if (!e || !Known(*e))
            return;
        const RequestChange change = {id, 1, set, clear};
        FrSend(Category(e->valueF), kCatRequests, &change);
        Visibility(e->valueF, false);
    }

    void OnCode(uint32_t code, uintptr_t w) {
        // A null event record is ignored for every code.
        if (!w)
            return;
        switch (code) {
        case kPyCliEventSearchAdd.code: Add(FrWParam(kPyCliEventSearchAdd, w)->entry); break;
        case kPyCliEventSearchOwn.code:
            // A change of the own advertisement clears every mark and re-filters every category.
            for (uint32_t type = 0; type < kTypes; ++type)
                FrSend(Category(type), kCatClearRequests);
            for (uint32_t type = 0; type < kTypes; ++type)
                Visibility(type, true);
            break;
        case kPyCliEventSearchRemove.code: Remove(*FrWParam(kPyCliEventSearchRemove, w)); break;
        case kPyCliEventSearchChange.code: {
            const PyCliSearchEvent* change = FrWParam(kPyCliEventSearchChange, w);
            const SearchEntry* e = change->entry;
            const uint32_t bits = change->mask;
            if (!e)
                break;
            const bool own = e->id == PyCliGetOwnSearchId();
            // moved: the own entry changed type; others: the own entry's flags changed, which
            // makes every row redo its message line.
            const bool moved = own && (bits & kChangedType), others = own && (bits & kChangedFlags);
            uint32_t exists = 0;
            if (Known(*e)) {
                const EntryChange entryChange = {e->id, bits};
                exists = FrAsk(Category(e->valueF), kCatChanged, &entryChange);
            }
            // An entry without a row in its type's category is removed from wherever it is and
            // added anew; Add rejects an unknown type, so such an entry ends with no row.
            if (moved || !exists) {
                Remove(e->id);
                Add(e);
            }
            if (others)
                for (uint32_t type = 0; type < kTypes; ++type)
                    FrSend(Category(type), kCatRefreshRows, kChangedFlags);
            break;
        }
        // kPyCliEventContactedOwn sets kRequestIn and kPyCliEventContactedByOwn sets kRequestOut;
        // a cleared contact drops both marks.
        case kPyCliEventContactedOwn.code: Requests(*FrWParam(kPyCliEventContactedOwn, w), kRequestIn, 0); break;
        case kPyCliEventContactedByOwn.code: Requests(*FrWParam(kPyCliEventContactedByOwn, w), kRequestOut, 0); break;
        case kPyCliEventContactCleared.code: Requests(*FrWParam(kPyCliEventContactCleared, w), 0, ~0u); break;
        default: break;
        }
    }

    // Category notifications arrive as frame list item notes whose child id is the category's
    // type; they are ignored while this list is selecting.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kListView || n->code != kCtlFrameListNotifyItem.code || !n->wparam)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        if (selecting)
            return;
        if (note->code == kPtSearchNotifyActivated.code)
            FrNotify(frame, kPtSearchNotifyActivated);
        else if (note->code == kPtSearchNotifyChanged.code && uint32_t(note->childId) < kTypes)
            SetSelection(uint32_t(note->childId), FrWParam(kPtSearchNotifyChanged, note), true);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame header = Live(frame, kListHeader))
            FrDock(header, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        if (HFrame view = Live(frame, kListView))
            FrDock(view, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }
};

// Null until the instance object exists.
template <class T>
T* Object(const FrMessage* m) {
    return m->userData && *m->userData ? UiCtlInstanceGetObject<T>(m) : nullptr;
}

}  // namespace

// One preference flag per type, indexed by type; a type of 5 or more fails the assertion.
uint32_t PtSearchCategoryFlag(uint32_t type) {
    static constexpr uint32_t kFlags[kTypes] = {39, 40, 41, 42, 38};
    ASSERT(type < kTypes);
    return kFlags[type];
}

// Ranks rows by marks (both 0, out only 1, in only 2, none 3), then by the entry's valueM, a
// missing entry counting as 0. Returns 1 when a goes after b: a with both marks against b with
// none gives 0, and equal rank and key give 0.
int PtSearchPartyOrder(HFrame a, HFrame b) {
    const auto rank = [](HFrame row, uint32_t* key) {
        const uint32_t id = uint32_t(FrGetChildId(row));
        const SearchEntry* e = PyCliGetSearchEntry(id);
        *key = e ? e->valueM : 0;
        const uint32_t marks = RequestMarks(id);
        return marks == (kRequestIn | kRequestOut) ? 0u : marks == kRequestOut ? 1u : marks == kRequestIn ? 2u : 3u;
    };
    uint32_t ka = 0, kb = 0;
    const uint32_t ra = rank(a, &ka), rb = rank(b, &kb);
    if (ra != rb)
        return ra > rb ? 1 : 0;
    return ka > kb ? 1 : 0;
}

// Until the instance exists every control code goes to FrDefProc. The party size code reaches
// every row's size line through its category, refilter re-checks every category, and codes from
// the first control code plus 0x100 upward go to OnCode.
uintptr_t PtSearchPartyListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode) {
        auto* list = Object<CPartySearchPartyList>(m);
        if (!list)
            return FrDefProc(m, w, l);
        switch (m->code) {
        case kPtSearchGetSelection.code:
            if (uint32_t* out = FrLParam(kPtSearchGetSelection, l))
                *out = list->selected;
            return 0;
        case kPtSearchPartySize.code:
            for (uint32_t type = 0; type < kTypes; ++type)
                FrSend(list->Category(type), kCatPartySize, FrWParam(kPtSearchPartySize, w));
            return 0;
        case kPtSearchRefilter.code:
            for (uint32_t type = 0; type < kTypes; ++type)
                list->Visibility(type, true);
            return 0;
        default:
            if (m->code >= kFrFirstControlCode + 0x100)
                list->OnCode(m->code, w);
            return FrDefProc(m, w, l);
        }
    }
    return UiCtlInstance<CPartySearchPartyList>(m, w, l);
}

uintptr_t PtSearchPartyListHeaderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<CPartySearchHeader>(m, w, l);
}

// Only the category's own code range reaches OnCode, and only once the object exists.
uintptr_t PtSearchPartyCategoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode && m->code < kFrFirstControlCode + 0x100) {
        auto* category = Object<CPartySearchCategory>(m);
        return category ? category->OnCode(m->code, w, l) : 0;
    }
    return UiCtlInstance<CPartySearchCategory>(m, w, l);
}

// The icon texture lives from the first use of this procedure to its last frame and is shared by
// every row.
uintptr_t PtSearchPartyProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        ASSERT(!s_icons);
        s_icons = PtImageListOver(265576, 2, 7, 0, {32, 16}, {128, 16}, 3);
        return 0;
    case kFrCodeLastFrame.code: PtImageListClose(&s_icons); return 0;
    default: break;
    }
    if (m->code >= kFrFirstControlCode) {
        auto* row = Object<CPartySearchParty>(m);
        if (!row)
            return FrDefProc(m, w, l);
        switch (m->code) {
        case kCtlFrameListItemDeselected.code:
        case kCtlFrameListItemSelected.code:
            // The frame list's selection codes only recolour; the row holds no other selection
            // state.
            row->selected = m->code == kCtlFrameListItemSelected.code ? 1 : 0;
            row->Colour();
            return 0;
        case kRowRefreshSize.code:
            if (const SearchEntry* e = row->Entry())
                row->SizeLine(*e);
            return 0;
        case kRowRefresh.code: row->Refresh(0); return 0;
        case kRowSetRequests.code: row->SetRequests(*FrWParam(kRowSetRequests, w)); return 0;
        case kRowChanged.code: row->Refresh(FrWParam(kRowChanged, w)); return 0;
        // A new chat filter level re-decodes the message, which sends it through OnChildNotify's
        // filter again.
        case kUiEvtChatFilterLevel.code:
            if (HFrame line = Live(m->frame, kRowMessage))
                FrSend(line, kCtlTextMlRedecode);
            return FrDefProc(m, w, l);
        // Unhandled codes in the window's own range return 0; higher ones go to FrDefProc.
        default: return m->code >= kFrFirstControlCode + 0x100 ? FrDefProc(m, w, l) : 0;
        }
    }
    return UiCtlInstance<CPartySearchParty>(m, w, l);
}
