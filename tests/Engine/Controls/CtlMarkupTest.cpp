/*
 * Exercises the CtlTextMl markup walker by feeding it text and recording every run and image it
 * hands back. Recorder's RunProc lays characters on a fixed grid, so run rects, continuations and
 * consumed text can be checked against worked numbers, and ImageProc keeps each placed image. Most
 * tests call the fixture's Walk, which builds a Walk record pointing at the fixture's defaults,
 * materials and recorder, then calls Markup. The tests then inspect rec.runs, rec.images, the
 * returned bounds and the level-2 log lines drained by Logged. Other tests call the parameter
 * converters and HoverColourOf directly, and TearDown resets the bullet, closes material handles
 * and clears styles so no test leaks state into the next.
 */
#include "CtlMarkup.h"
#include "../Frame/FrTestProcs.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "GrMatLocal.h"
#include "Log.h"
#include <cwchar>
#include <string>
#include <vector>

namespace {

using namespace FrTest;
using namespace CtlTextMl;

// Passed as the walk's base line height; the break, indent and bullet offsets in the tests below
// are multiples of it.
constexpr float kHeight = 10;  // the base line height of every walk here
// RunProc moves down by this on each wrap, so line tops fall at 200, 188, 176 in a 200-high rect.
constexpr float kPitch = kHeight + 2;
constexpr float kCharWidth = 10;

// One record per RunProc call; state and rect are copies taken at call time, and continuation
// holds the values on entry, before this run advances them.
struct LaidRun {
    std::wstring text;  // what was consumed
    State state;
    FrRect rect;
    float continuation[2];
};

// Fields follow the ImageProc argument order.
struct Image {
    const GrMaterial* material;  // the material is only lent to the callback
    Vec2 position, size, artSize, viewPos, viewSize;
};

// A stand-in layout: every character is 10 wide, lines are 10 high with a
// pitch of 12 and wrap at the rect's width; a line that would end below
// the rect's bottom is not laid out.
struct Recorder {
    std::vector<LaidRun> runs;
    std::vector<Image> images;

    // Continuation is an offset from the rect's top-left, with x growing right and y going
    // negative downward from y1. A character that would pass the width wraps to a new line unless
    // that line's bottom would fall below y0, in which case the loop stops and count reports only
    // what was laid. Example: width 200 fits 20 characters, and the 21st wraps to cx 0, cy -12.
    static void RunProc(const State* state, const FrRect* rect, float continuation[2], FrRect* bounds,
                        uint32_t* count, const wchar_t* text, uintptr_t user) {
        auto* self = reinterpret_cast<Recorder*>(user);
        LaidRun run = {std::wstring(), *state, *rect, {continuation[0], continuation[1]}};
        float cx = continuation[0], cy = continuation[1];
        float width = rect->x1 - rect->x0;
        *bounds = {1, 1, 0, 0};
        bool any = false;
        uint32_t n = 0;
        for (; n < *count; ++n) {
            if (cx + kCharWidth > width) {
                // Bottom of the next line is y1 + cy - 12 - 10; in a 0..200 rect from cy 0 that is
                // 178, still inside.
                if (rect->y1 + cy - kPitch - kHeight < rect->y0)
                    break;
                cx = 0;
                cy -= kPitch;
            }
            // Each character's box has its top at y1 + cy and is kHeight tall.
            FrRect box = {rect->x0 + cx, rect->y1 + cy - kHeight, rect->x0 + cx + kCharWidth, rect->y1 + cy};
            *bounds = any ? FrRect{std::min(bounds->x0, box.x0), std::min(bounds->y0, box.y0),
                                   std::max(bounds->x1, box.x1), std::max(bounds->y1, box.y1)}
                          : box;
            any = true;
            cx += kCharWidth;
        }
        // Only the n characters actually laid are recorded, so Texts shows where a run was cut.
        run.text = std::wstring(text, text + n);
        // Written back so the walker's next run starts where this one ended.
        continuation[0] = cx;
        continuation[1] = cy;
        *count = n;
        self->runs.push_back(run);
    }
    static void ImageProc(const State*, HHandle material, Vec2 position, Vec2 size, Vec2 artSize, Vec2 viewPos,
                          Vec2 viewSize, uintptr_t user) {
        // The handle is turned into a material pointer only so tests can compare it with
        // GrMaterialFromHandle of the handle they created.
        reinterpret_cast<Recorder*>(user)->images.push_back({GrMaterialFromHandle(material), position, size, artSize, viewPos, viewSize});
    }
};

// Zeroed state except linkId and style, which use -1 for none; LinkState expects -1 again inside a
// link tag given no id.
State DefaultState() {
    State s = {};
    s.linkId = -1;
    s.style = -1;
    return s;
}

class CtlMarkup : public FrFixture {
protected:
    LogReader* log = nullptr;
    Recorder rec;
    State defaults = DefaultState();
    // Image table for the walk: an img=N index refers to this vector, and TearDown closes every
    // handle in it.
    std::vector<HHandle> materials;

    void SetUp() override {
        FrFixture::SetUp();
        // Drained by Logged, which keeps only level-2 lines.
        log = LogReaderOpen(0);
    }
    void TearDown() override {
        LogReaderClose(log);
        // Clears the bullet that ListItemPlacesTheBulletAndIndents installs, so later walks get no
        // bullet image.
        SetBulletMaterial(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
        for (HHandle m : materials)
            HandleClose(m);
        FrTextClearStyles();
        FrFixture::TearDown();
    }
    // Bounds start at -1 so a walk that writes nothing is visible to the caller. Passing images
    // false gives the walker a null image callback, which keeps image tags in message-only cases
    // from reaching rec.images.
    FrRect Walk(const wchar_t* text, FrRect rect = {0, 0, 200, 200}, bool images = true) {
        FrRect bounds = {-1, -1, -1, -1};
        CtlTextMl::Walk walk = {&defaults,
                                rect,
                                kHeight,
                                &bounds,
                                text,
                                materials.data(),
                                uint32_t(materials.size()),
                                images ? Recorder::ImageProc : nullptr,
                                Recorder::RunProc,
                                uintptr_t(&rec)};
        Markup(&walk);
        return bounds;
    }
    // Every level-2 line logged since the last call.
    std::vector<std::wstring> Logged() {
        std::vector<std::wstring> lines;
        int level = 0;
        while (const wchar_t* line = LogReaderNext(log, &level))
            if (level == 2)
                lines.push_back(line);
        return lines;
    }
    // Joins run texts with '|', so "a |red| b" means exactly three runs with those texts.
    std::wstring Texts() const {
        std::wstring out;
        for (const LaidRun& r : rec.runs) {
            if (!out.empty())
                out += L'|';
            out += r.text;
        }
        return out;
    }
};

// Narrows each character by truncation; used only for trace labels built from ASCII test text.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Substring match, so an expected message may be a fragment such as "All size parameters ...".
bool Contains(const std::vector<std::wstring>& lines, const std::wstring& text) {
    for (const std::wstring& l : lines)
        if (l.find(text) != std::wstring::npos)
            return true;
    return false;
}

// Only the run inside the tag gets the tag's colour; the text before and after keeps the default
// colour.
TEST_F(CtlMarkup, ColourTagColoursItsWordOnly) {
    defaults.colour = 0xff123456u;
    Walk(L"a <c=#ff0000>red</c> b");
    ASSERT_EQ(L"a |red| b", Texts());
    EXPECT_EQ(0xff123456u, rec.runs[0].state.colour);
    EXPECT_EQ(0xffff0000u, rec.runs[1].state.colour);
    EXPECT_EQ(0xff123456u, rec.runs[2].state.colour);
    // The runs flow on along one line.
    EXPECT_FLOAT_EQ(20, rec.runs[1].continuation[0]);
    EXPECT_TRUE(Logged().empty());
}

// The second tag's run takes @label's colour even though COLOR=#00ff00 is also given, and nothing
// is logged for either tag.
TEST_F(CtlMarkup, TagsParameterNamesAndColourNamesIgnoreCase) {
    Walk(L"<C=@WARNING>w</C><c COLOR=#00ff00 =@label>x</c>");
    ASSERT_EQ(L"w|x", Texts());
    EXPECT_EQ(0xffed0002u, rec.runs[0].state.colour);
    EXPECT_EQ(0xffffeab8u, rec.runs[1].state.colour);
    EXPECT_TRUE(Logged().empty());
}

// Tags do not have to nest: closing b ends bold but leaves the c opened inside it active until its
// own close.
TEST_F(CtlMarkup, ClosingATagKeepsTheTagsOpenedInsideIt) {
    Walk(L"<b>x<c=@Label>y</b>z</c>w");
    ASSERT_EQ(L"x|y|z|w", Texts());
    static const struct {
        uint32_t effects, colour;
    } kWant[] = {{1, 0}, {1, 0xffffeab8u}, {0, 0xffffeab8u}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kWant[i].effects, rec.runs[i].state.effects);
        EXPECT_EQ(kWant[i].colour, rec.runs[i].state.colour);
    }
}

// A font can be named by number or by $name, and "$big" finds the style defined as "Big", so style
// names ignore case.
TEST_F(CtlMarkup, EffectAndStyleTags) {
    FrTextDefineStyle(4, 0, 0, 0xffffffffu, L"Big");
    Walk(L"<u>a</u><s>b</s><b><u>c</u></b><font=4>d</font><font=$big>e</font>");
    ASSERT_EQ(L"a|b|c|d|e", Texts());
    EXPECT_EQ(0x100u, rec.runs[0].state.effects);
    EXPECT_EQ(0x80u, rec.runs[1].state.effects);
    EXPECT_EQ(0x101u, rec.runs[2].state.effects);
    EXPECT_EQ(4, rec.runs[3].state.style);
    EXPECT_EQ(4, rec.runs[4].state.style);
}

// "<bold>" is read as tag b followed by a parameter "old" that fails to parse. Bold still applies,
// and the logged context starts just after the b.
TEST_F(CtlMarkup, BoldWrittenAsAWordIsTheBoldTagWithABadParameter) {
    Walk(L"<bold>t");
    ASSERT_EQ(L"t", Texts());
    EXPECT_EQ(1u, rec.runs[0].state.effects);
    std::vector<std::wstring> lines = Logged();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"old>\".",
              lines[0]);
}

// quote=3 passes the next three characters, "<b>", through as text, so x is not bold.
TEST_F(CtlMarkup, QuoteShowsTagsAsText) {
    Walk(L"<quote=3><b>x");
    EXPECT_EQ(L"<b>|x", Texts());
    ASSERT_EQ(2u, rec.runs.size());
    EXPECT_EQ(0u, rec.runs[1].state.effects);
    rec.runs.clear();
    // Without a count, everything after it.
    Walk(L"<quote><b>x</b>");
    EXPECT_EQ(L"<b>x</b>", Texts());
}

// The unknown zz tag is logged with its full context and skipped to its '>'. The unterminated
// "<brx" at the end yields no run and no second message.
TEST_F(CtlMarkup, UnknownTagsAreSkippedToTheirEnd) {
    Walk(L"a<zz q=1>b<brx");
    EXPECT_EQ(L"a|b", Texts());
    std::vector<std::wstring> lines = Logged();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz q=1>\".", lines[0]);
}

// Each case's lines are drained before the next; one input can log several messages, so the two
// size=32 cases check the series-level and the coordinate-level message separately.
TEST_F(CtlMarkup, ParameterMessagesNameTheirKindAndContext) {
    static const struct {
        const wchar_t* text;
        const wchar_t* message;
    } kCases[] = {
        {L"<c=#ff0000 =#00ff00>", L"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and "
                                  L"ignored. Full Context: \"=#00ff00>\"."},
        {L"<img halign=middle>", L"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. "
                                 L"Context: \"halign=middle>\"."},
        {L"<a color=@Nope>", L"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: "
                             L"\"color=@Nope>\"."},
        {L"<img size=32>", L"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
                           L"\"size=32>\"."},
        {L"<img size=32>", L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
                           L"parenthesis. Example: \"(200, 100)\" Context: \"32>\"."},
        {L"<img consumeV=yes>", L"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. "
                                L"Context: \"consumeV=yes>\"."},
        {L"<img size=(3.5,4)>", L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was "
                                L"expected, but could not be found. Context: \"(3.5,4)>\"."},
        {L"<img size=(1,)>", L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but "
                             L"only 1 dimension(s) could be parsed out. Context: \"(1,)>\"."},
        {L"<img size=(1,2 x>", L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but "
                               L"the coordinate's end was not found after 2 dimensions were parsed out. Context: "
                               L"\"(1,2 x>\"."},
        {L"<c=#ff00zz>", L"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text "
                         L"that should be a set of six hex digits. Both upper and lower case letters are "
                         L"accepted. Example of a correct number: \"#32F00d\". Context: \"#ff00zz>\"."},
        {L"<a=1,000>", L"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found "
                       L"inside of text for an unsigned integer. If this is because of a numerical substitution "
                       L"being made during text decoding, please use \"[nosep]\" to remove these digit "
                       L"serperators. Context: \"1,000>\"."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.text));
        // Image callback off, so image tags in these cases only log.
        Walk(c.text, {0, 0, 200, 200}, false);
        std::vector<std::wstring> lines = Logged();
        EXPECT_TRUE(Contains(lines, c.message)) << Narrow(lines.empty() ? L"(nothing logged)" : lines[0]);
    }
}

// The accepted forms are as follows. #rrggbb takes alpha ff. 0x reads at most eight hex digits, so
// "0X123456789" stops after 10 characters at 0x12345678. @name is a named colour, $name is a
// defined style's number, and a decimal stops at its first non-digit, as in 1.5 and 1,000, which
// both give 1 after one character.
TEST_F(CtlMarkup, UnsignedValues) {
    FrTextDefineStyle(7, 0, 0, 0xffffffffu, L"Title");
    static const struct {
        const wchar_t* text;
        bool tagParam;
        bool ok;
        uint32_t value;
        uint32_t used;  // characters read
    } kCases[] = {
        {L"#ff0000>", true, true, 0xffff0000u, 7},   {L"#A0b1C2 ", true, true, 0xffa0b1c2u, 7},
        {L"#12345>", true, false, 0, 0},             {L"0x1234abcd>", true, true, 0x1234abcdu, 10},
        {L"0X123456789", true, true, 0x12345678u, 10}, {L"0xg", true, false, 0, 0},
        {L"@itemrare>", true, true, 0xffffd24fu, 9}, {L"@Nope>", true, false, 0, 0},
        {L"$title>", true, true, 7, 6},              {L"$Nothing>", true, false, 0, 0},
        {L"42>", true, true, 42, 2},                 {L"1.5>", true, true, 1, 1},
        {L"1,000", false, true, 1, 1},               {L"x", true, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.text));
        const wchar_t* cursor = c.text;
        // Preset so a conversion that writes nothing stands out; the value is compared only on
        // success.
        uint32_t value = 0xdeadu;
        EXPECT_EQ(c.ok, ConvertParamUnsigned(&cursor, &value, c.tagParam));
        if (c.ok) {
            EXPECT_EQ(c.value, value);
            EXPECT_EQ(c.used, uint32_t(cursor - c.text));
        }
    }
    // The separator warning is for tag parameters only.
    std::vector<std::wstring> lines = Logged();
    int warnings = 0;
    for (const std::wstring& l : lines)
        warnings += l.find(L"digit separator") != std::wstring::npos;
    EXPECT_EQ(1, warnings);
}

TEST_F(CtlMarkup, NamedColours) {
    static const struct {
        const wchar_t* name;
        uint32_t colour;
    } kColours[] = {
        {L"@CinName", 0xffffd373u},      {L"@ItemCommon", 0xffffffffu},   {L"@ItemEnhance", 0xffa0f5f8u},
        {L"@ItemUncommon", 0xffb38aecu}, {L"@ItemRare", 0xffffd24fu},     {L"@ItemUnique", 0xff00ff00u},
        {L"@ItemUniquePvp", 0xffed1c24u}, {L"@ItemDull", 0xffa0a0a0u},    {L"@ItemBasic", 0xffffffffu},
        {L"@ItemBonus", 0xffa0f5f8u},    {L"@ItemAssign", 0xff6cc16du},   {L"@ItemCustom", 0xffa0a0a0u},
        {L"@ItemRestrict", 0xfff67d4du}, {L"@ItemSell", 0xffffff00u},     {L"@Label", 0xffffeab8u},
        {L"@Quest", 0xff00ff00u},        {L"@SkillDull", 0xffa0a0a0u},    {L"@Warning", 0xffed0002u},
    };
    // The table covers the names the converter recognises; any unrecognised name fails the ASSERT
    // and stops the loop there.
    for (const auto& c : kColours) {
        SCOPED_TRACE(Narrow(c.name));
        const wchar_t* cursor = c.name;
        uint32_t value = 0;
        ASSERT_TRUE(ConvertParamUnsigned(&cursor, &value, true));
        EXPECT_EQ(c.colour, value);
    }
}

// Spaces are allowed around each number and the comma; a successful parse consumes the closing
// parenthesis, leaving the cursor on the terminator.
TEST_F(CtlMarkup, Coordinates) {
    static const struct {
        const wchar_t* text;
        bool ok;
        float x, y;
    } kCases[] = {
        {L"(200, 100)", true, 200, 100}, {L"( 3 ,4 )", true, 3, 4}, {L"200,100", false, 0, 0},
        {L"(1)", false, 0, 0},           {L"(1,)", false, 0, 0},    {L"(1,2", false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.text));
        const wchar_t* cursor = c.text;
        float xy[2] = {-1, -1};
        EXPECT_EQ(c.ok, ConvertParamCoordinateFloat(&cursor, xy, 2));
        if (c.ok) {
            EXPECT_EQ(c.x, xy[0]);
            EXPECT_EQ(c.y, xy[1]);
            EXPECT_EQ(0, *cursor);
        }
    }
}

// Twelve parameters are given, one of each kind plus the unnamed value =9, and present has twelve
// bits set. The text value runs past spaces up to '>', and the cursor is left on that '>'.
TEST_F(CtlMarkup, ParameterSeriesReadsEveryKind) {
    const wchar_t* text = L"halign=right artSize=(64,32) consumeV=1 fileId=77 color=#010203 size=(32,16) "
                          L"hoverColor=0xff00ff00 textFlow=0 viewPos=(8,4) viewSize=(16,8) =9 text=two words>";
    const wchar_t* cursor = text;
    Param p;
    ConvertParamSeries(&cursor, &p);
    EXPECT_EQ(L'>', *cursor);
    EXPECT_EQ(0xfffu, p.present);
    EXPECT_EQ(kAlignRight, p.align);
    EXPECT_EQ(64, p.artSize.x);
    EXPECT_EQ(32, p.artSize.y);
    EXPECT_EQ(1u, p.consumeV);
    EXPECT_EQ(77u, p.fileId);
    EXPECT_EQ(0xff010203u, p.colour);
    EXPECT_EQ(32, p.size.x);
    EXPECT_EQ(16, p.size.y);
    EXPECT_EQ(0xff00ff00u, p.hoverColour);
    EXPECT_EQ(0u, p.textFlow);
    EXPECT_EQ(8, p.viewPos.x);
    EXPECT_EQ(8, p.viewSize.y);
    EXPECT_EQ(9u, p.value);
    EXPECT_EQ(std::wstring(L"two words"), p.text);
    EXPECT_TRUE(Logged().empty());
}

// The value is capped at 127 characters, yet the cursor still advances past all 200 to the '>'.
TEST_F(CtlMarkup, TextValueIsCutAt127Characters) {
    std::wstring text = L"text=" + std::wstring(200, L'x') + L">";
    const wchar_t* cursor = text.c_str();
    Param p;
    ConvertParamSeries(&cursor, &p);
    EXPECT_EQ(L'>', *cursor);
    EXPECT_EQ(std::wstring(127, L'x'), p.text);
}

// Each link tag sets its own id, colour and text. A hover colour not given is derived with
// HoverColourOf (0x102030 raised by 30 per channel is 0x2e3e4e), and an explicit hoverColor
// replaces it. A bare <a> has id -1 and empty text, and after </a> inLink is back to 0.
TEST_F(CtlMarkup, LinkState) {
    Walk(L"<a=3 color=#102030 text=go there>l</a><a color=#f0e1d2 hoverColor=#010101>m</a><a>n</a>o");
    ASSERT_EQ(L"l|m|n|o", Texts());
    const State& l = rec.runs[0].state;
    EXPECT_EQ(3, l.linkId);
    EXPECT_EQ(1u, l.inLink);
    EXPECT_EQ(0xff102030u, l.linkColour);
    EXPECT_EQ(0xff2e3e4eu, l.linkHoverColour);
    EXPECT_EQ(std::wstring(L"go there"), l.linkText);
    EXPECT_EQ(0xff010101u, rec.runs[1].state.linkHoverColour);
    EXPECT_EQ(0xfff0e1d2u, rec.runs[1].state.linkColour);
    EXPECT_EQ(-1, rec.runs[2].state.linkId);
    EXPECT_EQ(std::wstring(L""), rec.runs[2].state.linkText);
    EXPECT_EQ(0u, rec.runs[3].state.inLink);
}

// Each of red, green and blue gains 0x1e and saturates at 0xff; alpha is left alone. Example: f0
// becomes ff, e1 becomes ff, and d2 becomes f0.
TEST_F(CtlMarkup, HoverColourRaisesEachChannelBy30) {
    static const struct {
        uint32_t colour, hover;
    } kCases[] = {
        {0xff102030u, 0xff2e3e4eu}, {0x80f0e1d2u, 0x80ffffF0u}, {0xffe2e1e0u, 0xffffffFEu}, {0u, 0x001e1e1eu},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(c.hover, HoverColourOf(c.colour));
    }
}

// br drops one base height, brx one and a half heights rounded by FrScaleRound, and p two heights;
// the run after each break starts at continuation x 0.
TEST_F(CtlMarkup, LineBreaks) {
    Walk(L"a<br>b<brx>c<p>d");
    ASSERT_EQ(L"a|b|c|d", Texts());
    // Each break ends the line of its run (continuation y 0) and moves down.
    float top = 200;
    EXPECT_FLOAT_EQ(top, rec.runs[0].rect.y1);
    top -= kHeight;
    EXPECT_FLOAT_EQ(top, rec.runs[1].rect.y1);
    EXPECT_FLOAT_EQ(0, rec.runs[1].continuation[0]);
    top -= FrScaleRound(1.5f * kHeight);
    EXPECT_FLOAT_EQ(top, rec.runs[2].rect.y1);
    top -= 2 * kHeight;
    EXPECT_FLOAT_EQ(top, rec.runs[3].rect.y1);
}

// Bottom is pushed down so the rect holds whole pitches: 197 / 12 leaves 0.4167 of a pitch, the
// missing 0.5833 x 12 = 7 takes y0 from 3 to -4, and 204 = 17 x 12.
TEST_F(CtlMarkup, RunRectHoldsAWholeNumberOfPitches) {
    Walk(L"a", {0, 3, 100, 200});
    ASSERT_EQ(1u, rec.runs.size());
    // (200 - 3) / 12 = 16.4166..: the bottom goes down by the missing part of a pitch.
    float fraction = 197.0f / kPitch - 16;
    EXPECT_NEAR(3 - (1 - fraction) * kPitch, rec.runs[0].rect.y0, 1e-3);
}

// Two materials, so the largest valid index is 1. In every case the image is refused: nothing is
// placed and the quoted message is logged.
TEST_F(CtlMarkup, ImageNeedsAnIndexOrAFileAndASize) {
    materials = {GrBuildSolidMaterial(0xffff0000u, 0, 0), GrBuildSolidMaterial(0xff00ff00u, 0, 0)};
    static const struct {
        const wchar_t* text;
        const wchar_t* message;
    } kCases[] = {
        {L"<img size=(32,32)>", L"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image "
                                L"tag must be specified. Examples: \"img=3\" or \"img fileId=1337\". Context: "
                                L"\"<img size=(32,32)>\"."},
        {L"<img=5 size=(8,8)>", L"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 5, but "
                                L"only 2 image filenames have been specified (max image index = 1). Context: "
                                L"\"<img=5 size=(8,8)>\"."},
        {L"<img=1>", L"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
                     L"Example: \"size=(32,32)\" Context: \"<img=1>\"."},
        {L"<img=1 size=(0,8)>", L"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions "
                                L"greater than zero. Context: \"<img=1 size=(0,8)>\"."},
        {L"<img=1 size=(8,8) artSize=(0,8)>", L"All size parameters must have dimensions greater than zero."},
        {L"<img=1 size=(8,8) viewSize=(8,0)>", L"All size parameters must have dimensions greater than zero."},
        {L"<img fileId=0 size=(8,8)>", L"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID "
                                       L"0 does not exist in this client's archive. Context: \"<img fileId=0 "
                                       L"size=(8,8)>\"."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.text));
        rec.images.clear();
        Walk(c.text);
        EXPECT_TRUE(rec.images.empty());
        std::vector<std::wstring> lines = Logged();
        EXPECT_TRUE(Contains(lines, c.message)) << Narrow(lines.empty() ? L"(nothing logged)" : lines[0]);
    }
}

// A warning alone does not stop placement.
TEST_F(CtlMarkup, ImageWarningsStillPlaceTheImage) {
    materials = {GrBuildSolidMaterial(0xffff0000u, 0, 0)};
    Walk(L"<img=0 size=(8,8) viewSize=(4,4)>");
    EXPECT_EQ(1u, rec.images.size());
    EXPECT_TRUE(Contains(Logged(), L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view "
                                   L"size without also specifying the artwork size. Context: \"<img=0 size=(8,8) "
                                   L"viewSize=(4,4)>\"."));
}

// The image sits at the rect's top, 200 - 16 = 184. Centre puts it at (200 - 32) / 2 = 84 and
// right at 200 - 32 = 168. artSize and viewSize default to size and viewPos to 0, and bounds cover
// exactly the image.
TEST_F(CtlMarkup, ImageDefaultsAndPlacement) {
    materials = {GrBuildSolidMaterial(0xffff0000u, 0, 0)};
    static const struct {
        const wchar_t* text;
        Vec2 position;
    } kCases[] = {
        {L"<img=0 size=(32,16)>", {0, 184}},
        {L"<img=0 size=(32,16) halign=center>", {84, 184}},
        {L"<img=0 size=(32,16) halign=right>", {168, 184}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.text));
        rec.images.clear();
        FrRect bounds = Walk(c.text);
        ASSERT_EQ(1u, rec.images.size());
        const Image& image = rec.images[0];
        EXPECT_EQ(GrMaterialFromHandle(materials[0]), image.material);
        EXPECT_EQ(c.position.x, image.position.x);
        EXPECT_EQ(c.position.y, image.position.y);
        EXPECT_EQ(32, image.size.x);
        EXPECT_EQ(16, image.artSize.y);
        EXPECT_EQ(0, image.viewPos.x);
        EXPECT_EQ(32, image.viewSize.x);
        EXPECT_EQ(c.position.x, bounds.x0);
        EXPECT_EQ(c.position.y, bounds.y0);
        EXPECT_EQ(c.position.x + 32, bounds.x1);
        EXPECT_EQ(c.position.y + 16, bounds.y1);
    }
}

// The narrowed width is 168, which holds 16 characters per line, so three lines take 48 of the 60
// and the last 12 go below.
TEST_F(CtlMarkup, TextFlowsBesideALeftImageUntilALineReachesBelowIt) {
    materials = {GrBuildSolidMaterial(0xffff0000u, 0, 0)};
    Walk((L"<img=0 size=(32,32)>" + std::wstring(60, L'x')).c_str());
    ASSERT_EQ(1u, rec.images.size());
    ASSERT_EQ(2u, rec.runs.size());
    // Beside the image, 32 narrower: (32 / 12 = 2.67 pitches) down to 164,
    // three lines of 16 characters.
    const LaidRun& beside = rec.runs[0];
    EXPECT_FLOAT_EQ(32, beside.rect.x0);
    EXPECT_FLOAT_EQ(200, beside.rect.y1);
    EXPECT_FLOAT_EQ(164, beside.rect.y0);
    EXPECT_EQ(48u, beside.text.size());
    // The last line beside it started 24 down; below it the full width.
    const LaidRun& below = rec.runs[1];
    EXPECT_FLOAT_EQ(0, below.rect.x0);
    EXPECT_FLOAT_EQ(200, below.rect.x1);
    // A pitch below the last beside-line is 200 - 24 - 12 = 164, the same as the beside run's
    // bottom.
    EXPECT_FLOAT_EQ(200 - 24 - kHeight - 2, below.rect.y1);
    EXPECT_FLOAT_EQ(0, below.continuation[0]);
    EXPECT_EQ(12u, below.text.size());
}

// With consumeV the text starts below the image, at 200 - 32 = 168, and at full width.
TEST_F(CtlMarkup, ConsumeVerticalStartsTheTextBelowTheImage) {
    materials = {GrBuildSolidMaterial(0xffff0000u, 0, 0)};
    Walk(L"<img=0 size=(32,32) consumeV=1>text");
    ASSERT_EQ(1u, rec.runs.size());
    EXPECT_FLOAT_EQ(0, rec.runs[0].rect.x0);
    EXPECT_FLOAT_EQ(168, rec.runs[0].rect.y1);
}

// The bullet is placed one line down and to the left of the indented text. Worked numbers: x is 0
// - 16 - 5 + 0 + 30 = 9 and y is 190 - 16 + 3 = 177. The item text is indented by three base
// heights, so it starts at x 30. After </li>, the indent ends and "after" starts back at x 0.
TEST_F(CtlMarkup, ListItemPlacesTheBulletAndIndents) {
    HHandle bullet = GrBuildSolidMaterial(0xffffffffu, 0, 0);
    SetBulletMaterial(bullet, {16, 16}, {0, 0}, {16, 16}, {0, 3});
    HandleClose(bullet);
    Walk(L"<li>item</li>after");
    ASSERT_EQ(1u, rec.images.size());
    // x = L - S.w - base / 2 + offset x + 3 x base; y = T - S.h + offset y,
    // T one line down.
    EXPECT_FLOAT_EQ(0 - 16 - 5 + 0 + 30, rec.images[0].position.x);
    EXPECT_FLOAT_EQ(190 - 16 + 3, rec.images[0].position.y);
    ASSERT_EQ(L"item|after", Texts());
    EXPECT_FLOAT_EQ(30, rec.runs[0].rect.x0);
    EXPECT_FLOAT_EQ(190, rec.runs[0].rect.y1);
    EXPECT_EQ(1u, rec.runs[0].state.indent);
    EXPECT_FLOAT_EQ(0, rec.runs[1].rect.x0);
    // A size on the tag replaces the bullet's.
    rec.images.clear();
    // Size (8,8) is not used; size (8,4) gives x = 0 - 8 - 5 + 30 = 17.
    Walk(L"<li size=(8,4)>x");
    ASSERT_EQ(1u, rec.images.size());
    EXPECT_EQ(8, rec.images[0].size.x);
    EXPECT_FLOAT_EQ(0 - 8 - 5 + 30, rec.images[0].position.x);
}

// Null text lays no runs and leaves bounds at Walk's initial -1.
TEST_F(CtlMarkup, NullTextDoesNothing) {
    FrRect bounds = Walk(nullptr);
    EXPECT_TRUE(rec.runs.empty());
    EXPECT_EQ(-1, bounds.x0);
}

}  // namespace
