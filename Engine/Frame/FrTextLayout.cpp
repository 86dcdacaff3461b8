/*
 * Breaks wide-character text into lines inside a rect and places them. FrTextLayout resolves the
 * style, font, effects and colour, then takes up to a line limit from FrTextLayoutLine. That
 * routine measures how much fits, then backs up to a point FrTextCanBreak allows. Lines are placed
 * downward from the rect's y1 edge, their boxes are snapped to the UI scale, and bounds, consumed
 * count, lines and one font model per line are reported. The continuation pair carries the end of
 * one run into the next call. FrLayoutText, FrAddText and FrMeasureText resolve the length and the
 * frame's style: FrAddText hands the models to a content layer, and FrMeasureText forces bounds.
 */
#include "FrText.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrLocal.h"
#include "EdError.h"
#include "GrFont.h"
#include "GrTextModel.h"
#include "RtlMath.h"
#include "Str.h"
#include <algorithm>
#include <iterator>

namespace {

// Line breaking of CJK text: between two CJK characters a line may break
// anywhere, except before the closing marks and small kana below or after
// the opening marks below. Sorted for binary search.
constexpr struct {
    // Both ends are inclusive.
    uint16_t first, last;
} kCjkRanges[] = {{0x3000, 0x9faf}, {0xac00, 0xd7a3}, {0xf900, 0xfaff}, {0xff00, 0xffdc}};

// Searched with std::binary_search, so it must stay strictly ascending; the Sorted asserts below
// check this when compiling.
constexpr uint16_t kNoBreakBefore[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002c, 0x002e, 0x003a, 0x003b, 0x003f, 0x005d, 0x007d, 0x00b0,
    0x00b7, 0x2013, 0x2014, 0x2019, 0x201d, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033, 0x3001, 0x3002,
    0x3009, 0x300b, 0x300d, 0x300f, 0x3011, 0x3015, 0x301e, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063,
    0x3083, 0x3085, 0x3087, 0x308e, 0x30a1, 0x30a3, 0x30a5, 0x30a7, 0x30a9, 0x30c3, 0x30e3, 0x30e5, 0x30e7,
    0x30ee, 0x30fb, 0x30fc, 0xff01, 0xff05, 0xff09, 0xff0c, 0xff0e, 0xff1a, 0xff1b, 0xff1f, 0xff3d, 0xff5d,
    0xff61, 0xff64, 0xff70, 0xff9e, 0xff9f, 0xffe0,
};
static_assert(std::size(kNoBreakBefore) == 71);

constexpr uint16_t kNoBreakAfter[] = {
    0x0028, 0x005b, 0x005c, 0x007b, 0x00a5, 0x2018, 0x2019, 0x201c, 0x2035, 0x3008, 0x300a, 0x300c,
    0x300e, 0x3010, 0x3014, 0x301d, 0xff04, 0xff08, 0xff3b, 0xff5b, 0xffe1, 0xffe5, 0xffe6,
};
static_assert(std::size(kNoBreakAfter) == 23);

// Equal neighbours also fail the check, so the tables can hold no duplicates.
constexpr bool Sorted(const uint16_t* begin, const uint16_t* end) {
    for (const uint16_t* p = begin; p + 1 < end; ++p)
        if (p[0] >= p[1])
            return false;
    return true;
}
static_assert(Sorted(std::begin(kNoBreakBefore), std::end(kNoBreakBefore)));
static_assert(Sorted(std::begin(kNoBreakAfter), std::end(kNoBreakAfter)));

// A linear scan over the four ranges.
bool IsCjk(wchar_t c) {
    for (const auto& r : kCjkRanges)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

template <size_t N>
bool InTable(const uint16_t (&table)[N], wchar_t c) {
    return std::binary_search(table, table + N, uint16_t(c));
}

// At most this many lines in one layout: the work area of one record per
// line lives on the stack.
constexpr uint32_t kMaxLines = 1000;
// A rect at least this high is not measured in lines (MathRoundU's range).
constexpr float kUnlimitedHeight = 4194303.0f;

// One laid-out line before it is placed; the width is kept for horizontal alignment.
struct LineWork {
    const wchar_t* first;
    uint32_t visible;
    uint32_t consumed;
    float width;
};

// Shared by every measurement of one layout: the font handle, the line height and the resolved
// effects.
struct Setup {
    HGrFont font;
    float h;
    uint32_t effects;
};

// GrFontMeasure reports how many characters fit within width and how wide they are; fit receives
// the count when it is not null.
float Measure(const Setup& s, const wchar_t* text, uint32_t count, float width, uint32_t* fit) {
    float w = 0.0f;
    uint32_t c = 0;
    GrFontMeasure(s.font, text, count, width, s.h, s.effects, &c, &w);
    if (fit)
        *fit = c;
    return w;
}

// One line from *text: how many characters show and how wide they are.
// Advances *text and *remaining past the line, up to the next line's first
// character.
LineWork FrTextLayoutLine(const Setup& s, const wchar_t** text, int32_t* remaining, float width, float indent,
                    uint32_t align) {
    const wchar_t* start = *text;
    const uint32_t available = uint32_t(*remaining);
    uint32_t c = 0;
    // The first line of a continued run has less room, shifted by the previous run's end.
    float w = Measure(s, start, available, width - indent, &c);
    const wchar_t* next = start + c;
    uint32_t visible = c;
    // In one-line mode the fitted run stands as it is: no newline or word-break search.
    if (!(align & kFrAlignOneLine)) {
        const wchar_t* at = start + c;
        // A newline inside the fitted run ends the line at the newline.
        for (const wchar_t* p = start; p < start + c; ++p) {
            if (*p == L'\n') {
                at = p;
                break;
            }
        }
        // The fitted run reached the end of the text or a terminating zero, so it is the whole
        // line and no break point is needed.
        if (at == start + available || *at == 0) {
            next = at;
            visible = uint32_t(at - start);
        } else {
            const wchar_t* p = at;
            // Backs up to the nearest allowed break at or before at; a newline is itself the first
            // candidate.
            while (!FrTextCanBreak(start, p) && p > start)
                --p;
            // Checked again because the loop may stop at start without finding a break.
            if (FrTextCanBreak(start, p)) {
                const wchar_t* end = p;
                // Trailing characters up to code 32 are consumed but not drawn. For "ab cd" with
                // room for four characters, the search stops at the space (index 2), so two
                // characters show and the next line starts at 'c'.
                while (end > start && uint16_t(end[-1]) <= 32)
                    --end;
                visible = uint32_t(end - start);
                // A whitespace break character is skipped; a break between CJK characters keeps
                // the character for the next line.
                next = uint16_t(*p) <= 32 ? p + 1 : p;
            } else if (indent != 0.0f) {
                // A word never splits across runs: it starts the next line.
                visible = 0;
                next = start;
            } else {
                // No break point anywhere: the line is split at the fitted count.
                visible = uint32_t(at - start);
                next = at;
            }
        }
        // The width is measured again only when the visible count changed.
        if (visible != c)
            w = visible ? Measure(s, start, visible, width, nullptr) : 0.0f;
    }
    *remaining -= int32_t(next - start);
    *text = next;
    // The consumed count can exceed the visible count by the whitespace and the skipped break
    // character.
    return {start, visible, uint32_t(next - start), w};
}

}  // namespace

// Flags 0x19 (bold, outline, shadow) become 0x1; bits outside the four, such as underline, pass
// untouched.
uint32_t FrTextResolveEffects(uint32_t flags) {
    // Bold, outline, soft shadow and shadow exclude each other: the first
    // one set in this order wins.
    static constexpr uint32_t kExclusive[] = {kFrTextBold, kFrTextOutline, kFrTextShadowSoft, kFrTextShadow};
    for (uint32_t bit : kExclusive) {
        if (flags & bit) {
            for (uint32_t other : kExclusive)
                if (other != bit)
                    flags &= ~other;
            break;
        }
    }
    return flags;
}

// At the line start only whitespace (code 32 or below) is a break. Elsewhere, a non-whitespace
// character between two non-CJK characters never breaks. Whitespace or a CJK neighbour may break
// unless the tables forbid it.
bool FrTextCanBreak(const wchar_t* lineStart, const wchar_t* at) {
    ASSERT(lineStart && at >= lineStart);
    const uint16_t c = uint16_t(*at);
    if (at == lineStart)
        return c <= 32;
    const uint16_t before = uint16_t(at[-1]);
    if (c > 32 && !IsCjk(c) && !IsCjk(before))
        return false;
    return !InTable(kNoBreakBefore, c) && !InTable(kNoBreakAfter, before);
}

void FrTextLayout(uint32_t frameStyle, FrTextParams* p) {
    ASSERT(p && p->text && p->rect);
    ASSERT(p->output || p->models);
    // Style -1 means the frame's style; out-of-range ids clamp in FrTextGetStyle.
    const FrTextStyle* style = FrTextGetStyle(p->style == -1 ? frameStyle : uint32_t(p->style));
    Setup s = {};
    uint32_t fontFlags = 0;
    // Opens a font handle, which is closed at the end; the font's own flags join the effects.
    FrFontGet(style->fontId, &s.font, &s.h, &fontFlags);
    ASSERT(s.h != 0.0f);

    const uint32_t effects = FrTextResolveEffects(p->effects | style->flags | fontFlags);
    s.effects = effects;
    uint32_t color = p->color;
    // Alpha 0 selects the style's colour.
    if (!(color >> 24))
        color = style->color;
    ASSERT(color >> 24);

    FrTextOutput* out = p->output;
    const bool continues = out && (out->flags & kFrTextContinue);
    float cx = 0.0f, cy = 0.0f;
    if (continues) {
        ASSERT(out->continuation);
        cx = out->continuation[0];
        cy = out->continuation[1];
    }
    FrRect r = *p->rect;
    // A continued run's top edge drops by the lines of earlier runs (cy is 0 or negative), but
    // never below y0.
    if (continues)
        r.y1 = std::max(r.y1 + cy, r.y0);
    float width = r.x1 - r.x0, height = r.y1 - r.y0;
    // The false comparison also catches NaN, so such rects lay out with zero size.
    if (!(width >= 0.0f) || !(height >= 0.0f))
        width = height = 0.0f;

    const uint32_t align = p->align;
    const float h = s.h;
    uint32_t limit;
    // Example: height 40 and h 12 give round(42 / 14) = 3 lines; the result is clamped to 1..1000.
    if (align & kFrAlignOneLine)
        limit = 1;
    else if (height > kUnlimitedHeight)
        limit = kMaxLines;
    else
        limit = std::clamp(MathRoundU((height + 2.0f) / (h + 2.0f)), 1u, kMaxLines);

    LineWork work[kMaxLines];
    uint32_t n = 0;
    const wchar_t* initial = p->text;
    // Stops at the limit, at the end of the length or at a terminating zero.
    while (n < limit && p->length > 0 && *p->text) {
        // Only the first line of a continued run is indented.
        const float indent = n == 0 && continues ? cx : 0.0f;
        work[n++] = FrTextLayoutLine(s, &p->text, &p->length, width, indent, align);
    }

    if (out && (out->flags & kFrTextWantLines))
        ASSERT(out->lines);
    if (out && (out->flags & kFrTextWantConsumed)) {
        ASSERT(out->consumed);
        *out->consumed = uint32_t(p->text - initial);
    }
    FrRect* bounds = out && (out->flags & kFrTextWantBounds) ? out->bounds : nullptr;
    if (out && (out->flags & kFrTextWantBounds)) {
        ASSERT(bounds);
        *bounds = {r.x1, r.y1, r.x0, r.y0};
    }

    float y;
    // y is the bottom of the first, highest line's box. At the bottom alignment it sits n-1
    // pitches above y0, so the last line rests on y0.
    if (align & kFrAlignBottom)
        y = r.y0 + float(n - 1) * (h + 2.0f);
    else if (align & kFrAlignMiddle)
        y = ((h + 2.0f) * float(n) - 2.0f + r.y0 + r.y1) / 2.0f - h;
    else
        y = r.y1 - h;
    // Example for the middle alignment: y0 0, y1 100, h 10 and 3 lines give (36 - 2 + 100) / 2 -
    // 10 = 57, so the block spans 33 to 67.
    y = std::min(y, r.y1);

    const float scale = FrGetUiScale();
    for (uint32_t i = 0; i < n; ++i) {
        const LineWork& line = work[i];
        float x;
        if (align & kFrAlignRight)
            x = r.x1 - line.width;
        else if (align & kFrAlignCentre)
            x = (r.x0 + r.x1) / 2.0f - line.width / 2.0f;
        else
            x = r.x0;
        // The first line starts where the previous run ended, or half as far when centred, since
        // centring already split the line. cx then becomes this line's end from x0, and cy drops
        // one pitch per further line.
        if (continues) {
            if (i == 0) {
                if (bounds)
                    bounds->x0 = x;
                x += (align & kFrAlignCentre) && !(align & kFrAlignRight) ? cx / 2.0f : cx;
            } else {
                cy -= 2.0f * scale + h;
            }
            cx = x + line.width - r.x0;
        }
        FrRect box;
        // Snaps to the UI scale's grid: at scale 1.5, x 10 becomes round(6.67) * 1.5 = 10.5.
        box.x0 = MathRoundF(x / scale) * scale;
        box.y0 = MathRoundF(y / scale) * scale;
        box.x1 = box.x0 + line.width;
        box.y1 = box.y0 + h;
        if (bounds) {
            bounds->x0 = std::min(bounds->x0, box.x0);
            bounds->y0 = std::min(bounds->y0, box.y0);
            bounds->x1 = std::max(bounds->x1, box.x1);
            bounds->y1 = std::max(bounds->y1, box.y1);
        }
        if (out && (out->flags & kFrTextWantLines))
            out->lines->Add(FrTextLine{line.first, line.visible, line.consumed, box});
        if (p->models && h != 0.0f) {
            const float position[3] = {box.x0, box.y0, 0.0f};
            const float clip[4] = {box.x0, box.y0, box.x1, box.y1};
            // One model per line, clipped to its box; the models array receives it.
            p->models->Add(GrFontBuildModel(s.font, line.first, line.visible, h, position, clip, &color, effects));
        }
        // The pitch grows with the UI scale here, while the vertical start above uses h + 2; the
        // two agree at scale 1.
        y -= 2.0f * scale + h;
    }
    if (continues) {
        out->continuation[0] = cx;
        out->continuation[1] = cy;
    }
    // Closes the handle that FrFontGet opened.
    HandleClose(s.font);
}

namespace {

int32_t LengthOf(const wchar_t* text, int32_t length) {
    ASSERT(text);
    // A negative length counts up to the terminating zero.
    return length < 0 ? int32_t(StrLenW(text)) : length;
}

}  // namespace

void FrLayoutText(HFrame frame, const wchar_t* text, int32_t length, const FrRect* rect, uint32_t align,
                  int32_t style, uint32_t effects, uint32_t color, FrTextOutput* output, Array<HHandle>* models) {
    FrFrame* record = FrGetRecord(frame);
    FrTextParams params = {text, LengthOf(text, length), rect, align, style, effects, color, output, models};
    FrTextLayout(record->text.style, &params);
}

void FrAddText(HFrame frame, const wchar_t* text, int32_t length, const FrRect* rect, uint32_t align, int32_t style,
               uint32_t effects, uint32_t color, FrTextOutput* output, Array<HHandle>* models, uint32_t layer) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(layer < kFrContentLayers);
    // A local array when the caller gives none; first marks where this layout's models begin in a
    // caller array that already holds some.
    Array<HHandle> own(64);
    Array<HHandle>* into = models ? models : &own;
    const uint32_t first = into->Count();
    FrTextParams params = {text, LengthOf(text, length), rect, align, style, effects, color, output, into};
    FrTextLayout(record->text.style, &params);
    const uint32_t added = into->Count() - first;
    if (added)
        FrAddModels(frame, added, &(*into)[first], layer);
    // The layer holds its own references: without a caller's array ours go.
    if (!models)
        for (uint32_t i = 0; i < own.Count(); ++i)
            HandleClose(own[i]);
}

void FrMeasureText(Vec2* size, HFrame frame, const wchar_t* text, int32_t length, const FrRect* rect,
                   uint32_t align, int32_t style, uint32_t effects, FrTextOutput* output) {
    ASSERT(size);
    FrFrame* record = FrGetRecord(frame);
    // A copy, so forcing the bounds flag leaves the caller's flags untouched; the forced bounds
    // land in the local rect.
    FrTextOutput local = output ? *output : FrTextOutput{};
    FrRect bounds;
    if (!(local.flags & kFrTextWantBounds)) {
        local.flags |= kFrTextWantBounds;
        local.bounds = &bounds;
    }
    FrTextParams params = {text, LengthOf(text, length), rect, align, style, effects, 0, &local, nullptr};
    FrTextLayout(record->text.style, &params);
    // Every line's box has the line height: bounds without height are the
    // inverted start, when no line was laid out.
    const FrRect& b = *local.bounds;
    if (!(b.y1 > b.y0))
        *size = {0.0f, 0.0f};
    else
        *size = {b.x1 - b.x0, b.y1 - b.y0};
}
