/*
 * Builds a drawable model for one line of text. The line is measured and planned as bands up to
 * 256 columns wide. Each band is rasterised from the font's run-length glyphs into a coverage
 * buffer and converted with the font's colour table into pages of up to 256 x 256, which are then
 * placed in the font's sheet pool. One textured quad is emitted per band, each page becomes a
 * geoset with its own material, and the result is returned as a model handle. GrFontEndFrame, run
 * once a frame, watches how often builds happen.
 */
#include "GrTextModel.h"
#include "EdError.h"
#include "FntColor.h"
#include "FntConvert.h"
#include "FntRle.h"
#include "GrFontLocal.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMatLocal.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrPerf.h"
#include "GrTexLocal.h"
#include "Log.h"
#include "Prop.h"
#include "Time.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// More builds than this in one frame means some caller rebuilds its texts
// every frame instead of keeping the models.
constexpr uint32_t kFrameBuildLimit = 50;
// Level of the decaying build load in s_stats at which the frequent-call trace fires.
constexpr uint32_t kLoadAlarm = 800;
// Frames further apart than this are a pause: the load starts again.
constexpr uint32_t kPauseMs = 100;
// Perf counter that receives the pool's sheet count each frame.
constexpr uint32_t kSheetCounter = 3;

GrFontBuildStats s_stats;

}  // namespace

GrFontBuildStats GrFontGetBuildStats() { return s_stats; }

void GrFontNoteBuild() { ++s_stats.frameBuilds; }

// Each frame adds its builds to load and then takes one off, so frames under the limit also raise
// it when they build more than once. Example: with 60 builds a frame from a quiet start, the first
// frame is forgiven, then load ends each frame 59 higher. It reaches 827 on the fifteenth frame,
// which traces and starts again from 0.
void GrFontEndFrame() {
    const uint32_t sheets = GrFontPoolSheetCount();
    GrPerfCount(kSheetCounter, sheets);
    uint32_t calls = s_stats.frameBuilds;
    if (calls > kFrameBuildLimit) {
        // The first frame over the limit is forgiven; a run of them is not.
        if (!s_stats.overLimit)
            calls = 0;
        // overLimit grows through a run of frames over the limit and shrinks by one per quieter
        // frame, so the free pass returns only after as many quiet frames.
        ++s_stats.overLimit;
    } else if (s_stats.overLimit) {
        --s_stats.overLimit;
    }
    s_stats.frameBuilds = 0;
    s_stats.load += calls;
    const uint32_t now = TimeGetMs();
    // A frame that trips the alarm resets load and takes no decay step.
    if (s_stats.load >= kLoadAlarm) {
        DebugTrace(__FILE__, __LINE__, L"GrFontBuildModel(): Extremely frequent calls. %u pages allocated.", sheets);
        s_stats.load = 0;
    } else if (s_stats.haveLastFrame && uint32_t(now - s_stats.lastFrameMs) > kPauseMs) {
        // The unsigned difference: the clock may wrap between two frames.
        s_stats.load = 0;
    } else if (s_stats.load) {
        --s_stats.load;
    }
    GrFontSetFrameClock(now);
    s_stats.lastFrameMs = now;
    s_stats.haveLastFrame = 1;
}

void GrFontResetBuildStats() { s_stats = {}; }

// --- band plan ---

namespace {

constexpr uint32_t kSheetSide = 256;
constexpr uint32_t kBandStep = 255;  // bands overlap by one column

// The smallest power of two not below v; 0 and 1 both give 1.
uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// The floor of log2; 0 and 1 both give 0.
uint32_t Log2(uint32_t v) {
    uint32_t n = 0;
    while (v > 1)
        v >>= 1, ++n;
    return n;
}

// A pixel count from a clip edge, kept within 0..limit: edges far outside
// the text must not overflow the conversion.
uint32_t Pixels(float v, uint32_t limit) {
    // The negated test also sends NaN to 0.
    if (!(v > 0))
        return 0;
    return v >= float(limit) ? limit : uint32_t(v);
}

// Example: 17 gives 32, 300 gives 256, 2 gives 4.
uint32_t BandSide(uint32_t extent) { return std::max(4u, NextPowerOfTwo(std::min(extent, kSheetSide))); }

}  // namespace

// Turns the clip rectangle (left, bottom, right, top in world units) into the visible pixel box
// x0..x1, y0..y1 of the w x h line, with rows counted from the top, then sizes the bands and
// pages. Text that is empty or clipped away keeps the all-zero box and still gets one band and one
// page.
void FntBandMakePlan(FntBandPlan* plan, uint32_t w, uint32_t h, float height, const float position[3],
                     const float clip[4]) {
    ASSERT(plan && position && clip);
    *plan = {};
    // World units per text pixel.
    const float s = h ? height / float(h) : 0;
    const float ww = float(w) * s;
    if (w && h && ww != 0 && height != 0) {
        const float left = clip[0], bottom = clip[1], right = clip[2], top = clip[3];
        const float px = position[0], py = position[1];
        uint32_t x0 = 0, y0 = 0, x1 = w, y1 = h;
        if (left > px)
            x0 = Pixels(floorf((left - px) * float(w) / ww), w);
        if (ww + px > right)
            x1 = Pixels(ceilf(std::max(0.0f, right - px) * float(w) / ww), w);
        // A clip edge beyond the line's far side leaves no rows rather than
        // a row count that wraps.
        if (bottom > py)
            y1 = h - Pixels(floorf((bottom - py) * float(h) / height), h);
        if (height + py > top)
            y0 = Pixels(floorf((height + py - top) * float(h) / height), h);
        if (x0 < x1 && y0 < y1) {
            plan->x0 = x0, plan->y0 = y0, plan->x1 = x1, plan->y1 = y1;
        }
    }
    // The extra two columns match FntBandGetRect, whose bands run from x0 - 1 up to x1 + 1.
    plan->extentWidth = plan->x1 - plan->x0 + 2;
    plan->extentHeight = plan->y1 - plan->y0 + 1;
    plan->bandWidth = BandSide(plan->extentWidth);
    plan->bandHeight = BandSide(plan->extentHeight);
    // Bands are 256 wide and step by 255, so n is ceil((extentWidth - 1) / 255): 256 columns take
    // one band and 257 take two.
    const uint32_t n = (plan->extentWidth + 253) / kBandStep;
    // bandHeight is a power of two no larger than 256, so it divides the page side and q bands
    // stack in a page.
    const uint32_t q = kSheetSide / plan->bandHeight;
    ASSERT(q * plan->bandHeight == kSheetSide);
    plan->bandCount = n;
    plan->bandsPerPage = q;
    plan->pageCount = (n + q - 1) / q;
    // The bands on the last page, 1 to q.
    const uint32_t m = (n + q - 1) % q + 1;
    // The width the last band has to hold: the whole extent for one band, else what the earlier
    // 255-column steps leave over.
    const uint32_t e = plan->extentWidth <= kSheetSide ? plan->extentWidth : plan->extentWidth - kBandStep * n + kBandStep;
    uint32_t pw, ph;
    // Example: a 100 x 16 line with no clip gives extent 102 x 17, bands of 128 x 32, one band on
    // a page, and a 128 x 32 last page.
    if (m == 1) {
        pw = std::max({4u, plan->bandHeight, NextPowerOfTwo(e)});
        ph = plan->bandHeight;
    } else {
        pw = kSheetSide;
        ph = std::max(4u, NextPowerOfTwo(plan->bandHeight * m));
    }
    // Keeps the last page no more than eight times wider than high. Example: e = 200 and
    // bandHeight 8 give 256 x 8, doubled to 256 x 32.
    while (Log2(pw) > Log2(ph) + 3)
        ph *= 2;
    plan->lastPageWidth = pw;
    plan->lastPageHeight = ph;
}

// Example: x0 = 0 and x1 = 300 give bandWidth 256. Band 0 covers -1 to 255, band 1 covers 254 to
// 301 with width 64 (the power of two above 47), and band 2 starts at 509, which ends the loop.
bool FntBandGetRect(const FntBandPlan* plan, uint32_t i, int32_t* start, int32_t* end, uint32_t* width) {
    const int64_t first = int64_t(plan->x0) + int64_t(i) * (plan->bandWidth - 1) - 1;
    if (first >= int64_t(plan->x1))
        return false;
    int64_t last = first + plan->bandWidth;
    uint32_t bandWidth = plan->bandWidth;
    if (last > int64_t(plan->x1) + 1) {
        last = int64_t(plan->x1) + 1;
        bandWidth = std::max(4u, NextPowerOfTwo(uint32_t(last - first)));
    }
    *start = int32_t(first);
    *end = int32_t(last);
    *width = bandWidth;
    return true;
}

// --- building ---

namespace {

constexpr uint32_t kPageFormat = IMG_FORMAT_ARGB_4444;

// Installed as the colour table's packer: converts an ARGB 8888 colour into the page format.
uint32_t PackPixel(uint32_t format, uint32_t argb) {
    return ImgFormatConvertPixel(ImgFormat(format), IMG_FORMAT_ARGB_8888, argb);
}

// Max-composites the glyph's coverage into the band: glyph columns from
// clipLeft up to clipRight, text rows clipTop to clipBottom; the first
// visible column lands at band column destX, text row clipTop on band row 0.
void DrawGlyph(const GrFont* font, const FontGlyph* glyph, uint8_t* band, uint32_t bandWidth, uint32_t destX,
               uint32_t clipLeft, uint32_t clipTop, uint32_t clipRight, uint32_t clipBottom) {
    // Each visible row is decoded across all of its columns, clipped ones included, because the
    // run-length stream is read in order; rows above the clip are skipped in one call. A failed
    // decode stops the glyph where it is.
    const uint8_t* limit = nullptr;
    const uint8_t* record = GrFontGlyphRecord(font, glyph, &limit);
    FntRle r;
    if (!FntRleOpen(&r, record, limit))
        return;
    const uint32_t rowFirst = std::max(r.top, clipTop), rowEnd = std::min(r.top + r.height, clipBottom);
    const uint32_t colEnd = std::min(r.width, clipRight);
    if (rowFirst >= rowEnd || clipLeft >= colEnd)
        return;
    FntRleSkip(&r, (rowFirst - r.top) * r.width);
    for (uint32_t row = rowFirst; row < rowEnd; ++row) {
        uint8_t* out = band + (row - clipTop) * bandWidth + destX;
        for (uint32_t col = 0; col < r.width; ++col) {
            uint8_t coverage = 0;
            if (!FntRleNextPixel(&r, &coverage))
                return;
            // The band-width test stops a glyph that is wider than the band from writing past its
            // row.
            if (col >= clipLeft && col < colEnd && destX + (col - clipLeft) < bandWidth) {
                uint8_t& pixel = out[col - clipLeft];
                pixel = std::max(pixel, coverage);
            }
        }
    }
}

// Where the next band picks the line up: the first code unit that reaches
// into it and that glyph's origin.
struct Resume {
    uint32_t position = 0;
    uint32_t pen = 0;
    bool marker = false;
};

// cellX and cellY give where the page landed in the pool's sheet.
struct Page {
    ImgBuffer image = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t firstVertex = 0, vertexCount = 0;
    GrTextureView* view = nullptr;
    uint32_t cellX = 0, cellY = 0;
};

struct Vertex {
    float x, y, z, u, v;
};
// Position then one texture coordinate, the layout of the geoset's position-and-texcoord format.
static_assert(sizeof(Vertex) == 20);

// Rasterises band columns start..end - 1 into band (width x H, cleared);
// returns the band's visible row bound d.
uint32_t RasteriseBand(GrFont* font, const GrFontDesc& desc, const FntBandPlan& plan, const wchar_t* text,
                       uint32_t length, uint32_t flags, int32_t start, int32_t end, uint8_t* band, uint32_t width,
                       Resume* resume) {
    // The visible rows end at y1, but never past the line height.
    const uint32_t d = std::min(plan.y1, desc.lineHeight);
    FontLayout layout;
    GrFontLayoutStart(&layout);
    // Layout restarts at the saved pen, so glyph positions match those of the previous band.
    layout.state.pen = resume->pen;
    for (uint32_t& edge : layout.state.edge)
        edge = resume->pen;
    bool marker = resume->marker;
    bool underlinePending = false;
    uint32_t underlineColumn = 0, underlineWidth = 0;
    for (uint32_t at = resume->position; at < length && text[at]; ++at) {
        const uint32_t code = uint16_t(text[at]);
        if (flags & kGrFontMnemonic) {
            // One '_' is swallowed and marks the next code unit; a second '_' right after it is
            // drawn as itself.
            if (code == '_' && !marker) {
                marker = true;
                continue;
            }
        }
        const bool marked = marker;
        marker = false;
        uint32_t x = 0, right = 0;
        const FontGlyph* glyph = GrFontLayGlyph(font, &layout, code, flags, &x, &right);
        const int64_t gx = x;
        if (gx + desc.maxGlyphWidth > start && gx < end) {
            // Example: a glyph at gx = 250 in a band starting at 254 loses 4 glyph columns and
            // lands at band column 0; a glyph at gx = 300 lands at column 46.
            const uint32_t cl = uint32_t(std::max<int64_t>(0, start - gx));
            const uint32_t column = uint32_t(gx + cl - start);
            if (glyph)
                DrawGlyph(font, glyph, band, width, column, cl, plan.y0, uint32_t(end - gx), d);
            if (marked && (flags & kGrFontMnemonic) && !underlinePending) {
                underlinePending = true;
                underlineColumn = column;
                underlineWidth = glyph ? FntGlyphSize(font, glyph).width : 0;
            }
        }
        // The next band begins at this band's last column, end - 1. The last glyph starting at or
        // before that column is therefore where the next band's layout resumes.
        if (gx <= int64_t(end) - 1) {
            resume->position = at;
            resume->pen = x;
            resume->marker = false;
        }
        if (gx >= end)
            break;
    }
    const uint32_t span = uint32_t(end - start);
    // Underlines go on row d - 1, the last visible row, and only when at least one row is visible.
    if (d > plan.y0) {
        uint8_t* last = band + (d - 1 - plan.y0) * width;
        if (underlinePending && !(flags & kGrFontUnderline) && underlineColumn < width) {
            // The mnemonic underline is cut to the band's span and to its buffer width.
            uint32_t n = std::min(underlineWidth, span - std::min(span, underlineColumn));
            n = std::min(n, width - underlineColumn);
            memset(last + underlineColumn, 255, n);
        }
        if (flags & kGrFontUnderline)
            memset(last, 255, std::min(width, span));
    }
    // The strike row is halfway down the visible rows, counted from y0.
    if ((flags & kGrFontStrike) && d >= plan.y0 && (d - plan.y0) / 2 < plan.bandHeight)
        memset(band + (d - plan.y0) / 2 * width, 255, std::min(width, span));
    return d;
}

}  // namespace

HGrModel GrFontBuildModel(HGrFont handle, const wchar_t* text, uint32_t length, float height,
                          const float position[3], const float clip[4], const uint32_t* colour, uint32_t flags) {
    GrFont* font = GrFontFromHandle(handle);
    ASSERT(text && height > 0 && position && clip && colour);
    GrFontNoteBuild();
    const GrFontDesc desc = GrFontGetDesc(font);
    // 0xFFFFFFFF as the limit measures the whole line.
    const uint32_t w = GrFontMeasureLine(font, text, text + length, 0xFFFFFFFFu, flags, nullptr);
    const uint32_t h = desc.lineHeight;
    FntBandPlan plan;
    FntBandMakePlan(&plan, w, h, height, position, clip);

    std::vector<Page> pages(plan.pageCount);
    for (uint32_t p = 0; p < plan.pageCount; ++p) {
        const bool last = p + 1 == plan.pageCount;
        pages[p].width = last ? plan.lastPageWidth : kSheetSide;
        pages[p].height = last ? plan.lastPageHeight : kSheetSide;
        pages[p].image = GrImageAlloc(ImgFormat(kPageFormat), {pages[p].width, pages[p].height}, 1, nullptr);
        // ARGB 4444 is two bytes a pixel, so the clear covers width * height * 2 bytes.
        memset(pages[p].image[0], 0, pages[p].width * pages[p].height * 2);
    }

    // PackPixel is installed before the colour table is built for the page format.
    FntColorSetPacker(PackPixel);
    const FontEffects* effects = GrFontGetEffects(font);
    const uint8_t t[2] = {effects->t0, effects->t1}, u[2] = {effects->u0, effects->u1};
    const uint32_t* table = FntColorGetTable(kPageFormat, *colour, t, u);

    struct Drawn {
        int32_t start, end;
    };
    std::vector<Drawn> bands;
    std::vector<uint8_t> band;
    Resume resume;
    uint32_t topRow = 0xFFFFFFFFu, rowBound = 0;
    int32_t start = 0, end = 0;
    uint32_t width = 0;
    for (uint32_t i = 0; FntBandGetRect(&plan, i, &start, &end, &width); ++i) {
        // Cleared for each band, because DrawGlyph composites with max.
        band.assign(size_t(width) * plan.bandHeight, 0);
        const uint32_t d =
            RasteriseBand(font, desc, plan, text, length, flags, start, end, band.data(), width, &resume);
        topRow = std::min(topRow, plan.y0);
        rowBound = std::max(rowBound, d);
        // Band i goes to page i / bandsPerPage, at row bandHeight * (i % bandsPerPage).
        Page& page = pages[i / plan.bandsPerPage];
        void* destination[1] = {page.image[0]};
        const uint8_t* source[1] = {band.data()};
        FontConvert(destination, {0, plan.bandHeight * (i % plan.bandsPerPage)}, page.width, source,
                    {width, plan.bandHeight}, 1, flags, table, 2);
        bands.push_back({start, end});
    }
    ASSERT(bands.size() == plan.bandCount);

    for (Page& page : pages) {
        uint32_t cellHeight = page.height;
        // A line with a single band keeps only the next multiple of 4 above its visible rows.
        // Example: 13 rows give 16 and 16 rows give 20, at least 4 and at most the page height.
        if (bands.size() < 2) {
            const uint32_t rows = rowBound > topRow ? rowBound - topRow : 0;
            cellHeight = std::clamp((rows + 4) & ~3u, 4u, page.height);
        }
        ImgRect rect{};
        // The pool receives the top cellHeight rows of the page image, and the image is freed
        // right after.
        page.view = GrFontPoolAddPage({page.width, cellHeight}, page.image, {page.width, page.height}, &rect);
        ASSERT(page.view);  // the font holds the pool
        page.cellX = rect.x0;
        page.cellY = rect.y0;
        GrImageFree(page.image);
        page.image = nullptr;
    }

    // One quad per band, left to right; texture coordinates go into the
    // page's cell, drawn half a texel in from the cell's edges.
    const float s = height / float(h);
    // Quads start at the left and bottom clip edges when these cut into the text, matching x0 and
    // the rows removed at the bottom.
    float x = std::max(position[0], clip[0]);
    const float y = std::max(position[1], clip[1]), z = position[2];
    const uint32_t bh = plan.y1 - plan.y0;
    std::vector<Vertex> vertices;
    for (uint32_t i = 0; i < bands.size(); ++i) {
        Page& page = pages[i / plan.bandsPerPage];
        if (!page.vertexCount)
            page.firstVertex = uint32_t(vertices.size());
        page.vertexCount += 4;
        const uint32_t bw = uint32_t(bands[i].end - bands[i].start);
        // A band's first column repeats the last column of the band before, so each quad is bw - 1
        // pixels wide and the next quad starts where it ends.
        const float qw = s * float(bw - 1), top = y + s * float(bh);
        const float r = float(plan.bandHeight * (i % plan.bandsPerPage));
        const float u0 = 0, u1 = float(bw) / float(page.width);
        const float v0 = r / float(page.height), v1 = (r + float(bh)) / float(page.height);
        const Vertex quad[4] = {{x, top, z, u0, v0}, {x + qw, top, z, u1, v0}, {x, y, z, u0, v1}, {x + qw, y, z, u1, v1}};
        for (uint32_t k = 0; k < 4; ++k) {
            Vertex v = quad[k];
            // Page coordinates become sheet coordinates with 256 as the sheet side, offset by the
            // cell. u moves half a texel inward at both sides, and v shifts half a texel on both
            // rows.
            v.u = (float(page.width) * v.u + float(page.cellX)) / 256.0f + (k & 1 ? -1.0f : 1.0f) / 512.0f;
            v.v = (float(page.height) * v.v + float(page.cellY)) / 256.0f + 1.0f / 512.0f;
            vertices.push_back(v);
        }
        x += qw;
    }

    std::vector<void*> geometry;
    std::vector<HGrMaterial> materials;
    for (Page& page : pages) {
        // A page with no quads only gives back its view.
        if (!page.vertexCount) {
            page.view->Release();
            continue;
        }
        const uint32_t op = 7, stageFlags = 0x19A;
        // After the handle exists, the builder's own references to the material and to the page
        // view are released.
        GrMaterial* material = GrMaterialCreateInternal(1, &page.view, &op, &stageFlags, nullptr, nullptr, 0x3E0, 0);
        materials.push_back(HandleCreate(material, "HGrMaterial", HandleKey('g', 'r', 'm', 't'), nullptr, nullptr));
        material->Release();
        page.view->Release();
        const uint32_t quads = page.vertexCount / 4;
        std::vector<uint16_t> indices;
        // Two triangles per quad, (0, 1, 2) and (2, 1, 3), over the top-left, top-right,
        // bottom-left, bottom-right order of its vertices. The indices are local to the page's
        // geoset.
        for (uint32_t q = 0; q < quads; ++q) {
            const uint16_t t0 = uint16_t(4 * q);
            indices.insert(indices.end(), {t0, uint16_t(t0 + 1), uint16_t(t0 + 2), uint16_t(t0 + 2),
                                           uint16_t(t0 + 1), uint16_t(t0 + 3)});
        }
        GrGeoset* geoset = GrGeosetCreateObject(page.vertexCount, GR_FVF_POSITION | GrFvfTexcoord(0),
                                                &vertices[page.firstVertex], uint32_t(indices.size()),
                                                indices.data(), 0);
        ASSERT(geoset);
        geometry.push_back(geoset);
    }
    GrModel* model = GrModelCreateObject(uint32_t(geometry.size()), geometry.data(), materials.data(), nullptr,
                                         nullptr);
    GrModelSetLayerObject(model, 6);
    if (!geometry.empty())
        GrModelResetTransform(model, 0);
    // The builder's geoset references and material handles go once the model has been made from
    // them.
    for (void* geoset : geometry)
        GrGeosetRelease(static_cast<GrGeoset*>(geoset));
    for (HGrMaterial material : materials)
        HandleClose(material);
    // Model handles are created on the interactive thread only.
    ASSERT(PropIsInteractive());
    HGrModel result = HandleCreate(model, "HGrModel", HandleKey('g', 'r', 'm', 'd'), nullptr, nullptr);
    GrModelRelease(model);
    return result;
}
