/*
 * Checks the dialog layer: BC1 block and image-record decoding, the bar fill arithmetic, painting
 * into the back buffer, keyboard and mouse focus and clicks, and control data storage. TestDlg
 * paints through the base class and then copies the back buffer, so tests can read pixels after
 * OsWindowRedraw. It also records the ids and values that reach its command overrides. Input goes
 * through Send, which fills a record as the system would and calls HandleInput.
 */
#include "DnDlg.h"
#include "Cmp.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// A dialog that keeps what it painted and the commands it received.
class TestDlg : public DnDlg {
public:
    TestDlg() : DnDlg("test", 128, 96, 1) {}
    void PaintControls() override {
        DnDlg::PaintControls();
        // This copies after the base paint so it holds the finished frame, three bytes per pixel.
        painted.assign(pixels, pixels + rowWidth * height * 3);
    }
    void ControlCommand(uint32_t id) override { commands.push_back(id); }
    void Command(uint32_t value) override { values.push_back(value); }
    uint32_t Rgb(int x, int y) const {
        // Byte 2 becomes the top byte, so a pixel stored as 0x30, 0x20, 0x10 reads as 0x102030 and
        // compares against colour constants without their alpha byte.
        const uint8_t* p = &painted[(size_t(y) * width + x) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    void Send(uint32_t type, int32_t x, int32_t y, uint32_t a) {
        OsInputRecord record = {};
        record.type = type;
        record.x = x;
        record.y = y;
        record.a = a;
        HandleInput(record);
    }
    std::vector<uint8_t> painted;
    std::vector<uint32_t> commands;
    std::vector<uint32_t> values;
};

// The top byte is alpha, so a texel of 0 is transparent in these tests.
const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kBlack = 0xFF000000u;

}  // namespace

TEST(DnDlg, Bc1BlocksDecodeInThreeAndFourColourModes) {
    static const struct {
        uint16_t c0, c1;
        uint32_t bits;
        uint32_t texels[16];
    } kCases[] = {
#include "DnBc1Cases.inc"
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1 << " " << c.bits);
        // The block is little-endian: c0 low byte first, then c1, then the 32-bit index bits from
        // the lowest byte.
        uint8_t block[8] = {uint8_t(c.c0), uint8_t(c.c0 >> 8), uint8_t(c.c1), uint8_t(c.c1 >> 8),
                            uint8_t(c.bits), uint8_t(c.bits >> 8), uint8_t(c.bits >> 16), uint8_t(c.bits >> 24)};
        uint32_t texels[16];
        DnDecodeBc1(block, texels);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(c.texels[i], texels[i]) << "texel " << i;
    }
}

// Image records: width, height, data size, data, unpacked size.
static std::vector<uint8_t> ImageRecord(uint32_t width, uint32_t height, const std::vector<uint8_t>& blocks,
                                        bool compress) {
    std::vector<uint8_t> data = blocks;
    uint32_t packed = uint32_t(blocks.size());
    // packed goes in as the buffer's capacity and comes back as the written size, which then trims
    // data.
    if (compress) {
        data.resize(blocks.size());
        CmpCompress(data.data(), &packed, blocks.data(), uint32_t(blocks.size()), nullptr, 0, 0);
        data.resize(packed);
    }
    // The layout is a 12-byte header (width, height, packed size), then the data, then a 4-byte
    // unpacked-size trailer.
    std::vector<uint8_t> out(12);
    memcpy(&out[0], &width, 4);
    memcpy(&out[4], &height, 4);
    memcpy(&out[8], &packed, 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t unpacked = uint32_t(blocks.size());
    out.resize(out.size() + 4);
    memcpy(&out[out.size() - 4], &unpacked, 4);
    return out;
}

TEST(DnDlg, ImageRecordsDecodeStoredOrCompressed) {
    // 8 x 4: two blocks, red and (three-colour mode) transparent.
    std::vector<uint8_t> blocks = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> many;
    for (int i = 0; i < 64; ++i)
        many.insert(many.end(), blocks.begin(), blocks.end());
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        // Each repeat is two blocks side by side, 8 x 4 texels, so 64 repeats make 8 x 256. The
        // repetition is what lets compression shrink the record.
        std::vector<uint8_t> record = ImageRecord(8, 4 * 64, many, compress);
        if (compress) {
            ASSERT_LT(record.size(), many.size());
        }
        DnImage image;
        ASSERT_TRUE(DnImageDecode(record.data(), uint32_t(record.size()), &image));
        EXPECT_EQ(8u, image.width);
        EXPECT_EQ(256u, image.height);
        // Texels 0 and 3 + 255 * 8 sit in the left block's columns (x 0 and 3), so they are red.
        // Texel 4 is x = 4, the right block, so it is transparent.
        EXPECT_EQ(0xFFFF0000u, image.texels[0]);
        EXPECT_EQ(0xFFFF0000u, image.texels[3 + 255 * 8]);
        EXPECT_EQ(0u, image.texels[4]);
        DnImageFree(&image);
        EXPECT_EQ(nullptr, image.texels);
    }
    // Bad records are refused: short, sizes that disagree, data past the end.
    std::vector<uint8_t> good = ImageRecord(8, 4, blocks, false);
    // The good record is 12 + 16 + 4 = 32 bytes. A trailer of 15 disagrees with the 16 bytes of
    // blocks, and a packed size of 0xF0 runs past the end.
    const uint32_t kFifteen = 15, kPastEnd = 0xF0;
    std::vector<uint8_t> wrongUnpacked = good;
    memcpy(wrongUnpacked.data() + good.size() - 4, &kFifteen, 4);
    std::vector<uint8_t> pastEnd = good;
    memcpy(pastEnd.data() + 8, &kPastEnd, 4);
    for (const auto* bad : {&wrongUnpacked, &pastEnd}) {
        DnImage image;
        EXPECT_FALSE(DnImageDecode(bad->data(), uint32_t(bad->size()), &image));
        // A refused record leaves texels null, so nothing needs freeing.
        EXPECT_EQ(nullptr, image.texels);
    }
    DnImage image;
    EXPECT_FALSE(DnImageDecode(good.data(), 15, &image));
}

TEST(DnDlg, BarsFillByTheirArithmetic) {
    // Bar: x0 + (x1 - x0) * value / 4096.
    static const struct { int32_t value, end; } kBars[] = {{0, 10}, {1, 10}, {2048, 60}, {4095, 109}, {4096, 110}};
    for (const auto& c : kBars) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.end, DnBarFillEnd({10, 0, 110, 10}, uint32_t(c.value)));
    }
    // With percentage, on the splash's (28, 254, 484, 278): the inner fill
    // is 452 pixels, from 30 to 30 + (452 * p + 50) / 100, at most 482.
    static const struct { uint32_t percent; int32_t end; } kPercent[] = {
        {0, 30}, {1, 35}, {50, 256}, {99, 477}, {100, 482}, {101, 482}};
    for (const auto& c : kPercent) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(c.end, DnPercentBarFillEnd({28, 254, 484, 278}, c.percent));
    }
}

TEST(DnDlg, ControlsPaintIntoTheBackBuffer) {
    TestDlg dialog;
    // A 4 x 4 image: the top left texel white, the rest black.
    uint32_t texels[16] = {kWhite};
    for (int i = 1; i < 16; ++i)
        texels[i] = kBlack;
    texels[15] = 0;  // transparent
    DnImage image = {4, 4, texels};
    dialog.AddControls({DnStripes(128, 96), DnImageCtl({40, 40, 50, 50}, &image),
                        DnBar(7, {0, 80, 100, 84}, 0xFF102030u, 2048),
                        DnPercentBar(8, {0, 86, 100, 96}, kBlack, 0xFF00FF00u, kBlack, 50)});
    ASSERT_EQ(1u, OsWindowRedraw(&dialog));
    // Stripes two pixels wide: 115, 115, 125, 125.
    static const uint32_t kStripes[] = {0x737373, 0x737373, 0x7D7D7D, 0x7D7D7D, 0x737373};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(kStripes[x], dialog.Rgb(x, 10)) << x;
    // The image repeats every 4 pixels; its transparent texel shows the stripes.
    EXPECT_EQ(0xFFFFFFu, dialog.Rgb(40, 40));
    // Both (44,44) and (48,40) fall on texel 0 of a repeat, so they are white. (41,40) is texel 1,
    // which is black.
    EXPECT_EQ(0xFFFFFFu, dialog.Rgb(44, 44));
    EXPECT_EQ(0xFFFFFFu, dialog.Rgb(48, 40));
    EXPECT_EQ(0u, dialog.Rgb(41, 40));
    EXPECT_EQ(kStripes[43 % 4], dialog.Rgb(43, 43));
    EXPECT_EQ(kStripes[47 % 4], dialog.Rgb(47, 47));
    // x = 50 lies on the rect's right edge and outside the image, so the stripes show.
    EXPECT_EQ(kStripes[50 % 4], dialog.Rgb(50, 40));
    // The bar to 50, the percentage bar's fill to 2 + (96 * 50 + 50) / 100 = 50.
    EXPECT_EQ(0x102030u, dialog.Rgb(49, 82));
    EXPECT_EQ(kStripes[50 % 4], dialog.Rgb(50, 82));
    // The frame is kBlack, whose RGB part is 0.
    EXPECT_EQ(0u, dialog.Rgb(0, 86));  // the frame
    // The fill starts 2 pixels in and is 96 pixels wide, so x = 3 is green and x = 51 is past the
    // fill end of 50.
    EXPECT_EQ(0x00FF00u, dialog.Rgb(3, 88));
    EXPECT_EQ(kStripes[51 % 4], dialog.Rgb(51, 88));
}

TEST(DnDlg, TabAndArrowsMoveTheFocusAndTheDefaultMarker) {
    TestDlg dialog;
    DnCtl* first = DnButton(1, {0, 0, 40, 20}, 0xFFC0C0C0u, kBlack, 0, "one");
    // The label has id 0 and never takes the focus, as checked in the loop.
    DnCtl* label = DnLabel(0, {0, 20, 40, 40}, kBlack, 0, "text");
    DnCtl* choice = DnChoice(2, {0, 40, 40, 60}, kBlack, kWhite, 0, "two");
    DnCtl* last = DnButton(3, {0, 60, 40, 80}, 0xFFC0C0C0u, kBlack, 0, "three");
    dialog.AddControls({DnStripes(128, 96), first, label, choice, last});
    auto focused = [&] { return dialog.FindByFlags(kDnCtlFocused, kDnCtlFocused); };
    auto marked = [&] { return dialog.FindByFlags(kDnCtlDefault, kDnCtlDefault); };
    EXPECT_EQ(first, focused());
    EXPECT_EQ(first, marked());
    static const struct {
        uint32_t key;
        int expected;  // 0 first, 1 choice, 2 last
    } kSteps[] = {{22, 1}, {22, 2}, {22, 0}, {29, 2}, {31, 1}, {28, 2}, {30, 0}};
    DnCtl* const kOrder[] = {first, choice, last};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(testing::Message() << "key " << step.key);
        dialog.Send(kOsInputKeyDown, 0, 0, step.key);
        EXPECT_EQ(kOrder[step.expected], focused());
        EXPECT_EQ(kOrder[step.expected], marked());  // all three may be the default
        EXPECT_FALSE(label->flags & kDnCtlFocused);
    }
    // Enter presses the focused button; its key-up clicks it.
    dialog.Send(kOsInputKeyDown, 0, 0, 20);
    EXPECT_TRUE(first->flags & kDnCtlPressed);
    // Nothing moves while it is held.
    dialog.Send(kOsInputKeyDown, 0, 0, 22);
    EXPECT_EQ(first, focused());
    dialog.Send(kOsInputKeyUp, 0, 0, 20);
    EXPECT_EQ(std::vector<uint32_t>{1}, dialog.commands);
    EXPECT_FALSE(first->flags & kDnCtlPressed);
    // A command record goes to the dialog's command operation.
    dialog.Send(kDnInputCommand, 0, 0, 6);
    // The record with value 0 reaches no Command call, so values holds only 6.
    dialog.Send(kDnInputCommand, 0, 0, 0);
    EXPECT_EQ(std::vector<uint32_t>{6}, dialog.values);
}

TEST(DnDlg, AClickCountsOnlyWhereThePressStarted) {
    TestDlg dialog;
    DnCtl* button = DnButton(5, {10, 10, 60, 30}, 0xFFC0C0C0u, kBlack, 0, "press");
    DnCtl* other = DnButton(6, {70, 10, 120, 30}, 0xFFC0C0C0u, kBlack, 0, "other");
    dialog.AddControls({DnStripes(128, 96), button, other});
    // Pressed, then released over the other button and over the background.
    for (int32_t x : {80, 5}) {
        SCOPED_TRACE(x);
        dialog.Send(kOsInputButtonDown, 20, 20, 0);
        EXPECT_TRUE(button->flags & kDnCtlPressed);
        dialog.Send(kOsInputButtonUp, x, 20, 0);
        EXPECT_TRUE(dialog.commands.empty());
        EXPECT_FALSE(button->flags & kDnCtlPressed);
    }
    dialog.Send(kOsInputButtonDown, 20, 20, 0);
    // (59,29) is the last pixel inside {10,10,60,30}, and a release there still counts as a click.
    dialog.Send(kOsInputButtonUp, 59, 29, 0);
    EXPECT_EQ(std::vector<uint32_t>{5}, dialog.commands);
    // Hovering marks the control; the timer then gives it the focus.
    dialog.Send(kOsInputMouseMove, 80, 20, 0);
    EXPECT_TRUE(other->flags & kDnCtlHovered);
    // The timer record moves the focus to the hovered control and takes it from the one that had
    // it.
    dialog.Send(kOsInputTimer, 0, 0, 1);
    EXPECT_TRUE(other->flags & kDnCtlFocused);
    EXPECT_FALSE(button->flags & kDnCtlFocused);
    dialog.Send(kOsInputMouseMove, 5, 90, 0);
    EXPECT_FALSE(other->flags & kDnCtlHovered);
}

TEST(DnDlg, ControlDataIsCopiedAndFreedAtZeroBytes) {
    TestDlg dialog;
    dialog.AddControls({DnLabel(9, {0, 0, 100, 20}, kBlack, 0, "first")});
    DnCtl* label = dialog.FindById(9);
    ASSERT_NE(nullptr, label);
    char text[] = "second text";
    dialog.SetText(9, text);
    // Changing the caller's buffer after SetText leaves the label's text as it was, so SetText
    // keeps a copy.
    text[0] = 'X';
    EXPECT_STREQ("second text", label->Text());
    // dirty is cleared first so the later check proves SetData sets it. Zero bytes frees the data,
    // and Text() then gives "".
    dialog.dirty = false;
    dialog.SetData(9, nullptr, 0);
    EXPECT_EQ(nullptr, label->data);
    EXPECT_EQ(0u, label->dataSize);
    EXPECT_STREQ("", label->Text());
    EXPECT_TRUE(dialog.dirty);
    EXPECT_EQ(nullptr, dialog.FindById(10));
}

TEST(DnDlgDeathTest, SettingDataOfAMissingControl) {
    EXPECT_DEATH(
        {
            TestDlg dialog;
            dialog.SetWord(3, 1);
        },
        "DnDlg.cpp");
}
