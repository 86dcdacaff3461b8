/*
 * Tests the client's map handling by calling each ChCli receive or decode entry point and then
 * checking the context state (map bit sets, explored grid, markers) and the notices it raised. The
 * fixture captures notices for nine map-related event codes, and Decode turns each one into a line
 * of the form "event <code>" plus its formatted payload. ChCliHeard::Take drains these lines.
 * Refusals are checked by counting a log line with LogWatch and by asserting that state and heard
 * lines did not change. Steps within a test run in order and build on one another; the download
 * test, for example, reuses the grid its first calls decoded.
 */
#include "ChCliNoticeTestSupport.h"
#include "TextApi.h"
#include <functional>

// Map bit sets, the exploration grid (download, decode and marking),
// markers, focus, compass and the location list.

namespace {

using Lines = std::vector<std::string>;
using Notices = ChCliNotices;
using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

// Markers' labels are encoded strings: a string id of the tables.
const wchar_t* Label() {
    // Held in a function-local static so every call returns the same pointer, which lets tests
    // compare a stored marker label with EXPECT_STREQ.
    static const std::wstring label = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    return label.c_str();
}

// Formats a notice's payload as the text after "event <code>". The payload is a pointer-sized
// value that each case reads in its own way.
std::string Decode(uint32_t code, uintptr_t payload) {
    auto words = reinterpret_cast<const uint32_t*>(payload);
    switch (code) {
    case kChCliEventExplored.code:
    case kChCliEventMapBits.code:
        // These notices carry nothing printed, so their lines are just "event 100000c5" and
        // similar.
        return "";
    case kChCliEventMarker.code:
        // The payload is the marker number itself, not a pointer, so marker 3 yields "event
        // 1000008f 3".
        return " " + std::to_string(payload);
    case kChCliEventExtraMapBit.code:
        return Notices::Words(words, 2);
    case kChCliEventMapFocus.code: {
        float xy[2];
        // The first two words are floats, copied out rather than read through a cast pointer. The
        // next two words print as integers, which gives "1.5 -2 3 0".
        memcpy(xy, words, sizeof xy);
        return " " + Notices::Float(xy[0]) + " " + Notices::Float(xy[1]) + Notices::Words(words + 2, 2);
    }
    case kChCliEventCompassPath.code: {
        auto* e = reinterpret_cast<const ChCliCompassPathEvent*>(payload);
        std::string out = " " + std::to_string(e->value16) + " " + std::to_string(e->value) + " " +
                          std::to_string(e->count);
        // points holds count (x, y) pairs, hence count * 2 values: count 2 with {-1, 2, 300, -400}
        // prints "7 8 2 -1 2 300 -400".
        for (uint32_t i = 0; i < e->count * 2; ++i)
            out += " " + std::to_string(e->points[i]);
        return out;
    }
    case kChCliEventCompassPing.code: {
        auto* p = reinterpret_cast<const int32_t*>(payload);
        // The third value is printed unsigned, the first two signed: "-5 6 9".
        return " " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(uint32_t(p[2]));
    }
    case kChCliEventLocations.code: {
        auto* e = reinterpret_cast<const ChCliLocationsEvent*>(payload);
        // Each location takes four words. The expected lines show that an empty list prints as
        // "null".
        return " " + ChCliHeard::Narrow(e->text) + " " + std::to_string(e->count) +
               Notices::Words(e->entries, e->count * 4) + " " + std::to_string(e->value);
    }
    case kChCliEventLocationTag.code: {
        auto* e = reinterpret_cast<const ChCliLocationTagEvent*>(payload);
        // The order is zero, count, four item words, then f2 before f1.
        return " " + std::to_string(e->notice.zero) + " " + std::to_string(e->notice.count) +
               Notices::Words(e->notice.item, 4) + " " + std::to_string(e->f2) + " " + std::to_string(e->f1);
    }
    }
    // Only reached for a code outside the list passed to Notices::Start.
    return " ?";
}

class ChCliMapTest : public ChCliTest {
protected:
    void SetUp() override {
        ChCliTest::SetUp();
        // Only these codes are captured, so notices with any other code never show up in
        // ChCliHeard::Take.
        Notices::Start({kChCliEventExplored.code, kChCliEventMarker.code, kChCliEventCompassPath.code, kChCliEventCompassPing.code,
                        kChCliEventMapFocus.code, kChCliEventExtraMapBit.code, kChCliEventMapBits.code, kChCliEventLocations.code,
                        kChCliEventLocationTag.code},
                       Decode);
    }
    void TearDown() override {
        // Capture stops before the base teardown, so no late notice reaches a stopped decoder.
        Notices::Stop();
        ChCliTest::TearDown();
    }

    // Copies set index into a vector so EXPECT_EQ can compare it and print both sides.
    static Words Set(uint32_t index) {
        const Array<uint32_t>& bits = Context()->mapBits[index];
        return Words(bits.begin(), bits.end());
    }
    static void Assign(uint32_t index, const Words& words) {
        // The length is passed in bytes, four per word.
        ArrayBitsAssignBytes(&Context()->mapBits[index], words.data(), uint32_t(words.size() * 4));
    }
    static Words Grid() { return Words(Context()->explored.begin(), Context()->explored.end()); }
    // count words, all zero but those given.
    static Words Sparse(uint32_t count, std::initializer_list<std::pair<uint32_t, uint32_t>> set) {
        // Example: Sparse(16, {{0, 0x3F}}) is sixteen zero words except word 0, which is 0x3F.
        Words words(count, 0);
        for (auto [at, value] : set)
            words[at] = value;
        return words;
    }
};

}  // namespace

// 0x96: pair B with flags bit 2, else pair A; bit 0 sets (or clears) the map's
// bit in the pair's first set, bit 1 in its second. A clear touches only an
// existing word and trims trailing zero words.
TEST_F(ChCliMapTest, MapBitSetsAndClearsInThePair) {
    // Sets 0 and 1 form pair A, sets 2 and 3 pair B.
    enum { A1, A2, B1, B2 };
    // Map 40 is bit 8 of word 1 (40 = 32 + 8), hence {0, 1u << 8}. Flags 5 sets bits 2 and 0: pair
    // B, first set on, second off.
    static const struct {
        const char* name;
        Words before[4];
        uint32_t map, flags;
        Words after[4];
    } kCases[] = {
        {"pair A, both set", {{}, {}, {}, {}}, 40, 3, {{0, 1u << 8}, {0, 1u << 8}, {}, {}}},
        {"pair B, first set, second cleared", {{}, {}, {}, {0, 1u << 8}}, 40, 5, {{}, {}, {0, 1u << 8}, {}}},
        {"clearing the only bit of the last word empties the set", {{0, 1u << 8}, {}, {}, {}}, 40, 0,
         {{}, {}, {}, {}}},
        {"clearing keeps the words before a non-zero one", {{1, 1u << 8}, {}, {}, {}}, 40, 0, {{1}, {}, {}, {}}},
        {"clearing in a middle word keeps the count", {{1u << 3, 1}, {}, {}, {}}, 3, 0, {{0, 1}, {}, {}, {}}},
        {"clearing a bit beyond the words does nothing", {{1}, {7}, {}, {}}, 100, 0, {{1}, {7}, {}, {}}},
        {"pair B second set only", {{1}, {}, {}, {}}, 0, 6, {{1}, {}, {}, {1}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Every set is reassigned per case so one case's bits never leak into the next.
        for (uint32_t i = 0; i < 4; ++i)
            Assign(i, k.before[i]);
        // Drains earlier lines so the check below sees only this call's notice.
        ChCliHeard::Take();
        EXPECT_TRUE(ChCliRecvMapBit(k.map, k.flags));
        EXPECT_EQ((Lines{"event 100000c5"}), ChCliHeard::Take());
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(k.after[i], Set(i)) << "set " << i;
    }
    LogWatch log;
    // Map id 0x10000 (65536) is refused with no notice.
    EXPECT_FALSE(ChCliRecvMapBit(0x10000, 1));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvMapBit(): map id 65536"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// 0x95 replaces all five sets (trimmed); 0x9a sets a bit in the extra set.
TEST_F(ChCliMapTest, MapBitsArrive) {
    const Words words[5] = {{1, 0}, {}, {0, 2}, {3}, {0, 0, 4}};
    const uint32_t counts[5] = {2, 0, 2, 1, 3};
    // The empty set is passed with count 0 and a null pointer.
    const uint32_t* data[5] = {words[0].data(), nullptr, words[2].data(), words[3].data(), words[4].data()};
    EXPECT_TRUE(ChCliRecvMapBits(counts, data));
    EXPECT_EQ((Lines{"event 100000c5"}), ChCliHeard::Take());
    // Set 0's {1, 0} loses its trailing zero word, while set 4's leading zeros stay.
    const Words kept[5] = {{1}, {}, {0, 2}, {3}, {0, 0, 4}};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(kept[i], Set(i)) << "set " << i;

    // Bit 33 is bit 1 of word 1 in set 4, so {0, 0, 4} becomes {0, 2, 4}.
    EXPECT_TRUE(ChCliRecvExtraMapBit(33, 9));
    EXPECT_EQ((Lines{"event 100000c0 33 9"}), ChCliHeard::Take());
    EXPECT_EQ((Words{0, 2, 4}), Set(4));

    // A set longer than a message carries is refused; nothing changes.
    LogWatch log;
    // The log's "33 words" is kChCliMapBitWordsMax + 1.
    const Words big(kChCliMapBitWordsMax + 1, 1);
    const uint32_t tooMany[5] = {0, 0, 0, kChCliMapBitWordsMax + 1, 0};
    const uint32_t* bigData[5] = {nullptr, nullptr, nullptr, big.data(), nullptr};
    EXPECT_FALSE(ChCliRecvMapBits(tooMany, bigData));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvMapBits(): set 3 has 33 words"));
    // Sets 0 and 3 keep their earlier values, showing that the refused message changed nothing.
    EXPECT_EQ((Words{1}), Set(0));
    EXPECT_EQ((Words{3}), Set(3));
}

// The compressed grid: one block per band of 16 rows, runs alternating
// unexplored and explored, a length continued by 255, every run but a
// block's first one longer by 1; only whole words are stored.
TEST_F(ChCliMapTest, ExplorationDecode) {
    // In the cases, the first two bytes give the block's byte count, low byte first. Example {3,
    // 0, 0x00, 0x05, 25}: the first run is 0 unexplored, then 5 + 1 = 6 explored, then 25 + 1 = 26
    // unexplored. That makes 32 cells, so word 0 is 0x3F. In the third case, 255 + 3 = 258
    // unexplored, 1 explored, 29 unexplored: cell 258 is bit 2 of word 8.
    static const struct {
        const char* name;
        uint32_t width, height;
        Bytes data;
        Words grid;
    } kCases[] = {
        {"empty first run, then 6 explored cells in a word never filled", 32, 16, {2, 0, 0x00, 0x05},
         Words(16, 0)},
        {"empty first run, 6 explored cells, a word filled by the rest", 32, 16, {3, 0, 0x00, 0x05, 25},
         Sparse(16, {{0, 0x3F}})},
        {"255 then 3 reads 258 as the first run", 32, 16, {4, 0, 255, 3, 0, 28}, Sparse(16, {{8, 1u << 2}})},
        {"255 then 3 after the first run reads 259", 32, 16, {5, 0, 0, 255, 3, 30, 0},
         Sparse(16, {{0, ~0u}, {1, ~0u}, {2, ~0u}, {3, ~0u}, {4, ~0u}, {5, ~0u}, {6, ~0u}, {7, ~0u}, {8, 7}})},
        {"one block per band", 32, 32, {2, 0, 0, 31, 2, 0, 31, 31},
         Sparse(32, {{0, ~0u}, {16, 1u << 31}})},
        {"a block ends at the end of the data", 32, 16, {40, 0, 0, 31}, Sparse(16, {{0, ~0u}})},
        {"cells beyond the band's last word are dropped", 32, 32, {4, 0, 0, 255, 255, 10},
         Sparse(32, {{0, ~0u}, {1, ~0u}, {2, ~0u}, {3, ~0u}, {4, ~0u}, {5, ~0u}, {6, ~0u}, {7, ~0u}, {8, ~0u},
                     {9, ~0u}, {10, ~0u}, {11, ~0u}, {12, ~0u}, {13, ~0u}, {14, ~0u}, {15, ~0u}})},
        {"fewer than 2 bytes", 64, 16, {5}, Words(32, 0)},
        {"no bands for fewer than 16 rows", 32, 8, {2, 0, 0, 31}, Words(8, 0)},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Decode reports success even when the data is short or no whole band fits.
        EXPECT_TRUE(ChCliExploreDecode(k.width, k.height, k.data.data(), uint32_t(k.data.size())));
        EXPECT_EQ(k.grid, Grid());
        // The dimensions are recorded even when nothing was decoded.
        EXPECT_EQ(k.width, Context()->exploredWidth);
        EXPECT_EQ(k.height, Context()->exploredHeight);
    }
}

// The download: 0x8b announces the grid and the byte total, 0x8a appends
// (clipped to what is still expected) and decodes when all is in; a total
// of 0 decodes at once. Bad sizes and late data are refused with a line.
TEST_F(ChCliMapTest, ExplorationDownload) {
    // A total of 0 decodes at once: 64 cells per row is two words, times 16 rows, giving 32 zero
    // words.
    EXPECT_TRUE(ChCliRecvExploreBegin(64, 16, 0));
    EXPECT_EQ(Words(32, 0), Grid());
    EXPECT_EQ(64u, Context()->exploredWidth);

    // Block {2, 0, 0, 63}: the band's first 64 cells explored.
    EXPECT_TRUE(ChCliRecvExploreBegin(64, 16, 6));
    EXPECT_EQ(Words(32, 0), Grid()) << "the old grid stays until the download is complete";
    const Words second = {0xFFFF0000u, 0xFFFFFFFFu};
    // Bytes 2, 0, 0, 63, then 0, 0 of eight bytes clipped to the two still expected.
    const uint32_t head = 2 | 0 << 8 | 0 << 16 | 63u << 24;
    EXPECT_TRUE(ChCliRecvExploreData(1, &head));
    // Six bytes are expected and four have arrived, so only two of these eight bytes are taken,
    // completing the download.
    EXPECT_TRUE(ChCliRecvExploreData(2, second.data()));
    EXPECT_EQ(Sparse(32, {{0, ~0u}, {1, ~0u}}), Grid());
    // Once decoded, the buffer is released and the received count returns to 0.
    EXPECT_EQ(nullptr, Context()->exploreDownload.data);
    EXPECT_EQ(0u, Context()->exploreDownload.received);

    static const struct {
        const char* name;
        std::function<bool()> run;
        const wchar_t* line;
    } kRefused[] = {
        {"data after the download", [] { return ChCliRecvExploreData(1, std::vector<uint32_t>{7}.data()); },
         L"ChCliApi: ChCliRecvExploreData(): data after the download is complete"},
        {"a width not a multiple of 32", [] { return ChCliRecvExploreBegin(33, 16, 4); },
         L"ChCliApi: ChCliRecvExploreBegin(): grid width 33 is not a multiple of 32"},
        {"a grid past the bound", [] { return ChCliRecvExploreBegin(0x10000, 0x10000, 4); },
         L"ChCliApi: ChCliRecvExploreBegin(): grid of 65536 x 65536 cells is larger than"},
        {"a download past the bound", [] { return ChCliRecvExploreBegin(64, 16, kChCliExploreBytesMax + 1); },
         L"ChCliApi: ChCliRecvExploreBegin(): download of"},
        {"a decode of a width not a multiple of 32", [] { return ChCliExploreDecode(48, 16, nullptr, 0); },
         L"ChCliApi: ChCliExploreDecode(): grid width 48"},
        {"more words than a message carries", [] {
             // kChCliExploreDataWordsMax + 1 words, which the log reports as 65.
             const Words words(kChCliExploreDataWordsMax + 1, 0);
             return ChCliRecvExploreData(uint32_t(words.size()), words.data());
         },
         L"ChCliApi: ChCliRecvExploreData(): 65 words"},
    };
    for (const auto& k : kRefused) {
        SCOPED_TRACE(k.name);
        LogWatch log;
        EXPECT_FALSE(k.run());
        EXPECT_EQ(1, log.Count(k.line));
        // Each refusal leaves the decoded grid and its size as they were.
        EXPECT_EQ(Sparse(32, {{0, ~0u}, {1, ~0u}}), Grid());
        EXPECT_EQ(64u, Context()->exploredWidth);
        EXPECT_EQ(16u, Context()->exploredHeight);
    }
    // The grid describes the character's progress, not the map.
    ChCliContextReset();
    // The reset keeps the explored grid.
    EXPECT_EQ(Sparse(32, {{0, ~0u}, {1, ~0u}}), Grid());
}

// 0x8c marks the cells around (x, y) in the rows around y, clipped to the
// grid; a cell farther out is refused.
TEST_F(ChCliMapTest, MarkingExploredCells) {
    // No grid exists yet, so the call succeeds but raises no notice.
    EXPECT_TRUE(ChCliRecvExplored(3, 3));
    EXPECT_EQ(Lines{}, ChCliHeard::Take()) << "no grid, nothing marked";
    // One row is one word. (5, 1) marks bits 4 to 6 (0x70) in rows 0 to 2. (31, 3) marks bits 30
    // and 31 in rows 2 and 3. x = 32 keeps only column 31.
    static const struct {
        const char* name;
        uint32_t x, y;
        Words grid;
    } kCases[] = {
        {"(0, 0): cells 0 and 1 of rows 0 and 1", 0, 0, {3, 3, 0, 0}},
        {"the last column: two cells per row", 31, 3, {0, 0, 0xC0000000u, 0xC0000000u}},
        {"inside: three by three", 5, 1, {0x70, 0x70, 0x70, 0}},
        {"one past the last column: its last cell", 32, 0, {1u << 31, 1u << 31, 0, 0}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // A fresh 32 x 4 grid with a total of 0 clears the marks between cases.
        ASSERT_TRUE(ChCliRecvExploreBegin(32, 4, 0));
        ChCliHeard::Take();
        EXPECT_TRUE(ChCliRecvExplored(k.x, k.y));
        EXPECT_EQ((Lines{"event 1000008e"}), ChCliHeard::Take());
        EXPECT_EQ(k.grid, Grid());
    }
    static const struct {
        uint32_t x, y;
    } kOutside[] = {{33, 0}, {0, 4}, {0xFFFFFFFFu, 0}};
    for (const auto& k : kOutside) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        LogWatch log;
        EXPECT_FALSE(ChCliRecvExplored(k.x, k.y));
        EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvExplored(): cell"));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        // The last case's marks survive every refusal.
        EXPECT_EQ((Words{1u << 31, 1u << 31, 0, 0}), Grid());
    }
}

// Markers: 0x8d fills the record; the updates act and tell only for a
// present marker; a number past the table's bound is refused.
TEST_F(ChCliMapTest, Markers) {
    // Arguments in order: number 3, x 1.5, y 2.5, plane 4, state 5, valueA 6, valueB 7. Number 3
    // grows the table to 4 entries.
    EXPECT_TRUE(ChCliRecvMarker(3, 1.5f, 2.5f, 4, 5, 6, 7, Label()));
    EXPECT_EQ((Lines{"event 1000008f 3"}), ChCliHeard::Take());
    ASSERT_EQ(4u, Context()->markers.count);
    const ChCli::CMapMarker& m = Context()->markers.data[3];
    // reserved is not among the arguments and stays 0.
    EXPECT_EQ((Words{3, 4, 0, 5, 6, 7}), (Words{m.number, m.plane, m.reserved, m.state, m.valueA, m.valueB}));
    EXPECT_EQ(1.5f, m.x);
    EXPECT_STREQ(Label(), m.label);

    EXPECT_TRUE(ChCliRecvMarkerState(3, 9));
    EXPECT_TRUE(ChCliRecvMarkerValue(3, 10));
    // Marker 2 was never filled, 8 is past the count, and 1 is absent, so these three succeed with
    // no notice. Only two lines are heard.
    EXPECT_TRUE(ChCliRecvMarkerState(2, 9));
    EXPECT_TRUE(ChCliRecvMarkerValue(8, 9));
    EXPECT_TRUE(ChCliRecvMarkerRemove(1));
    EXPECT_EQ((Lines{"event 1000008f 3", "event 1000008f 3"}), ChCliHeard::Take());
    EXPECT_EQ(9u, Context()->markers.data[3].state);
    EXPECT_EQ(10u, Context()->markers.data[3].valueB);
    EXPECT_EQ(0u, Context()->markers.data[2].state);

    // Removal clears the record but keeps the count at 4.
    EXPECT_TRUE(ChCliRecvMarkerRemove(3));
    EXPECT_EQ((Lines{"event 1000008f 3"}), ChCliHeard::Take());
    EXPECT_EQ(nullptr, Context()->markers.data[3].label);
    EXPECT_EQ(0u, Context()->markers.data[3].valueA);
    // A removed marker counts as absent: the update raises no notice.
    EXPECT_TRUE(ChCliRecvMarkerState(3, 1));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());

    LogWatch log;
    // kChCliMarkerMax is 256, as the log line shows; the count stays 4.
    EXPECT_FALSE(ChCliRecvMarker(kChCliMarkerMax, 0, 0, 0, 0, 0, 0, Label()));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvMarker(): marker number 256"));
    EXPECT_EQ(4u, Context()->markers.count);
}

// The compass shows a marker's label (0x8d) in its tooltip as an encoded
// string: a label that is not one is refused with a line, telling no
// window; the marker held keeps its place and label, and a new number
// does not grow the table. An empty label is none.
TEST_F(ChCliMapTest, MarkerLabelsThatAreNoEncodedStringsAreRefused) {
    ASSERT_TRUE(ChCliRecvMarker(3, 1.5f, 2.5f, 4, 5, 6, 7, Label()));
    ChCliHeard::Take();
    // Neither array is accepted as an encoded label.
    const wchar_t broken[] = {0xFFFF, 0};
    const wchar_t cut[] = {0x0101, 0x0001, 0};
    for (const wchar_t* bad : {L"camp", broken, cut}) {
        // 3 is the marker already held; 9 is past the table's count.
        for (const uint32_t number : {3u, 9u}) {
            SCOPED_TRACE(number);
            LogWatch log;
            EXPECT_FALSE(ChCliRecvMarker(number, 8, 9, 1, 2, 3, 4, bad));
            EXPECT_EQ(1, log.Count((L"ChCliApi: ChCliRecvMarker(): marker " + std::to_wstring(number) +
                                    L": the label is not a valid encoded string")
                                       .c_str()));
            EXPECT_EQ(Lines{}, ChCliHeard::Take());
            // A refused number 9 does not grow the table.
            ASSERT_EQ(4u, Context()->markers.count);
            const ChCli::CMapMarker& m = Context()->markers.data[3];
            EXPECT_EQ(1.5f, m.x);
            EXPECT_EQ((Words{3, 4, 5, 6, 7}), (Words{m.number, m.plane, m.state, m.valueA, m.valueB}));
            EXPECT_STREQ(Label(), m.label);
        }
    }
    // An empty label is accepted and stored as an empty string.
    EXPECT_TRUE(ChCliRecvMarker(3, 8, 9, 1, 2, 3, 4, L""));
    EXPECT_EQ((Lines{"event 1000008f 3"}), ChCliHeard::Take());
    EXPECT_STREQ(L"", Context()->markers.data[3].label);
}

TEST_F(ChCliMapTest, FocusCompassAndLocations) {
    // Focus at x 1.5, y -2 with word 3, printed as "1.5 -2 3 0".
    EXPECT_TRUE(ChCliRecvMapFocus(1.5f, -2, 3));
    EXPECT_EQ((Lines{"event 1000009f 1.5 -2 3 0"}), ChCliHeard::Take());
    EXPECT_EQ(3u, Context()->focusWords[0]);

    const int32_t points[] = {-1, 2, 300, -400};
    EXPECT_TRUE(ChCliRecvCompassPath(7, 8, 2, points));
    EXPECT_TRUE(ChCliRecvCompassPing(-5, 6, 9));
    EXPECT_EQ((Lines{"event 1000009c 7 8 2 -1 2 300 -400", "event 1000009d -5 6 9"}), ChCliHeard::Take());
    LogWatch log;
    // One point more than kChCliCompassPointsMax, which the log reports as 17.
    EXPECT_FALSE(ChCliRecvCompassPath(7, 8, kChCliCompassPointsMax + 1, points));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvCompassPath(): 17 points"));

    // ChCliRecvLocation entries accumulate until the next ChCliRecvLocations call, which reports
    // them with its own text and value and then empties the list. That gives counts 0, 2, then 0.
    EXPECT_TRUE(ChCliRecvLocations(4, L"none"));
    EXPECT_TRUE(ChCliRecvLocation(1, 2, 3, 4));
    EXPECT_TRUE(ChCliRecvLocation(5, 6, 7, 8));
    EXPECT_TRUE(ChCliRecvLocations(9, L"two"));
    EXPECT_TRUE(ChCliRecvLocations(9, L"again"));
    EXPECT_EQ((Lines{"event 10000152 none 0 null 4", "event 10000152 two 2 1 2 3 4 5 6 7 8 9",
                     "event 10000152 again 0 null 9"}),
              ChCliHeard::Take());

    static const struct {
        uint32_t f[5];
        std::string line;
    } kTags[] = {
        {{5, 6, 0, 8, 0}, "event 10000153 0 0 null 2 1"},
        {{1, 2, 3, 4, 5}, "event 10000153 0 1 4 3 5 4 2 1"},
        {{0, 0, 0, 4, 5}, "event 10000153 0 1 4 0 5 4 0 0"},
    };
    for (const auto& k : kTags) {
        SCOPED_TRACE(k.line);
        // Each tag raises one notice in the zero, count, items, f2, f1 layout that Decode prints.
        EXPECT_TRUE(ChCliRecvLocationTag(k.f));
        EXPECT_EQ(Lines{k.line}, ChCliHeard::Take());
    }
}
