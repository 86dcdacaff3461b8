#include "CharClass.h"
#include "CtlEdit.h"
#include "CtlEditLocal.h"
#include "CtlIme.h"
#include "CtlScroll.h"
#include "CtlText.h"
#include "CtlTextSelectable.h"
#include "CtlTestColour.h"
#include "CtlTestSupport.h"
#include "../Frame/FrTestProcs.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "LiveObjectCheck.h"
#include "StringFileWriter.h"
#include "TestMachineLock.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

float CtlEditScroll(float scroll, float width, float indent, float textWidth, float targetX, float caretX);

namespace {

using namespace FrTest;
using CtlTest::ExpectColoursNear;
using CtlTest::LayerColours;

// The caret and the anchor, as the edit's selection code reads them.
void SetSelection(HFrame f, uintptr_t caret, uintptr_t anchor) {
    const FrCodePair selection = {caret, anchor};
    FrSend(f, kCtlEditSetSelection, &selection);
}

constexpr uint32_t kStrings = 64;
constexpr uint32_t kFileId = 7101;  // string 40 reads "type here"

using namespace TestTextFile;

enum : uint32_t { kCtrl = 2, kShift = 4, kAlt = 1 };
// The engine's key codes.
enum : uint32_t {
    kKeyEscape = 9,
    kKeyBackspace = 18,
    kKeyDelete = 19,
    kKeyEnter = 20,
    kKeyTab = 22,
    kKeyEnd = 23,
    kKeyHome = 24,
    kKeyLeft = 29,
    kKeyRight = 30,
    kKeyA = 65,
    kKeyC = 67,
    kKeyV = 86,
    kKeyX = 88,
    kKeyPadEnter = 105,
};

// Edits under a parent P that writes down the notifications it hears, on
// the framework with the built-in font and a text context of its own.
class CtlEdit : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;
    HFrame parent = 0;
    std::vector<uint32_t> notified;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        for (int n = 0; n < kProcCount; ++n)
            s_behaviour[n] = Behaviour();
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            // Only the edit's own, not the framework's (1 to 5).
            if (m->code == kFrCodeChildNotify.code && reinterpret_cast<const FrNotifyRecord*>(w)->code > 5)
                notified.push_back(reinterpret_cast<const FrNotifyRecord*>(w)->code);
        };
        ServeOneFile(kFileId, kStrings);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == 40)
                writer.Packed(L"type here");
            else
                writer.Empty();
        }
        s_file = {writer.Bytes()};
        ResetFonts();
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        parent = FrCreate(0, 0, 1, P, 0, nullptr);
        FrSetRect(parent, {10, 10}, {600, 400});
        FrLayoutAll();
    }
    void TearDown() override {
        for (Behaviour& b : s_behaviour)
            b.hook = nullptr;
        FrShutdown();
        ResetFonts();
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    HFrame Edit(uint32_t style = 0, float width = 200) {
        HFrame f = FrCreate(parent, style, 2, CtlEditProc, 0, nullptr);
        FrSetRect(f, {10, 10}, {width, 30});
        FrLayoutAll();
        notified.clear();
        return f;
    }
    static void Send(HFrame f, uint32_t code, uintptr_t w) { FrSendToFrame(FrGetRecord(f), code, w, 0); }
    static void Type(HFrame f, const std::wstring& chars) {
        for (wchar_t c : chars) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            Send(f, kFrCodeChar.code, uintptr_t(&msg));
        }
    }
    static void Key(HFrame f, uint32_t code, uint32_t modifiers = 0) {
        FrKeyMsg msg = {code, 0, modifiers};
        Send(f, kFrCodeKeyDown.code, uintptr_t(&msg));
    }
    static std::wstring Text(HFrame f, uint32_t size = 256) {
        std::vector<wchar_t> buffer(size, L'#');
        CtlEditGetText(f, buffer.data(), size);
        return buffer.data();
    }
    static uint32_t Length(HFrame f) { return FrAsk(f, kCtlEditGetLength); }
    uint32_t Count(uint32_t code) const {
        uint32_t n = 0;
        for (uint32_t c : notified)
            n += c == code;
        return n;
    }
    static std::wstring Clipboard() {
        Array<wchar_t> text;
        CharClipboardGetText(4096, &text);
        return text.Empty() ? L"" : text.Data();
    }
};

using CtlEditDeathTest = CtlEdit;

// What the edit asks of the frame handler above it while it paints.
struct Box {
    uint32_t kind;
    uint32_t layer;
    FrRect rect;
};
std::vector<Box> s_boxes;
std::vector<FrRect> s_textRects;

FrProc s_candProc = nullptr;  // the candidate window the edit is given, or its own
FrProc s_barProc = nullptr;   // the scroll bar of a multi-line edit

uintptr_t Recorder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlEditImeParts.code && s_candProc) {
        uintptr_t result = FrDefProc(m, w, l);
        reinterpret_cast<CtlEditImeParts*>(w)->candidates = s_candProc;
        return result;
    }
    if (m->code == kCtlEditImeParts.code && s_barProc) {
        uintptr_t result = FrDefProc(m, w, l);
        reinterpret_cast<CtlEditImeParts*>(w)->scrollBar = s_barProc;
        return result;
    }
    if (m->code == kFrCodeBoxRequest.code) {
        auto* r = reinterpret_cast<const FrBoxRequest*>(w);
        s_boxes.push_back({r->kind, r->layer, r->rect});
    } else if (m->code == kCtlEditTextRequest.code) {
        s_textRects.push_back(reinterpret_cast<const FrTextRequest*>(w)->rect);
    }
    return FrDefProc(m, w, l);
}

std::vector<Box> BoxesOf(uint32_t kind) {
    std::vector<Box> out;
    for (const Box& b : s_boxes)
        if (b.kind == kind)
            out.push_back(b);
    return out;
}

// The input method as the edit drives it, written down.
struct ImeCall {
    char what;  // c command, t text, s selection, r rect, m mode record
    uint32_t a, b;
};
std::vector<ImeCall> s_ime;
const CtlEditImeOps kRecordingIme = {
    [](uint32_t op, uint32_t arg) { s_ime.push_back({'c', op, arg}); },
    [](const wchar_t*, uint32_t length) { s_ime.push_back({'t', length, 0}); },
    [](uint32_t caret, uint32_t, uint32_t anchor) { s_ime.push_back({'s', caret, anchor}); },
    [](int32_t, int32_t, int32_t, int32_t) { s_ime.push_back({'r', 0, 0}); },
    [](uint32_t state, uint32_t mode) { s_ime.push_back({'m', state, mode}); },
    [](uint32_t down) { s_ime.push_back({'p', down, 0}); },
};

std::string ImeTrace(const std::string& keep = "cm") {
    std::string out;
    for (const ImeCall& c : s_ime) {
        if (keep.find(c.what) == std::string::npos)
            continue;
        if (!out.empty())
            out += ' ';
        out += c.what;
        out += std::to_string(c.a);
        if (c.what == 'm')
            out += "," + std::to_string(c.b);
    }
    return out;
}

// Stand-ins for the page buttons and the scroll bar: the bar keeps the
// position it is given, clamped to 0..20, and answers it with code 73.
int32_t s_barPosition = 0;
uintptr_t StandInButton(const FrMessage* m, uintptr_t w, uintptr_t l) { return FrDefProc(m, w, l); }
uintptr_t StandInBar(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == 78)
        s_barPosition = std::clamp(int32_t(w), 0, 20);
    if (m->code == 73)
        *reinterpret_cast<uint32_t*>(l) = uint32_t(s_barPosition);
    return FrDefProc(m, w, l);
}
uintptr_t SkinnedCand(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code)
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlImeCandProc;
    if (m->code == kCtlImeCodeParts.code) {
        auto* parts = reinterpret_cast<CtlImeCandParts*>(w);
        parts->nextPage = parts->previousPage = StandInButton;
        parts->scrollBar = StandInBar;
    }
    return FrDefProc(m, w, l);
}

class CtlEditShown : public CtlEdit {
protected:
    void SetUp() override {
        CtlEdit::SetUp();
        s_candProc = nullptr;
        s_barProc = nullptr;
        s_barPosition = 0;
        s_boxes.clear();
        s_textRects.clear();
        s_ime.clear();
        CtlEditSetImeOps(&kRecordingIme);
    }
    void TearDown() override {
        CtlEditSetImeOps(nullptr);
        CtlEdit::TearDown();
    }
    HFrame Shown(uint32_t style = 0, float width = 200) {
        HFrame f = Edit(style, width);
        FrAddHandler(f, Recorder, 0);
        return f;
    }
    static void Paint(HFrame f) {
        FrClearContent(f);
        s_boxes.clear();
        s_textRects.clear();
        FrContentUpdate(0.02f);
    }
    static float Width(HFrame f, const wchar_t* text) {
        Vec2 s = {0, 0};
        const FrRect r = {0, 0, 100000, 100};
        FrMeasureText(&s, f, text, -1, &r, kFrAlignOneLine, -1, 0, nullptr);
        return s.x;
    }
    static void Composition(HFrame f, uint32_t caret, uint32_t anchor, const std::u16string& text,
                            const std::vector<uint32_t>& clauses, uint32_t cursor = 0) {
        FrImeCompositionMsg msg = {};
        msg.words[0] = caret;
        msg.words[1] = anchor;
        msg.words[3] = 1;
        msg.words[4] = cursor;
        msg.text = reinterpret_cast<const uint16_t*>(text.c_str());
        msg.length = uint32_t(text.size() + 1);
        msg.second = clauses.empty() ? nullptr : clauses.data();
        msg.clauseCount = uint32_t(clauses.size() / 3);
        Send(f, kFrCodeImeComposition.code, uintptr_t(&msg));
    }
    // The input method's candidate list; strings "c0", "c1", ... of the page.
    static void Candidates(HFrame f, uint32_t code, uint32_t vertical, uint32_t total, uint32_t selected,
                           uint32_t pageStart, uint32_t pageSize, uint32_t onPage) {
        static std::wstring strings;
        strings.clear();
        for (uint32_t i = 0; i < onPage; ++i) {
            strings += L"c" + std::to_wstring(pageStart + i);
            strings += L'\0';
        }
        FrImeListMsg msg = {{vertical, total, 1, selected, pageStart, pageSize, onPage, 0}, strings.c_str()};
        Send(f, code, uintptr_t(&msg));
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Commands() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const ImeCall& c : s_ime)
            if (c.what == 'c' || c.what == 'p')
                out.push_back({c.what == 'c' ? c.a : 100 + c.a, c.b});
        return out;
    }
    static std::wstring RowText(HFrame row) {
        Array<wchar_t> text;
        CtlTextSelectableGetText(row, &text);
        return text.Data();
    }
    static std::wstring LabelText(HFrame label) {
        Array<wchar_t> text;
        CtlTextGetDisplayText(label, &text);
        return text.Data();
    }
    static void Mode(HFrame f, uint32_t state, uint32_t mode) {
        FrImeModeMsg msg = {state, mode};
        Send(f, kFrCodeImeModeEvent.code, uintptr_t(&msg));
    }
};

using CtlEditShownDeathTest = CtlEditShown;

TEST(CtlEditFilter, RulesApplyInTheirOrder) {
    constexpr uint32_t kMulti = kCtlEditMultiLine;
    static const struct {
        uint32_t style;
        uint32_t c, previous, next;
        uint32_t want;
    } kCases[] = {
        {0, 'a', 0, 0, 'a'},
        {0, 9, 'a', 0, ' '},                     // control characters become spaces
        {0, 127, 'a', 0, ' '},
        {0, 10, 'a', 0, ' '},                    // also a line break in a single-line edit
        {kMulti, 10, 'a', 0, 10},                // but not in a multi-line one
        {kCtlEditLower, 'Q', 0, 0, 'q'},
        {kCtlEditUpper, 'q', 'x', 0, 'Q'},
        {kCtlEditUpper, 0xE9, 0, 0, 0xE9},       // only ASCII letters change case
        {kCtlEditLower | kCtlEditUpper, 'q', 0, 0, 'Q'},
        {kCtlEditLower | kCtlEditUpper, 'q', ' ', 0, 'Q'},
        {kCtlEditLower | kCtlEditUpper, 'Q', 'a', 0, 'q'},
        {kMulti | kCtlEditNoBreaks, 10, 'a', 0, 0},
        {kCtlEditNoBreaks, 'b', 'a', 0, 'b'},
        {kCtlEditNoSpace, ' ', 'a', 'b', 0},
        {kCtlEditNoSpace, 9, 'a', 'b', 0},       // became a space first
        {kCtlEditCollapse | kCtlEditLetters, ' ', 0, 'a', 0},
        {kCtlEditCollapse | kCtlEditLetters, ' ', ' ', 'a', 0},
        {kCtlEditCollapse | kCtlEditLetters, ' ', 'a', ' ', 0},
        {kCtlEditCollapse | kCtlEditLetters, ' ', 'a', 'b', ' '},
        {kCtlEditCollapse | kCtlEditLetters, 9, 'a', 0, ' '},  // a tab between words is one space
        {kCtlEditLetters, '1', 'a', 0, 0},
        {kCtlEditLetters, ' ', 'a', 'b', 0},
        {kCtlEditLetters, 'z', 0, 0, 'z'},
        {kCtlEditDigits, '7', 0, 0, '7'},
        {kCtlEditDigits, 'z', 0, 0, 0},
        {kCtlEditDigits | kCtlEditCollapse, ' ', '1', '2', ' '},
        {kCtlEditLetters | kCtlEditDigits, '5', 0, 0, '5'},
        {kCtlEditLetters | kCtlEditDigits, '-', 0, 0, 0},
        {kCtlEditLetters | kCtlEditUpper, 'k', 0, 0, 'K'},  // the case rule runs before the class
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " " << c.c);
        EXPECT_EQ(c.want, CtlEditFilterChar(c.style, c.c, c.previous, c.next));
    }
}

TEST_F(CtlEdit, SetTextFiltersTheWholeText) {
    static const struct {
        uint32_t style;
        const wchar_t* in;
        const wchar_t* want;
    } kCases[] = {
        {0, L"a\tb\nc", L"a b c"},
        {kCtlEditMultiLine, L"a\tb\nc", L"a b\nc"},
        {kCtlEditLower | kCtlEditUpper, L"hELLO wORLD  again", L"Hello World  Again"},
        {kCtlEditCollapse | kCtlEditLetters, L"  ab   cd  ", L"ab cd"},
        {kCtlEditDigits, L"a1b2 3", L"123"},
        {kCtlEditNoSpace, L"a b\tc", L"abc"},
        {kCtlEditMultiLine | kCtlEditNoBreaks, L"a\nb", L"ab"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        HFrame f = Edit(c.style);
        CtlEditSetText(f, c.in);
        EXPECT_EQ(std::wstring(c.want), Text(f));
        FrDestroy(f);
    }
}

TEST_F(CtlEdit, CollapsedSpacesKeepOneTrailingSpaceThatTheTextCodesLeaveOut) {
    HFrame f = Edit(kCtlEditCollapse | kCtlEditLetters);
    Type(f, L"  a  b ");
    EXPECT_EQ(L"a b", Text(f));
    EXPECT_EQ(3u, Length(f));
    // Typing on shows that the space was kept.
    Type(f, L"c");
    EXPECT_EQ(L"a b c", Text(f));
    EXPECT_EQ(5u, Length(f));
}

TEST_F(CtlEdit, TitleCaseWhileTypingAndAfterAPaste) {
    TestMachineLock clipboard(L"VtTestClipboard");
    HFrame f = Edit(kCtlEditLower | kCtlEditUpper);
    Type(f, L"gREAT hall");
    EXPECT_EQ(L"Great Hall", Text(f));
    ASSERT_TRUE(CharClipboardSetText(L" oF tHE kING"));
    Key(f, kKeyEnd);
    Key(f, kKeyV, kCtrl);
    EXPECT_EQ(L"Great Hall Of The King", Text(f));
    EXPECT_EQ(11u, Count(kCtlEditNotifyChanged.code));
}

TEST_F(CtlEdit, PastingIntoAShortLimitKeepsWhatFits) {
    TestMachineLock clipboard(L"VtTestClipboard");
    HFrame f = Edit();
    FrSend(f, kCtlEditSetMaximum, 4);  // three characters and the 0
    ASSERT_TRUE(CharClipboardSetText(L"abcdef"));
    Key(f, kKeyV, kCtrl);
    EXPECT_EQ(L"abc", Text(f));
    EXPECT_EQ(1u, Count(kCtlEditNotifyChanged.code));
    // Full: neither typing nor pasting adds anything, nor tells the parent.
    Type(f, L"x");
    Key(f, kKeyV, kCtrl);
    EXPECT_EQ(L"abc", Text(f));
    EXPECT_EQ(1u, Count(kCtlEditNotifyChanged.code));
    // A selection makes room: what it covers is replaced.
    Key(f, kKeyLeft, kShift);
    Type(f, L"Z");
    EXPECT_EQ(L"abZ", Text(f));
}

TEST_F(CtlEdit, ALowerLimitCutsTheText) {
    HFrame f = Edit();
    CtlEditSetText(f, L"abcdef");
    FrSend(f, kCtlEditSetMaximum, 3);
    EXPECT_EQ(L"ab", Text(f));
    // The caret was clamped to the end of what is left.
    Type(f, L"");
    Key(f, kKeyBackspace);
    EXPECT_EQ(L"a", Text(f));
}

TEST_F(CtlEdit, TheDefaultLimitHolds65534Characters) {
    HFrame f = Edit();
    std::wstring full(70000, L'x');
    CtlEditSetText(f, full.c_str());
    EXPECT_EQ(65534u, Length(f));
    Key(f, kKeyEnd);
    Type(f, L"y");
    EXPECT_EQ(65534u, Length(f));
    EXPECT_EQ(0u, Count(kCtlEditNotifyChanged.code));
}

TEST_F(CtlEdit, BackspaceAndDelete) {
    HFrame f = Edit();
    CtlEditSetText(f, L"abcd");
    Key(f, kKeyHome);
    Key(f, kKeyBackspace);  // nothing before the caret, still a change notice
    EXPECT_EQ(L"abcd", Text(f));
    EXPECT_EQ(1u, Count(kCtlEditNotifyChanged.code));
    Key(f, kKeyDelete);
    EXPECT_EQ(L"bcd", Text(f));
    Key(f, kKeyEnd);
    Key(f, kKeyDelete);
    EXPECT_EQ(L"bcd", Text(f));
    Key(f, kKeyBackspace);
    EXPECT_EQ(L"bc", Text(f));
    EXPECT_EQ(4u, Count(kCtlEditNotifyChanged.code));
    // A read-only edit neither changes nor notifies.
    FrSend(f, kCtlEditSetReadOnly, 1);
    Key(f, kKeyBackspace);
    Type(f, L"q");
    EXPECT_EQ(L"bc", Text(f));
    EXPECT_EQ(4u, Count(kCtlEditNotifyChanged.code));
    EXPECT_EQ(1u, FrAsk(f, kCtlEditGetReadOnly));
}

TEST_F(CtlEdit, WordMovesWithCtrl) {
    HFrame f = Edit();
    CtlEditSetText(f, L"one two  three");
    // Inside "two": Ctrl+Right stops at the start of the next word.
    SetSelection(f, 5, 5);
    Key(f, kKeyRight, kCtrl);
    Type(f, L"|");
    EXPECT_EQ(L"one two  |three", Text(f));
    // Ctrl+Left from inside a word goes to its start, again to the word before.
    SetSelection(f, 12, 12);
    Key(f, kKeyLeft, kCtrl);
    Key(f, kKeyLeft, kCtrl);
    Type(f, L"^");
    EXPECT_EQ(L"one ^two  |three", Text(f));
}

TEST_F(CtlEdit, ArrowsCollapseASelectionToItsEnds) {
    HFrame f = Edit();
    CtlEditSetText(f, L"abcdef");
    static const struct {
        uint32_t caret, anchor, key, modifiers;
        const wchar_t* want;
    } kCases[] = {
        {4, 2, kKeyLeft, 0, L"ab|cdef"},
        {2, 4, kKeyRight, 0, L"abcd|ef"},
        {4, 4, kKeyLeft, 0, L"abc|def"},
        {4, 4, kKeyRight, 0, L"abcde|f"},
        {4, 2, kKeyLeft, kShift, L"ab|def"},  // Shift moves the caret alone: "c" stays selected
        {3, 3, kKeyHome, 0, L"|abcdef"},
        {3, 3, kKeyEnd, 0, L"abcdef|"},
        {3, 3, kKeyEnd, kShift, L"abc|"},
        {3, 3, kKeyA, kCtrl, L"|"},
        {3, 3, kKeyA, 0, L"abc|def"},  // A without Ctrl is no command
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.caret << " " << c.anchor << " " << c.key);
        CtlEditSetText(f, L"abcdef");
        SetSelection(f, c.caret, c.anchor);
        Key(f, c.key, c.modifiers);
        Type(f, L"|");
        EXPECT_EQ(std::wstring(c.want), Text(f));
    }
}

TEST_F(CtlEdit, NotificationsOfKeysAndFocus) {
    HFrame f = Edit();
    CtlEditSetText(f, L"abc");
    SetSelection(f, 1, 1);
    static const struct {
        uint32_t key, modifiers, want;
    } kKeys[] = {
        {kKeyEnter, 0, kCtlEditNotifyEnter.code},
        {kKeyPadEnter, 0, kCtlEditNotifyEnter.code},
        {kKeyEscape, 0, kCtlEditNotifyEscape.code},
        {kKeyTab, 0, kCtlEditNotifyTab.code},
    };
    for (const auto& k : kKeys) {
        SCOPED_TRACE(k.key);
        notified.clear();
        Key(f, k.key, k.modifiers);
        EXPECT_EQ(std::vector<uint32_t>{k.want}, notified);
    }
    // Records with Alt are not the edit's.
    notified.clear();
    Key(f, kKeyEnter, kAlt);
    Key(f, kKeyBackspace, kAlt);
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(L"abc", Text(f));

    // Focus gained selects everything: typing replaces it all.
    Send(f, kFrCodeFocus.code, 1);
    EXPECT_EQ(std::vector<uint32_t>{kCtlEditNotifyFocusGained.code}, notified);
    Type(f, L"z");
    EXPECT_EQ(L"z", Text(f));
    notified.clear();
    Send(f, kFrCodeFocus.code, 0);
    EXPECT_EQ(std::vector<uint32_t>{kCtlEditNotifyFocusLost.code}, notified);
}

TEST_F(CtlEdit, FocusKeepsTheSelectionOfReadOnlyAndKeepingEdits) {
    static const struct {
        uint32_t style, readOnly;
        const wchar_t* want;
    } kCases[] = {
        {0, 0, L"|"},
        {kCtlEditKeepSelection, 0, L"a|bcd"},
        {0, 1, L"a|bcd"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style + c.readOnly);
        HFrame f = Edit(c.style);
        CtlEditSetText(f, L"abcd");
        SetSelection(f, 1, 1);
        FrSend(f, kCtlEditSetReadOnly, c.readOnly);
        Send(f, kFrCodeFocus.code, 1);
        FrSend(f, kCtlEditSetReadOnly, 0);
        Type(f, L"|");
        EXPECT_EQ(std::wstring(c.want), Text(f));
        FrDestroy(f);
    }
    // Losing the focus drops the selection (anchor to the caret) unless kept.
    HFrame f = Edit();
    CtlEditSetText(f, L"abcd");
    SetSelection(f, 3, 1);
    Send(f, kFrCodeFocus.code, 0);
    Type(f, L"|");
    EXPECT_EQ(L"abc|d", Text(f));
}

TEST_F(CtlEdit, CopyCutAndThePassword) {
    TestMachineLock clipboard(L"VtTestClipboard");
    HFrame f = Edit();
    CtlEditSetText(f, L"secret word");
    SetSelection(f, 6, 0);
    ASSERT_TRUE(CharClipboardSetText(L"before"));
    Key(f, kKeyC, kCtrl);
    EXPECT_EQ(L"secret", Clipboard());
    Key(f, kKeyX, kCtrl);
    EXPECT_EQ(L" word", Text(f));
    EXPECT_EQ(1u, Count(kCtlEditNotifyChanged.code));
    FrDestroy(f);

    HFrame p = Edit(kCtlEditPassword);
    CtlEditSetText(p, L"hunter2");
    SetSelection(p, 7, 0);
    ASSERT_TRUE(CharClipboardSetText(L"before"));
    Key(p, kKeyC, kCtrl);
    Key(p, kKeyX, kCtrl);
    EXPECT_EQ(L"before", Clipboard());
    // Cut still erases; the text codes give the real text.
    EXPECT_EQ(L"", Text(p));
    CtlEditSetText(p, L"hunter2");
    EXPECT_EQ(L"hunter2", Text(p));
    EXPECT_EQ(7u, Length(p));
}

TEST_F(CtlEdit, PasteRespectsStyleAndReadOnly) {
    TestMachineLock clipboard(L"VtTestClipboard");
    ASSERT_TRUE(CharClipboardSetText(L"xy"));
    HFrame f = Edit(kCtlEditNoPaste);
    Key(f, kKeyV, kCtrl);
    EXPECT_EQ(L"", Text(f));
    FrDestroy(f);
    HFrame r = Edit();
    FrSend(r, kCtlEditSetReadOnly, 1);
    Key(r, kKeyV, kCtrl);
    EXPECT_EQ(L"", Text(r));
    EXPECT_EQ(0u, Count(kCtlEditNotifyChanged.code));
}

TEST_F(CtlEdit, CopyOfAnEmptyEditCopiesItsPlaceholder) {
    TestMachineLock clipboard(L"VtTestClipboard");
    HFrame f = Edit();
    FrSend(f, kCtlEditSetHint, TextEncodeString(40));
    TextCacheTick(32);
    ASSERT_TRUE(CharClipboardSetText(L"before"));
    Key(f, kKeyC, kCtrl);
    EXPECT_EQ(L"type here", Clipboard());
    // The placeholder is not the text.
    EXPECT_EQ(L"", Text(f));
    EXPECT_EQ(0u, Length(f));
}

TEST_F(CtlEdit, MeasureUsesTheDisplayText) {
    HFrame f = Edit(kCtlEditPassword);
    const float h = FrGetFontHeight(f);
    Vec2 size = {0, 0};
    FrMeasure(&size, f, {0, 0});
    // Empty: one font height square, with the insets of 4 on every side.
    EXPECT_FLOAT_EQ(h + 8, size.x);
    EXPECT_FLOAT_EQ(h + 8, size.y);
    CtlEditSetText(f, L"iiii");
    Vec2 stars = {0, 0};
    const FrRect wide = {0, 0, 1000, 1000};
    FrMeasureText(&stars, f, L"****", -1, &wide, kFrAlignOneLine, -1, 0, nullptr);
    FrMeasure(&size, f, {0, 0});
    EXPECT_FLOAT_EQ(stars.x + 8, size.x);
}

TEST_F(CtlEdit, ThePressGoesToTheNearerCharacterBoundary) {
    HFrame f = Edit(0, 400);
    // Focused first: the press on an unfocused edit would focus it, which
    // selects everything.
    ASSERT_EQ(1, FrSetFocus(f));
    CtlEditSetText(f, L"WiWiW");
    const float h = FrGetFontHeight(f);
    auto width = [&](int n) {
        Vec2 s = {0, 0};
        const FrRect r = {0, 0, 10000, 100};
        FrMeasureText(&s, f, L"WiWiW", n, &r, kFrAlignOneLine, -1, 0, nullptr);
        return n ? s.x : 0.0f;
    };
    const float w1 = width(1), w2 = width(2);
    ASSERT_LT(w1, w2);
    static const struct {
        float fraction;  // of the way from the end of "W" to the end of "Wi"
        const wchar_t* want;
    } kCases[] = {
        {0.25f, L"W|iWiW"},
        {0.75f, L"Wi|WiW"},
        {0.5f, L"W|iWiW"},  // a tie keeps the fitting characters
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fraction);
        CtlEditSetText(f, L"WiWiW");
        FrMouseMsg press = {0, 0, w1 + (w2 - w1) * c.fraction, h / 2, 1, 1, 0};
        Send(f, kFrCodeMouseDown.code, uintptr_t(&press));
        Type(f, L"|");
        EXPECT_EQ(std::wstring(c.want), Text(f));
    }
    // Left of the text: index 0; right of the client: the end.
    CtlEditSetText(f, L"WiWiW");
    FrMouseMsg left = {0, 0, -3, h / 2, 1, 1, 0};
    Send(f, kFrCodeMouseDown.code, uintptr_t(&left));
    Type(f, L"|");
    EXPECT_EQ(L"|WiWiW", Text(f));
    FrMouseMsg right = {0, 0, 395, h / 2, 1, 1, 0};
    Send(f, kFrCodeMouseDown.code, uintptr_t(&right));
    Type(f, L"|");
    EXPECT_EQ(L"|WiWiW|", Text(f));
    // Shift keeps the anchor; a double click selects the word at the caret.
    CtlEditSetText(f, L"ab cd");
    FrMouseMsg shifted = {0, 0, -3, h / 2, 1, 1, kShift};
    Send(f, kFrCodeMouseDown.code, uintptr_t(&shifted));
    Type(f, L"|");
    EXPECT_EQ(L"|", Text(f));
    CtlEditSetText(f, L"ab cd ef");
    SetSelection(f, 4, 4);
    FrMouseMsg twice = {0, 1, 0, 0, 1, 1, 0};
    Send(f, kFrCodeMouseDown.code, uintptr_t(&twice));
    Type(f, L"|");
    EXPECT_EQ(L"ab |ef", Text(f));
}

TEST(CtlEditScroll, StepsOf80KeepTheCaretInView) {
    static const struct {
        float scroll, width, indent, textWidth, target, caret;
        float want;
    } kCases[] = {
        {0, 100, 0, 60, 60, 60, 0},           // fits: drawn from the indent
        {-40, 100, 20, 60, 60, 60, 20},       // fits after the indicator too
        {0, 100, 0, 300, 110, 110, -80},      // 10 past the right edge: one step
        {0, 100, 0, 300, 181, 181, -160},     // 81 past: two steps
        {-160, 100, 0, 300, 100, 100, -80},   // left of the view: back up to it
        // Leftward the target's step rounds down and the caret's up.
        {-160, 100, 0, 300, 119, 119, -80},   // m = -41: floor 0 then ceil 1
        {-160, 100, 0, 300, 40, 40, 0},       // m = -120: floor 1 then ceil 1
        {0, 100, 0, 150, 300, 300, -50},      // never past the text's end
        {40, 100, 0, 300, 0, 0, 0},           // never right of the indent
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.scroll << " " << c.target);
        EXPECT_FLOAT_EQ(c.want, CtlEditScroll(c.scroll, c.width, c.indent, c.textWidth, c.target, c.caret));
    }
}

TEST_F(CtlEditDeathTest, ClassQueryRefusesStyleClashes) {
    static const uint32_t kStyles[] = {
        kCtlEditIme | kCtlEditPassword,
        kCtlEditCollapse,
        kCtlEditCollapse | kCtlEditLetters | kCtlEditNoSpace,
    };
    for (uint32_t style : kStyles) {
        SCOPED_TRACE(style);
        EXPECT_EXIT(FrCreate(parent, style, 2, CtlEditProc, 0, nullptr), testing::ExitedWithCode(1), "CtlEdit");
    }
}

TEST_F(CtlEditDeathTest, ASelectionPastTheTextAsserts) {
    HFrame f = Edit();
    CtlEditSetText(f, L"ab");
    EXPECT_EXIT(SetSelection(f, 3, 0), testing::ExitedWithCode(1), "CtlEdit");
}

TEST_F(CtlEditShown, BoxColoursOfFocusSelectionAndCaret) {
    HFrame f = Shown();
    CtlEditSetText(f, L"abcd");
    Paint(f);
    // Unfocused: the darker background, inset by 1, and nothing else passed on.
    ExpectColoursNear({0xFF464646u}, LayerColours(f, 0));
    ASSERT_EQ(1u, BoxesOf(0).size());
    ASSERT_EQ(1u, FrGetRecord(f)->content.layers[0].Count());
    ASSERT_EQ(1, FrSetFocus(f));
    SetSelection(f, 1, 3);
    Paint(f);
    ExpectColoursNear({0xFF555555u}, LayerColours(f, 0));
    ExpectColoursNear({0x60A096DCu}, LayerColours(f, 8));
    const std::vector<Box> selection = BoxesOf(13);
    ASSERT_EQ(1u, selection.size());
    EXPECT_FLOAT_EQ(Width(f, L"a"), selection[0].rect.x0);
    EXPECT_FLOAT_EQ(Width(f, L"abc"), selection[0].rect.x1);
    EXPECT_TRUE(BoxesOf(1).empty());  // no caret while a selection shows
    SetSelection(f, 2, 2);
    Paint(f);
    ExpectColoursNear({0xFFF0F0F0u}, LayerColours(f, 7));
    // Read-only: the darker background again, and no caret.
    FrSend(f, kCtlEditSetReadOnly, 1);
    Paint(f);
    ExpectColoursNear({0xFF464646u}, LayerColours(f, 0));
    EXPECT_TRUE(BoxesOf(1).empty());
}

TEST_F(CtlEditShown, HighlightValuesDrawRunsOfEqualValues) {
    HFrame f = Shown();
    CtlEditSetText(f, L"abcdef");
    // Shorter than the text; a run of 1, a run of 2 (which draws nothing).
    static const uint32_t kValues[] = {0, 1, 1, 0, 2};
    const CtlEditHighlight highlight = {5, kValues};
    FrSend(f, kCtlEditSetHighlight, &highlight);
    Paint(f);
    std::vector<Box> runs;
    for (const Box& b : s_boxes)
        if (b.layer == 4)
            runs.push_back(b);
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(3u, runs[0].kind);
    EXPECT_FLOAT_EQ(Width(f, L"a"), runs[0].rect.x0);
    EXPECT_FLOAT_EQ(Width(f, L"abc"), runs[0].rect.x1);
    // One unit past the client's height of 30 - 4 - 4 on either side.
    EXPECT_FLOAT_EQ(-1, runs[0].rect.y0);
    EXPECT_FLOAT_EQ(23, runs[0].rect.y1);
    EXPECT_EQ(4u, runs[1].kind);
    ExpectColoursNear({0x80FA3232u}, LayerColours(f, 4));
}

TEST_F(CtlEditShown, KindsThatDrawNothingAreStillConsumed) {
    HFrame f = Shown();
    FrSetFocus(f);
    Paint(f);
    // The IME mode indicator (kind 12) draws nothing and is not passed on.
    Mode(f, 3, 1);
    Paint(f);
    ASSERT_EQ(1u, BoxesOf(12).size());
    EXPECT_EQ(9u, BoxesOf(12)[0].layer);
    EXPECT_EQ(0u, FrGetRecord(f)->content.layers[9].Count());
}

TEST_F(CtlEditShown, TheCaretAtTheStartIsMovedIntoView) {
    HFrame f = Shown();
    FrSetFocus(f);
    CtlEditSetText(f, L"abc");
    SetSelection(f, 0, 0);
    Paint(f);
    const std::vector<Box> caret = BoxesOf(1);
    ASSERT_EQ(1u, caret.size());
    const float u = FrGetUiScale();
    EXPECT_FLOAT_EQ(0, caret[0].rect.x0);
    EXPECT_FLOAT_EQ(2 * u, caret[0].rect.x1);
    EXPECT_EQ(7u, caret[0].layer);
}

TEST_F(CtlEditShown, AShortTextNeverScrollsAndALongOneScrollsBy80) {
    HFrame f = Shown(0, 208);  // a client width of 200
    FrSetFocus(f);
    CtlEditSetText(f, L"short");
    Paint(f);
    ASSERT_EQ(1u, s_textRects.size());
    EXPECT_FLOAT_EQ(0, s_textRects[0].x0);
    // A long text with the caret just past the right edge: one step of 80.
    const std::wstring text(200, L'i');
    ASSERT_GT(Width(f, text.c_str()), 350);
    uint32_t k = 0;
    while (Width(f, text.substr(0, k).c_str()) <= 210)
        ++k;
    ASSERT_LE(Width(f, text.substr(0, k).c_str()), 280);
    CtlEditSetText(f, text.c_str());
    SetSelection(f, k, k);
    Paint(f);
    ASSERT_EQ(1u, s_textRects.size());
    EXPECT_FLOAT_EQ(-80, s_textRects[0].x0);
    // At the end the text's end meets the client's right edge (the
    // frame's width of 208 less the insets).
    SetSelection(f, 200, 200);
    Paint(f);
    ASSERT_EQ(1u, s_textRects.size());
    EXPECT_FLOAT_EQ(200 - Width(f, text.c_str()), s_textRects[0].x0);
}

TEST_F(CtlEditShown, AFocusedEmptyEditShowsItsPlaceholderSelected) {
    HFrame f = Shown();
    FrSend(f, kCtlEditSetHint, TextEncodeString(40));
    TextCacheTick(32);
    Paint(f);
    EXPECT_TRUE(BoxesOf(13).empty());
    FrSetFocus(f);
    Paint(f);
    const std::vector<Box> selection = BoxesOf(13);
    ASSERT_EQ(1u, selection.size());
    EXPECT_FLOAT_EQ(0, selection[0].rect.x0);
    EXPECT_FLOAT_EQ(Width(f, L"type here"), selection[0].rect.x1);
}

TEST_F(CtlEditShown, OpeningAndClosingTheInputMethod) {
    HFrame f = Shown(kCtlEditIme);
    Mode(f, 7, 0);  // the state word, mode still 0
    FrSetFocus(f);
    EXPECT_EQ("c1 m7,5", ImeTrace());
    EXPECT_FALSE(ImeTrace("t").empty());
    // A composition while the mode is 0 is ignored.
    notified.clear();
    Composition(f, 1, 1, u"ka", {0, 2, 0});
    EXPECT_EQ(L"", Text(f));
    EXPECT_TRUE(notified.empty());
    Mode(f, 7, 1);
    Composition(f, 1, 1, u"ka", {0, 2, 0});
    EXPECT_EQ(L"ka", Text(f));
    EXPECT_EQ(std::vector<uint32_t>{kCtlEditNotifyChanged.code}, notified);
    // Losing the focus cancels the composition before closing.
    s_ime.clear();
    notified.clear();
    FrSetFocus(0);
    EXPECT_EQ("c5 c0 m7,0", ImeTrace());
    EXPECT_EQ((std::vector<uint32_t>{kCtlEditNotifyChanged.code, kCtlEditNotifyFocusLost.code}), notified);
}

TEST_F(CtlEditShown, TheShimsSpeakOnlyForInputMethodEdits) {
    HFrame f = Shown();
    FrSetFocus(f);
    Type(f, L"ab");
    Key(f, kKeyHome);
    EXPECT_EQ("", ImeTrace("cmts"));
    HFrame g = FrCreate(parent, kCtlEditIme, 3, CtlEditProc, 0, nullptr);
    FrSetFocus(g);
    s_ime.clear();
    Type(g, L"ab");
    Key(g, kKeyHome);
    EXPECT_EQ("t2 s1 t3 s2 s0", ImeTrace("ts"));
}

TEST_F(CtlEditShown, CompositionIndicesAreCutToTheRecordsText) {
    HFrame f = Shown(kCtlEditIme);
    FrSetFocus(f);
    Mode(f, 1, 1);
    // Caret and anchor past the text, one clause past it and one inverted:
    // only the sound clause is drawn.
    Composition(f, 40, 50, u"abc", {0, 1, 0, 2, 9, 1, 3, 1, 1});
    EXPECT_EQ(L"abc", Text(f));
    Paint(f);
    std::vector<Box> clauses;
    for (const Box& b : s_boxes)
        if (b.layer == 4)
            clauses.push_back(b);
    ASSERT_EQ(1u, clauses.size());
    EXPECT_EQ(5u, clauses[0].kind);
    // The text starts after the mode indicator's room.
    const float indent = 1.2f * FrGetFontHeight(f);
    EXPECT_FLOAT_EQ(indent + 1, clauses[0].rect.x0);
    EXPECT_FLOAT_EQ(indent + Width(f, L"a") - 1, clauses[0].rect.x1);
}

TEST_F(CtlEditShownDeathTest, BoxKind2Asserts) {
    HFrame f = Shown();
    FrBoxRequest request = {2, 0, {0, 0, 10, 10}, 4, nullptr};
    EXPECT_EXIT(FrSendToFrame(FrGetRecord(f), kFrCodeBoxRequest.code, uintptr_t(&request), 0), testing::ExitedWithCode(1),
                "CtlEdit");
}

TEST_F(CtlEditShown, ReadingWindowKeepsTwentyStringsAndRoomForFourRows) {
    HFrame f = Shown(kCtlEditIme);
    FrSetFocus(f);
    std::wstring strings;
    for (int i = 0; i < 25; ++i)
        strings += L"r" + std::to_wstring(i) + L'\0';
    FrImeReadingMsg list = {{0, 25, 0, 0}, strings.c_str()};
    Send(f, kFrCodeImeReading.code, uintptr_t(&list));
    HFrame reading = FrGetChild(f, 2);
    ASSERT_NE(0u, reading);
    const float h = FrGetFontHeight(f);
    auto height = [&](const wchar_t* s) {
        Vec2 size = {0, 0};
        const FrRect r = {0, 0, 1e6f, 1e4f};
        FrMeasureText(&size, reading, s, -1, &r, kFrAlignOneLine, -1, 0, nullptr);
        return size.y;
    };
    Vec2 size = {0, 0};
    FrMeasure(&size, reading, {0, 0});
    // Twenty rows, each two apart, and the insets (2 above and below).
    float want = 0;
    for (int i = 0; i < 20; ++i)
        want += height((L"r" + std::to_wstring(i)).c_str());
    EXPECT_FLOAT_EQ(want + 2 * 19 + 4, size.y);
    // One string still measures four rows tall.
    FrImeReadingMsg one = {{0, 1, 0, 0}, L"ka\0"};
    Send(f, kFrCodeImeReading.code, uintptr_t(&one));
    FrMeasure(&size, reading, {0, 0});
    EXPECT_FLOAT_EQ(height(L"ka") + 3 * h + 6 + 4, size.y);
    Send(f, kFrCodeImeReadingClosed.code, 0);
    EXPECT_EQ(0u, FrGetChild(f, 2));
}

std::vector<FrRect> s_readingRects;
uintptr_t RecordReading(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlImeCodeTextRequest.code)
        s_readingRects.push_back(reinterpret_cast<const FrTextRequest*>(w)->rect);
    return FrDefProc(m, w, l);
}

// The reading window's rows are drawn from its client's corner, so they are
// laid out in the client's size: the first row's top is the window's height
// less its insets of 2 above and 2 below, the next row 2 under it; its
// background still covers the whole window.
TEST_F(CtlEditShown, ReadingWindowLaysItsRowsInTheClient) {
    HFrame f = Shown(kCtlEditIme);
    FrSetFocus(f);
    FrImeReadingMsg list = {{0, 2, 0, 0}, L"ka\0ki\0"};
    Send(f, kFrCodeImeReading.code, uintptr_t(&list));
    HFrame reading = FrGetChild(f, 2);
    ASSERT_NE(0u, reading);
    FrLayoutAll();
    FrAddHandler(reading, RecordReading, 0);
    s_readingRects.clear();
    FrClearContent(reading);
    FrContentUpdate(0.02f);
    Vec2 size = {0, 0};
    FrGetPlacementInfo(reading, nullptr, &size, nullptr, nullptr);
    ASSERT_EQ(2u, s_readingRects.size());
    EXPECT_FLOAT_EQ(size.y - 4, s_readingRects[0].y1);
    EXPECT_FLOAT_EQ(s_readingRects[0].y0 - 2, s_readingRects[1].y1);
    EXPECT_FLOAT_EQ(0, s_readingRects[0].x0);
    s_readingRects.clear();
    // Its background covers the window: layer 0 is drawn from the client's
    // corner, so the quad is placed back by the insets (3 left, 2 below).
    const FrContentLayer& back = FrGetRecord(reading)->content.layers[0];
    ASSERT_EQ(1u, back.Count());
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(back[0]), false);
    EXPECT_FLOAT_EQ(-3, r.x0);
    EXPECT_FLOAT_EQ(-2, r.y0);
    EXPECT_NEAR(size.x - 3, r.x1, 1);
    EXPECT_NEAR(size.y - 2, r.y1, 1);
    Send(f, kFrCodeImeReadingClosed.code, 0);
}

TEST_F(CtlEditShown, CandidateRowsNumbersAndLabel) {
    HFrame f = Shown(kCtlEditIme);
    FrSetFocus(f);
    // Second page of 25, no selection known.
    Candidates(f, kFrCodeImeCandidatesChanged.code, 0, 25, 0xFFFFFFFFu, 10, 10, 10);
    HFrame window = FrGetChild(f, 1);
    ASSERT_NE(0u, window);
    CtlRowNumber number = {};
    FrSend(FrGetChild(window, 2 + 9), kCtlRowGetNumber, {}, &number);
    EXPECT_EQ(0, number.number);  // the tenth row
    EXPECT_FLOAT_EQ(16, number.width);
    FrSend(FrGetChild(window, 2), kCtlRowGetNumber, {}, &number);
    EXPECT_EQ(1, number.number);
    EXPECT_EQ(L"c10", RowText(FrGetChild(window, 2)));
    EXPECT_EQ(0u, FrAsk(FrGetChild(window, 2), kCtlRowGetSelectable));
    EXPECT_EQ(L"2/3", LabelText(FrGetChild(window, 14)));
    // With a selection: its place in the whole list, and its row selected.
    Candidates(f, kFrCodeImeCandidates.code, 0, 25, 12, 10, 10, 5);
    EXPECT_EQ(L"13/25", LabelText(FrGetChild(window, 14)));
    EXPECT_EQ(1u, FrAsk(FrGetChild(window, 2), kCtlRowGetSelectable));
    EXPECT_EQ(1u, FrAsk(FrGetChild(window, 2 + 2), kCtlRowGetSelected));
    // Rows past the candidates are disabled but shown; past the page hidden.
    EXPECT_EQ(0, FrIsEnabled(FrGetChild(window, 2 + 7)));
    EXPECT_EQ(1, FrIsShown(FrGetChild(window, 2 + 7)));
    Candidates(f, kFrCodeImeCandidates.code, 0, 25, 12, 10, 5, 5);
    EXPECT_EQ(0, FrIsShown(FrGetChild(window, 2 + 7)));
    // The input method's counts above ten are cut to ten rows.
    Candidates(f, kFrCodeImeCandidates.code, 0, 40, 12, 10, 14, 14);
    EXPECT_EQ(1, FrIsShown(FrGetChild(window, 2 + 9)));
    EXPECT_EQ(L"c19", RowText(FrGetChild(window, 2 + 9)));
    Send(f, kFrCodeImeCandidatesClosed.code, 0);
    EXPECT_EQ(0u, FrGetChild(f, 1));
}

TEST_F(CtlEditShown, ACandidateClickedOnTheSecondPageIsChosenByItsIndex) {
    HFrame f = Shown(kCtlEditIme);
    FrSetFocus(f);
    Candidates(f, kFrCodeImeCandidatesChanged.code, 0, 25, 12, 10, 10, 10);
    HFrame row = FrGetChild(FrGetChild(f, 1), 2 + 3);
    s_ime.clear();
    FrMouseMsg press = {0, 0, 2, 2, 1, 1, 0};
    FrSendToFrame(FrGetRecord(row), kFrCodeMouseDown.code, uintptr_t(&press), 0);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{3, 13}, {2, 0}}), Commands());
}

TEST_F(CtlEditShown, PageButtonsAndTheScrollBarTurnPages) {
    s_candProc = SkinnedCand;
    HFrame f = Shown(kCtlEditIme);
    FrSetFocus(f);
    Candidates(f, kFrCodeImeCandidatesChanged.code, 0, 25, 12, 10, 10, 10);
    HFrame window = FrGetChild(f, 1);
    HFrame next = FrGetChild(window, 0), previous = FrGetChild(window, 1);
    ASSERT_NE(0u, next);
    EXPECT_EQ(1, FrIsShown(next));
    EXPECT_EQ(1, FrIsEnabled(next));      // 10 + 10 < 25
    EXPECT_EQ(1, FrIsEnabled(previous));  // 10 > 0
    EXPECT_EQ(0, FrIsShown(FrGetChild(window, 13)));
    s_ime.clear();
    FrNotifyParent(next, 6, 0, 0);
    FrNotifyParent(previous, 6, 0, 0);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{101, 0}, {100, 0}}), Commands());
    // Vertical: the bar instead of the buttons.
    Candidates(f, kFrCodeImeCandidates.code, 1, 25, 12, 10, 10, 10);
    HFrame bar = FrGetChild(window, 13);
    EXPECT_EQ(1, FrIsShown(bar));
    EXPECT_EQ(0, FrIsShown(next));
    EXPECT_EQ(10, s_barPosition);
    static const struct {
        uint32_t code;
        uintptr_t wparam;
        uint32_t want;
    } kCases[] = {{6, 0, 11}, {7, 0, 9}, {8, 0, 19}, {9, 0, 1}, {10, 17, 17}, {10, 40, 20}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        s_ime.clear();
        FrNotifyParent(bar, c.code, c.wparam, 0);
        EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{4, c.want}}), Commands());
    }
}

// A scroll bar that keeps what it is told and measures 10 wide.
struct BarState {
    uint32_t page = 0;
    int32_t range[2] = {-1, -1};
    int32_t position = -1;
};
BarState s_bar;
uintptr_t RecordingBar(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case 77: s_bar.page = uint32_t(w); break;
    case 78: s_bar.position = int32_t(w); break;
    case 79: memcpy(s_bar.range, reinterpret_cast<const int32_t*>(w), sizeof s_bar.range); break;
    case kFrCodeMeasure.code: *FrWParam(kFrCodeMeasure, w)->size = {10, 0}; break;
    default: break;
    }
    return FrDefProc(m, w, l);
}

// The recorder as the top of the edit from its creation on, so that it
// answers the query the edit sends when it makes its scroll bar.
uintptr_t RecordedEdit(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlEditProc;
        return FrDefProc(m, w, l);
    }
    return Recorder(m, w, l);
}

class CtlEditMulti : public CtlEditShown {
protected:
    HFrame multi = 0;
    uint32_t fitting = 0;  // lines that fit the edit's height
    void SetUp() override {
        CtlEditShown::SetUp();
        s_bar = BarState();
        s_barProc = RecordingBar;
        multi = FrCreate(parent, kCtlEditMultiLine, 2, RecordedEdit, 0, nullptr);
        FrSetRect(multi, {10, 10}, {300, 100});
        FrLayoutAll();
        // k lines of height h, 2 apart, fit the client's height of 100
        // less the insets when k h + 2 (k - 1) <= 92.
        const float h = FrGetFontHeight(multi);
        fitting = uint32_t((92 + 2) / (h + 2));
        notified.clear();
    }
    static std::wstring Lines(uint32_t n) {
        std::wstring text;
        for (uint32_t i = 0; i < n; ++i)
            text += (i ? L"\nl" : L"l") + std::to_wstring(i);
        return text;
    }
    void Paint() { CtlEditShown::Paint(multi); }
    void Wheel(int32_t delta) {
        FrMouseMsg wheel = {uint32_t(delta), 0, 5, 5, 1, 0, 0};
        Send(multi, kFrCodeMouseWheel.code, uintptr_t(&wheel));
    }
};

TEST_F(CtlEditMulti, AShortTextShowsNoScrolling) {
    CtlEditSetText(multi, L"one\ntwo");
    Paint();
    EXPECT_EQ(2u, s_bar.page);
    EXPECT_EQ(0, s_bar.range[0]);
    EXPECT_EQ(1, s_bar.range[1]);
    ASSERT_EQ(1u, s_textRects.size());
    // The text leaves room for the bar and a quarter of the font height in
    // the client's width (300 less the insets).
    EXPECT_FLOAT_EQ(292 - 10 - FrGetFontHeight(multi) / 4, s_textRects[0].x1);
}

TEST_F(CtlEditMulti, ALongTextScrollsByLinesAndNeverPastTheLastPage) {
    ASSERT_GE(fitting, 2u);
    const uint32_t n = fitting + 5;
    CtlEditSetText(multi, Lines(n).c_str());
    SetSelection(multi, 0, 0);
    Paint();
    const int32_t last = int32_t(n - fitting);
    EXPECT_EQ(1u, s_bar.page);
    EXPECT_EQ(0, s_bar.range[0]);
    EXPECT_EQ(last, s_bar.range[1]);
    EXPECT_EQ(0, s_bar.position);
    // The bar asks for far more: the first line stops at the last page.
    FrNotifyParent(FrGetChild(multi, 0), kCtlScrollGoTo.code, 100, 0);
    Paint();
    EXPECT_EQ(last, s_bar.position);
    FrNotifyParent(FrGetChild(multi, 0), kCtlScrollLineBack.code, 0, 0);  // one line up
    Paint();
    EXPECT_EQ(last - 1, s_bar.position);
    FrNotifyParent(FrGetChild(multi, 0), kCtlScrollLineForward.code, 0, 0);
    FrNotifyParent(FrGetChild(multi, 0), kCtlScrollGoTo.code, 2, 0);
    Paint();
    EXPECT_EQ(2, s_bar.position);
    // The wheel scrolls; the caret stays where it was.
    Wheel(-1);
    Paint();
    EXPECT_EQ(3, s_bar.position);
    Wheel(1);
    Paint();
    Wheel(1);
    Paint();
    EXPECT_EQ(1, s_bar.position);
    Type(multi, L"|");
    EXPECT_EQ(L"|" + Lines(n), Text(multi, 1024));
}

TEST_F(CtlEditMulti, PageKeysMoveByThePageRanges) {
    const uint32_t n = 3 * fitting;
    CtlEditSetText(multi, Lines(n).c_str());
    SetSelection(multi, 0, 0);
    Paint();
    Key(multi, 26);  // Page Down: to the line after the last visible one
    Paint();
    EXPECT_EQ(int32_t(fitting), s_bar.position);
    Key(multi, 27);  // Page Up: back to the start
    Paint();
    EXPECT_EQ(0, s_bar.position);
    Type(multi, L"|");
    EXPECT_EQ(L"|" + Lines(n), Text(multi, 1024));
}

TEST_F(CtlEditMulti, UpAndDownKeepTheColumn) {
    CtlEditSetText(multi, L"abcdef\nab\nabcdef");
    SetSelection(multi, 4, 4);
    Paint();
    Key(multi, kKeyRight);  // caret 5, its x remembered at the paint
    Paint();
    Key(multi, 28);  // Down into the short line: its end
    Paint();
    Key(multi, 28);  // and on: the same column again
    Paint();
    Type(multi, L"|");
    EXPECT_EQ(L"abcdef\nab\nabcde|f", Text(multi));
    // Back up through the short line.
    Key(multi, 31);
    Paint();
    Type(multi, L"^");
    EXPECT_EQ(L"abcdef\nab^\nabcde|f", Text(multi));
}

TEST_F(CtlEditMulti, UpOnTheFirstLineGoesToTheDesiredXThenStops) {
    CtlEditSetText(multi, L"abcdef\nxy");  // the desired x is 0 after setting a text
    SetSelection(multi, 3, 3);
    Paint();
    Key(multi, 31);
    Paint();
    Key(multi, 31);
    Paint();
    Type(multi, L"|");
    EXPECT_EQ(L"|abcdef\nxy", Text(multi));
}

TEST_F(CtlEditMulti, EnterTypesALineBreak) {
    CtlEditSetText(multi, L"ab");
    notified.clear();
    Key(multi, kKeyEnter);
    Type(multi, L"c");
    EXPECT_EQ(L"ab\nc", Text(multi));
    EXPECT_EQ((std::vector<uint32_t>{kCtlEditNotifyChanged.code, kCtlEditNotifyEnter.code, kCtlEditNotifyChanged.code}), notified);
    HFrame flat = FrCreate(parent, kCtlEditMultiLine | kCtlEditNoBreaks, 3, CtlEditProc, 0, nullptr);
    CtlEditSetText(flat, L"ab");
    Key(flat, kKeyEnter);
    EXPECT_EQ(L"ab", Text(flat));
}

// A password edit whose top answers code 80 with the warning's text (or
// none), on a Caps Lock the test switches.
bool s_caps = false;
const uint16_t* s_warningText = nullptr;
int CapsLock() { return s_caps ? 1 : 0; }
uintptr_t WarnedEdit(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code)
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlEditProc;
    if (m->code == kCtlEditCapsLockText.code)
        reinterpret_cast<CtlEditCapsLockRecord*>(w)->text = s_warningText;
    return FrDefProc(m, w, l);
}

class CtlEditCapsLock : public CtlEdit {
protected:
    void SetUp() override {
        CtlEdit::SetUp();
        s_caps = false;
        s_warningText = TextEncodeString(40);
        CtlEditSetCapsLockSource(CapsLock);
    }
    void TearDown() override {
        CtlEditSetCapsLockSource(nullptr);
        CtlEdit::TearDown();
    }
    HFrame Password() {
        HFrame f = FrCreate(parent, kCtlEditPassword, 2, WarnedEdit, 0, nullptr);
        FrSetRect(f, {10, 10}, {200, 30});
        FrLayoutAll();
        return f;
    }
    // The fade running on the warning: {start, end, flags}, or none.
    static std::vector<float> Fade(HFrame warning) {
        const FrContent& c = FrGetRecord(warning)->content;
        if (c.fadeDuration == 0)
            return {};
        EXPECT_FLOAT_EQ(0.15f, c.fadeDuration);
        return {c.fadeStart, c.fadeEnd, float(c.fadeFlags)};
    }
};

TEST_F(CtlEditCapsLock, TheWarningFadesInOnFocusAndOutWhenTyping) {
    HFrame f = Password();
    s_caps = true;
    FrSetFocus(f);
    HFrame warning = FrGetChild(f, 3);
    ASSERT_NE(0u, warning);
    EXPECT_EQ((std::vector<float>{0, 1, 0}), Fade(warning));
    Type(f, L"x");
    EXPECT_EQ((std::vector<float>{1, 0, float(kFrFadeDestroy)}), Fade(warning));
}

TEST_F(CtlEditCapsLock, TheCapsLockKeyAndTheFocusHideIt) {
    HFrame f = Password();
    FrSetFocus(f);
    EXPECT_EQ(0u, FrGetChild(f, 3));  // Caps Lock off: nothing
    s_caps = true;
    Key(f, 5);
    HFrame warning = FrGetChild(f, 3);
    ASSERT_NE(0u, warning);
    EXPECT_EQ((std::vector<float>{0, 1, 0}), Fade(warning));
    s_caps = false;
    Key(f, 5);
    EXPECT_EQ((std::vector<float>{1, 0, float(kFrFadeDestroy)}), Fade(warning));
    s_caps = true;
    Key(f, 5);
    FrSetFocus(0);
    EXPECT_EQ((std::vector<float>{1, 0, float(kFrFadeDestroy)}), Fade(warning));
}

TEST_F(CtlEditCapsLock, NoTextNoWarningAndOnlyForPasswords) {
    s_warningText = nullptr;
    s_caps = true;
    HFrame f = Password();
    FrSetFocus(f);
    EXPECT_EQ(0u, FrGetChild(f, 3));
    s_warningText = TextEncodeString(40);
    HFrame plain = FrCreate(parent, 0, 3, WarnedEdit, 0, nullptr);
    FrSetFocus(plain);
    EXPECT_EQ(0u, FrGetChild(plain, 3));
}

}  // namespace
