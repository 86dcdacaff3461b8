/*
 * Draws the start-up windows' controls into a DnDlg's pixel buffer and decodes their built-in
 * images. Each control keeps its rectangle, flags, id and one byte buffer, read either as text or
 * as a 32-bit word that holds a bar's value, a percent or a shimmer position. The factory
 * functions create the private control classes with new and return them as DnCtl pointers for a
 * dialog to hold. The images are records of a small header and compressed BC1 blocks, expanded to
 * 32-bit texels once per process and cached in function statics.
 */
#include "DnDlg.h"
#include "Cmp.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include <cstring>

// width and height are fixed from the rectangle given here.
DnCtl::DnCtl(const OsRect& r, uint32_t f, uint32_t i)
    : flags(f), id(i), rect(r), width(r.right - r.left), height(r.bottom - r.top) {}

DnCtl::~DnCtl() { MemFree(data); }

// A size of zero frees the buffer; a new size reallocates it, while the same size reuses it in
// place.
void DnCtl::SetData(const void* bytes, uint32_t size) {
    if (!size) {
        MemFree(data);
        data = nullptr;
        dataSize = 0;
        return;
    }
    ASSERT(bytes);
    if (size != dataSize)
        data = static_cast<uint8_t*>(MemRealloc(data, size, 0, __FILE__, __LINE__));
    memmove(data, bytes, size);
    dataSize = size;
}

void DnCtl::SetText(const char* text) {
    ASSERT(text);
    // The terminator is stored too, so Text can return the buffer as it is.
    SetData(text, uint32_t(strlen(text)) + 1);
}

const char* DnCtl::Text() const { return dataSize ? reinterpret_cast<const char*>(data) : ""; }

// Reads the buffer's first four bytes; with fewer than four stored the word is 0.
uint32_t DnCtl::Word() const {
    uint32_t value = 0;
    if (dataSize >= sizeof value)
        memcpy(&value, data, sizeof value);
    return value;
}

void DnCtl::SetWord(uint32_t value) { SetData(&value, sizeof value); }

// Each channel moved by delta, held within 0..255.
static uint32_t Shade(uint32_t color, int32_t delta) {
    // The alpha byte is kept. Example: 0xFF808080 shaded by 64 gives 0xFFC0C0C0, and by -200 gives
    // 0xFF000000.
    uint32_t out = color & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int32_t c = int32_t((color >> shift) & 0xFF) + delta;
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        out |= uint32_t(c) << shift;
    }
    return out;
}

// Four strips, each thickness wide, drawn inside r; the corners are filled twice.
static void Frame(DnDlg* dialog, const OsRect& r, int32_t thickness, uint32_t color) {
    dialog->FillRect({r.left, r.top, r.right, r.top + thickness}, color);
    dialog->FillRect({r.left, r.bottom - thickness, r.right, r.bottom}, color);
    dialog->FillRect({r.left, r.top, r.left + thickness, r.bottom}, color);
    dialog->FillRect({r.right - thickness, r.top, r.right, r.bottom}, color);
}

namespace {

class CButton : public DnCtl {
public:
    CButton(uint32_t i, const OsRect& r, uint32_t f, uint32_t t, uint32_t tf)
        : DnCtl(r, 0x11 | kDnCtlHoverable, i), face(f), textColor(t), textFlags(tf) {}
    // A default button gets a 1-pixel black border and is drawn one pixel smaller inside it. The
    // bevel is light on the top and left and dark on the bottom and right, swapped when pressed,
    // and the text then moves one pixel down and right. The focus frame is inset 4 pixels and is
    // drawn only when the button is wider and taller than 8.
    void Draw(DnDlg* dialog) override {
        OsRect box = rect;
        if (flags & kDnCtlDefault) {
            Frame(dialog, box, 1, 0xFF000000u);
            box = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
        }
        bool pressed = flags & kDnCtlPressed;
        dialog->FillRect(box, face);
        uint32_t light = Shade(face, 64), dark = Shade(face, -64);
        uint32_t topLeft = pressed ? dark : light, bottomRight = pressed ? light : dark;
        dialog->FillRect({box.left, box.top, box.right, box.top + 1}, topLeft);
        dialog->FillRect({box.left, box.top, box.left + 1, box.bottom}, topLeft);
        dialog->FillRect({box.left, box.bottom - 1, box.right, box.bottom}, bottomRight);
        dialog->FillRect({box.right - 1, box.top, box.right, box.bottom}, bottomRight);
        OsRect text = rect;
        if (pressed)
            text = {text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
        dialog->DrawText(text, textColor, textFlags, Text());
        if ((flags & kDnCtlFocused) && width > 8 && height > 8)
            Frame(dialog, {rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4}, 1, 0xFF000000u);
    }
    uint32_t face, textColor, textFlags;
};

class CFill : public DnCtl {
public:
    CFill(const OsRect& r, uint32_t c, int32_t t) : DnCtl(r, 0, 0), color(c), thickness(t) {}
    void Draw(DnDlg* dialog) override {
        if (thickness)
            Frame(dialog, rect, thickness, color);
        else
            dialog->FillRect(rect, color);
    }
    uint32_t color;
    int32_t thickness;  // 0: solid
};

// A band 128 pixels wide centred at the left edge plus the word modulo the width; a width of zero
// or less counts as 1. Only pixels whose three channels all lie within low..high are touched, and
// each channel gains a value that runs from a at the band's edges to b at its centre, held at 255.
class CShimmer : public DnCtl {
public:
    CShimmer(const OsRect& r, uint32_t a_, uint32_t b_, uint32_t lo, uint32_t hi)
        : DnCtl(r, 0, 0), a(a_), b(b_), low(lo), high(hi) {}
    void Draw(DnDlg* dialog) override {
        int32_t at = rect.left + int32_t(Word() % uint32_t(width > 0 ? width : 1));
        for (int32_t x = at - 64; x < at + 64; ++x) {
            if (x < rect.left || x >= rect.right || x < 0 || x >= int32_t(dialog->width))
                continue;
            // 64 steps up to the middle of the band and down again.
            int32_t distance = x < at ? at - x : x - at;
            // Example: at the centre the distance is 0 and step is 63, so b is added in full; at a
            // distance of 63 or more step is 0 and a is added.
            int32_t step = 63 - (distance > 63 ? 63 : distance);
            for (int32_t y = rect.top; y < rect.bottom; ++y) {
                if (y < 0 || y >= int32_t(dialog->height))
                    continue;
                uint8_t* p = dialog->PixelAt(x, y, nullptr);
                bool inside = true;
                for (int c = 0; c < 3; ++c) {
                    uint32_t v = p[c];
                    inside = inside && v >= ((low >> (8 * c)) & 0xFF) && v <= ((high >> (8 * c)) & 0xFF);
                }
                if (!inside)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    int32_t from = int32_t((a >> (8 * c)) & 0xFF), to = int32_t((b >> (8 * c)) & 0xFF);
                    int32_t add = from + (to - from) * step / 63;
                    int32_t v = p[c] + add;
                    p[c] = uint8_t(v > 255 ? 255 : v);
                }
            }
        }
    }
    uint32_t a, b, low, high;
};

// The word is a fraction in 4096ths of the width, as in DnBarFillEnd.
class CBar : public DnCtl {
public:
    CBar(uint32_t i, const OsRect& r, uint32_t c, uint32_t v) : DnCtl(r, 0, i), color(c) { SetWord(v); }
    void Draw(DnDlg* dialog) override {
        dialog->FillRect({rect.left, rect.top, DnBarFillEnd(rect, Word()), rect.bottom}, color);
    }
    uint32_t color;
};

class CPercentBar : public DnCtl {
public:
    CPercentBar(uint32_t i, const OsRect& r, uint32_t f, uint32_t fi, uint32_t t, uint32_t v)
        : DnCtl(r, 0, i), frame(f), fill(fi), textColor(t) {
        SetWord(v);
    }
    // A 1-pixel frame, then a fill inset 2 pixels, then the percent centred over both.
    void Draw(DnDlg* dialog) override {
        uint32_t percent = Word();
        Frame(dialog, rect, 1, frame);
        dialog->FillRect({rect.left + 2, rect.top + 2, DnPercentBarFillEnd(rect, percent), rect.bottom - 2}, fill);
        char text[16];
        StrPrintfA(text, sizeof text, "%u%%", percent);
        dialog->DrawText(rect, textColor, kOsDrawCentre | kOsDrawMiddle | kDnTextBold, text);
    }
    uint32_t frame, fill, textColor;
};

class CLabel : public DnCtl {
public:
    CLabel(uint32_t i, const OsRect& r, uint32_t c, uint32_t tf, const char* text)
        : DnCtl(r, 0, i), color(c), textFlags(tf) {
        SetText(text);
    }
    void Draw(DnDlg* dialog) override { dialog->DrawText(rect, color, textFlags, Text()); }
    uint32_t color, textFlags;
};

class CChoice : public DnCtl {
public:
    CChoice(uint32_t i, const OsRect& r, uint32_t c, uint32_t fc, uint32_t tf, const char* text)
        : DnCtl(r, 0x19, i), color(c), focusColor(fc), textFlags(tf) {
        SetText(text);
    }
    void Draw(DnDlg* dialog) override {
        // Underlined while hovered, in the focus colour while focused.
        uint32_t style = (flags & kDnCtlHovered) ? (textFlags | kDnTextUnderline) : textFlags;
        dialog->DrawText(rect, (flags & kDnCtlFocused) ? focusColor : color, style, Text());
    }
    uint32_t color, focusColor, textFlags;
};

// The image is tiled over the rectangle by wrapping both coordinates. With tint, each channel of
// the pixel is multiplied by the texel's channel over 255, rounded: 200 under 128 gives (25600 +
// 128) / 255 = 100. Without tint, a texel with alpha zero leaves the pixel unchanged, as does a
// missing or empty image.
class CImage : public DnCtl {
public:
    CImage(const OsRect& r, const DnImage* i, bool t) : DnCtl(r, 0, 0), image(i), tint(t) {}
    void Draw(DnDlg* dialog) override {
        if (!image || !image->texels || !image->width || !image->height)
            return;
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            if (y < 0 || y >= int32_t(dialog->height))
                continue;
            const uint32_t* row = image->texels + size_t(uint32_t(y - rect.top) % image->height) * image->width;
            for (int32_t x = rect.left; x < rect.right; ++x) {
                if (x < 0 || x >= int32_t(dialog->width))
                    continue;
                uint32_t texel = row[uint32_t(x - rect.left) % image->width];
                uint8_t* p = dialog->PixelAt(x, y, nullptr);
                if (tint) {
                    for (int c = 0; c < 3; ++c)
                        p[c] = uint8_t((p[c] * ((texel >> (8 * c)) & 0xFF) + 128) / 255);
                } else if (texel >> 24) {
                    p[0] = uint8_t(texel);
                    p[1] = uint8_t(texel >> 8);
                    p[2] = uint8_t(texel >> 16);
                }
            }
        }
    }
    const DnImage* image;
    bool tint;
};

// The colours are kept in the control's buffer, four bytes each, and repeated across each row by
// column, so every row is the same; count must not be zero.
class CPattern : public DnCtl {
public:
    CPattern(const OsRect& r, uint32_t count, const uint32_t* colors) : DnCtl(r, 0, 0) {
        ASSERT(count && colors);
        SetData(colors, count * 4);
    }
    void Draw(DnDlg* dialog) override {
        uint32_t count = dataSize / 4;
        for (int32_t y = rect.top < 0 ? 0 : rect.top; y < rect.bottom && y < int32_t(dialog->height); ++y) {
            for (int32_t x = rect.left < 0 ? 0 : rect.left; x < rect.right && x < int32_t(dialog->width); ++x) {
                uint32_t color;
                memcpy(&color, data + (uint32_t(x - rect.left) % count) * 4, 4);
                uint8_t* p = dialog->PixelAt(x, y, nullptr);
                p[0] = uint8_t(color);
                p[1] = uint8_t(color >> 8);
                p[2] = uint8_t(color >> 16);
            }
        }
    }
};

}  // namespace

// Values above 4096 are held at a full bar. Example: 456 pixels wide at 2048 ends 228 pixels from
// the left.
int32_t DnBarFillEnd(const OsRect& r, uint32_t value) {
    if (value > 4096)
        value = 4096;
    return r.left + int32_t(int64_t(r.right - r.left) * value / 4096);
}

// Example: 456 pixels wide at 50% gives left + 2 + (452 * 50 + 50) / 100 = left + 228; a percent
// above 100 is held at the inner right edge.
int32_t DnPercentBarFillEnd(const OsRect& r, uint32_t percent) {
    int32_t end = r.left + 2 + ((r.right - r.left - 4) * int32_t(percent) + 50) / 100;
    return end > r.right - 2 ? r.right - 2 : end;
}

DnCtl* DnButton(uint32_t id, const OsRect& r, uint32_t face, uint32_t textColor, uint32_t textFlags,
                const char* text) {
    auto* control = new CButton(id, r, face, textColor, textFlags);
    control->SetText(text);
    return control;
}
DnCtl* DnFill(const OsRect& r, uint32_t color) { return new CFill(r, color, 0); }
DnCtl* DnOutline(const OsRect& r, uint32_t color) { return new CFill(r, color, 2); }
DnCtl* DnShimmer(const OsRect& r, uint32_t a, uint32_t b, uint32_t low, uint32_t high) {
    return new CShimmer(r, a, b, low, high);
}
DnCtl* DnBar(uint32_t id, const OsRect& r, uint32_t color, uint32_t value) { return new CBar(id, r, color, value); }
DnCtl* DnPercentBar(uint32_t id, const OsRect& r, uint32_t frame, uint32_t fill, uint32_t textColor,
                    uint32_t percent) {
    return new CPercentBar(id, r, frame, fill, textColor, percent);
}
DnCtl* DnLabel(uint32_t id, const OsRect& r, uint32_t color, uint32_t textFlags, const char* text) {
    return new CLabel(id, r, color, textFlags, text);
}
DnCtl* DnChoice(uint32_t id, const OsRect& r, uint32_t color, uint32_t focusColor, uint32_t textFlags,
                const char* text) {
    return new CChoice(id, r, color, focusColor, textFlags, text);
}
DnCtl* DnImageCtl(const OsRect& r, const DnImage* image) { return new CImage(r, image, false); }
DnCtl* DnTintImageCtl(const OsRect& r, const DnImage* image) { return new CImage(r, image, true); }
DnCtl* DnPattern(const OsRect& r, uint32_t count, const uint32_t* colors) { return new CPattern(r, count, colors); }

DnCtl* DnStripes(int32_t w, int32_t h) {
    // Each colour twice in a row, so the stripes are two pixels wide.
    static const uint32_t kGreys[4] = {0xFF737373u, 0xFF737373u, 0xFF7D7D7Du, 0xFF7D7D7Du};  // 115, 125
    return DnPattern({0, 0, w, h}, 4, kGreys);
}

// ---- Images ----

static uint32_t Expand565(uint16_t c) {
    // Each field's top bits are repeated into its low bits, so 31 becomes 255 and 0 stays 0.
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

static uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // Rounded to nearest: the sum of weights is 2 or 3.
        out |= ((ca * wa + cb * wb + (wa + wb) / 2) / (wa + wb)) << shift;
    }
    return out;
}

// A block holds two 565 end colours and sixteen 2-bit indices, the texel at row-major position i
// taking bits 2i and 2i+1. When c0 is above c1 the two middle colours lie at thirds between the
// ends; otherwise there is one midpoint and index 3 is transparent zero.
void DnDecodeBc1(const uint8_t block[8], uint32_t texels[16]) {
    uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    uint32_t palette[4] = {Expand565(c0), Expand565(c1), 0, 0};
    if (c0 > c1) {
        palette[2] = Mix(palette[0], palette[1], 2, 1);
        palette[3] = Mix(palette[0], palette[1], 1, 2);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1);
        palette[3] = 0;  // transparent
    }
    uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
        texels[i] = palette[(bits >> (2 * i)) & 3];
}

// A record holds width, height and the packed size as 32-bit words, the packed bytes from offset
// 12, then the unpacked size. The image is zeroed first, so every failure leaves it empty. The
// size checks keep the trailing word inside the record, and the unpacked size must be 8 bytes per
// 4x4 block: 100 x 50 needs 25 * 13 blocks, or 2600 bytes. The texels belong to the caller, to be
// freed with DnImageFree.
bool DnImageDecode(const uint8_t* record, uint32_t recordSize, DnImage* image) {
    ASSERT(image);
    *image = {};
    uint32_t header[3];
    if (!record || recordSize < 16) {
        LogPrintfA(2, "DnImageDecode(): image record of %u bytes is too short", recordSize);
        return false;
    }
    memcpy(header, record, sizeof header);
    uint32_t width = header[0], height = header[1], packed = header[2];
    uint32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    if (!width || !height || width > 4096 || height > 4096 || packed > recordSize - 16) {
        LogPrintfA(2, "DnImageDecode(): bad image header %u x %u, %u bytes", width, height, packed);
        return false;
    }
    uint32_t unpacked;
    memcpy(&unpacked, record + 12 + packed, 4);
    if (unpacked != blocksWide * blocksHigh * 8) {
        LogPrintfA(2, "DnImageDecode(): %u bytes of blocks for %u x %u", unpacked, width, height);
        return false;
    }
    auto* blocks = static_cast<uint8_t*>(MemAlloc(unpacked, 0, __FILE__, __LINE__));
    if (!CmpDecompress(blocks, unpacked, record + 12, packed, nullptr, 0)) {
        MemFree(blocks);
        LogPrintfA(2, "DnImageDecode(): image data corrupt");
        return false;
    }
    image->width = width;
    image->height = height;
    // With both sides at most 4096 the texel buffer is at most 64 MiB.
    image->texels = static_cast<uint32_t*>(MemAlloc(width * height * 4, 0, __FILE__, __LINE__));
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            uint32_t texels[16];
            DnDecodeBc1(blocks + (by * blocksWide + bx) * 8, texels);
            for (uint32_t i = 0; i < 16; ++i) {
                // Blocks on the right and bottom edges overhang an image whose sides are not
                // multiples of 4; texels outside the image are dropped.
                uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x < width && y < height)
                    image->texels[y * width + x] = texels[i];
            }
        }
    }
    MemFree(blocks);
    return true;
}

void DnImageFree(DnImage* image) {
    MemFree(image->texels);
    *image = {};
}

// Centres the image in within, moves it left or up to fit the window, then holds it at 0, so an
// image larger than the window starts at the top left corner and overhangs.
OsRect DnImageCentre(const DnImage& image, const OsRect& within, int32_t windowWidth, int32_t windowHeight) {
    int32_t w = int32_t(image.width), h = int32_t(image.height);
    int32_t x = within.left + (within.right - within.left - w) / 2;
    int32_t y = within.top + (within.bottom - within.top - h) / 2;
    x = x + w > windowWidth ? windowWidth - w : x;
    y = y + h > windowHeight ? windowHeight - h : y;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    return {x, y, x + w, y + h};
}

#include "DnImages.inc"
#include "OsLocale.h"

// A record that fails to decode gives a zeroed image, which CImage skips drawing.
static DnImage Decoded(const uint8_t* record, uint32_t size) {
    DnImage image;
    DnImageDecode(record, size, &image);
    return image;
}

const DnImage& DnImageLogo() {
    // Decoded on the first call and kept for the rest of the process.
    static const DnImage image = Decoded(kLogoRecord, sizeof kLogoRecord);
    return image;
}

const DnImage& DnImageBackground() {
    // Traditional Chinese windows have a background of their own.
    static const DnImage image = OsGetCodePageIndex() == 3 && OsGetUserLanguage() == 6
                                     ? Decoded(kBackgroundRecordAlt, sizeof kBackgroundRecordAlt)
                                     : Decoded(kBackgroundRecord, sizeof kBackgroundRecord);
    return image;
}
