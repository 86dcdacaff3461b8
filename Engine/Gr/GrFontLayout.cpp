/*
 * Places glyphs on one line in pixels, tracking a pen and the right ink edge reached so far in
 * each of four bands. GrFontLayGlyph looks the code up, runs any pending analysis, then places the
 * glyph with PenPlaceGlyph and moves past it with PenAdvanceGlyph, or lays a blank with
 * PenBlankAdvance. The layout's open flag carries to the next code whether the last was a letter
 * or a blank. GrFontMeasureLine drives this over a string until the extent passes a limit, and
 * GrFontMeasure converts world units to and from pixels for it.
 */
#include <algorithm>
#include "EdError.h"
#include "GrFontLocal.h"

// The pen model. All positions are unsigned pixels from the line's start.

uint32_t PenBlankAdvance(FontPenState* s, uint32_t amount) {
    // Example: pen 10, edges {12, 15, 9, 0}, amount 6: the blank starts at 15, and pen and every
    // edge become 21.
    uint32_t pen = s->pen;
    for (uint32_t edge : s->edge)
        pen = std::max(pen, edge);
    pen += amount;
    s->pen = pen;
    for (uint32_t& edge : s->edge)
        edge = pen;
    return pen - amount;
}

uint32_t PenPlaceGlyph(FontPenState* s, const FontProfile* p, uint32_t gap, uint32_t previousOpen) {
    // A non-letter after a non-letter just follows band 0's edge plus the gap.
    if (!p->hasProfile && !previousOpen) {
        s->pen = std::max(s->pen, s->edge[0]) + gap;
        return s->pen;
    }
    uint32_t pen = s->pen;
    uint32_t extent = 0;  // R: how far the glyph's ink reaches
    for (int k = 0; k < 4; ++k) {
        if (!p->width[k])
            continue;
        // Puts the band's leftmost ink on the band's edge; a left beyond the edge uses the edge
        // itself.
        const uint32_t candidate = p->left[k] <= s->edge[k] ? s->edge[k] - p->left[k] : s->edge[k];
        pen = std::max(pen, candidate);
        extent = std::max(extent, p->left[k] + p->width[k]);
    }
    pen += gap;
    const uint32_t slack = extent / 3;
    // Example: edges {20, 8, 8, 8}, ink only in bands 1 to 3 at left 0 width 9, pen 8, gap 1: the
    // tuck gives 9 and slack 3 lifts it to 17, so band 0's ink is overlapped by at most 3.
    for (uint32_t edge : s->edge)
        if (edge >= slack)
            pen = std::max(pen, edge - slack);
    s->pen = pen;
    return pen;
}

uint32_t PenAdvanceGlyph(FontPenState* s, const FontProfile* p, uint32_t amount) {
    s->pen += amount;
    if (p->hasProfile) {
        uint32_t right = s->pen;
        for (int k = 0; k < 4; ++k) {
            const uint32_t ink = p->width[k] ? p->left[k] + p->width[k] : 0;
            // A band without ink carries its old edge moved by amount.
            s->edge[k] = std::max(s->pen + ink, s->edge[k] + amount);
            right = std::max(right, s->edge[k]);
        }
        return right;
    }
    // Without a profile width[0] is the whole bitmap width, and every band shares the one edge.
    const uint32_t v = std::max(s->pen + p->width[0], s->edge[0] + amount);
    for (uint32_t& edge : s->edge)
        edge = v;
    return v;
}

void GrFontLayoutStart(FontLayout* layout) {
    *layout = {};
    layout->open = 1;
}

const FontGlyph* GrFontLayGlyph(GrFont* font, FontLayout* layout, uint32_t code, uint32_t flags, uint32_t* x,
                                uint32_t* right) {
    // A range the lookup read, or a font not analysed yet, is analysed
    // before its glyph is placed.
    const FontGlyph* glyph = GrFontFindGlyph(font, code, nullptr);
    GrFontAnalyseIfPending(font);
    const FontEffects* e = GrFontGetEffects(font);
    const uint32_t bold = (flags & kGrFontBold) ? 1 : 0;
    const uint32_t spacing = e->spacing + bold;
    if (glyph) {
        const FontProfile* p = &glyph->profile;
        // Letters advance by spacing themselves, so a gap is added only to a letter after a
        // non-letter glyph; non-letters advance by the bold pixel only.
        const uint32_t gap = (p->hasProfile && !layout->open) ? spacing : 0;
        *x = PenPlaceGlyph(&layout->state, p, gap, layout->open);
        *right = PenAdvanceGlyph(&layout->state, p, p->hasProfile ? spacing : bold);
        layout->open = p->hasProfile;
    } else {
        *x = PenBlankAdvance(&layout->state, e->spaceWidth);
        *right = *x + e->spaceWidth;
        layout->open = 1;
    }
    return glyph;
}

uint32_t GrFontMeasureLine(GrFont* font, const wchar_t* text, const wchar_t* end, uint32_t limit, uint32_t flags,
                           uint32_t* count) {
    uint32_t n = 0;
    GrFontAnalyseIfPending(font);
    FontLayout layout;
    GrFontLayoutStart(&layout);
    uint32_t width = 0;
    bool marker = false;
    for (const wchar_t* at = text; at < end && *at; ++at) {
        // wchar_t is cut to a UTF-16 code unit.
        const uint32_t code = uint16_t(*at);
        if (flags & kGrFontMnemonic) {
            // An underscore marks the next character; a marked underscore
            // is drawn.
            if (code == '_' && !marker) {
                // The marker counts among the fitting units but is not laid out; "__" sets it on
                // the first and draws the second.
                marker = true;
                ++n;
                continue;
            }
            marker = false;
        }
        uint32_t x = 0, right = 0;
        GrFontLayGlyph(font, &layout, code, flags, &x, &right);
        // The first code whose extent passes limit ends the line; width keeps the last fitting
        // extent.
        if (right > limit)
            break;
        width = right;
        ++n;
    }
    if (count)
        *count = n;
    return width;
}

void GrFontMeasure(HGrFont handle, const wchar_t* text, uint32_t length, float maxWidth, float height,
                   uint32_t flags, uint32_t* count, float* width) {
    GrFont* font = GrFontFromHandle(handle);
    ASSERT(text && height > 0 && (count || width));
    const GrFontDesc desc = GrFontGetDesc(font);
    // The limit in pixels; a width beyond 32 bits of pixels is no limit.
    const double pixels = (double(desc.lineHeight) * maxWidth + double(height) * 0.5) / height;
    uint32_t limit;
    if (pixels >= 4294967296.0)
        limit = 0xFFFFFFFFu;
    else if (pixels > 0)
        limit = uint32_t(pixels);
    else
        limit = 0;
    const uint32_t w = GrFontMeasureLine(font, text, text + length, limit, flags, count);
    // Converts back: 105 pixels at height 10 and lineHeight 21 give 50 world units.
    if (width)
        *width = height * float(w) / float(desc.lineHeight);
}
