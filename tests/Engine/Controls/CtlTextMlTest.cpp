/*
 * Tests for the markup text control. Each control is made from an encoded string id, whose markup
 * comes from an in-memory string file that stays unready until Arrive marks it ready and ticks the
 * text cache. The parent P records child notifications in notes. For the links notification it
 * copies the link list, and when editTo is non-empty it rewrites the text carried by the edit
 * notification. The tests check the decoded text, the child link buttons with id 2, measure and
 * paint results, and the order of the decode, edit and link notifications. TearDown calls Arrive
 * after FrShutdown, so requests still pending are served before the file ops are removed.
 */
#include "CtlTextButton.h"
#include "CtlTextMl.h"
#include "../Frame/FrTestProcs.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrRect.h"
#include "FrText.h"
#include "LiveObjectCheck.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <string>
#include <vector>

namespace {

using namespace FrTest;

// The served file holds string ids 0 to 63, so each markup id in the enum below falls inside it.
constexpr uint32_t kStrings = 64;
constexpr uint32_t kFileId = 7101;

using namespace TestTextFile;

// One recorded child notification. links is filled only for the links notification.
struct Note {
    HFrame frame;
    uint32_t code;
    uintptr_t wparam;
    uintptr_t lparam;
    std::vector<std::pair<int32_t, std::wstring>> links;  // notification 6
};

// String ids whose markup SetUp writes into the file. Every other id in the file is empty.
enum : uint32_t {
    kMixed = 40,
    kWrapping = 41,
    kNoId = 42,
    kPlain = 43,
};

// Markup controls under a parent P, on a text context of their own whose
// strings arrive when the test says.
class CtlTextMlTest : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;
    HFrame parent = 0;
    std::vector<Note> notes;
    std::wstring editTo;  // non-empty: notification 8 replaces the text by it

    // The property context is set as the thread's slots before anything else runs. Behaviour 0 is
    // named 'P' and serves as the parent proc, so its hook sees every child notification.
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        const char names[kProcCount + 1] = "PBCQDWXY";
        for (int n = 0; n < kProcCount; ++n) {
            s_behaviour[n] = Behaviour();
            s_behaviour[n].name = names[n];
        }
        // w carries an FrNotifyRecord, and any other message code is ignored.
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeChildNotify.code)
                return;
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            Note note = {r->frame, r->code, r->wparam, r->lparam, {}};
            // The link list is copied into the note, so the test reads it from notes after the
            // hook returns.
            if (r->code == kCtlTextMlNotifyLinks.code) {
                auto* links = FrWParam(kCtlTextMlNotifyLinks, r);
                for (uint32_t i = 0; i < links->count; ++i)
                    note.links.push_back({links->links[i].linkId, links->links[i].text});
            }
            // The size plus 1 includes the terminator. The control then shows editTo, as
            // EditByParentMayChangeTheDecodedText checks.
            if (r->code == kCtlTextMlNotifyEdit.code && !editTo.empty()) {
                auto* text = FrLParam(kCtlTextMlNotifyEdit, r);
                text->Clear();
                text->AddRange(editTo.c_str(), uint32_t(editTo.size() + 1));
            }
            notes.push_back(note);
        };
        ServeOneFile(kFileId, kStrings);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id) {
            switch (id) {
            case kMixed:
                writer.Packed(L"Normal <c=#ff0000>red</c> <a=3 text=go there>link</a>");
                break;
            case kWrapping:
                writer.Packed(L"<a=5>aaaa aaaa</a>");
                break;
            case kNoId:
                writer.Packed(L"<a>x</a>");
                break;
            case kPlain:
                writer.Packed(L"plain");
                break;
            default:
                writer.Empty();
            }
        }
        // With ready false, every decode request stays pending until Arrive, so tests can observe
        // a control before its text comes.
        s_file = {writer.Bytes(), false};
        ResetFonts();
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        parent = FrCreate(0, 0, 1, P, 0, nullptr);
        FrSetRect(parent, {10, 10}, {600, 400});
        FrLayoutAll();
    }
    // The hooks capture this, so they are cleared before FrShutdown to keep shutdown notifications
    // out of the fixture.
    void TearDown() override {
        for (Behaviour& b : s_behaviour)
            b.hook = nullptr;
        FrShutdown();
        Arrive();
        ResetFonts();
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static void Arrive() {
        s_file.ready = true;
        TextCacheTick(32);
    }
    HFrame Control(uint32_t string, uint32_t style = 0, float width = 300) {
        // The creation parameter is the encoded string pointer. Width defaults to 300, and the
        // height is 200.
        HFrame f = FrCreate(parent, style, 2, CtlTextMlProc, uintptr_t(TextEncodeString(string)), nullptr);
        FrSetRect(f, {10, 10}, {width, 200});
        FrLayoutAll();
        return f;
    }
    static void Paint() { FrContentUpdate(0.02f); }
    static std::wstring Display(HFrame f) {
        Array<wchar_t> text;
        CtlTextMlGetText(f, &text);
        // GetText always fills at least the terminator, even before decoding, so an empty array is
        // itself a failure.
        EXPECT_FALSE(text.Empty());
        return std::wstring(text.Data());
    }
    // Link buttons are the control's children with child id 2. They are walked in child order, so
    // index 0 is the first piece of a link.
    static std::vector<HFrame> LinkButtons(HFrame f) {
        std::vector<HFrame> out;
        for (HFrame c = FrGetChildByOrder(f, kFrFirstChild, 0); c; c = FrGetChildByOrder(f, kFrNextChild, c))
            if (FrGetChildId(c) == 2)
                out.push_back(c);
        return out;
    }
    static std::wstring ButtonText(HFrame button) {
        wchar_t text[64];
        CtlTextBtnGetText(button, text, 64);
        return text;
    }
    std::vector<Note> NotesWith(uint32_t code) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.code == code)
                out.push_back(n);
        return out;
    }
};
using CtlTextMlDeathTest = CtlTextMlTest;

// Before Arrive, measure gives 0 by 0, paint puts no models on layer 6, the display is empty and
// there are no buttons. The source still matches the encoded words up to their terminator.
TEST_F(CtlTextMlTest, BeforeDecodingItIsEmpty) {
    HFrame f = Control(kMixed);
    Vec2 size = {1, 1};
    FrMeasure(&size, f, {300, 200});
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
    EXPECT_EQ(L"", Display(f));
    Array<wchar_t> source;
    CtlTextMlGetSource(f, &source);
    const uint16_t* encoded = TextEncodeString(kMixed);
    ASSERT_FALSE(source.Empty());
    for (uint32_t i = 0; encoded[i]; ++i)
        EXPECT_EQ(wchar_t(encoded[i]), source[i]) << i;
    EXPECT_TRUE(LinkButtons(f).empty());
}

// The display text keeps the markup as written, tags included. The one decoded note has wparam 0,
// whereas a language change gives 1. The link's text becomes a button with the button defaults,
// and its text= attribute becomes the link parameter "go there".
TEST_F(CtlTextMlTest, DecodedTextDrawsPlainRunsAndMakesLinkButtons) {
    HFrame f = Control(kMixed);
    Arrive();
    FrLayoutAll();
    EXPECT_EQ(L"Normal <c=#ff0000>red</c> <a=3 text=go there>link</a>", Display(f));
    std::vector<Note> decoded = NotesWith(kCtlTextMlNotifyDecoded.code);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(0u, decoded[0].wparam);
    std::vector<HFrame> buttons = LinkButtons(f);
    ASSERT_EQ(1u, buttons.size());
    EXPECT_EQ(L"link", ButtonText(buttons[0]));
    uint32_t colour = 0, hover = 0;
    FrSend(buttons[0], kCtlTextBtnGetColour, &colour);
    FrSend(buttons[0], kCtlTextBtnGetHoverColour, &hover);
    EXPECT_EQ(0xff64beebu, colour);
    EXPECT_EQ(0xff78d2ffu, hover);
    wchar_t param[16] = {L'?'};
    CtlTextMlGetLinkParam(f, 3, param, 16);
    EXPECT_EQ(std::wstring(L"go there"), param);
    Paint();
    // "Normal ", "red" and " ": the link is its button's to draw.
    EXPECT_GE(FrGetLayerModelCount(f, 6), 2u);
    Vec2 size;
    FrMeasure(&size, f, {300, 200});
    EXPECT_GT(size.x, 0.0f);
    EXPECT_GT(size.y, 0.0f);
}

// The probe is the width of "aaaa", and 2 is added so one word fits on a line but not two. The
// link breaks into two buttons, each "aaaa".
TEST_F(CtlTextMlTest, LinkOverTwoLinesIsTwoButtonsOfOneLink) {
    // Room for "aaaa" but not for "aaaa a".
    HFrame probe = Control(kPlain);
    Vec2 word;
    FrRect room = {0, 0, 1000, 100};
    FrMeasureText(&word, probe, L"aaaa", -1, &room, 0, -1, 0, nullptr);
    FrDestroy(probe);
    HFrame f = Control(kWrapping, 0, word.x + 2);
    Arrive();
    FrLayoutAll();
    std::vector<HFrame> buttons = LinkButtons(f);
    ASSERT_EQ(2u, buttons.size());
    EXPECT_EQ(L"aaaa", ButtonText(buttons[0]));
    EXPECT_EQ(L"aaaa", ButtonText(buttons[1]));
    wchar_t text[32] = {L'?'};
    // GetLinkText joins the pieces of link 5 without the space at the break, giving "aaaaaaaa".
    CtlTextMlGetLinkText(f, 5, text, 32);
    EXPECT_EQ(std::wstring(L"aaaaaaaa"), text);
    // Another id has none.
    CtlTextMlGetLinkText(f, 6, text, 32);
    // The buffer still held "aaaaaaaa", so "" shows a terminator was written for the unknown id.
    EXPECT_EQ(std::wstring(L""), text);
    // A click on either line is a click on link 5.
    for (HFrame button : buttons) {
        notes.clear();
        // Each piece reports the link notification from the markup control f, with wparam 5 as the
        // link value.
        FrSend(button, kCtlTextBtnClick);
        std::vector<Note> clicks = NotesWith(kCtlTextMlNotifyLink.code);
        ASSERT_EQ(1u, clicks.size());
        EXPECT_EQ(5u, clicks[0].wparam);
        EXPECT_EQ(f, clicks[0].frame);
    }
}

// An <a> tag with no value reports wparam -1 when clicked.
TEST_F(CtlTextMlTest, LinkWithoutAValueReportsMinusOne) {
    HFrame f = Control(kNoId);
    Arrive();
    FrLayoutAll();
    std::vector<HFrame> buttons = LinkButtons(f);
    ASSERT_EQ(1u, buttons.size());
    notes.clear();
    FrSend(buttons[0], kCtlTextBtnClick);
    std::vector<Note> clicks = NotesWith(kCtlTextMlNotifyLink.code);
    ASSERT_EQ(1u, clicks.size());
    EXPECT_EQ(-1, int32_t(clicks[0].wparam));
}

// With kCtlTextMlCollectLinks no buttons are made and nothing is painted on layer 6. One links
// notification instead lists link 5 with its whole text, space included, unlike GetLinkText.
TEST_F(CtlTextMlTest, CollectingStyleReportsLinksInsteadOfShowingThem) {
    HFrame f = Control(kWrapping, kCtlTextMlCollectLinks);
    Arrive();
    FrLayoutAll();
    EXPECT_TRUE(LinkButtons(f).empty());
    std::vector<Note> links = NotesWith(kCtlTextMlNotifyLinks.code);
    ASSERT_EQ(1u, links.size());
    ASSERT_EQ(1u, links[0].links.size());
    EXPECT_EQ(5, links[0].links[0].first);
    EXPECT_EQ(L"aaaa aaaa", links[0].links[0].second);
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
}

// Setting colour 0 leaves nothing invalid, because it matches the control's colour. A new colour
// invalidates every layer, and repeating it after a paint invalidates nothing.
TEST_F(CtlTextMlTest, SameColourDoesNotRefresh) {
    HFrame f = Control(kPlain);
    Arrive();
    FrLayoutAll();
    Paint();
    ASSERT_EQ(0u, FrGetRecord(f)->content.invalid);
    uint32_t colour = 0;
    FrSend(f, kCtlTextMlSetColour, &colour);
    EXPECT_EQ(0u, FrGetRecord(f)->content.invalid);
    colour = 0xff00ff00u;
    FrSend(f, kCtlTextMlSetColour, &colour);
    EXPECT_EQ(kFrAllLayers, FrGetRecord(f)->content.invalid);
    Paint();
    FrSend(f, kCtlTextMlSetColour, &colour);
    EXPECT_EQ(0u, FrGetRecord(f)->content.invalid);
}

TEST_F(CtlTextMlTest, EditByParentMayChangeTheDecodedText) {
    // The creation parameter 0 gives no text. Edit-by-parent is turned on before SetText, so the
    // decode that Arrive completes asks P through the edit notification.
    HFrame f = FrCreate(parent, 0, 2, CtlTextMlProc, 0, nullptr);
    FrSend(f, kCtlTextMlSetEditByParent, 1);
    editTo = L"changed";
    CtlTextMlSetText(f, TextEncodeString(kPlain));
    Arrive();
    ASSERT_EQ(1u, NotesWith(kCtlTextMlNotifyEdit.code).size());
    EXPECT_EQ(L"changed", Display(f));
    // Notification 9 comes after 8.
    std::vector<uint32_t> order;
    for (const Note& n : notes)
        if (n.code == kCtlTextMlNotifyEdit.code || n.code == kCtlTextMlNotifyDecoded.code)
            order.push_back(n.code);
    EXPECT_EQ((std::vector<uint32_t>{kCtlTextMlNotifyEdit.code, kCtlTextMlNotifyDecoded.code}), order);
    // Code 70 decodes the source again, and the parent is asked again.
    editTo = L"again";
    // The redecode runs within FrSend, with no Arrive: the string is already cached. The second
    // edit notification and the new display text are checked right after.
    FrSend(f, kCtlTextMlRedecode);
    EXPECT_EQ(2u, NotesWith(kCtlTextMlNotifyEdit.code).size());
    EXPECT_EQ(L"again", Display(f));
}

TEST_F(CtlTextMlTest, LanguageChangeDecodesAgain) {
    HFrame f = Control(kPlain);
    Arrive();
    notes.clear();
    // The text is cached, so the decoded note comes within FrSetLanguage, with wparam 1 and the
    // same text.
    FrSetLanguage(3, 3);  // the language's own change: no font reset, flag 1
    std::vector<Note> decoded = NotesWith(kCtlTextMlNotifyDecoded.code);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(1u, decoded[0].wparam);
    EXPECT_EQ(L"plain", Display(f));
}

// Null buffers or texts passed to the setter and getters, and to the set-text message, each end
// the process.
TEST_F(CtlTextMlDeathTest, MisuseAsserts) {
    HFrame f = Control(kPlain);
    EXPECT_EXIT(CtlTextMlSetText(f, nullptr), testing::ExitedWithCode(1), "CtlTextMl");
    EXPECT_EXIT(CtlTextMlGetText(f, nullptr), testing::ExitedWithCode(1), "CtlTextMl");
    EXPECT_EXIT(CtlTextMlGetSource(f, nullptr), testing::ExitedWithCode(1), "CtlTextMl");
    EXPECT_EXIT(FrSend(f, kCtlTextMlSetText, nullptr), testing::ExitedWithCode(1), "CtlTextMl");
}

}  // namespace
