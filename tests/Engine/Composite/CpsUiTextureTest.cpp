/*
 * Tests that LoadUiTexture and its wrappers always return a texture, and checks its side and the
 * log lines it writes. An undyed model keeps its own picture's side. A dye painted through a mask
 * file gives a 64 x 64 copy, while a model with no mask keeps its side. A missing picture and a
 * composite without geometry each log exactly one line. The fixture's Side helper reads the side
 * back from the loaded texture's data.
 */
#include "CpsTestSupport.h"
#include "GrTex.h"

namespace {

class CpsUiTexture : public CpsTest {
protected:
    CpsUiTexture() : CpsTest(L"CpsUiTexture") {}
    // The texture is made ready before its info is read by data id; each picture is expected
    // square, so one side is enough to check.
    static uint32_t Side(HGrTexture t) {
        GrTextureMakeReady(t);
        ImgSize size{};
        uint32_t levels = 0, flags = 0;
        DdiTextureGetInfo(GrTextureGetDataId(t), &size, &levels, &flags);
        EXPECT_EQ(size.width, size.height);
        return size.width;
    }
};

// A model's picture is its own unless an item's dye is painted into it
// through the picture's mask: then it is a 64 x 64 copy. Without a picture
// the model shows the default one; without geometry, solid white.
TEST_F(CpsUiTexture, PicturesOfModelsAndItems) {
    const uint32_t plain = 0x5100, masked = 0x5200, none = 0x5300;
    Put(plain, 1, CpsTestDds(8, 8, 1));
    Put(masked, 1, CpsTestDds(16, 16, 1));
    // Only the masked file has this second entry; the plain file lacks it, so dyeing plain leaves
    // its 8 x 8 side.
    Put(masked, 12, CpsTestDds(16, 16, 1));
    CpsDataFile f;
    const uint32_t body = f.Add(CpsTestHeader(3, 1), {{0, masked}});
    const uint32_t item = f.Add(CpsTestHeader(15, 1), {{10, masked}});
    const uint32_t bare = f.Add(CpsTestHeader(15, 1), {{1, 0x5400}});
    LoadData(f);
    const uint32_t composite = kCpsItemComposite;
    static const struct {
        const char* name;
        uint32_t id, flags, dyeWord, side;
        const wchar_t* line;
    } kCases[] = {
        {"undyed", masked, 0, 57400, 16, nullptr},
        {"undyed in the other table", masked, kCpsItemAltDye, 0, 16, nullptr},
        {"dyed", masked, 0, 5, 64, nullptr},
        {"dyed without a mask", plain, 0, 5, 8, nullptr},
        {"a composite item", item, composite, 57400, 16, nullptr},
        {"a dyed composite item", item, composite, 5, 64, nullptr},
        {"no picture", none, 0, 57400, 0, L"LoadUiTexture(): Model (fileId = 0x5300) missing ui texture."},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        LogLines log;
        HGrTexture t = LoadUiTexture(k.id, k.flags, k.dyeWord, 3);
        ASSERT_TRUE(t);
        // A side of zero marks the one case whose size is not checked, only its log line.
        if (k.side) {
            EXPECT_EQ(k.side, Side(t));
        }
        // Every case but the last must log nothing from LoadUiTexture; the last must log exactly
        // its own line.
        EXPECT_EQ(k.line ? 1 : 0, log.Count(L"LoadUiTexture()", 2));
        if (k.line) {
            EXPECT_EQ(1, log.Count(k.line, 2));
        }
        HandleClose(t);
    }
    static const char* const kWhite[2] = {"not an item", "an item without geometry"};
    const uint32_t ids[2] = {body, bare};
    for (uint32_t w = 0; w < 2; ++w) {
        SCOPED_TRACE(kWhite[w]);
        const std::wstring line =
            L"LoadUiTexture(): Composite " + std::to_wstring(ids[w]) + L" does not have geometry.";
        LogLines log;
        // With the composite flag, a body-part record (class 3) and an item record holding only
        // field 1 both come back as a 4 x 4 texture, and the log names the composite id.
        HGrTexture t = LoadUiTexture(ids[w], composite, 57400, 0);
        ASSERT_TRUE(t);
        EXPECT_EQ(4u, Side(t));
        EXPECT_EQ(1, log.Count(line.c_str(), 2));
        HandleClose(t);
    }
}

// The wrappers: a model undyed, an item as the item client describes it.
TEST_F(CpsUiTexture, Wrappers) {
    const uint32_t masked = 0x5200;
    Put(masked, 1, CpsTestDds(16, 16, 1));
    Put(masked, 12, CpsTestDds(16, 16, 1));
    // Item 1 carries dye word 5, so its picture is the 64 x 64 copy; item 2 carries 57400 and
    // stays at 16.
    Item(1, masked, 0, 0, 5, 2);
    Item(2, masked, 0, 0, 57400, 0);
    static const struct {
        const char* name;
        // Captureless lambdas convert to this function pointer, so each case can call a different
        // wrapper.
        HGrTexture (*load)();
        uint32_t side;
    } kCases[] = {
        {"model", [] { return CpsLoadModelUiTexture(0x5200); }, 16},
        {"dyed item", [] { return CpsLoadItemUiTexture(1); }, 64},
        {"undyed item", [] { return CpsLoadItemUiTexture(2); }, 16},
        {"flags", [] { return CpsLoadUiTextureFlags(0x5200, kCpsItemAltDye); }, 16},
        {"dyed", [] { return CpsLoadUiTextureDyed(0x5200, 0, 7, 1); }, 64},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        HGrTexture t = k.load();
        ASSERT_TRUE(t);
        EXPECT_EQ(k.side, Side(t));
        HandleClose(t);
    }
}

}  // namespace
