/*
 * Applies the server's map messages to the character client context and tells the windows through
 * broadcasts. Each ChCliRecv handler checks its counts and ids against the client's limits, and on
 * failure refuses through ChCliRefuse (false) before any state changes. Otherwise it updates the
 * context from ChCliContextGet and broadcasts. The exploration grid comes either in one
 * ChCliExploreDecode call or as a download: ChCliRecvExploreBegin sizes a buffer,
 * ChCliRecvExploreData fills it and decodes once it is full, and ChCliRecvExplored marks single
 * cells. Locations build up over ChCliRecvLocation calls and go out together at
 * ChCliRecvLocations.
 */
#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"

using namespace ChCli;

namespace {

// Decoding splits the grid into bands of 16 whole rows. With width 64 a band is 1024 cells, or 32
// words. Rows below the last whole band are never decoded and stay unexplored.
constexpr uint32_t kBandRows = 16;  // rows of the grid per compressed block
// A byte of 255 adds 255 and lets the next byte add on, so the bytes 255, 255, 3 read as 513.
constexpr uint32_t kLongRun = 255;  // a run-length byte that continues the length


// Indices into the context's five mapBits arrays. ChCliRecvMapBit takes a pair as first and first
// + 1, so each pair's two members must stay adjacent in this order.
enum : uint32_t { kSetA1, kSetA2, kSetB1, kSetB2, kSetExtra };

// Grows the word array to hold words words and zeroes only the new ones; a smaller request leaves
// the array as it is, never shrinking it.
void GrowZero(Array<uint32_t>* bits, uint32_t words) {
    if (words <= bits->count)
        return;
    const uint32_t old = bits->count;
    bits->Grow(words - old);
    MemZero(bits->data + old, (words - old) * sizeof(uint32_t));
}

// For bit 70 the array grows to 3 words and bit 6 of word 2 is set.
void SetBit(Array<uint32_t>* bits, uint32_t bit) {
    GrowZero(bits, bit / 32 + 1);
    bits->data[bit / 32] |= 1u << (bit % 32);
}

// Clears only where the bit's word exists; a word array keeps no trailing
// zero words.
void ClearBit(Array<uint32_t>* bits, uint32_t bit) {
    const uint32_t word = bit / 32;
    if (word >= bits->count)
        return;
    bits->data[word] &= ~(1u << (bit % 32));
    // Trims the trailing zero words. Clearing bit 70 when it is the only bit set leaves a count of
    // 0.
    uint32_t count = bits->count;
    while (count && !bits->data[count - 1])
        --count;
    bits->SetCount(count);
}

// Zeroing every field sets count and received to 0, so ChCliRecvExploreData refuses data until a
// new begin.
void FreeDownload(ChCliContext* c) {
    MemFree(c->exploreDownload.data);
    c->exploreDownload = {};
}

// The grid words of a width × height grid, or false (logged for caller)
// when it is not one the client takes.
bool GridWords(uint32_t width, uint32_t height, const char* function, uint32_t* words) {
    if (width % 32)
        return ChCliRefuse(function, "grid width %u is not a multiple of 32", width);
    // The 64-bit product keeps width × height from wrapping before the limit check. As width is a
    // multiple of 32, cells / 32 is exact: 64 × 48 is 3072 cells, or 96 words.
    const uint64_t cells = uint64_t(width) * height;
    if (cells / 32 > kChCliExploreWordsMax)
        return ChCliRefuse(function, "grid of %u x %u cells is larger than %u words", width, height,
                           kChCliExploreWordsMax);
    *words = uint32_t(cells / 32);
    return true;
}

// Writes cells of one band, bit 0 of a word first; a word is stored once
// its 32 cells are in, and nothing is written past the band's last word.
struct BandWriter {
    uint32_t* grid;
    // word is the next word to store; end is one past the band's last word.
    uint32_t word;
    uint32_t end;
    // pending gathers the bits of a partly filled word; filled counts its cells so far.
    uint32_t pending = 0;
    uint32_t filled = 0;

    bool Full() const { return word >= end; }
    // Takes cells until n runs out or the band is full; cells beyond the band's end are dropped.
    void Put(bool explored, uint32_t n) {
        while (n && !Full()) {
            // Whole words of one value go at once.
            if (!filled && n >= 32) {
                grid[word++] = explored ? ~0u : 0u;
                n -= 32;
                continue;
            }
            if (explored)
                pending |= 1u << filled;
            --n;
            if (++filled == 32) {
                grid[word++] = pending;
                pending = 0;
                filled = 0;
            }
        }
    }
};

}  // namespace

// ---- Map bit sets ---------------------------------------------------------

bool ChCliRecvMapBits(const uint32_t counts[kChCliMapBitSets], const uint32_t* const words[kChCliMapBitSets]) {
    ASSERT(counts && words);
    // Every count is checked before any set changes, so a refused message leaves all five sets as
    // they were.
    for (uint32_t i = 0; i < kChCliMapBitSets; ++i) {
        if (counts[i] > kChCliMapBitWordsMax)
            return ChCliRefuse("ChCliRecvMapBits", "set %u has %u words, at most %u", i, counts[i],
                               kChCliMapBitWordsMax);
    }
    ChCliContext* c = ChCliContextGet();
    for (uint32_t i = 0; i < kChCliMapBitSets; ++i) {
        ASSERT(words[i] || !counts[i]);
        // Each set is replaced whole by counts[i] × 4 bytes of words.
        ArrayBitsAssignBytes(&c->mapBits[i], words[i], counts[i] * 4);
    }
    FrBroadcast(kChCliEventMapBits);
    return true;
}

bool ChCliRecvMapBit(uint32_t mapId, uint32_t flags) {
    if (mapId > kChCliMapIdMax)
        return ChCliRefuse("ChCliRecvMapBit", "map id %u above %u", mapId, kChCliMapIdMax);
    ChCliContext* c = ChCliContextGet();
    // The pair-B flag picks sets B1 and B2, otherwise A1 and A2. kChCliMapBitSet decides the first
    // set's bit and kChCliMapBitSecond the second's: a flag that is on sets the bit, one that is
    // off clears it. For example, pair B with only the second flag clears mapId in B1 and sets it
    // in B2.
    const uint32_t first = (flags & kChCliMapBitPairB) ? kSetB1 : kSetA1;
    Array<uint32_t>* pair[2] = {&c->mapBits[first], &c->mapBits[first + 1]};
    const uint32_t setFlags[2] = {kChCliMapBitSet, kChCliMapBitSecond};
    for (uint32_t i = 0; i < 2; ++i) {
        if (flags & setFlags[i])
            SetBit(pair[i], mapId);
        else
            ClearBit(pair[i], mapId);
    }
    FrBroadcast(kChCliEventMapBits);
    return true;
}

bool ChCliRecvExtraMapBit(uint32_t mapId, uint32_t value) {
    if (mapId > kChCliMapIdMax)
        return ChCliRefuse("ChCliRecvExtraMapBit", "map id %u above %u", mapId, kChCliMapIdMax);
    // The extra set is only ever set here; value reaches only the event.
    SetBit(&ChCliContextGet()->mapBits[kSetExtra], mapId);
    const ChCliExtraMapBitEvent event = {mapId, value};
    FrBroadcast(kChCliEventExtraMapBit, &event);
    return true;
}

// ---- The exploration grid -------------------------------------------------

bool ChCliExploreDecode(uint32_t width, uint32_t height, const uint8_t* data, uint32_t size) {
    ASSERT(data || !size);
    uint32_t words = 0;
    if (!GridWords(width, height, "ChCliExploreDecode", &words))
        return false;
    ChCliContext* c = ChCliContextGet();
    // Clear followed by GrowZero leaves exactly words zeroed words, so every cell that no block
    // reaches stays unexplored.
    c->explored.Clear();
    GrowZero(&c->explored, words);
    c->exploredWidth = width;
    c->exploredHeight = height;
    const uint32_t bands = height / kBandRows;
    const uint64_t bandCells = uint64_t(width) * kBandRows;
    uint32_t pos = 0;
    // Each block is a two-byte little-endian length followed by run bytes. Decoding stops when
    // fewer than 2 bytes remain or the bands run out.
    for (uint32_t band = 0; band < bands && size - pos >= 2; ++band) {
        const uint32_t length = data[pos] | uint32_t(data[pos + 1]) << 8;
        // A length that reaches past the data is cut at size. Comparing against size - pos - 2
        // keeps pos + 2 + length from wrapping.
        const uint32_t end = size - pos - 2 < length ? size : pos + 2 + length;
        // With width 32 a band holds 16 words, so band 1 writes words 16 to 31.
        BandWriter writer{c->explored.data, uint32_t(bandCells * band / 32), uint32_t(bandCells * (band + 1) / 32)};
        // Runs alternate between unexplored and explored, unexplored first.
        bool explored = false;
        bool firstRun = true;
        for (uint32_t p = pos + 2; p < end && !writer.Full();) {
            uint32_t run = 0;
            uint8_t byte;
            // The bytes 3, 0, 255, 4 give 3 unexplored cells, then 1 explored (0 + 1), then 260
            // unexplored (255 + 4 + 1).
            do {
                byte = data[p++];
                run += byte;
            } while (byte == kLongRun && p < end);
            // Only the first run of a block may be empty.
            if (!firstRun)
                ++run;
            firstRun = false;
            writer.Put(explored, run);
            explored = !explored;
        }
        // The next block starts after this one's declared length, so run bytes left over when the
        // band filled are skipped.
        pos = end;
    }
    // Data that ends early still succeeds; the cells it leaves out stay unexplored.
    return true;
}

bool ChCliRecvExploreBegin(uint32_t width, uint32_t height, uint32_t totalBytes) {
    static const char kFn[] = "ChCliRecvExploreBegin";
    uint32_t words = 0;
    if (!GridWords(width, height, kFn, &words))
        return false;
    if (totalBytes > kChCliExploreBytesMax)
        return ChCliRefuse(kFn, "download of %u bytes, at most %u", totalBytes, kChCliExploreBytesMax);
    ChCliContext* c = ChCliContextGet();
    FreeDownload(c);
    // A download of zero bytes decodes at once to an all-unexplored grid of that size, with no
    // buffer.
    if (!totalBytes)
        return ChCliExploreDecode(width, height, nullptr, 0);
    c->exploreDownload.data = static_cast<uint8_t*>(MEM_ALLOC(totalBytes, 0));
    // Both capacity and count hold totalBytes; received counts the bytes copied so far.
    c->exploreDownload.capacity = c->exploreDownload.count = totalBytes;
    c->exploreDownload.width = width;
    c->exploreDownload.height = height;
    c->exploreDownload.received = 0;
    return true;
}

bool ChCliRecvExploreData(uint32_t count, const uint32_t* words) {
    static const char kFn[] = "ChCliRecvExploreData";
    if (count > kChCliExploreDataWordsMax)
        return ChCliRefuse(kFn, "%u words, at most %u", count, kChCliExploreDataWordsMax);
    ASSERT(words || !count);
    ChCliContext* c = ChCliContextGet();
    auto& d = c->exploreDownload;
    // With no download begun, or after one finished, count and received are both 0, so any data is
    // refused.
    if (d.received >= d.count)
        return ChCliRefuse(kFn, "data after the download is complete");
    // Only the missing bytes are taken. With 10 bytes in total and 8 received, a 1-word message
    // copies 2 bytes and completes the download.
    const uint32_t bytes = count * 4 < d.count - d.received ? count * 4 : d.count - d.received;
    MemCopy(d.data + d.received, words, bytes);
    d.received += bytes;
    if (d.received < d.count)
        return true;
    // The buffer is freed whether or not decoding succeeds, so the next download needs a new
    // begin.
    const bool decoded = ChCliExploreDecode(d.width, d.height, d.data, d.count);
    FreeDownload(c);
    return decoded;
}

bool ChCliRecvExplored(uint32_t x, uint32_t y) {
    static const char kFn[] = "ChCliRecvExplored";
    ChCliContext* c = ChCliContextGet();
    // A cell report that comes before any grid is accepted and changes nothing.
    if (!c->explored.count)
        return true;
    const uint64_t width = c->exploredWidth, height = c->exploredHeight;
    // A run of up to three cells around x in up to three rows around y, each
    // inside the grid; the server's cell may lie at most one past its edge.
    const uint64_t x0 = x ? x - 1 : 0;
    const uint64_t right = uint64_t(x) + 2 < width ? uint64_t(x) + 2 : width;
    // The third row is clamped to the last row. At y = 0 the rows are 0, 0, 1; repeating a row is
    // harmless because bits are ORed in.
    const uint64_t rows[3] = {y ? y - 1 : 0u, y, uint64_t(y) + 1 < height - 1 ? uint64_t(y) + 1 : height - 1};
    // x = width marks only the last column (x0 = width - 1, right = width). x beyond that, or y at
    // or past height, is refused. For x = 5 in width 64, columns 4 to 6 are marked.
    if (right <= x0 || rows[1] >= height)
        return ChCliRefuse(kFn, "cell (%u, %u) outside the %u x %u grid", x, y, c->exploredWidth,
                           c->exploredHeight);
    const uint64_t count = right - x0;
    for (uint64_t row : rows) {
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t cell = row * width + x0 + i;
            c->explored.data[cell / 32] |= 1u << (cell % 32);
        }
    }
    FrBroadcast(kChCliEventExplored);
    return true;
}

// ---- Markers, focus, compass and locations --------------------------------

namespace {

// A slot counts only when its number field equals its index; a number past the table gives null.
CMapMarker* PresentMarker(ChCliContext* c, uint32_t number) {
    if (number >= c->markers.count || c->markers.data[number].number != number)
        return nullptr;
    return &c->markers.data[number];
}

}  // namespace

bool ChCliRecvMarker(uint32_t number, float x, float y, uint32_t plane, uint32_t state, uint32_t valueA,
                     uint32_t valueB, const wchar_t* label) {
    ASSERT(label);
    // The compass shows the label in its tooltip as an encoded string: an
    // empty one is none, a text that is not one is refused before the
    // table grows.
    if (label[0] && !TextIsValid(reinterpret_cast<const uint16_t*>(label)))
        return ChCliRefuse("ChCliRecvMarker", "marker %u: the label is not a valid encoded string", number);
    // ChCliMarkerAt grows the table to number + 1 when needed, adding empty slots up to a far-off
    // number.
    CMapMarker* m = ChCliMarkerAt(ChCliContextGet(), number, "ChCliRecvMarker");
    if (!m)
        return false;
    m->number = number;
    m->x = x;
    m->y = y;
    m->plane = plane;
    // Every field is overwritten, and reserved is always 0.
    m->reserved = 0;
    m->state = state;
    m->valueA = valueA;
    m->valueB = valueB;
    ChCliStrSet(&m->label, label);
    FrBroadcast(kChCliEventMarker, number);
    return true;
}

// An unknown marker is accepted with no change or broadcast; the state and value handlers do the
// same.
bool ChCliRecvMarkerRemove(uint32_t number) {
    if (CMapMarker* m = PresentMarker(ChCliContextGet(), number)) {
        // The label is freed before the record is zeroed, because zeroing drops the pointer.
        ChCliStrFree(&m->label);
        MemZero(m, sizeof *m);
        FrBroadcast(kChCliEventMarker, number);
    }
    return true;
}

bool ChCliRecvMarkerState(uint32_t number, uint32_t state) {
    if (CMapMarker* m = PresentMarker(ChCliContextGet(), number)) {
        m->state = state;
        FrBroadcast(kChCliEventMarker, number);
    }
    return true;
}

bool ChCliRecvMarkerValue(uint32_t number, uint32_t valueB) {
    if (CMapMarker* m = PresentMarker(ChCliContextGet(), number)) {
        m->valueB = valueB;
        FrBroadcast(kChCliEventMarker, number);
    }
    return true;
}

bool ChCliRecvMapFocus(float x, float y, uint32_t plane) {
    ChCliContext* c = ChCliContextGet();
    // ChCliSetFocus remembers a previous target. The event carries the values as the context
    // stored them, not the arguments.
    ChCliSetFocus(c, x, y, plane);
    const ChCliMapFocusEvent event = {c->focus[0], c->focus[1], c->focusWords[0], c->focusWords[1]};
    FrBroadcast(kChCliEventMapFocus, &event);
    return true;
}

bool ChCliRecvCompassPath(uint32_t value16, uint32_t value, uint32_t count, const int32_t* points) {
    // The point count is checked before any event; the points go out as given.
    if (count > kChCliCompassPointsMax)
        return ChCliRefuse("ChCliRecvCompassPath", "%u points, at most %u", count, kChCliCompassPointsMax);
    ASSERT(points || !count);
    const ChCliCompassPathEvent event = {value16, value, count, points};
    FrBroadcast(kChCliEventCompassPath, &event);
    return true;
}

bool ChCliRecvCompassPing(int32_t x, int32_t y, uint32_t value) {
    const ChCliCompassPingEvent event = {x, y, value};
    FrBroadcast(kChCliEventCompassPing, &event);
    return true;
}

bool ChCliRecvLocation(uint32_t kind, uint32_t first, uint32_t second, uint32_t third) {
    ChCliContext* c = ChCliContextGet();
    // Entries build up until ChCliRecvLocations sends them; once the limit is reached, each new
    // one is refused.
    if (c->locations.count >= kChCliLocationMax)
        return ChCliRefuse("ChCliRecvLocation", "the location list holds %u entries already", kChCliLocationMax);
    c->locations.Add({{kind, first, second, third}});
    return true;
}

bool ChCliRecvLocations(uint32_t value, const wchar_t* text) {
    ASSERT(text);
    ChCliContext* c = ChCliContextGet();
    const uint32_t count = c->locations.count;
    // The event passes the entries as 4-word groups laid end to end, or null when the list is
    // empty.
    const ChCliLocationsEvent event = {text, count, count ? c->locations.data[0].words : nullptr, value};
    FrBroadcast(kChCliEventLocations, &event);
    // The list is freed only after the broadcast, because the event points into it; the next
    // location starts a new list.
    c->locations.Free();
    return true;
}

bool ChCliRecvLocationTag(const uint32_t f[5]) {
    ASSERT(f);
    // The one item is 4, f[2], f[4], f[3]. When f[2] and f[4] are both 0, the event carries no
    // item and a null pointer. For f = {5, 6, 0, 9, 0}, the event has no item and ends with 6 & 3
    // = 2 and 5 & 3 = 1.
    const uint32_t item[4] = {4, f[2], f[4], f[3]};
    const bool none = !f[2] && !f[4];
    const ChCliLocationTagEvent event = {{0, none ? 0u : 1u, none ? nullptr : item}, f[1] & 3, f[0] & 3};
    FrBroadcast(kChCliEventLocationTag, &event);
    return true;
}
