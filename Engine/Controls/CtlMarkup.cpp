/*
 * Parses a small tag markup in wide text and walks it, handing each text run and each image to
 * callbacks in a Walk while gathering the bounds of everything placed. Markup reads tags with
 * ReadTag, which matches names by prefix and parses parameters into a Param whose present bitmask
 * marks the values given. Paired tags push onto and pop off a shared static stack, and Rebuild
 * recomputes the text State from the defaults and that stack whenever it changes. Layout keeps a
 * shrinking area whose top moves down line by line; images placed at the left or right narrow it
 * as floats until the text passes below them. List items draw the bullet image stored by
 * SetBullet.
 */
#include "CtlMarkup.h"
#include "Array.h"
#include "EdError.h"
#include "File.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "Log.h"
#include "Str.h"
#include <cmath>
#include <cstring>

namespace CtlTextMl {
namespace {

constexpr const char* kSource = "CtlTextMl";
// The value used when a quote tag has no count: the rest of the text is then taken as plain text.
constexpr uint32_t kAllQuoted = 0xffffffffu;

struct TagName {
    const wchar_t* name;  // without the '<'
    uint32_t id;
    bool paired;
};

// In matching order: the first that is a prefix wins.
const TagName kTags[] = {
    {L"brx", kTagBreakWide, false}, {L"br", kTagBreak, false},        {L"img", kTagImage, false},
    {L"p", kTagParagraph, false},   {L"quote", kTagQuote, false},     {L"a", kTagLink, true},
    {L"b", kTagBold, true},         {L"c", kTagColour, true},         {L"font", kTagFont, true},
    {L"indent", kTagIndent, true},  {L"li", kTagListItem, true},      {L"u", kTagUnderline, true},
    {L"s", kTagStrike, true},
};

// Picks which converter ConvertParamSeries uses for a parameter's value.
enum class Kind { Align, Coordinate, Unsigned, Colour, Text };

struct ParamName {
    const wchar_t* name;
    Kind kind;
};

// Indexed by the bit of Param::present.
const ParamName kParams[] = {
    {L"halign=", Kind::Align},     {L"artSize=", Kind::Coordinate}, {L"consumeV=", Kind::Unsigned},
    {L"fileId=", Kind::Unsigned},  {L"color=", Kind::Colour},       {L"size=", Kind::Coordinate},
    {L"hoverColor=", Kind::Colour}, {L"textFlow=", Kind::Unsigned}, {L"viewPos=", Kind::Coordinate},
    {L"viewSize=", Kind::Coordinate}, {L"=", Kind::Unsigned},       {L"text=", Kind::Text},
};

struct NamedColour {
    const wchar_t* name;
    uint32_t colour;
};

// Names that '@' values match in ConvertParamUnsigned, ignoring case; the whole name must match.
const NamedColour kColours[] = {
    {L"CinName", 0xffffd373u},      {L"ItemCommon", 0xffffffffu},   {L"ItemEnhance", 0xffa0f5f8u},
    {L"ItemUncommon", 0xffb38aecu}, {L"ItemRare", 0xffffd24fu},     {L"ItemUnique", 0xff00ff00u},
    {L"ItemUniquePvp", 0xffed1c24u}, {L"ItemDull", 0xffa0a0a0u},    {L"ItemBasic", 0xffffffffu},
    {L"ItemBonus", 0xffa0f5f8u},    {L"ItemAssign", 0xff6cc16du},   {L"ItemCustom", 0xffa0a0a0u},
    {L"ItemRestrict", 0xfff67d4du}, {L"ItemSell", 0xffffff00u},     {L"Label", 0xffffeab8u},
    {L"Quest", 0xff00ff00u},        {L"SkillDull", 0xffa0a0a0u},    {L"Warning", 0xffed0002u},
};

// An open paired tag and its parameters, which Rebuild reads back.
struct StackEntry {
    uint32_t id;
    Param param;
};

// A placed image that text flows around. A nonzero textFlow lets the area widen back to the
// rectangle's edges when the float ends.
struct Float {
    uint32_t textFlow;
    FrRect rect;
};

// The image drawn before each list item. It holds its own duplicated material handle, set through
// SetBulletMaterial.
struct Bullet {
    HHandle material = nullptr;
    Vec2 artSize = {0, 0};
    Vec2 viewPos = {0, 0};
    Vec2 viewSize = {0, 0};
    Vec2 offset = {0, 0};
};

// A function-local static shared by every Markup call. Markup clears it at its start and end, so
// one walk's open tags do not carry into the next.
Array<StackEntry>& Stack() {
    static Array<StackEntry> stack(16);
    return stack;
}

Bullet s_bullet;

// Folds only ASCII A-Z; every other character is returned unchanged.
wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c; }

// Length of prefix when it begins text, ignoring the case of A-Z; else 0.
uint32_t MatchNoCase(const wchar_t* text, const wchar_t* prefix) {
    // Returns 0 when text is shorter than prefix, because text's terminator fails to match a
    // nonzero prefix character. An empty prefix also gives 0.
    uint32_t n = 0;
    for (; prefix[n]; ++n)
        if (Lower(text[n]) != Lower(prefix[n]))
            return 0;
    return n;
}

// Tab through carriage return, plus the space character.
bool IsSpace(wchar_t c) { return (c >= 9 && c <= 13) || c == 32; }

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// A message's context: the text from the offending place, cut after its
// first '>'.
struct Context {
    explicit Context(const wchar_t* from) {
        uint32_t n = 0;
        // At most 1023 characters are copied, so the terminator always fits. A null from gives an
        // empty text.
        for (; from && from[n] && n < 1023; ++n) {
            text[n] = from[n];
            if (from[n] == L'>') {
                ++n;
                break;
            }
        }
        text[n] = 0;
    }
    wchar_t text[1024];
};

// Leaves the cursor on the whitespace, the '>' or the terminator that stopped it.
void SkipToSpaceOrEnd(const wchar_t** cursor) {
    const wchar_t* c = *cursor;
    while (*c && !IsSpace(*c) && *c != L'>')
        ++c;
    *cursor = c;
}

// Fails when the name is empty or has no room for its terminator; with a capacity of 81, a name
// can be up to 80 characters. On failure the cursor does not move.
bool ReadName(const wchar_t** cursor, wchar_t* out, uint32_t capacity) {
    const wchar_t* c = *cursor;
    uint32_t n = 0;
    while (*c && !IsSpace(*c) && *c != L'>') {
        if (n + 1 >= capacity)
            return false;
        out[n++] = *c++;
    }
    out[n] = 0;
    *cursor = c;
    return n > 0;
}

// Matches a name by prefix, ignoring case, and consumes only the matched letters.
bool ConvertAlign(const wchar_t** cursor, uint32_t* value) {
    static const struct {
        const wchar_t* name;
        uint32_t value;
    } kNames[] = {{L"center", kAlignCentre}, {L"left", kAlignLeft}, {L"right", kAlignRight}};
    for (const auto& row : kNames) {
        if (uint32_t n = MatchNoCase(*cursor, row.name)) {
            *cursor += n;
            *value = row.value;
            return true;
        }
    }
    return false;
}

bool ConvertText(const wchar_t** cursor, wchar_t* text) {
    // A value that starts right at '>' gives empty text and succeeds. Otherwise StrTokenW reads it
    // with '>' as the delimiter.
    text[0] = 0;
    if (**cursor == L'>')
        return true;
    return StrTokenW(cursor, text, kTextCapacity, L">");
}

}  // namespace

// Keeps the top byte and raises each of the low three bytes by 30, saturating at 255. For example,
// 200 becomes 230, and 226 becomes 255 rather than wrapping.
uint32_t HoverColourOf(uint32_t colour) {
    uint32_t out = colour & 0xff000000u;
    for (uint32_t shift : {0u, 8u, 16u}) {
        uint32_t c = colour >> shift & 0xff;
        c = c > 225 ? 255 : c + 30;
        out |= c << shift;
    }
    return out;
}

// Accepts five forms: '#' with six hex digits, where the top byte is forced on, so "#32F00d" gives
// 0xff32f00d; '@' and a colour name; '$' and a text style name; '0x' and up to eight hex digits;
// or decimal digits. On failure it returns false without moving the cursor.
bool ConvertParamUnsigned(const wchar_t** cursor, uint32_t* value, bool tagParam) {
    const wchar_t* c = *cursor;
    if (*c == L'#') {
        uint32_t v = 0;
        for (int i = 1; i <= 6; ++i) {
            int d = HexDigit(c[i]);
            if (d < 0) {
                LogPrintfW(2,
                           L"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text "
                           L"that should be a set of six hex digits. Both upper and lower case letters are "
                           L"accepted. Example of a correct number: \"#32F00d\". Context: \"%s\".",
                           Context(c).text);
                return false;
            }
            v = v << 4 | uint32_t(d);
        }
        *value = 0xff000000u | v;
        *cursor = c + 7;
        return true;
    }
    if (*c == L'@') {
        const wchar_t* name = c + 1;
        wchar_t buffer[81];
        if (!ReadName(&name, buffer, 81))
            return false;
        for (const NamedColour& row : kColours) {
            if (MatchNoCase(buffer, row.name) && !buffer[wcslen(row.name)]) {
                *value = row.colour;
                *cursor = name;
                return true;
            }
        }
        return false;
    }
    if (*c == L'$') {
        const wchar_t* name = c + 1;
        wchar_t buffer[kTextCapacity];
        if (!ReadName(&name, buffer, kTextCapacity))
            return false;
        int32_t style = FrTextFindStyle(buffer);
        if (style < 0)
            return false;
        *value = uint32_t(style);
        *cursor = name;
        return true;
    }
    if (c[0] == L'0' && (c[1] == L'x' || c[1] == L'X')) {
        uint32_t v = 0, n = 0;
        for (c += 2; n < 8 && HexDigit(*c) >= 0; ++c, ++n)
            v = v << 4 | uint32_t(HexDigit(*c));
        if (!n)
            return false;
        *value = v;
        *cursor = c;
        return true;
    }
    if (*c >= L'0' && *c <= L'9') {
        uint32_t v = 0;
        for (; *c >= L'0' && *c <= L'9'; ++c)
            v = v * 10 + uint32_t(*c - L'0');
        // Decimal parsing stops at a comma or a period, so "1,000" reads as 1. The warning is
        // given only for tag parameters; coordinates pass false.
        if (tagParam && (*c == L',' || *c == L'.') && c[1] >= L'0' && c[1] <= L'9')
            LogPrintfW(2,
                       L"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside "
                       L"of text for an unsigned integer. If this is because of a numerical substitution being "
                       L"made during text decoding, please use \"[nosep]\" to remove these digit serperators. "
                       L"Context: \"%s\".",
                       Context(*cursor).text);
        *value = v;
        *cursor = c;
        return true;
    }
    return false;
}

// Reads "(x, y)"-style coordinates with whitespace allowed around each value. Each value can take
// any form ConvertParamUnsigned accepts, and is stored as a float. The cursor moves past the ')'
// only on success, so "(200, 100)" fills 200 and 100.
bool ConvertParamCoordinateFloat(const wchar_t** cursor, float* out, uint32_t dimensions) {
    const wchar_t* start = *cursor;
    const wchar_t* c = start;
    if (*c != L'(') {
        LogPrintfW(2,
                   L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
                   L"parenthesis. Example: \"(200, 100)\" Context: \"%s\".",
                   Context(start).text);
        return false;
    }
    ++c;
    for (uint32_t i = 0; i < dimensions; ++i) {
        while (IsSpace(*c))
            ++c;
        uint32_t v = 0;
        if (!ConvertParamUnsigned(&c, &v, false)) {
            LogPrintfW(2,
                       L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
                       L"dimension(s) could be parsed out. Context: \"%s\".",
                       dimensions, i, Context(start).text);
            return false;
        }
        out[i] = float(v);
        while (IsSpace(*c))
            ++c;
        if (i + 1 < dimensions) {
            if (*c != L',') {
                LogPrintfW(2,
                           L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, "
                           L"but could not be found. Context: \"%s\".",
                           Context(start).text);
                return false;
            }
            ++c;
        }
    }
    if (*c != L')') {
        LogPrintfW(2,
                   L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the "
                   L"coordinate's end was not found after %u dimensions were parsed out. Context: \"%s\".",
                   dimensions, dimensions, Context(start).text);
        return false;
    }
    *cursor = c + 1;
    return true;
}

// Parses parameters until '>' or the end, clearing present first. Names match kParams by prefix in
// table order, so the bare "=" right after a tag name, as in img=3, fills value. When a parameter
// repeats, the first value is kept.
void ConvertParamSeries(const wchar_t** cursor, Param* param) {
    ASSERT_AS(cursor && *cursor && param, kSource);
    param->present = 0;
    const wchar_t* c = *cursor;
    for (;;) {
        while (IsSpace(*c))
            ++c;
        if (!*c || *c == L'>')
            break;
        const wchar_t* name = c;
        uint32_t index = 0, length = 0;
        for (; index < sizeof kParams / sizeof kParams[0]; ++index)
            if ((length = MatchNoCase(c, kParams[index].name)) != 0)
                break;
        // An unknown name is logged, and the rest of its token is skipped so that parsing goes on
        // with the next parameter.
        if (!length) {
            LogPrintfW(2, L"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".",
                       Context(name).text);
            SkipToSpaceOrEnd(&c);
            continue;
        }
        c += length;
        uint32_t bit = 1u << index;
        if (param->present & bit) {
            LogPrintfW(2,
                       L"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full "
                       L"Context: \"%s\".",
                       Context(name).text);
            continue;
        }
        bool ok = false;
        const wchar_t* message = nullptr;
        switch (kParams[index].kind) {
        case Kind::Align:
            ok = ConvertAlign(&c, &param->align);
            message = L"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".";
            break;
        case Kind::Coordinate: {
            // A Coordinate or Unsigned parameter's bit picks which Param field it fills.
            Vec2* target = bit == kParamArtSize   ? &param->artSize
                           : bit == kParamSize    ? &param->size
                           : bit == kParamViewPos ? &param->viewPos
                                                  : &param->viewSize;
            float xy[2];
            ok = ConvertParamCoordinateFloat(&c, xy, 2);
            if (ok)
                *target = {xy[0], xy[1]};
            message = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".";
            break;
        }
        case Kind::Colour:
            ok = ConvertParamUnsigned(&c, bit == kParamColour ? &param->colour : &param->hoverColour, true);
            message = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".";
            break;
        case Kind::Unsigned: {
            uint32_t* target = bit == kParamConsumeV ? &param->consumeV
                               : bit == kParamFileId ? &param->fileId
                               : bit == kParamTextFlow ? &param->textFlow
                                                       : &param->value;
            ok = ConvertParamUnsigned(&c, target, true);
            message = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".";
            break;
        }
        case Kind::Text:
            ok = ConvertText(&c, param->text);
            message = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".";
            break;
        }
        // A value that fails to parse leaves its bit clear and has the rest of its token skipped.
        if (ok) {
            param->present |= bit;
        } else {
            LogPrintfW(2, message, Context(name).text);
            SkipToSpaceOrEnd(&c);
        }
    }
    *cursor = c;
}

// Closes the old bullet material and stores a duplicate of the new one, or null, so the caller
// keeps its own handle.
void SetBulletMaterial(HHandle material, Vec2 artSize, Vec2 viewPos, Vec2 viewSize, Vec2 offset) {
    HandleCloseIfSet(s_bullet.material);
    s_bullet = {material ? HandleDuplicate(material) : nullptr, artSize, viewPos, viewSize, offset};
}

// Loads the named texture and builds a one-stage material from it, closing the local texture
// handle. It returns null when the texture does not load.
HHandle ImageMaterial(const wchar_t* name) {
    ASSERT_AS(name, kSource);
    HHandle texture = GrTextureLoad(name, 0x30);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, stageFlags = 0x19a;
    const int32_t coordSet = 0;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stageFlags, &coordSet, nullptr, 0x3e0, 0);
    HandleClose(texture);
    return material;
}

// A null name clears the bullet image but still stores the geometry. The local handle is closed
// because SetBulletMaterial keeps its own duplicate.
void SetBullet(const wchar_t* name, Vec2 artSize, Vec2 viewPos, Vec2 viewSize, Vec2 offset) {
    HHandle material = name ? ImageMaterial(name) : nullptr;
    if (name && !material)
        LogPrintfW(2, L"CtlTextMl::SetBullet(): no material for \"%s\"", name);
    SetBulletMaterial(material, artSize, viewPos, viewSize, offset);
    HandleCloseIfSet(material);
}

namespace {

// A rectangle with no positive width or no positive height is empty.
bool IsEmpty(const FrRect& r) { return !(r.x0 < r.x1 && r.y0 < r.y1); }

// Grows out to cover r, ignoring empty rectangles; the first non-empty one is copied as is.
void Merge(FrRect* out, bool* any, const FrRect& r) {
    if (IsEmpty(r))
        return;
    if (!*any) {
        *out = r;
        *any = true;
        return;
    }
    out->x0 = std::fmin(out->x0, r.x0);
    out->y0 = std::fmin(out->y0, r.y0);
    out->x1 = std::fmax(out->x1, r.x1);
    out->y1 = std::fmax(out->y1, r.y1);
}

// Replays the defaults and then every open tag in stack order, so later tags override earlier ones
// and closing a tag simply drops its effect. Each indent or list item adds one indent level. A
// link without a colour keeps the default link colours.
void Rebuild(State* state, const State* defaults) {
    *state = *defaults;
    for (const StackEntry& e : Stack()) {
        const Param& p = e.param;
        switch (e.id) {
        case kTagLink:
            state->linkId = (p.present & kParamValue) ? int32_t(p.value) : -1;
            state->inLink = 1;
            if (p.present & kParamColour) {
                state->linkColour = p.colour;
                state->linkHoverColour = HoverColourOf(p.colour);
            }
            if (p.present & kParamHoverColour)
                state->linkHoverColour = p.hoverColour;
            if (p.present & kParamText)
                memcpy(state->linkText, p.text, sizeof state->linkText);
            else
                state->linkText[0] = 0;
            break;
        case kTagBold:
            state->effects |= 0x1;
            break;
        case kTagColour:
            state->colour = (p.present & kParamValue) ? p.value : 0xffffffffu;
            break;
        case kTagFont:
            state->style = (p.present & kParamValue) ? int32_t(p.value) : -1;
            break;
        case kTagIndent:
        case kTagListItem:
            ++state->indent;
            break;
        case kTagUnderline:
            state->effects |= 0x100;
            break;
        case kTagStrike:
            state->effects |= 0x80;
            break;
        default:
            break;
        }
    }
}

// Reads a tag at '<' and its parameters; the cursor ends past its '>'.
uint32_t ReadTag(const wchar_t** cursor, Param* param) {
    const wchar_t* start = *cursor;
    const wchar_t* c = start + 1;
    // Closing tags match only paired names, so "</br>" reads as unknown. "brx" is listed before
    // "br" so that "<brx>" is not read as a br.
    bool closing = *c == L'/';
    if (closing)
        ++c;
    uint32_t token = kTagUnknown;
    for (const TagName& tag : kTags) {
        if (closing && !tag.paired)
            continue;
        if (uint32_t n = MatchNoCase(c, tag.name)) {
            c += n;
            // A paired tag's token carries the open or close bit alongside its id; an unpaired
            // tag's token is the id alone.
            token = tag.paired ? (closing ? kClose : kOpen) | tag.id : tag.id;
            break;
        }
    }
    // Zeroed so that an unknown tag returns with present 0.
    memset(param, 0, sizeof *param);
    if (token == kTagUnknown) {
        LogPrintfW(2, L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", Context(start).text);
        while (*c && *c != L'>')
            ++c;
    } else {
        ConvertParamSeries(&c, param);
    }
    ASSERT_AS(!*c || *c == L'>', kSource);
    if (*c)
        ++c;
    *cursor = c;
    return token;
}

// The room left for content: left, bottom, right and top edges. Text fills it downward from T, and
// images narrow or lower it.
struct Area {
    float L, B, R, T;
};

// Places an image tag's picture in the area; false when none was placed.
bool MarkupTagImage(const Walk* walk, const State* state, const Param& p, const wchar_t* context, Area* area,
                    float continuation[2], float h, FrRect* placed) {
    // The picture comes from the walk's materials by index, or else from a file by id; the index
    // wins when both are given. Any size not given defaults to the placement size. The picture is
    // placed at the current line top: aligned left or right, it narrows the area beside it;
    // centred, it uses up the area's width.
    if ((p.present & kParamViewSize) && !(p.present & kParamArtSize))
        LogPrintfW(2,
                   L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without "
                   L"also specifying the artwork size. Context: \"%s\".",
                   Context(context).text);
    if ((p.present & kParamValue) && (p.present & kParamFileId))
        LogPrintfW(2,
                   L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index "
                   L"and a file ID. Only one will be used. Context: \"%s\".",
                   Context(context).text);
    HHandle material = nullptr;
    if (p.present & kParamValue) {
        // The index must be below materialCount; for example, with 3 materials it can be 0 to 2.
        if (p.value >= walk->materialCount) {
            LogPrintfW(2,
                       L"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u "
                       L"image filenames have been specified (max image index = %u). Context: \"%s\".",
                       p.value, walk->materialCount, walk->materialCount - 1, Context(context).text);
            return false;
        }
        material = walk->materials[p.value] ? HandleDuplicate(walk->materials[p.value]) : nullptr;
    } else if (p.present & kParamFileId) {
        if (!p.fileId || !FileExistsId(nullptr, p.fileId, 0)) {
            LogPrintfW(2,
                       L"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not "
                       L"exist in this client's archive. Context: \"%s\".",
                       p.fileId, Context(context).text);
            return false;
        }
        wchar_t name[32];
        FileIdToName(p.fileId, name);
        material = ImageMaterial(name);
    } else {
        LogPrintfW(2,
                   L"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
                   L"specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
                   Context(context).text);
        return false;
    }
    // Content reaches this only through a file that exists: a texture or
    // material that still cannot be made places nothing.
    if (!material) {
        LogPrintfW(2, L"CtlTextMl::MarkupTagImage(): the image gives no material. Context: \"%s\".",
                   Context(context).text);
        return false;
    }
    if (!(p.present & kParamSize)) {
        LogPrintfW(2,
                   L"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
                   L"Example: \"size=(32,32)\" Context: \"%s\".",
                   Context(context).text);
        HandleClose(material);
        return false;
    }
    uint32_t align = (p.present & kParamAlign) ? p.align : kAlignLeft;
    Vec2 size = p.size;
    Vec2 artSize = (p.present & kParamArtSize) ? p.artSize : size;
    Vec2 viewPos = (p.present & kParamViewPos) ? p.viewPos : Vec2{0, 0};
    Vec2 viewSize = (p.present & kParamViewSize) ? p.viewSize : size;
    uint32_t consumeV = (p.present & kParamConsumeV) ? p.consumeV : 0;
    if (!(size.x > 0 && size.y > 0 && artSize.x > 0 && artSize.y > 0 && viewSize.x > 0 && viewSize.y > 0)) {
        LogPrintfW(2,
                   L"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than "
                   L"zero. Context: \"%s\".",
                   Context(context).text);
        HandleClose(material);
        return false;
    }
    ASSERT_AS(align >= kAlignCentre && align <= kAlignRight, kSource);
    // A nonzero continuation x means a line already has text on it, so the picture starts one line
    // height lower.
    if (continuation[0] > 0) {
        continuation[0] = 0;
        continuation[1] -= h;
    }
    // The picture's top sits at the current line top. Example: with T = 200, no continuation and a
    // size.y of 32, y = 168.
    float y = continuation[1] + area->T - size.y;
    float x = align == kAlignCentre ? (area->L + area->R) / 2 - size.x / 2
              : align == kAlignLeft ? area->L
                                    : area->R - size.x;
    walk->image(state, material, {x, y}, size, artSize, viewPos, viewSize, walk->user);
    HandleClose(material);
    *placed = {x, y, x + size.x, y + size.y};
    // A centred picture collapses the area to zero width and moves its top below the picture,
    // which Markup takes as a plain move down.
    if (align == kAlignCentre) {
        area->R = area->L;
        area->T -= size.y;
    } else {
        if (align == kAlignLeft)
            area->L += size.x;
        else
            area->R -= size.x;
        area->B = area->T - size.y;
        // With consumeV set, the top moves down to the picture's bottom instead of leaving text
        // beside it.
        if (consumeV)
            area->T = area->B;
    }
    return true;
}

}  // namespace

// Walks the text once. Tags change the state or the layout, and text runs are handed to walk->run,
// which reports how many characters it placed and the bounds it used. The union of everything
// placed goes to walk->bounds.
void Markup(const Walk* walk) {
    ASSERT_AS(walk && walk->defaults && walk->run, kSource);
    if (!walk->text)
        return;
    const FrRect& rect = walk->rect;
    Area a = {rect.x0, rect.y0, rect.x1, rect.y1};
    const float base = walk->baseHeight;
    // Each indent level moves the left edge by three base heights, so a base height of 12 gives 36
    // per level.
    const float indentStep = 3 * base;
    float cont[2] = {0, 0};
    FrRect bounds = {0, 0, 0, 0};
    bool anyBounds = false;
    State state = *walk->defaults;
    Stack().Clear();
    Array<Float> floats(12);
    bool changed = false, put = false;
    uint32_t quoted = 0;
    const wchar_t* text = walk->text;
    // A style of -1 means the base height; any other style uses its font's height.
    auto heightOf = [base](const State& s) { return s.style == -1 ? base : FrFontGetHeight(uint32_t(s.style)); };
    // Removes every float whose bottom lies at or above the area's bottom, meaning the text has
    // passed below it. A float that lets text flow restores the edges it narrowed and ends the
    // current line. B is then reset to the rectangle's bottom and raised to the lowest remaining
    // float.
    auto endFloats = [&](float h) {
        bool removed = false, removedFlow = false;
        for (uint32_t i = 0; i < floats.Count();) {
            const Float& f = floats[i];
            if (f.rect.y0 < a.B) {
                ++i;
                continue;
            }
            if (f.textFlow) {
                if (f.rect.x0 < a.L)
                    a.L = rect.x0;
                if (f.rect.x1 > a.R)
                    a.R = rect.x1;
                cont[0] = 0;
                removedFlow = true;
            }
            floats.RemoveAt(i);
            removed = true;
        }
        if (!removed)
            return;
        a.B = rect.y0;
        if (removedFlow) {
            a.T = a.T + cont[1] - h - 2;
            cont[1] = 0;
        }
        for (const Float& f : floats)
            a.B = std::fmax(a.B, f.rect.y0);
    };
    while (*text) {
        float h = heightOf(state);
        float p = h + 2;
        // After a tag, the state is rebuilt. A change of line height ends the current line, and a
        // change of indent shifts the left edge by the step for each level gained or lost.
        if (changed) {
            changed = false;
            uint32_t oldIndent = state.indent;
            Rebuild(&state, walk->defaults);
            float newH = heightOf(state);
            if (newH != h) {
                a.T = a.T + cont[1] - h;
                cont[0] = cont[1] = 0;
                h = newH;
                p = h + 2;
            }
            a.L += (float(state.indent) - float(oldIndent)) * indentStep;
        }
        FrRect step = {0, 0, 0, 0};
        // Inside a quote, a '<' is taken as text.
        if (*text == L'<' && !quoted) {
            const wchar_t* tagStart = text;
            Param param;
            uint32_t token = ReadTag(&text, &param);
            if ((token & kClose) == kClose) {
                uint32_t id = token & ~kClose;
                // A closing tag removes the most recent open entry with its id. An unmatched close
                // removes nothing but still triggers a rebuild.
                for (uint32_t i = Stack().Count(); i-- > 0;) {
                    if (Stack()[i].id == id) {
                        Stack().RemoveAt(i);
                        break;
                    }
                }
                changed = true;
            } else if (token & kOpen) {
                uint32_t id = token & ~kOpen;
                Stack().Add({id, param});
                changed = true;
                // A list item starts a new line and draws the bullet to the left of the indented
                // text, moved by the bullet's offset.
                if (id == kTagListItem) {
                    a.T = a.T + cont[1] - h;
                    cont[0] = cont[1] = 0;
                    Vec2 size = (param.present & kParamSize) ? param.size : s_bullet.viewSize;
                    float x = a.L - size.x - base / 2 + s_bullet.offset.x + indentStep;
                    float y = a.T - size.y + s_bullet.offset.y;
                    if (walk->image && s_bullet.material) {
                        walk->image(&state, s_bullet.material, {x, y}, size, s_bullet.artSize, s_bullet.viewPos,
                                    s_bullet.viewSize, walk->user);
                        step = {x, y, x + size.x, y + size.y};
                    }
                }
            } else {
                switch (token) {
                case kTagBreak:
                    // br moves down one line height, brx moves down 1.5 line heights, rounded, and
                    // p moves down two; each clears the continuation.
                    a.T = a.T + cont[1] - h;
                    cont[0] = cont[1] = 0;
                    break;
                case kTagBreakWide:
                    a.T = a.T + cont[1] - FrScaleRound(1.5f * h);
                    cont[0] = cont[1] = 0;
                    break;
                case kTagParagraph:
                    a.T = a.T + cont[1] - 2 * h;
                    cont[0] = cont[1] = 0;
                    break;
                case kTagQuote:
                    quoted = (param.present & kParamValue) ? param.value : kAllQuoted;
                    break;
                case kTagImage: {
                    if (!walk->image)
                        break;
                    // Once any text has been placed, an image starts on a new line two units below
                    // the current one.
                    if (put)
                        a.T = a.T + cont[1] - h - 2;
                    cont[0] = cont[1] = 0;
                    Area area = a;
                    if (!MarkupTagImage(walk, &state, param, tagStart, &area, cont, h, &step))
                        break;
                    // When the picture leaves no room beside it, only the top moves. Otherwise the
                    // narrowed area is adopted and the picture is kept as a float, with textFlow 1
                    // when the tag gives none.
                    if (IsEmpty({area.L, area.B, area.R, area.T})) {
                        a.T = area.T;
                    } else {
                        area.B = std::fmax(area.B, a.B);
                        a = area;
                        floats.Add({(param.present & kParamTextFlow) ? param.textFlow : 1u, step});
                    }
                    break;
                }
                default:
                    break;
                }
            }
        } else {
            uint32_t length = uint32_t(wcslen(text));
            uint32_t n;
            if (quoted) {
                // Within a quote, the run is capped at the characters still quoted, and the count
                // goes down by that much; kAllQuoted never counts down.
                n = quoted < length ? quoted : length;
                quoted = quoted == kAllQuoted ? kAllQuoted : quoted - n;
            } else {
                n = 0;
                while (text[n] && text[n] != L'<')
                    ++n;
            }
            // Extends the bottom so that the run area holds a whole number of line pitches.
            // Example: with T - B = 50 and p = 14, the fraction is 0.571, so bottom = B - 6 and
            // the height is 56, which is four lines.
            float fraction = (a.T - a.B) / p;
            fraction -= std::floor(fraction);
            float bottom = a.B - (1 - fraction) * p;
            FrRect runRect = {a.L, bottom, a.R, a.T};
            // Starts as an empty rectangle, so a run that reports no bounds adds nothing.
            FrRect runBounds = {1, 1, 0, 0};
            uint32_t count = n;
            walk->run(&state, &runRect, cont, &runBounds, &count, text, walk->user);
            ASSERT_AS(count <= n, kSource);
            // Floats end when the run reaches below them, or when it stops early for lack of room
            // beside them.
            if ((!IsEmpty(runBounds) && runBounds.y0 + h <= a.B) || count < n)
                endFloats(h);
            if (count) {
                put = true;
                // A run ending in a newline moves the top down one pitch and clears the
                // continuation x.
                if (text[count - 1] == L'\n') {
                    a.T -= p;
                    cont[0] = 0;
                }
            }
            text += count;
            step = runBounds;
            // Stops the walk when a run places none of its characters, or stops short at the
            // rectangle's bottom, so text that cannot fit does not loop forever.
            if (count < n && (bottom <= rect.y0 || !count)) {
                Merge(&bounds, &anyBounds, step);
                break;
            }
        }
        Merge(&bounds, &anyBounds, step);
    }
    // The shared stack is emptied, and the bounds are reported when the caller asked for them.
    Stack().Clear();
    if (walk->bounds)
        *walk->bounds = bounds;
}

}  // namespace CtlTextMl
