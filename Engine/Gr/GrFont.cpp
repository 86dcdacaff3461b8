/*
 * Keeps each bitmap font as a list of code ranges whose glyph records are read from files on first
 * use and freed again after a long idle spell. GrFontAddRange only registers a range.
 * GrFontFindGlyph finds the range through a two-entry cache, and LoadRange and ParseRecords load
 * it into a per-range hash table and mark the font for analysis. GrFontAnalyseIfPending then
 * derives thresholds, spacing and per-glyph kerning profiles from the loaded records. All fonts
 * sit in one newest-first list that GrFontReleaseIdleRanges walks against the shared frame clock,
 * and each live font holds one reference on the shared glyph page pool.
 */
#include "GrFont.h"
#include <algorithm>
#include <cstring>
#include "EdError.h"
#include "File.h"
#include "FntColor.h"
#include "FntRle.h"
#include "GrFontLocal.h"
#include "GrTexLocal.h"
#include "GrTexSheet.h"
#include "Log.h"
#include "Prop.h"

// Every handle created by NewHandle and resolved by GrFontFromHandle and GrFontGetMetrics uses
// this key.
static constexpr uint32_t kFontKey = HandleKey('g', 'r', 'f', 'o');

// A file range not used for longer than this is let go.
static constexpr uint32_t kIdleMs = 300000;

namespace {

// A range owns its file name (null for the built-in range), its raw records and the glyph table
// built from them; EmptyRange frees the last two together, so the table's offsets point into the
// data they were parsed from.
struct FontRange {
    uint32_t state = kFontRangeRegistered;
    wchar_t* fileName = nullptr;  // owned
    uint16_t first = 0;
    // Stamped at creation and by each Search, and compared against s_frameClock by
    // GrFontReleaseIdleRanges.
    uint32_t lastUse = 0;  // font frame clock
    uint16_t end = 0;      // exclusive
    Array<uint8_t> data;   // the glyph records back to back
    FontGlyphTable table;
};

// The sheets that take the page images of built texts.
struct GlyphPagePool {
    // One reference per live GrFont: the constructor adds it and the destructor drops it.
    uint32_t refs = 0;
    Array<GrTexSheet*> sheets{64};
};

// The constructor pushes at the head; GrFontReleaseIdleRanges walks the list through next.
GrFont* s_fonts = nullptr;  // newest first
GlyphPagePool* s_pool = nullptr;
// Set only through GrFontSetFrameClock, so ranges age only as fast as the caller advances it.
uint32_t s_frameClock = 0;

void PoolAddRef() {
    if (!s_pool)
        s_pool = new GlyphPagePool;
    ++s_pool->refs;
}

void PoolRelease() {
    ASSERT(s_pool && s_pool->refs > 0);
    // When the last font goes, every sheet is destroyed and the pool pointer cleared, so
    // GrFontPoolAddPage returns null until another font is created.
    if (--s_pool->refs)
        return;
    for (GrTexSheet* sheet : s_pool->sheets)
        GrTexSheetDestroy(sheet);
    delete s_pool;
    s_pool = nullptr;
}

}  // namespace

class GrFont : public CRefObject {
public:
    GrFont(GrFontDesc d, const FontEffects& e) : desc(d), effects(e) {
        next = s_fonts;
        if (s_fonts)
            s_fonts->prev = this;
        s_fonts = this;
        PoolAddRef();
    }
    ~GrFont() override;

    // Starts at 1 so the first layout or measurement analyses the font; LoadRange sets it again
    // after each successful load.
    uint32_t analysisPending = 1;
    // current is the range of the last lookup, previous the one before; both index ranges, -1 when
    // empty.
    int32_t current = -1;  // the two-entry range cache
    int32_t previous = -1;
    GrFontDesc desc;
    FontEffects effects;
    // FontGlyph::rangeIndex and the range cache hold indices into this array, so ranges are
    // appended here and not reordered.
    Array<FontRange*> ranges{4};
    GrFont* prev = nullptr;
    GrFont* next = nullptr;
};

GrFont::~GrFont() {
    // Tables are not tied to their font: a font that goes frees them all.
    FntColorAgeTables(1);
    PoolRelease();
    (prev ? prev->next : s_fonts) = next;
    if (next)
        next->prev = prev;
    for (FontRange* range : ranges) {
        delete[] range->fileName;
        delete range;
    }
}

// --- glyph tables ---

void FntGlyphInsert(FontGlyphTable* table, const FontGlyph& glyph) {
    // Code 0 marks a free slot, so it cannot be stored.
    ASSERT(glyph.code != 0);
    Array<FontGlyph>& entries = table->entries;
    // The first insert allocates mask + 1 zeroed slots, making every slot free.
    if (entries.Empty()) {
        entries.Make(table->mask + 1);
        memset(entries.Data(), 0, sizeof(FontGlyph) * entries.Count());
    }
    const uint32_t slot = glyph.code & table->mask;
    uint32_t link = 0;
    // The occupant is copied to the end with its own link, so the chain stays intact and reads
    // newest first. Example: with mask 3 and 5 in slot 1, inserting 9 copies 5 to index 4 and
    // leaves 9 in slot 1 linking to 4. Appended indices are at least mask + 1, so link 0 never
    // names one.
    if (entries[slot].code) {
        // The older glyph moves behind the slots; the newest stays in front.
        link = entries.Count();
        entries.Add(entries[slot]);
    }
    FontGlyph& e = entries[slot];
    e = glyph;
    e.link = link;
}

FontGlyph* FntGlyphFind(FontGlyphTable* table, uint32_t code) {
    if (!code || table->entries.Empty())
        return nullptr;
    uint32_t index = code & table->mask;
    // Follows the chain from the code's slot until the code matches or a link of 0 ends it.
    for (;;) {
        FontGlyph& e = table->entries[index];
        if (e.code == code)
            return &e;
        if (!e.link)
            return nullptr;
        index = e.link;
    }
}

uint32_t FntGlyphParse(FontGlyph* glyph, const uint8_t* data, uint32_t offset, const uint8_t* limit,
                       uint32_t rangeIndex) {
    const uint32_t length = FntRleRecordLength(data + offset, limit);
    // offset and rangeIndex are written only for a whole record; a broken one leaves the glyph
    // untouched.
    if (length) {
        glyph->offset = offset;
        glyph->rangeIndex = rangeIndex;
    }
    return length;
}

ImgSize FntGlyphSize(const GrFont* font, const FontGlyph* glyph) {
    const uint8_t* limit = nullptr;
    // Only the reader's header is used; no pixels are decoded.
    const uint8_t* record = GrFontGlyphRecord(font, glyph, &limit);
    FntRle r;
    FntRleOpen(&r, record, limit);
    return {r.width, r.height};
}

// --- ranges ---

namespace {

// fileName, first, end and the table's mask stay, so a later LoadRange can rebuild the range.
void EmptyRange(FontRange* range) {
    range->data.Free();
    range->table.entries.Free();
}

// Parses the records from the data's start, one per code from the first:
// false when a record is broken or there are more than the range's codes.
bool ParseRecords(FontRange* range, uint32_t rangeIndex, uint32_t* records) {
    // Example: first 0x41 and end 0x44 allow three records; a fourth makes n reach codes, length
    // stays 0 and the parse fails. Fewer records than codes, even none, succeed and leave the
    // remaining codes without glyphs.
    const uint8_t* start = range->data.Data();
    const uint8_t* limit = start + range->data.Count();
    uint32_t codes = uint32_t(range->end - range->first);
    uint32_t offset = 0;
    uint32_t n = 0;
    for (; offset < range->data.Count(); ++n) {
        FontGlyph glyph{};
        const uint32_t length = n < codes ? FntGlyphParse(&glyph, start, offset, limit, rangeIndex) : 0;
        if (!length)
            return false;
        glyph.code = uint16_t(range->first + n);
        FntGlyphInsert(&range->table, glyph);
        offset += length;
    }
    *records = n;
    return true;
}

// Range files are content: a file that cannot be read or whose records do
// not fit it is a range that failed, logged once and never read again.
void LoadRange(GrFont* font, uint32_t index) {
    FontRange* range = font->ranges[index];
    // A failed range is never read again, so its log line appears once.
    if (range->state == kFontRangeFailed)
        return;
    bool loaded = false;
    if (HFile file = FileOpen(range->fileName, kFileRead, nullptr)) {
        uint32_t size = 0;
        if (const void* bytes = FileReadAll(file, &size)) {
            // The bytes are copied into the range so the file's buffer can be released right after
            // parsing.
            range->data.AddRange(static_cast<const uint8_t*>(bytes), size);
            uint32_t records = 0;
            loaded = ParseRecords(range, index, &records);
            FileFreeData(file, bytes);
        }
        HandleClose(file);
    }
    // An unopenable file, a failed read and a parse failure all end here; EmptyRange drops any
    // glyphs parsed before the break.
    if (!loaded) {
        LogPrintfA(2, "Failed to load font range 0x%x - 0x%x", range->first, range->end);
        EmptyRange(range);
        range->state = kFontRangeFailed;
        return;
    }
    range->state = kFontRangeLoaded;
    // New glyphs have no profiles yet and the histograms changed, so the next
    // GrFontAnalyseIfPending reruns Analyse.
    font->analysisPending = 1;
}

bool Covers(const FontRange* range, uint32_t code) { return code >= range->first && code < range->end; }

// The range's glyph of the code, loading and stamping the range first.
const FontGlyph* Search(GrFont* font, int32_t index, uint32_t code, uint32_t* loaded) {
    FontRange* range = font->ranges[uint32_t(index)];
    // Registered and Idle ranges are read here; *loaded is set only when this very call read the
    // range.
    if (range->state != kFontRangeLoaded && range->state != kFontRangeBuiltin) {
        LoadRange(font, uint32_t(index));
        if (range->state == kFontRangeLoaded && loaded)
            *loaded = 1;
    }
    // Stamped even for a failed range, which keeps no data to release.
    range->lastUse = s_frameClock;
    if (range->state == kFontRangeFailed)
        return nullptr;
    return FntGlyphFind(&range->table, code);
}

FontRange* NewRange(uint16_t first, uint16_t end, uint32_t state) {
    auto* range = new FontRange;
    range->state = state;
    range->first = first;
    range->end = end;
    range->lastUse = s_frameClock;
    return range;
}

// --- analysis ---

using Histogram = uint32_t[256];

// Returns the first value at which the running count passes percent of the total over from..to.
// Example: c[1] = 10, c[2] = 10, percent 50: target 10, value 1 leaves target 0, value 2 is
// returned.
uint32_t FntHistPercentile(const Histogram c, uint32_t from, uint32_t to, uint32_t percent) {
    ASSERT(from <= to && to < 256);
    uint32_t total = 0;
    for (uint32_t v = from; v <= to; ++v)
        total += c[v];
    if (!total)
        return from;
    // 100 times 42949672 still fits 32 bits; larger totals divide first to stay in range, rounding
    // the target down slightly.
    uint32_t target = total < 42949672u ? percent * total / 100 : percent * (total / 100);
    for (uint32_t v = from; v <= to; ++v) {
        if (target < c[v])
            return v;
        target -= c[v];
    }
    return to;
}

// The value of the highest count, the lowest such value on ties.
uint32_t FntHistPeak(const Histogram c, uint32_t from, uint32_t to) {
    // An all-zero span returns from.
    uint32_t best = from;
    for (uint32_t v = from; v <= to; ++v)
        if (c[v] > c[best])
            best = v;
    return best;
}

void ForEachRecord(const FontRange* range, void (*visit)(FntRle* reader, void* user), void* user) {
    const uint8_t* start = range->data.Data();
    const uint8_t* limit = start + range->data.Count();
    for (const uint8_t* at = start; at < limit;) {
        FntRle r;
        FntRleOpen(&r, at, limit);
        visit(&r, user);
        // Skipping the rest of the record, whatever visit consumed, leaves the reader at its end,
        // where the next record starts.
        FntRleSkip(&r, 0xFFFFFFFFu);
        ASSERT(!r.bad);  // checked when the range was read
        at = FntRleEnd(&r);
    }
}

// A range not loaded counts as an empty histogram.
void FntHistBuild(const FontRange* range, Histogram counts) {
    memset(counts, 0, sizeof(Histogram));
    if (range->state != kFontRangeLoaded && range->state != kFontRangeBuiltin)
        return;
    ForEachRecord(range, [](FntRle* r, void* user) {
        uint8_t value;
        uint32_t length;
        // Each run adds its length to its value's count, so counts are pixels per value over every
        // glyph of the range.
        while (FntRleNextRun(r, &value, &length))
            static_cast<uint32_t*>(user)[value] += length;
    }, counts);
}

bool IsLetter(uint32_t code) {
    return (code >= 0x41 && code <= 0x5A) || (code >= 0x61 && code <= 0x7A) || (code >= 0xC0 && code <= 0x17F);
}

void FntGlyphAnalyse(const GrFont* font, const FontRange* range, FontGlyph* glyph) {
    FntRle r;
    const uint8_t* limit = range->data.Data() + range->data.Count();
    FntRleOpen(&r, range->data.Data() + glyph->offset, limit);
    FontProfile& p = glyph->profile;
    // Non-letters get the full bitmap width in every band and no profile, so the pen treats them
    // as solid blocks.
    if (!IsLetter(glyph->code)) {
        for (int k = 0; k < 4; ++k) {
            p.left[k] = 0;
            p.width[k] = r.width;
        }
        p.hasProfile = 0;
        return;
    }
    uint32_t lo[4], hi[4];
    bool ink[4] = {};
    const uint32_t top = r.top, width = r.width;
    uint32_t index = 0;
    uint8_t value = 0;
    while (FntRleNextPixel(&r, &value)) {
        // Pixels arrive row by row, so the running index yields row and column.
        const uint32_t row = index / width, column = index % width;
        ++index;
        if (value < font->effects.profileThreshold)
            continue;
        // Rows below the cell belong to its last band.
        const uint32_t band = std::min(3u, (top + row) * 4 / font->desc.lineHeight);
        if (!ink[band]) {
            ink[band] = true;
            lo[band] = hi[band] = column;
        } else {
            lo[band] = std::min(lo[band], column);
            hi[band] = std::max(hi[band], column);
        }
    }
    for (int k = 0; k < 4; ++k) {
        // A band without ink keeps left and width 0, which the pen model skips.
        p.left[k] = ink[k] ? lo[k] : 0;
        p.width[k] = ink[k] ? hi[k] - lo[k] + 1 : 0;
    }
    p.hasProfile = 1;
}

void Analyse(GrFont* font) {
    FontEffects& e = font->effects;
    const uint32_t flags = e.analysisFlags;
    uint32_t t0 = e.t0, t1 = e.t1, u0 = e.u0, u1 = e.u1;
    if (flags & 0x0F) {
        if (flags & 0x04)
            u0 = 255;
        if (flags & 0x02)
            t1 = 0;
        if (flags & 0x08)
            u1 = 0;
        for (const FontRange* range : font->ranges) {
            Histogram counts;
            FntHistBuild(range, counts);
            if (flags & 0x04)
                u0 = std::min(u0, FntHistPeak(counts, FntHistPercentile(counts, 1, 254, 50), 254));
            // lo and hi bound the spans below and above the running u0; earlier ranges see a u0
            // not yet lowered by later ones.
            const uint32_t lo = u0 > 1 ? u0 - 1 : u0;
            const uint32_t hi = u0 < 255 ? u0 + 1 : u0;
            if (flags & 0x01)
                t0 = 0;
            if (flags & 0x02)
                t1 = std::max(t1, FntHistPercentile(counts, 1, lo, 90));
            if (flags & 0x08)
                u1 = std::max(u1, FntHistPercentile(counts, hi, 255, 95));
        }
    }
    // Without analysis (flags 0x30, t0 0, t1 255) this gives 127; t1 and u1 are then raised to at
    // least t0 and u0.
    e.profileThreshold = uint8_t((t0 + t1) / 2);
    e.t0 = uint8_t(t0);
    e.t1 = uint8_t(std::max(t1, t0));
    e.u0 = uint8_t(u0);
    e.u1 = uint8_t(std::max(u1, u0));
    // Profiles are recomputed for every entry, chained ones included; unloaded ranges have empty
    // tables.
    for (FontRange* range : font->ranges) {
        for (FontGlyph& glyph : range->table.entries)
            if (glyph.code)
                FntGlyphAnalyse(font, range, &glyph);
    }
    if (flags & 0x10)
        e.spacing = (font->desc.lineHeight + 23) / 24;
    if (flags & 0x20)
        e.spaceWidth = (font->desc.lineHeight + 3) / 4;
}

HGrFont NewHandle(GrFont* font) {
    ASSERT(PropIsInteractive());
    return HandleCreate(font, "HGrFont", kFontKey, nullptr, nullptr);
}

GrFont* NewFont(uint32_t analyse, GrFontDesc desc) {
    ASSERT(desc.lineHeight >= 1);
    FontEffects effects{};
    // analyse sets every flag; otherwise only spacing and space width are derived, and t0 0 and
    // t1, u0, u1 at 255 pass through Analyse unchanged.
    if (analyse) {
        effects.analysisFlags = 0xFFFFFFFFu;
    } else {
        effects.analysisFlags = 0x30;
        effects.t1 = effects.u0 = effects.u1 = 255;
    }
    return new GrFont(desc, effects);
}

}  // namespace

// --- fonts ---

GrFont* GrFontFromHandle(HGrFont handle) {
    auto* font = static_cast<GrFont*>(HandleGetObject(handle, kFontKey));
    ASSERT(font);
    return font;
}

GrFontDesc GrFontGetDesc(const GrFont* font) { return font->desc; }
const FontEffects* GrFontGetEffects(const GrFont* font) { return &font->effects; }
uint32_t GrFontIsAnalysisPending(const GrFont* font) { return font->analysisPending; }

void GrFontAnalyseIfPending(GrFont* font) {
    if (!font->analysisPending)
        return;
    // Cleared before Analyse, which loads nothing, so only a later LoadRange sets it again.
    font->analysisPending = 0;
    Analyse(font);
}

const FontGlyph* GrFontFindGlyph(GrFont* font, uint32_t code, uint32_t* loaded) {
    if (loaded)
        *loaded = 0;
    // Space is never looked up; callers lay it out as a blank.
    if (code == 32)
        return nullptr;
    // A cached range wins even when an earlier range also covers the code.
    if (font->current >= 0 && Covers(font->ranges[uint32_t(font->current)], code))
        return Search(font, font->current, code, loaded);
    // A hit on previous swaps the two, so the newest range sits in current.
    if (font->previous >= 0 && Covers(font->ranges[uint32_t(font->previous)], code)) {
        std::swap(font->current, font->previous);
        return Search(font, font->current, code, loaded);
    }
    // The first covering range in index order becomes current and the old current previous; an
    // uncovered code leaves the cache unchanged.
    for (uint32_t i = 0; i < font->ranges.Count(); ++i) {
        if (Covers(font->ranges[i], code)) {
            font->previous = font->current;
            font->current = int32_t(i);
            return Search(font, font->current, code, loaded);
        }
    }
    return nullptr;
}

const uint8_t* GrFontGlyphRecord(const GrFont* font, const FontGlyph* glyph, const uint8_t** limit) {
    // The pointers stay valid only while the range keeps its data, which GrFontReleaseIdleRanges
    // and the font's destruction free.
    const FontRange* range = font->ranges[glyph->rangeIndex];
    *limit = range->data.Data() + range->data.Count();
    return range->data.Data() + glyph->offset;
}

uint32_t GrFontGetRangeCount(const GrFont* font) { return font->ranges.Count(); }
uint32_t GrFontGetRangeState(const GrFont* font, uint32_t index) { return font->ranges[index]->state; }

void GrFontGetRangeCache(const GrFont* font, int32_t* current, int32_t* previous) {
    *current = font->current;
    *previous = font->previous;
}

void GrFontSetFrameClock(uint32_t ms) { s_frameClock = ms; }
uint32_t GrFontGetFrameClock() { return s_frameClock; }

HGrFont GrFontCreate(uint32_t analyse, GrFontDesc desc) {
    ASSERT(PropIsInteractive());
    return NewHandle(NewFont(analyse, desc));
}

HGrFont GrFontCreateBuiltin() {
    ASSERT(PropIsInteractive());
    const FntRleBuiltin& builtin = FntRleGetBuiltin();
    GrFont* font = NewFont(0, {builtin.maxGlyphWidth, builtin.lineHeight});
    // end starts at 0xFFFF so ParseRecords accepts as many records as the block holds, then is cut
    // to first + records.
    FontRange* range = NewRange(uint16_t(builtin.firstCode), 0xFFFF, kFontRangeBuiltin);
    range->data.AddRange(builtin.data, builtin.bytes);
    font->ranges.Add(range);
    uint32_t records = 0;
    const bool parsed = ParseRecords(range, 0, &records);
    ASSERT(parsed);  // the block is ours
    range->end = uint16_t(range->first + records);
    return NewHandle(font);
}

void GrFontAddRange(HGrFont handle, uint16_t first, uint16_t end, const wchar_t* fileName) {
    GrFont* font = GrFontFromHandle(handle);
    ASSERT(fileName && first >= 1 && first < end);
    FontRange* range = NewRange(first, end, kFontRangeRegistered);
    // The name is copied, so the caller's string need not outlive the call.
    const size_t length = wcslen(fileName);
    range->fileName = new wchar_t[length + 1];
    memcpy(range->fileName, fileName, (length + 1) * sizeof(wchar_t));
    // mask grows through 1, 3, 7, ... to the first value not below the code count, giving each
    // code of the range its own slot: 128 codes give 255.
    uint32_t mask = 1;
    while (mask < uint32_t(end - first))
        mask = mask * 2 + 1;
    range->table.mask = mask;
    font->ranges.Add(range);
    // The cache is cleared so the next lookups scan the ranges again.
    font->current = font->previous = -1;
}

GrFontDesc GrFontGetMetrics(HGrFont handle) {
    GrFont* font = static_cast<GrFont*>(HandleGetObject(handle, kFontKey));
    ASSERT(font);
    // A handle that does not resolve gives {0, 0}.
    if (!font)
        return {0, 0};
    return font->desc;
}

void GrFontReleaseIdleRanges() {
    for (GrFont* font = s_fonts; font; font = font->next) {
        for (FontRange* range : font->ranges) {
            // Unsigned subtraction keeps the age right across a clock wrap: lastUse 0xFFFFFF00 and
            // clock 1000 give 1256. Only Loaded ranges are released; an Idle range is read again
            // on its next Search.
            if (range->state == kFontRangeLoaded && s_frameClock - range->lastUse > kIdleMs) {
                EmptyRange(range);
                range->state = kFontRangeIdle;
            }
        }
    }
}

// --- the glyph page pool ---

GrTextureView* GrFontPoolAddPage(ImgSize cell, ImgBuffer image, ImgSize imageSize, ImgRect* rect) {
    if (!s_pool)
        return nullptr;
    // Sheets are tried oldest first; a new sheet is added only when every existing one refuses,
    // and the attempt in it is returned as it is.
    for (GrTexSheet* sheet : s_pool->sheets) {
        if (GrTextureView* view = GrTexSheetAllocImage(sheet, cell, image, IMG_FORMAT_ARGB_4444, imageSize, 1, rect))
            return view;
    }
    GrTexSheet* sheet = GrTexSheetCreate({256, 256}, IMG_FORMAT_ARGB_4444, kGrTexSingleLevel);
    s_pool->sheets.Add(sheet);
    return GrTexSheetAllocImage(sheet, cell, image, IMG_FORMAT_ARGB_4444, imageSize, 1, rect);
}

uint32_t GrFontPoolSheetCount() { return s_pool ? s_pool->sheets.Count() : 0; }
