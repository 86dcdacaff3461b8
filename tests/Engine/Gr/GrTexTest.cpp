/*
 * Tests the texture layer against a back-end double that records packets: textures are made from
 * memory or loaded from temporary files, then blitted, colour-adjusted, resized and cloned. Their
 * state is read back through the callback table a back end uses, `GrDdiGetCallbacks`. The `GrTex`
 * fixture gives each test a temporary folder, a live-object check that starts in `SetUp` and
 * finishes in `TearDown`, a fresh work budget, and devices whose flushed packets the double
 * counts. Helpers wrap the callbacks: `GetInfo` and `FormatOf` read layout and format, `Pixels`
 * and `PixelsNow` read level 0, `Solid` builds one-colour textures, and `LogLines` drains the log.
 * Work beyond the budget waits until `GrTexFrameWork` runs after `GrTexResetWorkBudget`, so tests
 * step frames by hand.
 */
#include "File.h"
#include "GrDdi.h"
#include "GrTestSupport.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTexLocal.h"
#include "LiveObjectCheck.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

#include "GrTexFixtures.inc"

// Reads the engine log from the moment it is constructed, so a test sees only the lines written
// after it made one; the reader is closed in the destructor.
class LogLines {
public:
    LogLines() : m_reader(LogReaderOpen(0)) {}
    ~LogLines() { LogReaderClose(m_reader); }
    // Drains every line not yet taken and drops each line's level. Lines taken once are gone, so a
    // second `Take` or `Count` sees only newer lines.
    std::vector<std::wstring> Take() {
        std::vector<std::wstring> lines;
        int level = 0;
        while (const wchar_t* line = LogReaderNext(m_reader, &level))
            lines.push_back(line);
        return lines;
    }
    // How many of the lines logged so far contain the text.
    int Count(const wchar_t* text) {
        int n = 0;
        // Consumes the log: two `Count` calls in a row for the same text give the count, then 0.
        for (const std::wstring& line : Take())
            n += line.find(text) != std::wstring::npos;
        return n;
    }

private:
    LogReader* m_reader;
};

// Layout as the back end's `textureGetInfo` callback reports it; the defaults are zero, so a call
// that writes nothing reads as an empty texture.
struct Info {
    ImgSize size{0, 0};
    uint32_t levels = 0, flags = 0;
};

Info GetInfo(HGrTexture texture) {
    Info info;
    GrDdiGetCallbacks()->textureGetInfo(GrTextureGetDataId(texture), &info.size, &info.levels, &info.flags);
    return info;
}

uint32_t FormatOf(HGrTexture texture) {
    // Starts at 99 so that a callback which leaves the output unwritten shows up in a comparison;
    // index 0 asks for the texture's own format.
    uint32_t format = 99, bits = 99;
    GrDdiGetCallbacks()->textureGetFormat(GrTextureGetDataId(texture), 0, &format, &bits);
    return format;
}

// Level 0 of the texture as "ARGB 8888", through the back end's slot.
std::vector<uint32_t> Pixels(HGrTexture texture) {
    // The size comes from `GetInfo`, the same callback a back end calls. As the dropped-image test
    // shows, that callback can reload an image before it is read.
    const Info info = GetInfo(texture);
    std::vector<uint32_t> pixels(info.size.width * info.size.height);
    // The pitch is `width * 4` bytes because each `ARGB 8888` pixel is one `uint32_t`.
    GrDdiGetCallbacks()->textureBlt(GrTextureGetDataId(texture), pixels.data(), IMG_FORMAT_ARGB_8888,
                                    info.size.width * 4, 0);
    return pixels;
}

// Level 0 as the back end reads it now, without waiting for queued work.
std::vector<uint32_t> PixelsNow(HGrTexture texture, ImgSize size) {
    // The caller supplies the size, so no `GetInfo` call runs before the read.
    std::vector<uint32_t> pixels(size.width * size.height);
    GrDdiGetCallbacks()->textureBlt(GrTextureGetDataId(texture), pixels.data(), IMG_FORMAT_ARGB_8888,
                                    size.width * 4, 0);
    return pixels;
}

HGrTexture Solid(ImgSize size, uint32_t colour, uint32_t flags) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 1, nullptr);
    // Copies the colour into every pixel as a native `uint32_t`, so `0xff000000` is opaque black
    // in the `ARGB 8888` layout that `Pixels` reads back.
    for (uint32_t k = 0; k < size.width * size.height; ++k)
        memcpy(image[0] + 4 * k, &colour, 4);
    HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, size, 1, flags);
    // `GrTextureCreate` has been handed the image, and the image is freed right after, as every
    // other creation in this file does with its image.
    GrImageFree(image);
    return texture;
}

// Per-test setup for the texture tests. The budget calls in `SetUp` give each test the same
// starting budget, whatever earlier tests spent.
class GrTex : public TempFolderTest {
protected:
    GrTex() : TempFolderTest(L"GrTex") {}
    LiveObjectCheck live;
    void SetUp() override {
        TempFolderTest::SetUp();
        live.Start(LiveGraphicsKinds());
        GrTextureSetWorkBudget(1);
        GrTexResetWorkBudget();
    }
    void TearDown() override {
        GrTexHoldFileLoads(0);  // a test that stopped early may still hold
        // Puts the budget setting back to 1 even though `SetUp` does the same. A test that lifted
        // the limit with 0 would otherwise leave it lifted for tests outside this fixture, such as
        // the death test.
        GrTextureSetWorkBudget(1);
        live.Finish();
        TempFolderTest::TearDown();
    }
    std::wstring File(const wchar_t* name, const uint8_t* bytes, size_t size) {
        // Writes the bytes as they are, with no terminator added, and returns the full path of the
        // new file.
        Make(name, std::string(reinterpret_cast<const char*>(bytes), size));
        return Path(name);
    }
    // Records the packets that devices flush, so tests can check `Count` and `Last` for a packet
    // kind.
    GrBackEndDouble backEnd;
    GrTest::Devices devices;
};

TEST_F(GrTex, LoadingTheSameFileSharesOneViewPerMipMode) {
    const std::wstring path = File(L"Rock.tga", kTga16x16, sizeof kTga16x16);
    HGrTexture a = GrTextureLoad(path.c_str(), 0);
    HGrTexture b = GrTextureLoad(path.c_str(), 0);
    // With flag `0x20` the load gives a single-level texture (checked below), so it gets data
    // apart from the two plain loads.
    HGrTexture single = GrTextureLoad(path.c_str(), 0x20);
    EXPECT_NE(a, b);
    // Two handles to one file differ as handles but point to one view.
    EXPECT_EQ(GrTexViewFromHandle(a), GrTexViewFromHandle(b));
    EXPECT_NE(GrTextureGetDataId(a), GrTextureGetDataId(single));
    GrTextureMakeReady(a);
    GrTextureMakeReady(single);
    const Info info = GetInfo(a);
    EXPECT_EQ(16u, info.size.width);
    // 16 × 16 gives 5 levels: 16, 8, 4, 2 and 1.
    EXPECT_EQ(5u, info.levels);  // the full chain
    EXPECT_EQ(1u, GetInfo(single).levels);
    EXPECT_EQ(0xff336699u, Pixels(a)[0]);
    HandleClose(a);
    HandleClose(b);
    HandleClose(single);
}

// A blit from a texture whose file has not been read yet waits in the
// queue, which then holds the source's last reference once its handle is
// closed. Making the destination ready reads the file, whose load runs the
// source's queue and so the blit: the source ends then, and the
// destination's work goes on without it, whether the file was a picture or
// not (a source that failed gives nothing: the destination stays cleared).
// Freed memory is not poisoned here: the fuzzer's guard-page heap is what
// faults on a source used after it ended.
TEST_F(GrTex, AQueuedBlitHoldsTheLastReferenceOfItsUnreadSource) {
    static const struct {
        const wchar_t* name;
        std::string bytes;
        uint32_t pixel;
    } kCases[] = {
        {L"Read.tga", std::string(reinterpret_cast<const char*>(kTga16x16), sizeof kTga16x16), 0xff336699u},
        {L"NoPicture.tga", "no picture", 0u},
    };
    // Sampled once, before the loop, and checked after each case, so each case must free both its
    // source and its destination.
    const uint32_t live = GrTex2dLiveCount();
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        Make(c.name, c.bytes);
        GrTexHoldFileLoads(1);  // the file stays unread, however quick the machine
        HGrTexture source = GrTextureLoad(Path(c.name).c_str(), 0);
        HGrTexture destination = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {16, 16}, 0, 0x70);
        GrTextureBltFull(destination, {0, 0}, source, 0);
        HandleClose(source);
        GrTexHoldFileLoads(0);
        GrTextureMakeReady(destination);
        // The readable file puts its first pixel, `0xff336699`, into the destination; the
        // unreadable one leaves it 0.
        EXPECT_EQ(c.pixel, Pixels(destination)[0]);
        HandleClose(destination);
        EXPECT_EQ(live, GrTex2dLiveCount());
    }
}

TEST_F(GrTex, NamesDifferingInCaseNormallyGiveTwoTextures) {
    const std::wstring path = File(L"Grass.tga", kTga16x16, sizeof kTga16x16);
    std::wstring upper = path;
    // "Grass.tga" is 9 characters, so this replaces the 5 characters of "Grass" at the end of the
    // path with "GRASS" and leaves the folder and extension as they were.
    upper.replace(upper.size() - 9, 5, L"GRASS");
    HGrTexture a = GrTextureLoad(path.c_str(), 0);
    HGrTexture b = GrTextureLoad(upper.c_str(), 0);
    // Different data ids mean the two spellings were looked up as two names.
    EXPECT_NE(GrTextureGetDataId(a), GrTextureGetDataId(b));
    HandleClose(a);
    HandleClose(b);
}

// The name table grows its buckets where chains grow long, which turns on
// how many textures were loaded at once; emptied, it holds no more than at
// the start, so that windows opened and closed leave nothing behind.
TEST_F(GrTex, TheNameTableGoesBackToItsFirstSizeOnceEmpty) {
    // Sampled before any load, so the final check compares against the size the table had with
    // this test's names absent.
    const uint32_t first = GrTextureNameBucketCount();
    std::vector<HGrTexture> textures;
    // Files that load: a name whose file failed leaves the table at once.
    for (uint32_t i = 0; i < 200; ++i) {
        // 200 distinct names, each backed by a readable file, so every name stays in the table
        // until its handle closes.
        const std::wstring path = File((L"Rock" + std::to_wstring(i) + L".tga").c_str(), kTga16x16, sizeof kTga16x16);
        textures.push_back(GrTextureLoad(path.c_str(), 0));
    }
    ASSERT_GT(GrTextureNameBucketCount(), first);
    // Half of them gone: while names remain, the table keeps its size.
    const uint32_t grown = GrTextureNameBucketCount();
    // Closes the second half and shrinks the vector to match, so the loop below closes each
    // remaining handle exactly once.
    for (size_t i = 100; i < textures.size(); ++i)
        HandleClose(textures[i]);
    textures.resize(100);
    EXPECT_EQ(grown, GrTextureNameBucketCount());
    for (HGrTexture t : textures)
        HandleClose(t);
    EXPECT_EQ(first, GrTextureNameBucketCount());
}

TEST_F(GrTex, AFailedFileHoldsThePlaceholderForGood) {
    // 19 is the length of "not an image at all"; no terminator is written.
    const std::wstring bad = File(L"Bad.tga", reinterpret_cast<const uint8_t*>("not an image at all"), 19);
    const std::wstring wide = File(L"Wide.tga", kTga256x100, sizeof kTga256x100);
    const std::wstring tiny = File(L"Tiny.tga", kTga2x2, sizeof kTga2x2);
    const std::wstring missing = Path(L"Missing.tga");
    static const struct {
        const wchar_t* name;
        const wchar_t* message;
    } kCases[] = {
        {L"Missing.tga", L"' file not found"},
        {L"Bad.tga", L"' format unrecognized"},
        {L"Wide.tga", L"' dimensions not a power of two"},
        {L"Tiny.tga", L"' dimensions too small"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.message);
        LogLines log;
        const std::wstring path = Path(c.name);
        HGrTexture texture = GrTextureLoad(path.c_str(), 0);
        GrTextureMakeReady(texture);
        // 25 frames give the load time to fail. The check below then expects the failure to be
        // logged exactly once, not once per frame.
        for (int frame = 0; frame < 25; ++frame)
            GrTexFrameWork();
        // Each message is the full path in quotes followed by the reason, so a `Count` on this
        // string matches only this case's file.
        const std::wstring expected = L"Texture '" + path + c.message;
        EXPECT_EQ(1, log.Count(expected.c_str()));
        const Info info = GetInfo(texture);
        // Every kind of failure, whether missing, unrecognised, wrongly sized or too small, ends
        // as the same 4 × 4 single-level DXT1 texture.
        EXPECT_EQ(4u, info.size.width);
        EXPECT_EQ(4u, info.size.height);
        EXPECT_EQ(1u, info.levels);
        EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), FormatOf(texture));
        uint8_t block[8] = {};
        // Reads the one 8-byte DXT1 block raw, with a pitch of 8, to check its bytes rather than a
        // decoded colour.
        GrDdiGetCallbacks()->textureBlt(GrTextureGetDataId(texture), block, IMG_FORMAT_DXT1, 8, 0);
        for (uint8_t byte : block)
            EXPECT_EQ(0xff, byte);
        // Decoded to `ARGB 8888`, the placeholder has alpha 0.
        EXPECT_EQ(0u, Pixels(texture)[0] >> 24);  // transparent
        HandleClose(texture);
    }
}

TEST_F(GrTex, TwoBlitsInOneFrameSendOneRectangle) {
    // The device is what `GrDeviceFlushQueues` sends packets from; `GrIdMarkResident` below ties
    // the texture's id to it.
    HGrDevice device = devices.Add();
    HGrTexture destination = Solid({64, 64}, 0xff000000, 0x40);
    HGrTexture source = Solid({8, 8}, 0xffffffff, 0);
    const uint32_t id = GrTextureGetDataId(destination);
    GetInfo(destination);  // as a back end does when it makes its copy
    GrIdMarkResident(GrDeviceGetId(device), kGrIdTexture, id);
    const int32_t whole[4] = {0, 0, 8, 8};
    // The first copy covers x 8 to 16 and y 4 to 12; the second covers x 32 to 40 and y 40 to 48.
    GrTextureBlt(destination, {8, 4}, source, whole, 0, 0);
    GrTextureBlt(destination, {32, 40}, source, whole, 0, 0);
    GrDeviceFlushQueues(device);
    // One packet for both writes: its rectangle is their bounding box, left 8, top 4, right 40 and
    // bottom 48.
    ASSERT_EQ(1u, backEnd.Count(kGrPacketTextureChanged));
    const auto packet = backEnd.Last(kGrPacketTextureChanged)->As<GrPacketTextureChangedRecord>();
    EXPECT_EQ(id, packet.textureId);
    EXPECT_EQ(8u, packet.left);
    EXPECT_EQ(4u, packet.top);
    EXPECT_EQ(40u, packet.right);
    EXPECT_EQ(48u, packet.bottom);
    const std::vector<uint32_t> pixels = Pixels(destination);
    // (8,4) is the first blit's top-left pixel and (39,47) is the second blit's bottom-right
    // pixel.
    EXPECT_EQ(0xffffffffu, pixels[4 * 64 + 8]);
    EXPECT_EQ(0xffffffffu, pixels[47 * 64 + 39]);
    // (20,20) lies inside the reported rectangle but outside both copies, so it keeps the old
    // black: the merged rectangle does not mean the area between the copies was written.
    EXPECT_EQ(0xff000000u, pixels[20 * 64 + 20]);
    HandleClose(source);
    HandleClose(destination);
}

TEST_F(GrTex, BeyondTheWorkLimitBlitsWaitForALaterFrameInOrder) {
    HGrTexture destination = Solid({128, 128}, 0xff000000, 0x40);
    HGrTexture red = Solid({128, 128}, 0xffff0000, 0);
    HGrTexture blue = Solid({128, 128}, 0xff0000ff, 0);
    HGrTexture middle = Solid({16, 16}, 0xffff0000, 0x40);
    HGrTexture last = Solid({16, 16}, 0xff000000, 0x40);
    const int32_t corner[4] = {0, 0, 4, 4};
    // A source wider than 64 costs 10 with flag 0x1: six fill the budget.
    for (int i = 0; i < 6; ++i)
        GrTextureBlt(destination, {0, 0}, red, corner, 0, 1);
    // Six blits at cost 10 each use 60 units, which is exactly the budget, so all six ran at once.
    EXPECT_EQ(0xffff0000u, PixelsNow(destination, {128, 128})[0]);
    // Red then blue at the same spot, both waiting. After the later frame, pixel 8 must be blue,
    // which shows that queued blits run in the order they were made.
    GrTextureBlt(destination, {8, 0}, red, corner, 0, 1);
    GrTextureBlt(destination, {8, 0}, blue, corner, 0, 1);
    // A write into middle waits; a read of middle waits behind it.
    GrTextureBlt(middle, {0, 0}, blue, corner, 0, 0);
    GrTextureBlt(last, {0, 0}, middle, corner, 0, 0);
    // Nothing queued has run yet: pixel 8 of the destination and pixel 0 of `last` are still
    // black.
    EXPECT_EQ(0xff000000u, PixelsNow(destination, {128, 128})[8]);
    EXPECT_EQ(0xff000000u, PixelsNow(last, {16, 16})[0]);
    GrTexFrameWork();  // the budget is still spent
    EXPECT_EQ(0xff000000u, PixelsNow(destination, {128, 128})[8]);

    GrTexResetWorkBudget();
    // Only after the reset does the frame have units to spend. The queued blits to the destination
    // and into `middle` run, then the read of `middle` into `last` sees blue.
    GrTexFrameWork();
    EXPECT_EQ(0xff0000ffu, PixelsNow(destination, {128, 128})[8]);
    EXPECT_EQ(0xff0000ffu, PixelsNow(middle, {16, 16})[0]);
    EXPECT_EQ(0xff0000ffu, PixelsNow(last, {16, 16})[0]);
    HandleClose(last);
    HandleClose(middle);
    HandleClose(blue);
    HandleClose(red);
    HandleClose(destination);
}

TEST_F(GrTex, BlitCostsAndAnUnlimitedBudget) {
    HGrTexture destination = Solid({128, 128}, 0xff000000, 0x40);
    HGrTexture small = Solid({64, 64}, 0xff00ff00, 0);
    const int32_t corner[4] = {0, 0, 4, 4};
    // 64 x 64 sources cost 1 with flag 0x1, nothing without it.
    for (uint32_t i = 0; i < 59; ++i)
        GrTextureBlt(destination, {0, 0}, small, corner, 0, 1);
    // Cost-0 blits run even with 1 unit left and do not spend it, so pixel 4 is already green.
    for (uint32_t i = 0; i < 30; ++i)
        GrTextureBlt(destination, {4, 0}, small, corner, 0, 0);
    EXPECT_EQ(0xff00ff00u, PixelsNow(destination, {128, 128})[4]);
    GrTextureBlt(destination, {0, 0}, small, corner, 0, 1);  // the sixtieth unit
    // The budget is spent: the next blit waits, until the limit is lifted.
    GrTextureBlt(destination, {8, 0}, small, corner, 0, 1);
    GrTextureBlt(destination, {12, 0}, small, corner, 0, 1);
    EXPECT_EQ(0xff000000u, PixelsNow(destination, {128, 128})[12]);
    // 0 lifts the limit: the next frame runs both waiting blits, and blits made after it run at
    // once.
    GrTextureSetWorkBudget(0);
    GrTexFrameWork();
    EXPECT_EQ(0xff00ff00u, PixelsNow(destination, {128, 128})[12]);
    GrTextureBlt(destination, {16, 0}, small, corner, 0, 1);
    EXPECT_EQ(0xff00ff00u, PixelsNow(destination, {128, 128})[16]);
    HandleClose(small);
    HandleClose(destination);
}

// Brightness a adds 256 a to every channel (contrast 1 keeps the scale),
// and an adjustment costs one unit of the budget.
TEST_F(GrTex, ColourAdjustmentsCostOneUnit) {
    HGrTexture destination = Solid({16, 16}, 0xff000000, 0x40);
    HGrTexture small = Solid({64, 64}, 0xff00ff00, 0);
    HGrTexture texture = Solid({16, 16}, 0xff102030, 0x40);
    const int32_t corner[4] = {0, 0, 4, 4};
    // 59 cost-1 blits leave one unit, which the first adjustment spends.
    for (uint32_t i = 0; i < 59; ++i)
        GrTextureBlt(destination, {0, 0}, small, corner, 0, 1);
    GrTextureAdjustColor(texture, 0.25f, 1, 0, 1, 1);
    // Brightness 0.25 adds 256 × 0.25 = 64 = `0x40` to each colour channel: `0x10`, `0x20` and
    // `0x30` become `0x50`, `0x60` and `0x70`, and alpha stays `0xff`.
    EXPECT_EQ(0xff506070u, PixelsNow(texture, {16, 16})[0]);
    GrTextureAdjustColor(texture, 0.25f, 1, 0, 1, 1);  // the budget is spent: it waits
    EXPECT_EQ(0xff506070u, PixelsNow(texture, {16, 16})[0]);
    GrTexResetWorkBudget();
    GrTexFrameWork();
    // The waiting second adjustment adds another `0x40` per channel, giving `0x90`, `0xa0` and
    // `0xb0`.
    EXPECT_EQ(0xff90a0b0u, PixelsNow(texture, {16, 16})[0]);
    HandleClose(texture);
    HandleClose(small);
    HandleClose(destination);
}

TEST_F(GrTex, BltFullCopiesTheTopLeftThatFits) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {64, 64}, 1, nullptr);
    auto* p = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            p[y * 64 + x] = 0xff000000 | y << 8 | x;
    HGrTexture source = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {64, 64}, 1, 0);
    GrImageFree(image);
    // The 32 × 32 destination holds only the top-left quarter of the 64 × 64 source; the rest of
    // the source is not copied.
    HGrTexture destination = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {32, 32}, 0, 0);
    GrTextureBltFull(destination, {0, 0}, source, 0);
    const std::vector<uint32_t> pixels = Pixels(destination);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(0xff000000 | y << 8 | x, pixels[y * 32 + x]) << x << "," << y;
    HandleClose(destination);
    HandleClose(source);
}

TEST_F(GrTex, RefusedEditsAreLogged) {
    LogLines log;
    ImgBuffer dxt = GrImageAlloc(IMG_FORMAT_DXT1, {4, 4}, 0, nullptr);
    memset(dxt[0], 0, 8);
    memset(dxt[1], 0, 8);
    memset(dxt[2], 0, 8);
    // A two-level 4 × 4 DXT1 texture; the `GetInfo` check below confirms the level count.
    HGrTexture blocks = GrTextureCreate(dxt, IMG_FORMAT_DXT1, {4, 4}, 2, 0x140);
    GrImageFree(dxt);
    EXPECT_EQ(2u, GetInfo(blocks).levels);
    // Refused: the texture keeps both levels and writes one log line.
    GrTextureRemoveLevel(blocks, 1);
    EXPECT_EQ(1, log.Count(L"ProcessRemoveLevel(): Attempted to remove last level"));
    EXPECT_EQ(2u, GetInfo(blocks).levels);

    HGrTexture destination = Solid({16, 16}, 0xff000000, 0x40);
    const int32_t away[4] = {0, 0, 4, 4};
    // Placed at (16,16) in a 16 × 16 destination, the rectangle lies wholly outside it.
    GrTextureBlt(destination, {16, 16}, blocks, away, 0, 0);
    EXPECT_EQ(1, log.Count(L"ProcessBlt(): Rectangle entirely outside bounds"));
    // Level 5 asked of a source with two levels.
    GrTextureBlt(destination, {0, 0}, blocks, away, 5, 0);
    EXPECT_EQ(1, log.Count(L"ProcessBlt(): Level offset beyond available level data"));

    // `Solid` with flag `0x4` and a 16 × 16 size, a size the logged message rejects. The texture
    // is still created and closed below.
    HGrTexture cursor = Solid({16, 16}, 0xffffffff, 0x4);
    EXPECT_EQ(1, log.Count(L"Cursor dimensions must be 32x32"));
    HandleClose(cursor);
    HandleClose(destination);
    HandleClose(blocks);
}

// A blit that copies nothing still leaves a fresh destination a cleared
// image: a blit from it then reads transparent black, as a composed cell
// does when its page's file holds a smaller picture than the page.
TEST_F(GrTex, AFreshDestinationThatABlitCopiedNothingIntoReadsAsCleared) {
    HGrTexture source = Solid({16, 16}, 0xffffffff, 0);
    static const struct {
        const char* name;
        int32_t rect[4];
        uint32_t level;
        const wchar_t* line;
    } kCases[] = {
        {"a rectangle past the source", {32, 32, 48, 48}, 0, L"ProcessBlt(): Rectangle entirely outside bounds"},
        {"a level past the source", {0, 0, 16, 16}, 9, L"ProcessBlt(): Level offset beyond available level data"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        // A fresh destination made with flag `0x70`, never written before the failed blit.
        HGrTexture scratch = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {16, 16}, 0, 0x70);
        // Starts as `0xff123456` everywhere, so an all-zero result proves the full blit below
        // wrote every pixel, alpha included, rather than leaving the old colour.
        HGrTexture result = Solid({16, 16}, 0xff123456, 0x40);
        GrTextureBlt(scratch, {0, 0}, source, c.rect, c.level, 0);
        EXPECT_EQ(1, log.Count(c.line));
        GrTextureBltFull(result, {0, 0}, scratch, 0);
        EXPECT_EQ(std::vector<uint32_t>(16 * 16, 0u), Pixels(result));
        HandleClose(result);
        HandleClose(scratch);
    }
    HandleClose(source);
}

TEST_F(GrTex, InternalHoldersGetTheViewItself) {
    const uint32_t live = GrTex2dLiveCount();
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_RGB_565, {8, 4}, 1, nullptr);
    memset(image[0], 0, 64);
    // The internal creator returns the view with one reference held and no handle, ready at once,
    // with kind 0 and data the callbacks can see.
    GrTextureView* view = IGrTextureCreate(image, IMG_FORMAT_RGB_565, {8, 4}, 1, 0x20);
    GrImageFree(image);
    EXPECT_EQ(1, view->RefCount());
    EXPECT_TRUE(GrTexViewIsReady(view));
    EXPECT_EQ(0u, GrTexViewGetKind(view));
    EXPECT_EQ(live + 1, GrTex2dLiveCount());
    EXPECT_TRUE(GrDdiGetCallbacks()->textureExists(GrTexViewGetDataId(view)));
    // Dropping that single reference frees the object: the live count returns to where it started.
    view->Release();
    EXPECT_EQ(live, GrTex2dLiveCount());
}

TEST_F(GrTex, RemovingALevelHalvesTheTexture) {
    HGrTexture texture = Solid({16, 8}, 0xff112233, 0x40);
    // 16 × 8 with flag `0x40` has 5 levels: 16×8, 8×4, 4×2, 2×1 and 1×1.
    EXPECT_EQ(5u, GetInfo(texture).levels);
    // Dropping one level keeps the old second level as level 0: 8 × 4 with 4 levels, still the
    // same colour.
    GrTextureRemoveLevel(texture, 1);
    const Info info = GetInfo(texture);
    EXPECT_EQ(8u, info.size.width);
    EXPECT_EQ(4u, info.size.height);
    EXPECT_EQ(4u, info.levels);
    EXPECT_EQ(0xff112233u, Pixels(texture)[0]);
    HandleClose(texture);
}

TEST_F(GrTex, TheConstructorDerivesFlags) {
    static const struct {
        // The flags given to `GrTextureCreate` and the flags `textureGetInfo` then reports.
        uint32_t given, stored;
    } kCases[] = {
        {0x1, 0x0}, {0x4, 0x34}, {0x20, 0x30}, {0x40, 0x42}, {0x8 | 0x80, 0x88},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.given);
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {32, 32}, 0, nullptr);
        HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {32, 32}, 1, c.given);
        // For the case with `0x1` in the given flags, the image is not freed here; every other
        // case frees it right after creation.
        if (!(c.given & 1))
            GrImageFree(image);
        EXPECT_EQ(c.stored, GetInfo(texture).flags);
        HandleClose(texture);
    }
}

TEST_F(GrTex, RenderTargetsAndEmptyTextures) {
    static const struct {
        uint32_t alpha, variant, format, flags;
        bool ex;
    } kCases[] = {
        {1, 0, IMG_FORMAT_ARGB_8888, 0x10110, false},
        {0, 0, IMG_FORMAT_XRGB_8888, 0x10110, false},
        {0, 1, IMG_FORMAT_RGB_565, 0x10310, true},
    };
    for (const auto& c : kCases) {
        // Targets are 256 × 128 with one level. The two plain cases differ only in alpha, which
        // picks `ARGB 8888` or `XRGB 8888`; the extended case takes its format and variant
        // directly and reports `0x10310` instead of `0x10110`.
        HGrTexture target = c.ex ? GrTextureCreateTargetEx({256, 128}, c.format, c.variant)
                                 : GrTextureCreateTarget({256, 128}, c.alpha);
        const Info info = GetInfo(target);
        EXPECT_EQ(c.flags, info.flags);
        EXPECT_EQ(256u, info.size.width);
        EXPECT_EQ(1u, info.levels);
        EXPECT_EQ(c.format, FormatOf(target));
        HandleClose(target);
    }
    // Asked for 64 × 64 `RGB 565` with these arguments, the empty texture reports the same 4 × 4
    // DXT1 layout and all-`0xff` block as a failed load.
    HGrTexture empty = GrTextureCreateEmpty(IMG_FORMAT_RGB_565, {64, 64}, 0, 0);
    const Info info = GetInfo(empty);
    EXPECT_EQ(4u, info.size.width);
    EXPECT_EQ(1u, info.levels);
    EXPECT_EQ(0x42u, info.flags);
    EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), FormatOf(empty));
    uint8_t block[8] = {};
    GrDdiGetCallbacks()->textureBlt(GrTextureGetDataId(empty), block, IMG_FORMAT_DXT1, 8, 0);
    EXPECT_EQ(std::vector<uint8_t>(8, 0xff), std::vector<uint8_t>(block, block + 8));
    HandleClose(empty);
}

TEST_F(GrTex, ARenderTargetChangesSize) {
    HGrDevice device = devices.Add();
    HGrTexture target = GrTextureCreateTarget({256, 256}, 1);
    const uint32_t id = GrTextureGetDataId(target);
    GetInfo(target);
    GrIdMarkResident(GrDeviceGetId(device), kGrIdTexture, id);
    // Resizing a texture the device holds drops the back end's copy once; `GetInfo` then reports
    // the new size and format.
    GrTextureSetTargetSize(target, {64, 32}, IMG_FORMAT_RGB_565);
    GrDeviceFlushQueues(device);
    EXPECT_EQ(1u, backEnd.Count(kGrPacketRelease));
    const Info info = GetInfo(target);
    EXPECT_EQ(64u, info.size.width);
    EXPECT_EQ(32u, info.size.height);
    EXPECT_EQ(uint32_t(IMG_FORMAT_RGB_565), FormatOf(target));
    HandleClose(target);
}

TEST_F(GrTex, BltImageCopiesARectangleOfTheTexture) {
    HGrTexture texture = Solid({16, 16}, 0xff445566, 0);
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {16, 16}, 1, nullptr);
    memset(image[0], 0, 16 * 16 * 4);
    // Copies the 8 × 4 rectangle at the texture's top-left into the image at (4,8), so only x 4 to
    // 12 and y 8 to 12 change.
    GrDdiGetCallbacks()->textureBltImage(GrTextureGetDataId(texture), image, IMG_FORMAT_ARGB_8888, {4, 8}, {16, 16},
                                         {0, 0, 8, 4}, 1);
    auto* p = reinterpret_cast<const uint32_t*>(image[0]);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 8 && y < 12;
            ASSERT_EQ(inside ? 0xff445566u : 0u, p[y * 16 + x]) << x << "," << y;
        }
    // An id that is gone is ignored.
    const uint32_t id = GrTextureGetDataId(texture);
    HandleClose(texture);
    // The id belongs to a closed texture, so the call must not write into the image; pixel 0 stays
    // 0.
    GrDdiGetCallbacks()->textureBltImage(id, image, IMG_FORMAT_ARGB_8888, {0, 0}, {16, 16}, {0, 0, 8, 4}, 1);
    EXPECT_EQ(0u, p[0]);
    GrImageFree(image);
}

TEST_F(GrTex, ALayoutChangeDropsTheBackEndsCopyOnceUntilGetInfo) {
    HGrDevice device = devices.Add();
    HGrTexture texture = Solid({16, 16}, 0xff000000, 0x40);
    const uint32_t id = GrTextureGetDataId(texture);
    GetInfo(texture);  // the back end has seen the layout
    GrIdMarkResident(GrDeviceGetId(device), kGrIdTexture, id);
    // The first layout change after a `GetInfo` queues one release packet.
    GrTextureRemoveLevel(texture, 1);
    GrIdMarkResident(GrDeviceGetId(device), kGrIdTexture, id);
    // Not a second release: the first is still waiting for the back end to read the layout again.
    GrTextureRemoveLevel(texture, 1);  // still pending: no second release
    GrDeviceFlushQueues(device);
    EXPECT_EQ(1u, backEnd.Count(kGrPacketRelease));
    // Reading the layout re-arms it, so the next change after marking resident queues a second
    // release.
    GetInfo(texture);
    GrIdMarkResident(GrDeviceGetId(device), kGrIdTexture, id);
    GrTextureRemoveLevel(texture, 1);
    GrDeviceFlushQueues(device);
    EXPECT_EQ(2u, backEnd.Count(kGrPacketRelease));
    HandleClose(texture);
}

// Four "DXT5" blocks of an 8 x 8 texture whose alpha endpoints are equal,
// so every texel of block k has alpha 40 k + 20 (by the format's rule: index 0
// picks endpoint 0).
TEST_F(GrTex, SampleAlphaReadsTheDxt5Texel) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT5, {8, 8}, 1, nullptr);
    for (uint32_t k = 0; k < 4; ++k) {
        uint8_t* block = image[0] + 16 * k;
        memset(block, 0, 16);
        // Both alpha endpoints set to `40 k + 20`, with all index bits left zero, so block 0 holds
        // 20, block 1 holds 60, block 2 holds 100 and block 3 holds 140.
        block[0] = block[1] = uint8_t(40 * k + 20);
    }
    HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_DXT5, {8, 8}, 1, 0);
    GrImageFree(image);
    static const struct {
        float u, v;
        uint32_t alpha;
    } kCases[] = {
        {0, 0, 20}, {0.5f, 0, 20}, {0.58f, 0, 60}, {0, 1, 100}, {1, 1, 140}, {1.5f, 0, 255},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        const float uv[2] = {c.u, c.v};
        EXPECT_EQ(c.alpha, GrTextureSampleAlpha(texture, uv, 0));
    }
    HandleClose(texture);
    HGrTexture opaque = Solid({8, 8}, 0x10203040, 0);
    const float uv[2] = {0, 0};
    // Not a DXT5 texture, so the sample reads 255 even though every pixel's alpha byte is `0x10`.
    EXPECT_EQ(255u, GrTextureSampleAlpha(opaque, uv, 0));
    HandleClose(opaque);
}

TEST_F(GrTex, CloningAndCopyOnWrite) {
    const std::wstring path = File(L"Cloned.tga", kTga16x16, sizeof kTga16x16);
    HGrTexture loaded = GrTextureLoad(path.c_str(), 0);
    HGrTexture clone = GrTextureClone(loaded);
    // Cloning a loaded texture shares its view, as loading the same file twice does.
    EXPECT_EQ(GrTexViewFromHandle(loaded), GrTexViewFromHandle(clone));
    HandleClose(clone);
    HandleClose(loaded);

    HGrTexture writable = Solid({16, 16}, 0xff000000, 0x40);
    HGrTexture white = Solid({16, 16}, 0xffffffff, 0);
    const int32_t corner[4] = {0, 0, 4, 4};
    // The only view: changed in place.
    uint32_t retargets = GrTexRetargetCount();
    const uint32_t id = GrTextureGetDataId(writable);
    // With one view, the write changes the data in place: no retarget and the same id.
    GrTextureBlt(writable, {0, 0}, white, corner, 0, 0);
    EXPECT_EQ(retargets, GrTexRetargetCount());
    EXPECT_EQ(id, GrTextureGetDataId(writable));

    HGrTexture second = GrTextureClone(writable);
    // The clone of a `Solid` texture gets a view of its own but, until it is written, the same
    // data id.
    EXPECT_NE(GrTexViewFromHandle(writable), GrTexViewFromHandle(second));
    EXPECT_EQ(id, GrTextureGetDataId(second));
    // Writing the clone while the data is shared copies it first: one retarget and a new id.
    // `writable` keeps black at (8,8), while the clone has white there and at (0,0), carried over
    // in the copy.
    GrTextureBlt(second, {8, 8}, white, corner, 0, 0);
    EXPECT_EQ(retargets + 1, GrTexRetargetCount());
    EXPECT_NE(id, GrTextureGetDataId(second));
    EXPECT_EQ(0xff000000u, Pixels(writable)[8 * 16 + 8]);
    EXPECT_EQ(0xffffffffu, Pixels(second)[8 * 16 + 8]);
    EXPECT_EQ(0xffffffffu, Pixels(second)[0]);  // the copy kept the first write
    HandleClose(second);
    HandleClose(white);
    HandleClose(writable);
}

// The suite's graphics objects are all gone when each test ends.
using GrTexFormats = LiveCheckedTest;

TEST_F(GrTexFormats, Alternatives) {
    static const struct {
        uint32_t format;
        std::vector<uint32_t> alternatives;
    } kCases[] = {
        {IMG_FORMAT_DXT1, {IMG_FORMAT_DXT3, IMG_FORMAT_ARGB_1555, IMG_FORMAT_ARGB_4444, IMG_FORMAT_ARGB_8888}},
        {IMG_FORMAT_RGB_888,
         {IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_565, IMG_FORMAT_RGB_555, IMG_FORMAT_ARGB_1555, IMG_FORMAT_ARGB_4444}},
        {IMG_FORMAT_ARGB_8888, {IMG_FORMAT_ARGB_4444}},
        {IMG_FORMAT_VU_88, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        // Alternative 0 is always the format itself; the list then follows in order, and one step
        // past its end gives 23.
        EXPECT_EQ(c.format, GrTexFormatAlternative(c.format, 0));
        for (uint32_t n = 1; n <= c.alternatives.size(); ++n)
            EXPECT_EQ(c.alternatives[n - 1], GrTexFormatAlternative(c.format, n)) << n;
        EXPECT_EQ(23u, GrTexFormatAlternative(c.format, uint32_t(c.alternatives.size()) + 1));
    }
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_VU_88, {4, 4}, 0, nullptr);
    HGrTexture bump = GrTextureCreate(image, IMG_FORMAT_VU_88, {4, 4}, 1, 0);
    GrImageFree(image);
    uint32_t format = 0, bits = 99;
    // Format index 1 of a `VU 88` texture has no alternative: the call returns 0, with 23 for the
    // format and 0 bits.
    EXPECT_EQ(0u, GrDdiGetCallbacks()->textureGetFormat(GrTextureGetDataId(bump), 1, &format, &bits));
    EXPECT_EQ(23u, format);
    EXPECT_EQ(0u, bits);
    // Index 0 succeeds and gives 16 bits, which is the size of a `VU 88` texel.
    EXPECT_EQ(1u, GrDdiGetCallbacks()->textureGetFormat(GrTextureGetDataId(bump), 0, &format, &bits));
    EXPECT_EQ(16u, bits);
    EXPECT_EQ(1u, GrDdiGetCallbacks()->textureExists(GrTextureGetDataId(bump)));
    EXPECT_EQ(0u, GrDdiGetCallbacks()->textureGetKind(GrTextureGetDataId(bump)));
    const uint32_t id = GrTextureGetDataId(bump);
    HandleClose(bump);
    // Once its handle closes, the id no longer exists for the back end.
    EXPECT_EQ(0u, GrDdiGetCallbacks()->textureExists(id));
}

}  // namespace

namespace {

TEST_F(GrTex, ADroppedImageIsReadAgainAndAVanishedFileGivesThePlaceholder) {
    const std::wstring path = File(L"Backed.tga", kTga16x16, sizeof kTga16x16);
    // Loaded with flag `0x20000`; the rest of the test shows this texture reloading from its file
    // after its image is dropped.
    HGrTexture texture = GrTextureLoad(path.c_str(), 0x20000);
    GrTextureMakeReady(texture);
    const uint32_t id = GrTextureGetDataId(texture);
    EXPECT_EQ(16u, GetInfo(texture).size.width);
    // The back end uploaded it: the image goes, and the next reader loads
    // it again from the file.
    GrDdiGetCallbacks()->textureDropImage(id);
    // The `GetInfo` after the drop reloads the file, so size and pixels come back as loaded.
    EXPECT_EQ(16u, GetInfo(texture).size.width);
    EXPECT_EQ(0xff336699u, Pixels(texture)[0]);

    GrDdiGetCallbacks()->textureDropImage(id);
    // With the file gone, the next reload fails: `GetInfo` at once reports the 4 × 4 DXT1
    // placeholder.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    LogLines log;
    const Info info = GetInfo(texture);
    EXPECT_EQ(4u, info.size.width);
    EXPECT_EQ(1u, info.levels);
    EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), FormatOf(texture));
    for (int frame = 0; frame < 25; ++frame)
        GrTexFrameWork();
    // The failure line must appear once, even after 25 frames and another `GetInfo` on the same
    // placeholder.
    GetInfo(texture);
    const std::wstring expected = L"Texture '" + path + L"' file not found";
    EXPECT_EQ(1, log.Count(expected.c_str()));
    HandleClose(texture);
}

TEST_F(GrTex, AnArchiveEntryNotThereYetStaysPendingSilently) {
    wchar_t name[8];
    // Builds a name for the numeric file id; this test relies on nothing else about that id.
    FileIdToName(70001, name);
    LogLines log;
    HGrTexture texture = GrTextureLoad(name, 0);
    for (int frame = 0; frame < 25; ++frame)
        GrTexFrameWork();
    // Unlike a missing file, the entry logs nothing and the view never becomes ready, however many
    // frames pass.
    EXPECT_TRUE(log.Take().empty());
    EXPECT_FALSE(GrTexViewIsReady(GrTexViewFromHandle(texture)));
    HandleClose(texture);
}

TEST_F(GrTex, TheLastViewGoingDiscardsTheWritesQueuedForIt) {
    const uint32_t live = GrTex2dLiveCount();
    HGrTexture big = Solid({128, 128}, 0xffff0000, 0);
    HGrTexture filler = Solid({128, 128}, 0xff000000, 0x40);
    const int32_t corner[4] = {0, 0, 4, 4};
    // Six cost-10 blits spend the whole budget.
    for (int i = 0; i < 6; ++i)
        GrTextureBlt(filler, {0, 0}, big, corner, 0, 1);
    HGrTexture target = Solid({16, 16}, 0xff000000, 0x40);
    GrTextureBlt(target, {0, 0}, big, corner, 0, 1);  // queued: the budget is spent
    HandleClose(target);
    // Only `big` and `filler` remain live: closing the last handle to `target` freed it while its
    // write was still queued.
    EXPECT_EQ(live + 2, GrTex2dLiveCount());
    GrTexResetWorkBudget();
    // The frame that would have run the queued write must not touch the freed target.
    GrTexFrameWork();
    HandleClose(filler);
    HandleClose(big);
    EXPECT_EQ(live, GrTex2dLiveCount());
}

void WriteToAReadOnlyTexture() {
    // Both textures are made with flag 0, unlike the `0x40` of every blit destination above, so
    // the blit into `solid` is refused as fatal.
    HGrTexture solid = Solid({16, 16}, 0xff000000, 0);
    HGrTexture other = Solid({16, 16}, 0xff000000, 0);
    const int32_t corner[4] = {0, 0, 4, 4};
    GrTextureBlt(solid, {0, 0}, other, corner, 0, 0);
}

TEST(GrTexDeathTest, EditingATextureThatIsNotWritableIsFatal) {
    // Expects the process to exit with code 1 and its output to name `GrTex2d.cpp`.
    EXPECT_EXIT(WriteToAReadOnlyTexture(), testing::ExitedWithCode(1), "GrTex2d\\.cpp");
}

}  // namespace
