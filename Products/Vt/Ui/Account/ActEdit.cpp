/*
 * Runs the account editor: a paged wizard whose page the account type and creation style choose.
 * The editor holds its pages in a UiInterfaceState, and ShowPage builds the controls from the
 * table of child rows when a page first needs them, then shows, hides, enables and focuses them
 * for the current page. Next and Back move through the pages, or open the account web page for
 * pages 2 to 11. Account events posted to the editor close the matching wait dialog and show an
 * error or an information dialog; closing that information dialog finishes the editor. The
 * web-redirect page and the content page are helper windows whose procedures also answer the test
 * queries at the end of the file.
 */
#include "ActEdit.h"
#include "ActCodes.h"
#include "CtlButton.h"
#include "DlgMsg.h"
#include "UiShellCodes.h"
#include "ActAccountLocal.h"
#include "ActCreate.h"
#include "ActFrLogin.h"
#include "ConstAccountContent.h"
#include "ConstChapter.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrText.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "GcApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiError.h"
#include "UiInterfaceState.h"
#include <cstring>
#include <iterator>

// The source name that this file's assertions report.
static constexpr const char* kSource = "../Ui/ActEdit";

namespace {

// Every bit set, so the row is on for all 24 pages.
constexpr uint32_t kAllPages = 0xFFFFFFFFu;
// Link numbers passed to the services' openUrl. Next uses the first for pages 2 to 11, and the
// explanation text's link 1 uses the second.
constexpr uint32_t kAccountWebLink = 17;
constexpr uint32_t kPublisherWebLink = 34;
// Length of the fade that Finish starts before it notifies the parent.
constexpr float kFadeSeconds = 0.25f;
// Content bit 62. Content rows that require exactly this bit are never listed, and while the
// account has it the major list gets no fallback line.
constexpr uint64_t kContentBit62 = 0x4000000000000000ull;

enum : uint32_t {
    kFocus = 1,       // takes the focus unless it is already inside
    kNeedsBack = 2,   // shown only when the page has a previous page
    kNeedsNext = 4,   // enabled only when the page has a next page
};

// A child that is being destroyed counts as absent, so ShowPage creates a new one instead of
// reusing it.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

const ActAccountServices& S() { return *ActAccountGetServices(); }

// A plain container: on creation it sets all of its mouse flags, and it answers every control code
// with 0 instead of passing it to FrDefProc.
uintptr_t Panel(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code)
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

// A bit mask with pages first to last set, inclusive; for example Range(4, 10) sets bits 4 through
// 10, which is 0x7F0.
constexpr uint32_t Range(int first, int last) {
    uint32_t mask = 0;
    for (int p = first; p <= last; ++p)
        mask |= 1u << p;
    return mask;
}

// One child of the editor: its id, layout name and procedure, the mask of pages it is on, its draw
// priority and flags, whether it also gets the dialog handler, its creation style, and an optional
// extra handler with its data.
struct CRow {
    int32_t id;
    const wchar_t* layout;
    FrProc proc;
    uint32_t pages;
    int32_t priority;
    uint32_t flags;
    bool dialog;
    uint32_t style;
    uint32_t textId;     // the creation text, 0 for none
    FrProc handler;      // pushed after creation, or null
    uint32_t handlerData;
};
// The pages of the three focus rows (3, 11, 13 to 14) do not overlap, so at most one row claims
// the focus on any page. ShowPage works through the rows in this order.
const CRow kRows[] = {
    {kActEditChildWeb, L"AccountEditWeb", ActEditWebProc, Range(4, 10), 0, 0, true, 0, 0, nullptr, 0},
    {kActEditChildBottomBar, L"BottomBar", ActFrLoginBottomBarProc, kAllPages, -1, 0, false, 0, 0, nullptr, 0},
    {kActEditChildCancel, L"BtnCancel", UiCtlButtonProc, Range(12, 23), 1, 0, false, 0x22000, 24, nullptr, 0},
    {kActEditChildNext, L"BtnNext", UiCtlButtonProc, Range(14, 21), 1, kNeedsNext, false, 0x24000, 28, nullptr, 0},
    {kActEditChildPrev, L"BtnPrev", UiCtlButtonProc, Range(2, 11) | Range(22, 22), 1, kNeedsBack, false, 0x22000, 27,
     nullptr, 0},
    {kActEditChildTitle, L"TopBarText", CtlTextProc, kAllPages, 1, 0, false, 0x24000, 348, nullptr, 0},
    {kActEditChildEmail, L"Email", ActEditWebProc, Range(11, 11), 0, kFocus, true, 0, 0, nullptr, 0},
    {kActEditChildPassword, L"Password", ActEditWebProc, Range(3, 3), 0, kFocus, true, 0, 0, nullptr, 0},
    {kActEditChildPasswordReset, L"PasswordReset", ActEditWebProc, Range(13, 14), 0, kFocus, true, 0, 0, nullptr,
     0},
    {kActEditChildTypeExplain, L"TypeExplainText", CtlTextProc, Range(15, 15) | Range(17, 21), -1, 0, true, 0,
     136, ActCrPageBackdrop, 8},
    {kActEditChildTypeAccountName, L"TypeAccountNameBtn", UiCtlButtonProc, Range(15, 15) | Range(17, 17), 0, 0, false,
     0x40000, 137, nullptr, 0},
    {kActEditChildTypePassword, L"TypePasswordBtn", UiCtlButtonProc, Range(15, 15) | Range(17, 21), 0, 0, false, 0x40000,
     140, nullptr, 0},
    {kActEditChildTypeAddress, L"TypeAddressBtn", UiCtlButtonProc, Range(15, 15) | Range(17, 21), 0, 0, false, 0x40000,
     138, nullptr, 0},
    {kActEditChildBorder, L"Border", Panel, Range(15, 22), 0, 0, false, 0, 0, UiCtlPanelProc, 0},
    {kActEditChildPlayOrvExplain, L"PlayOrvExplain", CtlTextMlProc, Range(15, 15) | Range(17, 21), 1, 0, false, 0,
     41047, nullptr, 0},
    {kActEditChildContent, L"Content", ActEdContentProc, Range(16, 16) | Range(22, 23), 0, 0, true, 0, 0, nullptr,
     0},
};

// One title text id per page, indexed by page number, so the count must stay equal to
// kActEditPageCount.
constexpr uint32_t kTitles[kActEditPageCount] = {143, 144, 147, 146, 80, 148, 80,  80,    80,  80,  80,  148,
                                                 143, 339, 339, 149, 47370, 149, 151, 150, 152, 153, 154, 154};

// The editor window. Navigation and replies both end in ShowPage, which brings the children into
// line with pages.current.
class CAccountEditor : public UiClassWindow {
public:
    // The page graph: the current page plus each page's next and back links.
    UiInterfaceState pages;
    int32_t state[2] = {};  // the current page and its next, as the tests read them

    // The start page and its next come from the creation style and the account type. Both
    // broadcasts are registered before the first ShowPage, so posted account events and language
    // changes reach the editor.
    void OnCreate(const uintptr_t*) override {
        int32_t page = 0, next = -1;
        ActEditStartPage(FrTestStyle(frame, 0x6000), S().accountType(), &page, &next);
        UiInterfaceStateInitAt(&pages, kActEditPageCount, page);
        if (next != -1)
            UiInterfaceStateSetCurrentNext(&pages, next);
        FrRegisterBroadcast(frame, kFrCodePosted);
        FrRegisterBroadcast(frame, kFrCodeLanguage);
        ShowPage();
    }
    // Copies the current page and its next into state, where the GetPage query reads them.
    void Sync() {
        state[0] = pages.current;
        state[1] = UiInterfaceStateCurrentNext(&pages);
    }
    // Runs after every page change and every scale change. It creates missing children for the new
    // page and hides the rest, so a child stays alive, hidden, once it has been made.
    void ShowPage() {
        Sync();
        const uint32_t bit = 1u << pages.current;
        const bool hasNext = UiInterfaceStateCurrentNext(&pages) != -1;
        const bool hasBack = UiInterfaceStateCurrentBack(&pages) != -1;
        for (const CRow& row : kRows) {
            HFrame child = Live(frame, row.id);
            // A kNeedsBack row, such as Prev, stays hidden on a page with no back link, even when
            // the page is in its mask.
            const bool on = (row.pages & bit) && (!(row.flags & kNeedsBack) || hasBack);
            if (!on) {
                if (child)
                    FrShow(child, 0);
                continue;
            }
            // Children are made lazily. The extra handler and the dialog handler are pushed only
            // once, at creation, so a later ShowPage does not stack them twice.
            if (!child) {
                const uintptr_t text = row.textId ? uintptr_t(TextEncodeString(row.textId)) : 0;
                child = FrCreate(frame, row.style, row.id, row.proc, text, row.layout);
                if (row.handler)
                    FrAddHandler(child, row.handler, row.handlerData);
                if (row.dialog)
                    FrAddHandler(child, UiCtlDialogProc, 0);
                FrSetPriority(child, row.priority);
                if (row.id == kActEditChildTypeExplain)
                    FrSetFont(child, 8);
            }
            FrShow(child, 1);
            // Focus moves only when it is not already on this child or one of its descendants, so
            // a field that is being typed into keeps it.
            if ((row.flags & kFocus) && !FrIsDescendant(child, FrGetFocus()))
                FrSetFocus(child);
            // Next stays visible but is disabled on a page without a next link.
            if (row.flags & kNeedsNext)
                FrEnable(child, hasNext ? 1 : 0);
        }
        // The title and the frame's layout name follow the current page on every call.
        if (HFrame title = Live(frame, kActEditChildTitle))
            CtlTextSetText(title, TextEncodeString(ActEditPageTitle(pages.current)));
        FrSetLayoutName(frame, ActEditPageLayout(pages.current));
    }
    // Every page that ActEditTypeChoice returns lies in 2 to 11, so pressing Next after picking a
    // type opens the account web page and leaves the editor on the type page.
    void Next() {
        const int32_t next = UiInterfaceStateCurrentNext(&pages);
        if (next == -1)
            return;
        // The changes themselves are made on the account web page.
        if (next >= 2 && next <= 11) {
            S().openUrl(kAccountWebLink);
            return;
        }
        UiInterfaceStateGoNext(&pages);
        ShowPage();
    }
    // Does nothing on a page without a back link.
    void Back() {
        if (UiInterfaceStateCurrentBack(&pages) == -1)
            return;
        UiInterfaceStateGoBack(&pages);
        ShowPage();
    }
    // The editor starts its fade and tells the parent it is done. Destroying the editor is left to
    // the parent.
    void Finish() {
        FrFade(frame, 1, 0, kFadeSeconds, kFrFadeFromStart);
        FrNotify(frame, kActEditNotifyFinished);
    }
    // Only one information dialog exists at a time. An older one is destroyed before the new one
    // is shown.
    void Info(const uint16_t* text) {
        if (HFrame old = Live(frame, kActEditChildInfo))
            FrDestroy(old);
        UiShowErrorDialog(frame, kActEditChildInfo, text, 1, 0);
    }
    // Turns each handled account event into a request number; the wait dialog for that request has
    // id kActEditChildFirstWait plus the number. Other events are ignored.
    void OnPostedEvent(const FrPostedRecord* posted) override {
        uint32_t request = 0;
        switch (posted->code) {
            case kGcEvtChangeAccountName: request = 2; break;
            case kGcEvtLookUpAccount: request = 4; break;
            case kGcEvtChangePassword: request = 5; break;
            case kGcEvtSetAccountDetails: request = 9; break;
            case kGcEvtAccountDetails: request = 10; break;
            default: return;
        }
        // For example, a lookup reply (request 4) looks for the wait dialog with child id 34.
        const int32_t waitId = kActEditChildFirstWait + int32_t(request);
        HFrame wait = Live(frame, waitId);
        if (posted->code == kGcEvtSetAccountDetails && !wait)
            return;  // an answer to a request this editor did not send
        // The largest reply read here: the result and three wide texts.
        struct {
            uint32_t result;
            wchar_t texts[190];
        } reply = {};
        // A reply too short to hold a result is handed to GcLoginEventRead, and nothing on the
        // screen changes: the wait dialog stays and the frame stays as it was.
        if (posted->size < 4 || !posted->data) {
            GcLoginEventRead("ActEditProc()", posted->code, static_cast<const uint8_t*>(posted->data),
                             posted->size, &reply.result);
            return;
        }
        // Copies no more than the local buffer holds. A shorter reply leaves the rest of the
        // buffer zeroed.
        memcpy(&reply, posted->data, posted->size < sizeof reply ? posted->size : sizeof reply);
        // Forces the last wide character to 0, so the texts end inside the buffer even when the
        // server sent them unterminated.
        reply.texts[std::size(reply.texts) - 1] = 0;
        if (wait)
            FrDestroy(wait);
        // The editor is enabled again for every complete reply, including failed ones.
        FrEnable(frame, 1);
        // Result 1 only closes the wait dialog and shows nothing more.
        if (reply.result == 1)
            return;
        // A lookup that returns 84 counts as a success and goes on the password-reset route below.
        // Any other nonzero result replaces the previous error dialog.
        if (reply.result != 0 && !(posted->code == kGcEvtLookUpAccount && reply.result == 84)) {
            if (HFrame old = Live(frame, kActEditChildError))
                FrDestroy(old);
            S().showRequestError(frame, kActEditChildError, posted->code, reply.result);
            return;
        }
        // The reply holds two 64-character texts one after the other (texts[0..63] and
        // texts[64..127]), used as arguments of the information texts.
        wchar_t first[64], second[64];
        StrCopyTexts(reply.texts, first, second);
        switch (posted->code) {
            case kGcEvtChangeAccountName: Info(TextEncodeStringArgs(314, 7, first, 7, second, 0)); return;
            case kGcEvtChangePassword: Info(TextEncodeString(323)); return;
            case kGcEvtLookUpAccount:
                // Puts the editor on page 14, links page 14 to page 10 and shows it. Next then
                // opens the account web page, because 10 lies in 2 to 11.
                if (reply.result == 84) {
                    UiInterfaceStateSetCurrent(&pages, 14);
                    UiInterfaceStateSetNext(&pages, 14, 10);
                    ShowPage();
                    Next();
                } else {
                    Info(TextEncodeStringArgs(341, 7, first, 0));
                }
                return;
            case kGcEvtSetAccountDetails: Info(TextEncodeString(159)); return;
            case kGcEvtAccountDetails:
                // The reply is copied again from its start into an address record, truncated or
                // zero-padded to the record's size, and sent to the address child only if that
                // child exists.
                if (HFrame address = Live(frame, kActEditChildAddress)) {
                    AddressRecord record = {};
                    memcpy(&record, posted->data, posted->size < sizeof record ? posted->size : sizeof record);
                    FrSend(address, kActCrFillAddress, &record);
                }
                return;
            default: return;
        }
    }
    // Copies the two 64-character halves and terminates each at index 63, so a full-length text
    // loses its last character.
    static void StrCopyTexts(const wchar_t* texts, wchar_t* first, wchar_t* second) {
        for (uint32_t k = 0; k < 64; ++k) {
            first[k] = texts[k];
            second[k] = texts[64 + k];
        }
        first[63] = second[63] = 0;
    }
    void OnUiScaleChanged(uintptr_t) override { ShowPage(); }
    // The web pages ask for the current page through a notification that carries a pointer, and
    // the answer is written through that pointer.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code == kActEditWebNotifyAskPage.code) {
            if (int32_t* page = FrWParam(kActEditWebNotifyAskPage, n))
                *page = pages.current;
            return;
        }
        switch (n->childId) {
            case kActEditChildTypeAccountName:
            case kActEditChildTypePassword:
            case kActEditChildTypeAddress:
                // A type button records its target page as the current page's next and calls
                // ShowPage, which enables Next.
                if (n->code == kCtlBtnNotifyClicked.code) {
                    UiInterfaceStateSetCurrentNext(&pages, ActEditTypeChoice(n->childId, pages.current));
                    ShowPage();
                }
                return;
            case kActEditChildNext:
                if (n->code == kCtlBtnNotifyClicked.code)
                    Next();
                return;
            case kActEditChildPrev:
                if (n->code == kCtlBtnNotifyClicked.code)
                    Back();
                return;
            case kActEditChildCancel:
                if (n->code == kCtlBtnNotifyClicked.code)
                    Finish();
                return;
            // Closing the information dialog, by OK or by cancel, also finishes the editor.
            case kActEditChildInfo:
                if (n->code == kUiErrNotifyOk.code || n->code == kUiErrNotifyCancel.code) {
                    if (HFrame info = Live(frame, kActEditChildInfo))
                        FrDestroy(info);
                    Finish();
                }
                return;
            // Closing an error dialog only removes it; the editor stays on its page.
            case kActEditChildError:
                if (n->code == kUiErrNotifyOk.code || n->code == kUiErrNotifyCancel.code)
                    if (HFrame error = Live(frame, kActEditChildError))
                        FrDestroy(error);
                return;
            case kActEditChildPlayOrvExplain:
                // Only link 1 of the explanation text opens the publisher's page.
                if (n->code == kCtlTextMlNotifyLink.code && FrWParam(kCtlTextMlNotifyLink, n) == 1)
                    S().openUrl(kPublisherWebLink);
                return;
            default:
                // Button 2 of a wait dialog cancels that dialog's request, found from the child
                // id. Child id kActEditChildFirstWait itself (request 0) never matches, because
                // the test is strictly greater.
                if (n->childId > kActEditChildFirstWait && n->code == kDlgMsgNotifyButton2.code)
                    S().cancelRequests(uint32_t(n->childId - kActEditChildFirstWait));
                return;
        }
    }
};

// A page that only points the player to the web. It records the editor's current page each time it
// is created or shown.
class CWebPage : public UiClassWindow {
public:
    // -1 until the parent has answered the first ask.
    int32_t page = -1;

    // The parent's OnChildNotify writes pages.current through the pointer inside FrNotify.
    void Ask() { FrNotify(frame, kActEditWebNotifyAskPage, &page); }
    void OnCreate(const uintptr_t*) override {
        Ask();
        HFrame title = FrCreate(frame, 0, 1, CtlTextProc, uintptr_t(TextEncodeString(97913)), L"Title");
        FrSetFont(title, 8);
        FrAddHandler(frame, ActCrPageBackdrop, 9);
        FrSetLayoutName(frame, L"ActEditWeb");
    }
    // Asking again on each showing keeps page equal to the page that was current when the page
    // became visible.
    void OnShownChanged(int32_t shown) override {
        if (shown)
            Ask();
    }
};

// Gives each list line an inset of 3 on all four sides and returns 1 so the default insets are not
// used.
uintptr_t LineInsets(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeInsets.code) {
        float* insets = FrLParam(kFrCodeInsets, l);
        for (int k = 0; k < 4; ++k)
            insets[k] = 3;
        return 1;
    }
    return FrDefProc(m, w, l);
}

// Lists what the account owns: a major list and a minor list, each under a heading. Fill runs
// once, from OnCreate, so the lines show the account as it was when the page was made.
class CAccountContentPage : public UiClassWindow {
public:
    // The text ids of the lines, by list, for the tests.
    Array<uint32_t> lines[2];

    void OnCreate(const uintptr_t*) override {
        HFrame major = FrCreate(frame, 0, kActEdContentTextMajor, CtlTextProc, uintptr_t(TextEncodeString(126)),
                                L"TextMajor");
        FrSetFont(major, 8);
        // Both scroll views are created from this one content definition, which lives on the stack
        // only for this call.
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        HFrame majorList =
            FrCreate(frame, 0x20000, kActEdContentListMajor, UiCtlScrollViewProc, uintptr_t(&content), L"ListMajor");
        FrAddHandler(majorList, UiCtlPanelProc, 4);
        HFrame minor = FrCreate(frame, 0, kActEdContentTextMinor, CtlTextProc, uintptr_t(TextEncodeString(127)),
                                L"TextMinor");
        FrSetFont(minor, 8);
        HFrame minorList =
            FrCreate(frame, 0x20000, kActEdContentListMinor, UiCtlScrollViewProc, uintptr_t(&content), L"ListMinor");
        FrAddHandler(minorList, UiCtlPanelProc, 4);
        FrAddHandler(frame, ActCrPageBackdrop, 1);
        FrSetLayoutName(frame, L"ActEdContent");
        Fill();
    }
    // Appends a line at the end of a list and records its text id in the same position in lines.
    // The id is the one passed in, which for counted extras is 120 and not the extra's own id.
    void Add(int32_t list, uint32_t textId, const uint16_t* text) {
        HFrame view = Live(frame, list);
        if (!view)
            AssertFail("the content page has its lists", kSource, __LINE__);
        // Any list id other than the major list goes into lines[1].
        Array<uint32_t>& ids = lines[list == kActEdContentListMajor ? 0 : 1];
        HFrame line = CtlFrameListAddItem(CtlViewGetContent(view), int32_t(ids.Count()),
                                          CtlFrameListItemDef{0, CtlTextProc, uintptr_t(text)});
        FrAddHandler(line, LineInsets, 0);
        ids.Add(textId);
    }
    // Adds the rows of one content table that apply to the account's territory, type, content and
    // features. Each line's text gets the row's chapter name as its argument.
    void AddRows(int32_t list, uint32_t table, int32_t territory, uint32_t type, uint64_t content,
                 uint64_t features) {
        const ConstTable<ConstAccountContent::CRow>& rows = ConstAccountContentTable(table);
        for (const ConstAccountContent::CRow& row : rows) {
            // The row must require exactly bit 62 to be skipped; a row whose requirement includes
            // other bits as well still goes through ConstAccountContentApplies.
            if (row.requiredContent == kContentBit62)
                continue;
            if (!ConstAccountContentApplies(row, territory, type, content, features))
                continue;
            // A chapter index past the end of the chapter table falls back to the no-text id below
            // instead of reading outside the table.
            const uint16_t* chapter = row.chapter < ConstChapterTable().Count()
                                          ? TextEncodeString(ConstChapterNameId(row.chapter))
                                          : TextEncodeString(kActMotdNoTextId);
            Add(list, row.textId, TextEncodeStringArgs(row.textId, 8, chapter, 0));
        }
    }
    static constexpr uint32_t kActMotdNoTextId = 100298;
    // Fills the major list from table 1 and the minor list from tables 0 and 3, then adds the
    // extras. The lists get fallback lines only when they are still empty.
    void Fill() {
        const int32_t territory = S().accountTerritory();
        const uint64_t content = S().contentBits(1), features = S().featureBits(1);
        const uint32_t type = S().accountType();
        AddRows(kActEdContentListMajor, 1, territory, type, content, features);
        AddRows(kActEdContentListMinor, 0, territory, type, content, features);
        AddRows(kActEdContentListMinor, 3, territory, type, content, features);
        const ConstTable<ConstAccountContent::CExtra>& extras = ConstAccountExtraTable();
        // Entry 0 is skipped, and entries past 134 are never read, however many the table has.
        for (uint32_t k = 1; k < extras.Count() && k <= 134; ++k) {
            const ConstAccountContent::CExtra& extra = extras[k];
            const uint16_t value = S().accountTableValue(extra.key);
            if (!value || !extra.textId)
                continue;
            // A counted extra shows its value through text 120 with the extra's own text as the
            // second argument; any other extra shows its own text.
            if (extra.counted)
                Add(kActEdContentListMinor, 120,
                    TextEncodeStringArgs(120, 1, uint32_t(value), 8, TextEncodeString(extra.textId), 0));
            else
                Add(kActEdContentListMinor, extra.textId, TextEncodeString(extra.textId));
        }
        // The first fallback that matches is used: account types 10 and 12 first, then table
        // values 68 and 70, and text 123 when none of them match.
        if (!lines[0].Count() && !(content & kContentBit62)) {
            uint32_t id = 123;
            if (type == 10 || type == 12)
                id = 59770;
            else if (S().accountTableValue(68))
                id = 82857;
            else if (S().accountTableValue(70))
                id = 91381;
            Add(kActEdContentListMajor, id, TextEncodeString(id));
        }
        if (!lines[1].Count())
            Add(kActEdContentListMinor, 124, TextEncodeString(124));
    }
};

}  // namespace

// Style 0x4000 wins over 0x2000. For example, style 0x6000 with type 9 gives page 23 with next 7,
// and style 0 with type 8 gives page 21 with no next.
void ActEditStartPage(uint32_t style, uint32_t type, int32_t* page, int32_t* next) {
    *next = -1;
    if (style & 0x4000) {
        *page = 23;
        if (type == 4 || type == 13)
            *next = 6;
        else if (type == 9)
            *next = 7;
        else if (type == 10 || type == 12)
            *next = 4;
        return;
    }
    if (style & 0x2000) {
        *page = 13;
        return;
    }
    // Without either style bit the page depends on the type only, and no next is set.
    switch (type) {
        case 4:
        case 13: *page = 19; return;
        case 8: *page = 21; return;
        case 9: *page = 18; return;
        case 10:
        case 12: *page = 16; return;
        default: *page = 15; return;
    }
}

// Maps a type button and the page it was pressed on to the page it leads to. For example, the
// password button on page 19 gives 6, and the address button on page 15 falls to the default, 2.
int32_t ActEditTypeChoice(int32_t button, int32_t page) {
    switch (button) {
        case kActEditChildTypeAccountName: return page == 17 ? 5 : 11;
        case kActEditChildTypePassword:
            switch (page) {
                case 16: return 4;
                case 18: return 7;
                case 19: return 6;
                case 20: return 9;
                default: return 3;
            }
        case kActEditChildTypeAddress:
            switch (page) {
                case 16: return 4;
                case 18: return 7;
                case 19: return 6;
                case 20: return 8;
                case 21: return 10;
                default: return 2;
            }
        default: AssertFail("a type button", kSource, __LINE__); return -1;
    }
}

// Asserts that the page is in range before it indexes the 24 titles.
uint32_t ActEditPageTitle(int32_t page) {
    ASSERT(page >= 0 && page < kActEditPageCount);
    return kTitles[page];
}

// Pages 15 to 21 use the type layouts; every other page uses the base layout.
const wchar_t* ActEditPageLayout(int32_t page) {
    switch (page) {
        case 15:
        case 17: return L"ActEdit-TypeDefault";
        case 18:
        case 19:
        case 20: return L"ActEdit-TypeOrvCoin";
        case 21: return L"ActEdit-TypePlayOrv";
        default: return L"ActEdit-Base";
    }
}

// Answers the test query by refreshing state first, so the values reflect the pages even if no
// ShowPage ran since the last change. Control codes get 0 and never reach the window class.
uintptr_t ActEditProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kActEditGetPage.code) {
        auto* editor = UiCtlInstanceGetObject<CAccountEditor>(m);
        editor->Sync();
        *FrWParam(kActEditGetPage, w) = editor->state[0];
        *FrLParam(kActEditGetPage, l) = editor->state[1];
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAccountEditor>(m, w, l);
}

// Reports the page last recorded by the web page, or -1 if it never got an answer.
uintptr_t ActEditWebProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kActEditWebGetPage.code) {
        *FrLParam(kActEditWebGetPage, l) = UiCtlInstanceGetObject<CWebPage>(m)->page;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CWebPage>(m, w, l);
}

// The query's list id picks the array the same way Add does, so any id other than the major list
// gives the minor lines.
uintptr_t ActEdContentProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kActEdContentGetLines.code) {
        const Array<uint32_t>* lines = UiCtlInstanceGetObject<CAccountContentPage>(m)->lines;
        *FrLParam(kActEdContentGetLines, l) = &lines[FrWParam(kActEdContentGetLines, w) == kActEdContentListMajor ? 0 : 1];
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAccountContentPage>(m, w, l);
}

// A frame passes only if it is valid, is not being destroyed and carries the given procedure, so
// the queries below never send to a frame of another kind.
static bool Is(HFrame frame, FrProc proc) {
    return frame && FrIsValid(frame) && !FrIsDestroying(frame) && FrHasHandler(frame, proc);
}

bool ActEditGetPage(HFrame editor, int32_t* page, int32_t* next) {
    if (!Is(editor, ActEditProc))
        return false;
    FrSend(editor, kActEditGetPage, page, next);
    return true;
}

bool ActEditWebGetPage(HFrame web, int32_t* page) {
    if (!Is(web, ActEditWebProc))
        return false;
    FrSend(web, kActEditWebGetPage, {}, page);
    return true;
}

// Copies at most capacity ids but returns the full count. For example, 5 lines with capacity 3
// copy 3 ids and return 5, so the caller can tell the copy was cut short.
uint32_t ActEdContentGetLines(HFrame content, int32_t list, uint32_t* ids, uint32_t capacity) {
    if (!Is(content, ActEdContentProc))
        return 0;
    const Array<uint32_t>* lines = FrAsk(content, kActEdContentGetLines, list);
    ASSERT(lines);
    const Array<uint32_t>& chosen = *lines;
    for (uint32_t k = 0; k < chosen.Count() && k < capacity; ++k)
        ids[k] = chosen[k];
    return chosen.Count();
}
