/*
 * Runs the party search window, which shows three pages: the district's advertised parties, the
 * character's heroes and the map's henchmen. The window keeps each page's selection and the
 * current page in one frame object. Page notifications and broadcasts update those fields, and
 * UpdateButtons turns them into show and disable masks for the buttons. UpdateBottom redraws the
 * status line and the own advertisement strip. Button clicks reach Pressed, which sends party
 * client requests. OnCreate must create the children before it adds the pages, and add the pages
 * before any enable or switch call, since those calls talk to the pages control.
 */
#include "PtSearch.h"
#include "ConstMission.h"
#include "CtlButton.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmAgentName.h"
#include "GmContext.h"
#include "Log.h"
#include "PrApi.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include <algorithm>
#include <cwchar>
#include <iterator>
#include "GmViewCodes.h"
#include "ChCliHero.h"
#include "ChCli.h"

// The party search window: on three pages the advertised parties of the
// district, the character's heroes and the map's henchmen, with the own
// party's advertisement and the buttons that act on the page's selection.

namespace {

// Child ids. They serve both as frame child ids and as the entries of kMaskChild, so changing a
// value moves a button between the mask bits and the layout lists.
enum : int32_t {
    kChildJoin = 0,        // ask the selected party's own to join (incoming request)
    kChildAddHero = 1,
    kChildAddHenchman = 2,
    kChildDecline = 3,
    kChildClose = 4,
    kChildRequest = 5,
    kChildKick = 6,
    kChildCancel = 7,
    kChildWhisper = 8,
    kChildVote = 9,
    kChildPreference = 10,
    kChildAdvertised = 11,
    kChildDescription = 12,
    kChildPages = 13,
    kChildStatus = 14,
};

// Index of the preference flag read and written through PrGetFlag and PrSetFlag. OnCode matches it
// against flag change broadcasts.
constexpr uint32_t kPreferenceFlag = 43;
// OnSizeChanged counts a child as a bottom row button only if it has this style and the button
// proc. The check box children use another style, so they stay out of the row.
constexpr uint32_t kButtonStyle = 0x20100;
// kStripWidth caps the description box's width in the strip. kButtonWidth is the least width of
// each bottom row button.
constexpr float kStripWidth = 400.0f, kButtonWidth = 100.0f;
// Bounds the selection array, the tab texts and the wrap in FirstEnabledFrom.
constexpr uint32_t kPages = 3;

// The buttons of the show and enable masks, by bit.
constexpr int32_t kMaskChild[] = {kChildAddHero, kChildAddHenchman, kChildJoin,    kChildDecline, kChildRequest,
                                  kChildKick,    kChildCancel,      kChildWhisper, kChildVote};
// Bit i stands for kMaskChild[i], so both lists must keep the same order. For example, kBitJoin is
// bit 2, and kMaskChild[2] is kChildJoin.
enum : uint32_t {
    kBitAddHero = 1u << 0,
    kBitAddHenchman = 1u << 1,
    kBitJoin = 1u << 2,
    kBitDecline = 1u << 3,
    kBitRequest = 1u << 4,
    kBitKick = 1u << 5,
    kBitCancel = 1u << 6,
    kBitWhisper = 1u << 7,
    kBitVote = 1u << 8,
};

enum : uint32_t {
};
// Broadcasts registered in OnCreate. Codes without a case of their own in OnCode fall through to
// its closing party event check.
constexpr uint32_t kEvents[] = {kPtEvtSearchIsOpen.code,    kChCliEventMinionAvailable.code, kChCliEventMinionGone.code,  kChCliEventHeroAdded.code,
                                kPyCliEventOwnParty.code,  kPyCliEventResult.code,            kPyCliEventHenchmanAdd.code, kPyCliEventHenchmenClear.code,
                                kPyCliEventHenchmanRemove.code, kPyCliEventLeader.code,    kPyCliEventSearchOwn.code,   kPyCliEventContactedOwn.code,
                                kPyCliEventContactCleared.code,  kPyCliEventContactedByOwn.code,          kPyCliEventSearchChange.code, kPrEvtFlagChanged.code};

// One row per child that OnCreate creates. A nonzero text is encoded and passed as the creation
// parameter.
struct ChildDef {
    int32_t id;
    FrProc proc;
    uint32_t style;
    uint32_t text;  // 0 none
};
// OnCreate creates the children in this order, and OnSizeChanged scans the same table to size the
// button row.
const ChildDef kChildren[] = {
    {kChildStatus, CtlTextProc, 0x100, 52135},          {kChildPreference, UiCtlButtonProc, 0x8100, 57829},
    {kChildAdvertised, UiCtlButtonProc, 0x8100, 53637}, {kChildDescription, PtSearchDescriptionProc, 0x100, 0},
    {kChildJoin, UiCtlButtonProc, 0x20100, 1219},       {kChildAddHenchman, UiCtlButtonProc, 0x20100, 57765},
    {kChildAddHero, UiCtlButtonProc, 0x20100, 57768},   {kChildDecline, UiCtlButtonProc, 0x20100, 1220},
    {kChildClose, UiCtlButtonProc, 0x20100, 40},        {kChildRequest, UiCtlButtonProc, 0x20100, 1210},
    {kChildKick, UiCtlButtonProc, 0x20100, 1209},       {kChildCancel, UiCtlButtonProc, 0x20100, 1211},
    {kChildWhisper, UiCtlButtonProc, 0x20100, 39926},   {kChildVote, UiCtlButtonProc, 0x20100, 77606},
    {kChildPages, UiCtlPageProc, 0, 0},
};

// Texts for the status line. UpdateBottom picks one by page, leadership and the own entry.
enum : uint32_t {
    kStatusHeroes = 57769,
    kStatusHenchmenManager = 57766,
    kStatusHenchmen = 57767,
    kStatusManager = 52135,
    kStatusNoEntry = 57318,
    kStatusEntry = 57317,
    kStatusEntryNoMessage = 57764,
};
// Tab captions for pages 0, 1 and 2 in order.
constexpr uint32_t kTabTexts[kPages] = {52140, 52139, 52138};
// The notices of a request answer after which the own entry is read again.
constexpr uint32_t kNoticePosted = 62, kNoticeWithdrawn = 72;

// Words of a hero record: 1 the agent while in the party.
constexpr uint32_t kHeroInParty = 1;

// Walks the hero records with a service cursor that starts at 0. Returns the first record whose
// word 0 equals id, or nullptr once the records run out.
const uint32_t* FindHero(uint32_t id) {
    const PtServices* s = PtGetServices();
    uint32_t cursor = 0;
    while (const uint32_t* hero = s->nextHeroRecord(&cursor))
        if (hero[0] == id)
            return hero;
    return nullptr;
}

// The entry id a contact event carries, 0 without one.
template <class L>
uint32_t ContactId(FrEvent<const uint32_t*, L> event, uintptr_t w) {
    // A missing pointer gives 0.
    const uint32_t* id = FrWParam(event, w);
    return id ? *id : 0;
}

// Frame object of the window. Its fields persist between messages through the UiCtlInstance
// wrapper.
class CPartySearchFrame : public UiClassWindow {
public:
    // Selected id per page, 0 for no selection. It is kept for hidden pages too, so their
    // notifications can update it.
    uint32_t selection[kPages] = {};
    uint32_t page = 0;
    // Own party size without henchmen, cached by OwnSizeChanged and used in the fit test of
    // UpdateButtons.
    uint32_t ownSize = 0;

    // A child that is being destroyed counts as absent, so every caller skips it during teardown.
    HFrame Child(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        return child && !FrIsDestroying(child) ? child : 0;
    }
    HFrame Pages() const { return Child(kChildPages); }
    // The page's content frame, asked from the pages control. Gives 0 when there are no pages or
    // the control sets nothing.
    HFrame Content(uint32_t p) const {
        HFrame content = 0;
        if (HFrame pages = Pages())
            FrSend(pages, kCtlPageGetFrame, p, &content);
        return content;
    }
    // False when the pages control is missing or leaves the flag at 0.
    bool PageEnabled(uint32_t p) const {
        uint32_t enabled = 0;
        if (HFrame pages = Pages())
            FrSend(pages, kCtlPageIsTabEnabled, p, &enabled);
        return enabled != 0;
    }

    // Order matters here: first the children, then the pages, then enabling and selecting a page,
    // and only then the broadcasts.
    void OnCreate(const uintptr_t*) override {
        GmContextRec* context = GmGetContext();
        // The saved tab is used as a page index below.
        ASSERT(context->partySearchTab < kPages);
        for (const ChildDef& c : kChildren)
            FrCreate(frame, c.style, c.id, c.proc, c.text ? uintptr_t(TextEncodeString(c.text)) : 0, nullptr);
        HFrame pages = Pages();
        const bool allowed = PtSearchIsAllowedHere();
        // Page 0 gets the listing proc only where searching is allowed. Otherwise it gets the
        // default proc, and its tab is disabled.
        CtlPageAddPage(pages, TextEncodeString(kTabTexts[0]), 0, 0, allowed ? PtSearchPartyListProc : FrDefProc, 0);
        if (!allowed)
            FrSend(pages, kCtlPageDisableTab, 0);
        CtlPageAddPage(pages, TextEncodeString(kTabTexts[1]), 0, 1, PtSearchHeroListProc, 0);
        // No page is chosen yet, so enabling must not switch pages.
        HeroPage(false);
        CtlPageAddPage(pages, TextEncodeString(kTabTexts[2]), 0, 2, PtSearchHenchmanListProc, 0);
        HenchmanPage(false);
        // Starts at the tab saved in the context. For example, if saved tab 1 is disabled, this
        // tries 2 and then 0.
        const uint32_t start = FirstEnabledFrom(context->partySearchTab);
        FrSend(pages, kCtlPageSelect, start);
        // Called directly so the selection, the buttons and the status line are set even if
        // selecting sends no notification.
        SwitchPage(start);
        OwnSizeChanged();
        RefreshPreference();
        PtRegisterPartyEvents(frame);
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
        // Paired with the closed broadcast in OnDestroy.
        FrBroadcast(kPtEvtSearchOpened);
    }

    void OnDestroy() override { FrBroadcast(kPtEvtSearchClosed); }

    // The first enabled page from p upward (2 wraps to 0); p itself when
    // none is.
    uint32_t FirstEnabledFrom(uint32_t p) const {
        // For p = 2 this tries 2, then 0, then 1.
        for (uint32_t i = 0; i < kPages; ++i)
            if (PageEnabled((p + i) % kPages))
                return (p + i) % kPages;
        return p;
    }

    // Moves away only when the tab being disabled is the shown one and the caller allows
    // switching. If every tab is disabled, FirstEnabledFrom returns p, and the window stays on it.
    void SetPageEnabled(uint32_t p, bool enabled, bool switching) {
        HFrame pages = Pages();
        FrSend(pages, enabled ? kCtlPageEnableTab : kCtlPageDisableTab, int32_t(p));
        if (!enabled && switching && p == page) {
            const uint32_t next = FirstEnabledFrom(p);
            FrSend(pages, kCtlPageSelect, next);
            SwitchPage(next);
        }
    }
    void HeroPage(bool switching) {
        uint32_t cursor = 0;
        const bool any = PtGetServices()->nextHeroRecord(&cursor) != nullptr;
        // The hero page is enabled only when at least one hero record exists and a map flag bit is
        // clear.
        SetPageEnabled(1, !(PtGetServices()->mapFlags() & 0x4000000) && any, switching);
    }
    void HenchmanPage(bool switching) {
        uint32_t cursor = 0;
        // The henchman page is enabled when the service gives a nonzero first henchman.
        SetPageEnabled(2, PtSearchGetServices()->nextHenchman(&cursor) != 0, switching);
    }

    // Reads the selection that the page's content holds now. If there is no content, the stored
    // value stays. Saving the tab to the context makes the next opening start on this page.
    void SwitchPage(uint32_t p) {
        ASSERT(p < kPages);
        if (HFrame content = Content(p))
            FrSend(content, kPtSearchGetSelection, {}, &selection[p]);
        GmGetContext()->partySearchTab = p;
        page = p;
        UpdateButtons();
        UpdateBottom();
    }

    // Builds two masks, where bit i stands for kMaskChild[i]. A button is visible when its show
    // bit is set, and enabled when its show bit is set and its disabled bit is clear. Example: on
    // page 1 with a hero in the party, Add Hero and Kick are shown, and only Kick is enabled.
    void UpdateButtons() {
        uint32_t show = 0, disabled = 0;
        const uint32_t s = selection[page];
        const bool manager = PyCliIsLeader() != 0;
        if (page == 1 && s) {
            // A hero that left the pool before the page said so counts as
            // no selection.
            if (const uint32_t* hero = FindHero(s)) {
                show = kBitAddHero | kBitKick;
                // A nonzero word 1 means the hero is in the party, so Add Hero is greyed.
                // Otherwise Kick is greyed.
                disabled = hero[kHeroInParty] ? kBitAddHero : kBitKick;
            }
        } else if (page == 2 && s && manager) {
            show = kBitAddHenchman | kBitKick;
            uint32_t position = 0;
            // A henchman already found in party 0 greys Add Henchman. Otherwise Kick is greyed.
            disabled = PyCliFindPartyHenchman(0, s, &position) ? kBitAddHenchman : kBitKick;
        } else if (page == 0 && s) {
            if (const PartyClient::SearchEntry* e = PyCliGetSearchEntry(s)) {
                const bool own = s == PyCliGetOwnSearchId();
                // Vote is offered only on another party's entry, and it is greyed when the entry's
                // valueB differs from the district number.
                if (!own) {
                    show |= kBitVote;
                    if (e->valueB != uint32_t(PtSearchGetServices()->districtNumber()))
                        disabled |= kBitVote;
                }
                show |= kBitWhisper;
                if (own) {
                    if (manager)
                        disabled |= kBitWhisper;
                } else if (manager) {
                    const bool out = PyCliHasContacted(s) != 0, in = PyCliIsContactedBy(s) != 0;
                    // When both sides have contacted each other, none of Cancel, Decline, Join or
                    // Request is shown.
                    if (!(out && in)) {
                        if (out)
                            show |= kBitCancel;
                        else if (in)
                            show |= kBitDecline | kBitJoin;
                        else
                            show |= kBitRequest;
                    }
                    // Compared by subtraction: the size comes from the server.
                    const uint32_t limit = PtGetMapPartySizeLimit();
                    // Example: with limit 8 and ownSize 5, an entry with valueD 3 fits, and one
                    // with valueD 4 does not. The first test keeps limit - ownSize from wrapping
                    // when ownSize exceeds limit.
                    const bool fit = ownSize <= limit && e->valueD <= limit - ownSize;
                    if (!fit)
                        disabled |= in ? kBitJoin : kBitRequest;
                }
            }
        }
        for (uint32_t bit = 0; bit < std::size(kMaskChild); ++bit)
            if (HFrame button = Child(kMaskChild[bit])) {
                FrEnable(button, (show >> bit & 1) && !(disabled >> bit & 1));
                FrShow(button, show >> bit & 1);
            }
        // The shown set may have changed, and OnSizeChanged docks only shown buttons.
        FrRequestLayout(frame);
    }

    void UpdateBottom() {
        const bool manager = PyCliIsLeader() != 0;
        // The advertisement strip is only for the leader, and only where searching is allowed.
        const bool advertising = PtSearchIsAllowedHere() && manager;
        const uint32_t own = PyCliGetOwnSearchId();
        const PartyClient::SearchEntry* entry = own ? PyCliGetSearchEntry(own) : nullptr;
        if (HFrame advertised = Child(kChildAdvertised)) {
            // The check box mirrors whether an own entry exists.
            FrSend(advertised, kCtlBtnSetChecked, own ? 1 : 0);
            FrShow(advertised, advertising);
        }
        if (HFrame description = Child(kChildDescription)) {
            // Asks for a reload only when the box is hidden now and about to appear. This refills
            // it on showing without overwriting text typed while it is visible.
            FrSend(description, kPtSearchDescReload, !FrIsShown(description) && advertising ? 1u : 0u);
            FrShow(description, advertising);
        }
        const uint16_t* status = nullptr;
        if (page == 1) {
            status = TextEncodeString(kStatusHeroes);
        } else if (page == 2) {
            status = manager ? TextEncodeString(kStatusHenchmenManager)
                             : TextEncodeStringArgs(kStatusHenchmen, 10, LeaderName(), 0);
        } else if (manager) {
            status = TextEncodeString(kStatusManager);
        } else if (!entry) {
            status = TextEncodeStringArgs(kStatusNoEntry, 10, LeaderName(), 0);
        } else {
            // An empty entry message selects the text without a message.
            status = TextEncodeStringArgs(entry->text[0] ? kStatusEntry : kStatusEntryNoMessage, 7, entry->name, 8,
                                          entry->text, 0);
        }
        if (HFrame line = Child(kChildStatus))
            CtlTextSetText(line, status);
        FrRequestLayout(frame);
    }

    // The own party's first player, as the character client's encoded
    // name; text 3 while the party client holds no player yet or the name
    // is missing.
    static const uint16_t* LeaderName() {
        // Falls back to text 3 before asking for a name that isn't there.
        if (!PyCliGetPartyPlayerCount(0))
            return TextEncodeString(3);
        const uint16_t* name = GmEncodedName(PtGetPartyPlayerName(0), "PartySearchProc");
        return name ? name : TextEncodeString(3);
    }

    // Reads the box's text and type. If the own entry already has the same text, only a type
    // change is sent, through B5, or nothing at all. Any other text posts a new entry. replyTo is
    // the entry being answered when Request is pressed, and 0 otherwise.
    void PostOwnEntry(uint32_t replyTo) {
        HFrame description = Child(kChildDescription);
        if (!description)
            return;
        // Zeroed so the text is terminated even if the box writes less.
        wchar_t text[kPtSearchMessageChars] = {};
        FrSend(description, kPtSearchDescGetText, kPtSearchMessageChars, text);
        const uint32_t type = FrAsk(description, kPtSearchDescGetType);
        const uint32_t own = PyCliGetOwnSearchId();
        const PartyClient::SearchEntry* entry = own ? PyCliGetSearchEntry(own) : nullptr;
        if (entry && wcsncmp(entry->text, text, kPtSearchMessageChars) == 0) {
            if (type != entry->valueF)
                PyCliSearchRequestB5(type);
            return;
        }
        PyCliSearchPost(type, text, replyTo);
    }

    // Pushes the new size to each page's content, which may use it for its own listing.
    void OwnSizeChanged() {
        ownSize = PtGetPartySizeWithoutHenchmen(0);
        for (uint32_t p : {0u, 2u, 1u})
            if (HFrame content = Content(p))
                FrSend(content, kPtSearchPartySize, ownSize);
    }

    // The preference button is shown only in the alternate territory, and it is checked from the
    // flag. Page 0 is then asked to filter again.
    void RefreshPreference() {
        if (HFrame button = Child(kChildPreference)) {
            FrShow(button, PtIsAltTerritory() ? 1 : 0);
            FrSend(button, kCtlBtnSetChecked, PrGetFlag(kPreferenceFlag) ? 1 : 0);
        }
        if (HFrame content = Content(0))
            FrSend(content, kPtSearchRefilter);
        FrRequestLayout(frame);
    }

    // The page's selection, for a button that needs one; a press without
    // one, or on another page, is a broken invariant of the buttons.
    uint32_t Need(uint32_t p) const {
        ASSERT(page == p && selection[p]);
        return selection[p];
    }

    // Need asserts that the button's page is the current one and has a selection. Decline, Cancel,
    // Whisper and Vote check this themselves and do nothing without a selection.
    void Pressed(int32_t child) {
        switch (child) {
        case kChildJoin: PyCliSearchRequestB3(Need(0)); break;
        case kChildAddHero: PtGetServices()->addHero(Need(1)); break;
        case kChildAddHenchman: PyCliRequestA6(Need(2)); break;
        case kChildDecline:
        // Decline and Cancel both end the contact with the selected entry through the same B4
        // request.
        case kChildCancel:
            if (page == 0 && selection[0])
                PyCliSearchRequestB4(selection[0]);
            break;
        case kChildClose: FrClose(frame); break;
        case kChildRequest: {
            const uint32_t s = Need(0);
            // With an own entry, this sends the join request at once. Without one, it first posts
            // the own entry, passing the selected id as replyTo.
            if (PyCliGetOwnSearchId())
                PyCliSearchRequestB3(s);
            else
                PostOwnEntry(s);
            break;
        }
        case kChildKick:
            // Kick acts on a hero on page 1 and on a henchman on page 2. On page 0 it does
            // nothing.
            if (page == 1)
                PtGetServices()->kickHero(Need(1));
            else if (page == 2)
                PyCliRequestAF(Need(2));
            break;
        case kChildWhisper:
        case kChildVote:
            if (page == 0 && selection[0])
                if (const PartyClient::SearchEntry* e = PyCliGetSearchEntry(selection[0])) {
                    if (child == kChildWhisper) {
                        FrBroadcast(kGmEvtChatName, e->name);
                    } else {
                        // The vote record carries 0 and the selected entry's name.
                        const ChCliVoteEvent record = {0, e->name};
                        FrBroadcast(kChCliEventVote, &record);
                    }
                }
            break;
        default: break;
        }
    }

    // Activating a row presses the page's first default button if it is enabled, and the second
    // otherwise. Example: on page 0, Request is pressed, or Join if Request is greyed.
    void PressDefault() {
        static constexpr int32_t kDefaults[kPages][2] = {
            {kChildRequest, kChildJoin}, {kChildAddHero, kChildKick}, {kChildAddHenchman, kChildKick}};
        HFrame first = Child(kDefaults[page][0]);
        HFrame button = first && FrIsEnabled(first) ? first : Child(kDefaults[page][1]);
        if (button)
            FrSend(button, kCtlBtnClick);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kChildPreference:
            // Only check and uncheck notices change the flag.
            if (n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code)
                PrSetFlag(kPreferenceFlag, n->code == kCtlBtnNotifyChecked.code ? 1 : 0);
            return;
        case kChildAdvertised:
            // Checking posts the own entry with no reply target. Unchecking withdraws it.
            if (n->code == kCtlBtnNotifyChecked.code)
                PostOwnEntry(0);
            else if (n->code == kCtlBtnNotifyUnchecked.code)
                PyCliSearchWithdraw();
            return;
        case kChildDescription:
            // Confirming in the box also checks the advertised box and posts.
            if (n->code == kPtSearchNotifyActivated.code) {
                if (HFrame advertised = Child(kChildAdvertised))
                    FrSend(advertised, kCtlBtnSetChecked, 1);
                PostOwnEntry(0);
            } else if (n->code == kPtSearchNotifyChanged.code) {
                const uint32_t length = FrAsk(Child(kChildDescription), kPtSearchDescGetLength);
                // Posts on edits only while an own entry exists or the box holds text. So clearing
                // the box with no entry posts nothing.
                if (PyCliGetOwnSearchId() || length)
                    PostOwnEntry(0);
            }
            return;
        case kChildPages:
            // The range check keeps SwitchPage's assertion and the array index valid.
            if (n->code == kCtlPageNotifySelected.code && n->wparam < kPages) {
                SwitchPage(FrWParam(kCtlPageNotifySelected, n));
            } else if (n->code == kCtlPageNotifyPage.code && n->wparam) {
                const auto* note = FrWParam(kCtlPageNotifyPage, n);
                // pageId indexes selection, so out-of-range notes are dropped.
                if (note->pageId < 0 || uint32_t(note->pageId) >= kPages)
                    return;
                if (note->code == kPtSearchNotifyActivated.code) {
                    PressDefault();
                } else if (note->code == kPtSearchNotifyChanged.code) {
                    // Stored for any page, but buttons are refreshed only when the note is for the
                    // current page.
                    selection[note->pageId] = FrWParam(kPtSearchNotifyChanged, note);
                    if (uint32_t(note->pageId) == page)
                        UpdateButtons();
                }
            }
            return;
        default:
            // Clicks on every other child go to Pressed.
            if (n->code == kCtlBtnNotifyClicked.code)
                Pressed(n->childId);
            return;
        }
    }

    void OnCode(uint32_t code, uintptr_t w) {
        switch (code) {
        case kChCliEventMinionAvailable.code:
        // These events allow switching, so a henchman page that empties while shown gives way to
        // the next enabled page.
        case kChCliEventMinionGone.code: HenchmanPage(true); return;
        case kChCliEventHeroAdded.code: HeroPage(true); return;
        case kPyCliEventOwnParty.code: UpdateButtons(); return;
        case kPyCliEventResult.code:
            if (const PyCliResultEvent* result = FrWParam(kPyCliEventResult, w);
                result && (result->code == kNoticePosted || result->code == kNoticeWithdrawn)) {
                if (HFrame advertised = Child(kChildAdvertised))
                    FrSend(advertised, kCtlBtnSetChecked, PyCliGetOwnSearchId() ? 1 : 0);
                if (HFrame description = Child(kChildDescription))
                    FrSend(description, kPtSearchDescReload, 0u);
            }
            return;
        case kPyCliEventLeader.code:
        case kPyCliEventSearchOwn.code:
            UpdateButtons();
            UpdateBottom();
            return;
        case kPyCliEventSearchChange.code: {
            const PyCliSearchEvent* change = FrWParam(kPyCliEventSearchChange, w);
            const PartyClient::SearchEntry* entry = change ? change->entry : nullptr;
            if (!entry)
                return;
            // Refreshes only for the selected entry or the own entry. Changes to other entries
            // need no redraw here.
            if (page == 0 && entry->id == selection[0])
                UpdateButtons();
            if (entry->id == PyCliGetOwnSearchId())
                UpdateBottom();
            return;
        }
        case kPyCliEventContactedOwn.code:
        case kPyCliEventContactCleared.code:
        case kPyCliEventContactedByOwn.code: {
            // Each event's parameter is read through its own type.
            const uint32_t id = code == kPyCliEventContactedOwn.code     ? ContactId(kPyCliEventContactedOwn, w)
                                : code == kPyCliEventContactCleared.code ? ContactId(kPyCliEventContactCleared, w)
                                                                         : ContactId(kPyCliEventContactedByOwn, w);
            if (page == 0 && id == selection[0])
                UpdateButtons();
            return;
        }
        case kPrEvtFlagChanged.code:
            // Changes to other flags are ignored.
            if (const PrChange* change = FrWParam(kPrEvtFlagChanged, w); change && change->index == kPreferenceFlag)
                RefreshPreference();
            return;
        case kPtEvtSearchIsOpen.code:
            // Answers an open query by setting the caller's flag.
            if (uint32_t* open = FrWParam(kPtEvtSearchIsOpen, w))
                *open = 1;
            return;
        default: break;
        }
        // Events for party 0 that carry a parameter change the own size, and the fit test depends
        // on it.
        if (PtIsPartyEvent(code) && w && PtEventParty(code, w) == 0) {
            OwnSizeChanged();
            UpdateButtons();
        }
    }

    // The status line on top, the advertisement strip and the preference
    // below it, the row of buttons at the bottom and the pages between.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Each docked child cuts its part from rect. The pages fill what remains.
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        const float font = FrGetFontHeight(frame);
        if (HFrame status = Child(kChildStatus))
            FrDock(status, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        // Leaves one font height of gap below the status line.
        FrRectInset(kFrDockTop, &rect, font);
        HFrame advertised = Child(kChildAdvertised), description = Child(kChildDescription);
        if (advertised && FrIsShown(advertised) && description) {
            // One strip: the check box at its left, the box beside it.
            Vec2 check = {0, 0}, box = {0, 0};
            // Both children are measured on a throwaway rect, so the strip's height is the taller
            // of the check box and the box.
            FrRect probe = rect;
            FrDockMeasure(advertised, kFrDockTop | kFrDockLeft | kFrDockCutWidth, &probe, &check, nullptr);
            FrDockMeasure(description, kFrDockTop | kFrDockFullWidth, &probe, &box, nullptr);
            FrRect strip = rect;
            FrDock(advertised, kFrDockTop | kFrDockLeft | kFrDockCutWidth, &strip, nullptr);
            FrDockSize limit = {kFrDockWidthAtMost, kStripWidth, 0, 0, 0, 0, 0};
            FrDock(description, kFrDockTop | kFrDockLeft | kFrDockCutWidth, &strip, &limit);
            FrRectInset(kFrDockTop, &rect, std::max(check.y, box.y));
        }
        if (HFrame preference = Child(kChildPreference); preference && FrIsShown(preference)) {
            FrDock(preference, kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rect, nullptr);
            FrRectInset(kFrDockTop, &rect, font);
        }
        // One row of buttons at the bottom, as tall as the tallest.
        float row = 0;
        // The row height is the greatest measured height among the shown row buttons.
        for (const ChildDef& c : kChildren)
            if (HFrame button = Child(c.id); button && c.proc == UiCtlButtonProc && c.style == kButtonStyle &&
                                             FrIsShown(button)) {
                Vec2 size = {0, 0};
                FrMeasure(&size, button, {rect.x1 - rect.x0, 0});
                row = std::max(row, size.y);
            }
        FrRect bottom = rect;
        FrDockSize minimum = {kFrDockWidthAtLeast, kButtonWidth, 0, 0, 0, 0, 0};
        // Whisper and Vote dock from the left. The rest dock from the right in the listed order,
        // each at least kButtonWidth wide.
        for (int32_t id : {kChildWhisper, kChildVote})
            if (HFrame button = Child(id); button && FrIsShown(button))
                FrDock(button, kFrDockBottom | kFrDockLeft | kFrDockCutWidth, &bottom, &minimum);
        for (int32_t id : {kChildClose, kChildKick, kChildAddHenchman, kChildAddHero, kChildRequest, kChildCancel,
                           kChildDecline, kChildJoin})
            if (HFrame button = Child(id); button && FrIsShown(button))
                FrDock(button, kFrDockBottom | kFrDockRight | kFrDockCutWidth, &bottom, &minimum);
        FrRectInset(kFrDockBottom, &rect, row);
        if (HFrame pages = Pages())
            FrDock(pages, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    // Asks for the whole available area.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }
};

}  // namespace

// The map's record must let parties form and meet here: not a guild hall
// type, not a map for one, and without the record's word that keeps the
// board away.
bool PtSearchIsAllowedHere() {
    const uint32_t map = PtGetServices()->mapId();
    // Map ids outside the mission table give false before the row is looked up.
    if (map >= ConstMissionTable().Count())
        return false;
    const ConstMission::CMap* row = ConstMissionGet(map);
    return row->type != 4 && PtGetMapPartySizeLimit() != 1 && row->word10 != 1;
}

uintptr_t PartySearchProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Codes in the control range go to the default proc when there is no instance. Those at
    // kFrFirstControlCode + 0x100 and above also reach OnCode first. Lower codes are handled by
    // the instance wrapper.
    if (m->code >= kFrFirstControlCode) {
        if (!m->userData || !*m->userData)
            return FrDefProc(m, w, l);
        if (m->code >= kFrFirstControlCode + 0x100)
            UiCtlInstanceGetObject<CPartySearchFrame>(m)->OnCode(m->code, w);
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<CPartySearchFrame>(m, w, l);
}
