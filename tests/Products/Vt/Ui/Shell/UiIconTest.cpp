/*
 * Tests the icon module's texture caches, its PvP and skill lookups, and the image-list cells
 * built from them, against a recording double of the texture and image-list services. The double
 * logs each call as a line of text in s_calls and tracks every handle it hands out in s_open under
 * a readable name. Tests drain the log with Take and compare whole lines, and check caching and
 * closing through IsOpen. The UiIcon fixture resets all of this shared state in SetUp, installs
 * the double, and swaps in a skill table. TearDown calls UiIconExit and then fails the test for
 * any handle still open.
 */
#include "UiFrameTest.h"
#include "UiIcon.h"
#include "UiIconLocal.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "File.h"
#include "LogLines.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The double of the texture and image-list services: every handle it gives
// is named after what made it and stays open until closed; a close of a
// handle that is not open fails the test.
Lines s_calls;
// Each handle the double has given and not yet closed, mapped to its name; NameOf and IsOpen read
// it, and TearDown reports whatever is still in it.
std::map<HHandle, std::string> s_open;
// Reset to 0x10000 in SetUp, so the first handle is 0x10010 and the rest step by 0x10; handles are
// only keys here and are never dereferenced.
uintptr_t s_nextHandle;
// The next cell index frImageListAllocSlot hands out; tests read it back to count how many cells
// were allocated.
uint32_t s_nextSlot;
// The item models the double's itCliGetItemModel returns; operator[] gives a default model for an
// item not set here.
std::map<uint32_t, ItemClient::CItemModel> s_models;

// Names a handle after what made it, such as "ui1001/4660" or "file5002", so that log lines and
// IsOpen can refer to textures by name.
HHandle Open(const std::string& name) {
    HHandle h = reinterpret_cast<HHandle>(s_nextHandle += 0x10);
    s_open[h] = name;
    return h;
}
// Returns "closed" for a handle that was never given or is already closed, so a stale handle shows
// up in a compared line rather than crashing.
std::string NameOf(HHandle h) {
    auto at = s_open.find(h);
    return at == s_open.end() ? "closed" : at->second;
}
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", v);
    return text;
}
// A name the content files know is written as its numeric id; any other name is narrowed one wide
// character at a time, so "Icons\\Guild.tga" prints as itself.
std::string FileOf(const wchar_t* name) {
    uint32_t id = FileNameToId(name);
    if (id)
        return std::to_string(id);
    std::string narrow;
    for (; *name; ++name)
        narrow += char(*name);
    return narrow;
}
std::string Float(float v) {
    char text[16];
    snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// Starts from the real services, so members not replaced here keep the real behaviour. Every
// replacement logs its arguments, and each service that returns a handle registers it with Open.
UiIconServices Double() {
    UiIconServices d = UiIconRealServices();
    d.itCliGetItemModel = [](uint32_t item) { return s_models[item]; };
    d.loadUiTexture = [](uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeByte) {
        std::string line = "LoadUiTexture " + std::to_string(id) + " " + Hex(flags) + " " + std::to_string(dyeWord) +
                           " " + Hex(dyeByte);
        s_calls.push_back(line);
        return Open("ui" + std::to_string(id) + "/" + std::to_string(dyeWord));
    };
    d.grTextureLoad = [](const wchar_t* name, uint32_t flags) {
        s_calls.push_back("GrTextureLoad " + FileOf(name) + " " + std::to_string(flags));
        return Open("file" + FileOf(name));
    };
    d.grTextureAdjustColor = [](HGrTexture t, float a, float b, float c, float d, float e) {
        s_calls.push_back("GrTextureAdjustColor " + NameOf(t) + " " + Float(a) + " " + Float(b) + " " + Float(c) +
                          " " + Float(d) + " " + Float(e));
    };
    // A duplicate is a new open handle whose name is the source name plus a quote mark, so a
    // caller's copy ("ui1001/4660'") can be told apart from the cache's own.
    d.handleDuplicate = [](HHandle h) { return Open(NameOf(h) + "'"); };
    // The check runs before the erase, so a second close of the same handle fails the test instead
    // of passing silently.
    d.handleClose = [](HHandle h) {
        EXPECT_TRUE(s_open.count(h)) << "a handle closed twice or never given";
        s_open.erase(h);
    };
    d.frImageListCreate = [](uint32_t format, uint32_t op, uint32_t flags, ImgSize cell) {
        s_calls.push_back("FrImageListCreate " + std::to_string(format) + " " + std::to_string(op) + " " + Hex(flags) +
                          " " + std::to_string(cell.width) + "x" + std::to_string(cell.height));
        return Open("list");
    };
    d.frImageListCreateFromTexture = [](uint32_t format, uint32_t op, uint32_t flags, ImgSize cell, ImgSize page,
                                        const wchar_t* name, uint32_t count) {
        s_calls.push_back("FrImageListCreateFromTexture " + std::to_string(format) + " " + std::to_string(op) + " " +
                          Hex(flags) + " " + std::to_string(cell.width) + "x" + std::to_string(cell.height) + " " +
                          std::to_string(page.width) + "x" + std::to_string(page.height) + " " + FileOf(name) + " " +
                          std::to_string(count));
        return Open("sheet");
    };
    d.frImageListAppend = [](HFrameImageList list, uint32_t format, uint32_t op, uint32_t flags) {
        s_calls.push_back("FrImageListAppend " + NameOf(list) + " " + std::to_string(format) + " " +
                          std::to_string(op) + " " + Hex(flags));
    };
    // Not logged; the number of slots allocated is read back from s_nextSlot instead.
    d.frImageListAllocSlot = [](HFrameImageList) { return s_nextSlot++; };
    d.frImageListSetImageRect = [](HFrameImageList list, uint32_t slot, ImgPoint offset, HHandle source,
                                   const int32_t rect[4], uint32_t level, uint32_t flags) {
        s_calls.push_back("SetImageRect " + NameOf(list) + " " + std::to_string(slot) + " at " +
                          std::to_string(offset.x) + "," + std::to_string(offset.y) + " " + NameOf(source) + " " +
                          std::to_string(rect[0]) + "," + std::to_string(rect[1]) + "," + std::to_string(rect[2]) +
                          "," + std::to_string(rect[3]));
    };
    d.frImageListSetOverlay = [](HFrameImageList list, uint32_t slot, uint32_t layer, HFrameImageList source,
                                 uint32_t sourceSlot) {
        s_calls.push_back("SetOverlay " + NameOf(list) + " " + std::to_string(slot) + " layer " +
                          std::to_string(layer) + " " + NameOf(source) + " " + std::to_string(sourceSlot));
    };
    // Both outputs are zeroed, and the returned cell is opened as "cell<slot>" so a test can check
    // that the caller closes it.
    d.frImageListGetCell = [](HFrameImageList list, uint32_t slot, Vec2* size, Vec2* origin) {
        *size = *origin = {0, 0};
        s_calls.push_back("GetCell " + NameOf(list) + " " + std::to_string(slot));
        return Open("cell" + std::to_string(slot));
    };
    return d;
}

// The wparam of each item-icon release broadcast, in order; OnReleased records the item number.
std::vector<uintptr_t> s_releaseBroadcasts;
void OnReleased(uint32_t, uintptr_t wparam, uintptr_t) { s_releaseBroadcasts.push_back(wparam); }

class UiIcon : public UiFrameTest {
protected:
    std::vector<ConstSkill::CSkill> skillRows = std::vector<ConstSkill::CSkill>(70);
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;

    // Shared state is cleared before the double is installed, so handle numbering, slot numbering
    // and the logs start afresh in every test.
    void SetUp() override {
        UiFrameTest::SetUp();
        s_calls.clear();
        s_open.clear();
        s_nextHandle = 0x10000;
        s_nextSlot = 0;
        s_models.clear();
        s_releaseBroadcasts.clear();
        *UiIconGetServices() = Double();
        // Skill i loads content file 5000 + i, so skill 2 appears as "GrTextureLoad 5002" and as
        // the name "file5002".
        for (uint32_t i = 0; i < skillRows.size(); ++i)
            skillRows[i].values3[0] = 5000 + i;
        // Only skill 3 has this bit set; SkillCells expects it to add a layer-3 overlay from sheet
        // cell 2.
        skillRows[3].flags = 0x4;
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), skillRows);
        FrRegisterBroadcast(OnReleased, kUiEvtItemIconReleased.code);
    }
    // UiIconExit runs before the leftover check so that handles the module still holds are closed;
    // anything left after that was leaked by the test or by the module.
    void TearDown() override {
        FrUnregisterBroadcast(OnReleased, kUiEvtItemIconReleased.code);
        UiIconExit();
        for (const auto& open : s_open)
            ADD_FAILURE() << "left open: " << open.second;
        *UiIconGetServices() = UiIconRealServices();
        skills.reset();
        UiFrameTest::TearDown();
    }
    // Returns the lines logged so far and empties the log, so each check sees only the calls made
    // since the previous one.
    static Lines Take() { return std::exchange(s_calls, {}); }
    static bool IsOpen(const std::string& name) {
        for (const auto& open : s_open)
            if (open.second == name)
                return true;
        return false;
    }
};

// Every model shares the same fields except its id, 1000 + item; asking for 54 items fills the
// item cache, so the 55th has to evict one.
TEST_F(UiIcon, ItemIconsLetTheLeastRecentlyAskedGo) {
    for (uint32_t item = 1; item <= 60; ++item)
        s_models[item] = {1000 + item, 3, 7, 0x1234, 0, 0x20000004};
    for (uint32_t item = 1; item <= 54; ++item)
        UiIconCacheGet(UiIconItemCache(), item);
    Lines made = Take();
    ASSERT_EQ(54u, made.size());
    // 4660 is 0x1234 printed in decimal; that value comes from the model and is not a separate
    // constant.
    EXPECT_EQ("LoadUiTexture 1001 0x20000004 4660 0x7", made[0]);

    // Asked again: no texture made, and the entry becomes the most recent.
    HGrTexture first = UiIconCacheGet(UiIconItemCache(), 1);
    EXPECT_EQ("ui1001/4660", NameOf(first));
    EXPECT_EQ(Lines{}, Take());

    // Asking for item 1 again made it the most recent, so item 2 is now the oldest and its texture
    // is the one closed.
    UiIconCacheGet(UiIconItemCache(), 55);
    EXPECT_EQ((Lines{"LoadUiTexture 1055 0x20000004 4660 0x7"}), Take());
    EXPECT_FALSE(IsOpen("ui1002/4660")) << "item 2 was the least recently asked";
    EXPECT_TRUE(IsOpen("ui1001/4660"));
    EXPECT_EQ(54u, UiIconItemCache()->count);
    // Item 1 is still held, so nothing is loaded; item 2 then has to be reloaded, which in turn
    // evicts item 3.
    UiIconCacheGet(UiIconItemCache(), 1);
    EXPECT_EQ(Lines{}, Take());
    UiIconCacheGet(UiIconItemCache(), 2);
    EXPECT_EQ((Lines{"LoadUiTexture 1002 0x20000004 4660 0x7"}), Take());
    EXPECT_FALSE(IsOpen("ui1003/4660"));

    // The caller's handle is its own.
    HGrTexture mine = UiIconGetItemIcon(1);
    EXPECT_EQ("ui1001/4660'", NameOf(mine));
    // Closing the caller's duplicate leaves the cache's own handle open.
    UiIconGetServices()->handleClose(mine);
    EXPECT_TRUE(IsOpen("ui1001/4660"));
}

// Skills 1 to 64 fill the skill cache, and 65 evicts skill 1, the least recently asked, whose
// texture was file5001.
TEST_F(UiIcon, SkillIconsHoldSixtyFour) {
    for (uint32_t skill = 1; skill <= 64; ++skill)
        UiIconCacheGet(UiIconSkillCache(), skill);
    Lines made = Take();
    ASSERT_EQ(64u, made.size());
    EXPECT_EQ("GrTextureLoad 5001 80", made[0]);
    EXPECT_TRUE(IsOpen("file5001"));
    UiIconCacheGet(UiIconSkillCache(), 65);
    EXPECT_EQ((Lines{"GrTextureLoad 5065 80"}), Take());
    EXPECT_FALSE(IsOpen("file5001"));
    EXPECT_TRUE(IsOpen("file5002"));
}

// The base cache loads the content file whose id is the key.
TEST_F(UiIcon, BaseCacheLoadsTheFileOfTheKey) {
    // Removing a key that is not held does nothing. The final clear closes "file1", which would
    // otherwise be reported as left open in TearDown.
    UiIconCache cache(2);
    EXPECT_EQ("file4100", NameOf(UiIconCacheGet(&cache, 4100)));
    EXPECT_EQ((Lines{"GrTextureLoad 4100 80"}), Take());
    UiIconCacheRemove(&cache, 4100);
    EXPECT_FALSE(IsOpen("file4100"));
    EXPECT_EQ(0u, cache.count);
    UiIconCacheRemove(&cache, 4100);  // not held: nothing
    UiIconCacheGet(&cache, 1);
    UiIconCacheClear(&cache);
}

TEST_F(UiIcon, PvpIconsByDyeAndItem) {
    std::vector<ConstItem::CPvpItem> items(8);
    items[3].id = 7003;
    items[3].words[1] = 0xC0;
    items[3].moreWords[1] = 0x10;
    std::vector<ConstItem::CPvpUpgrade> upgrades(8);
    upgrades[4].id = 8004;
    upgrades[4].words[2] = 0x40;
    ConstTableSwap itemSwap(ConstItemPvpItemTable(), items);
    ConstTableSwap upgradeSwap(ConstItemPvpUpgradeTable(), upgrades);

    // The same item with two dyes gives two textures, while repeating dye 2 reuses the cached one;
    // each call still returns a fresh duplicate.
    HGrTexture a = UiIconGetPvpItemIcon(3, 2), b = UiIconGetPvpItemIcon(3, 5), again = UiIconGetPvpItemIcon(3, 2);
    EXPECT_EQ((Lines{"LoadUiTexture 7003 0x20000010 2 0xC0", "LoadUiTexture 7003 0x20000010 5 0xC0"}), Take());
    EXPECT_EQ(2u, UiIconPvpItemCache()->count);
    EXPECT_EQ("ui7003/2'", NameOf(a));
    EXPECT_EQ("ui7003/5'", NameOf(b));
    EXPECT_EQ("ui7003/2'", NameOf(again));
    // The key is dye + 340 x item.
    EXPECT_EQ("ui7003/5", NameOf(UiIconCacheGet(UiIconPvpItemCache(), 5 + 340 * 3)));
    EXPECT_EQ(Lines{}, Take());

    HGrTexture c = UiIconGetPvpUpgradeIcon(4);
    EXPECT_EQ((Lines{"LoadUiTexture 8004 0x20000040 0 0x0"}), Take());
    for (HGrTexture t : {a, b, again, c})
        UiIconGetServices()->handleClose(t);

    // Numbers without a row are refused and change nothing.
    LogLines log;
    // Both tables have 8 rows, 0 to 7, so item 8 and upgrade 9 fall outside them. The calls return
    // null, log the message once, load nothing and leave both cache counts as they were.
    EXPECT_EQ(nullptr, UiIconGetPvpItemIcon(8, 2));
    EXPECT_EQ(nullptr, UiIconGetPvpUpgradeIcon(9));
    EXPECT_EQ(1, log.Count(L"UiIconGetPvpItemIcon(): PvP item 8 has no row", 2));
    EXPECT_EQ(1, log.Count(L"UiIconGetPvpUpgradeIcon(): PvP upgrade 9 has no row", 2));
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(2u, UiIconPvpItemCache()->count);
    EXPECT_EQ(1u, UiIconPvpUpgradeCache()->count);
}

TEST_F(UiIcon, ReleaseBroadcastsAndForgetDoesNot) {
    s_models[9] = {1009, 0, 0, 0, 0, 0};
    // Release broadcasts even for an item that is not held; the second release closes the held
    // texture and broadcasts again.
    UiIconReleaseItemIcon(9);  // not held
    EXPECT_EQ((std::vector<uintptr_t>{9}), s_releaseBroadcasts);
    UiIconCacheGet(UiIconItemCache(), 9);
    UiIconReleaseItemIcon(9);
    EXPECT_FALSE(IsOpen("ui1009/0"));
    EXPECT_EQ((std::vector<uintptr_t>{9, 9}), s_releaseBroadcasts);
    UiIconCacheGet(UiIconItemCache(), 9);
    // Forget closes the cached texture without broadcasting, and forgetting item 12, which was
    // never held, does nothing.
    UiIconForgetItemIcon(9);
    UiIconForgetItemIcon(12);
    EXPECT_FALSE(IsOpen("ui1009/0"));
    EXPECT_EQ(0u, UiIconItemCache()->count);
    EXPECT_EQ((std::vector<uintptr_t>{9, 9}), s_releaseBroadcasts);
}

TEST_F(UiIcon, ClearAndExitCloseEveryTexture) {
    std::vector<ConstItem::CPvpUpgrade> upgrades(4);
    ConstTableSwap upgradeSwap(ConstItemPvpUpgradeTable(), upgrades);
    for (uint32_t i = 1; i <= 3; ++i) {
        s_models[i] = {2000 + i, 0, 0, 0, 0, 0};
        UiIconCacheGet(UiIconItemCache(), i);
        UiIconCacheGet(UiIconSkillCache(), i);
        UiIconCacheGet(UiIconPvpUpgradeCache(), i);
    }
    HFrameImageList list = UiIconCreateImageList(1, 0);
    UiIconSetSkillCell(list, 0, 1, kUiIconCellUnknownSkill);
    // Clearing one cache closes only that cache's textures; the skill texture file5001 stays open.
    UiIconCacheClear(UiIconItemCache());
    EXPECT_EQ(0u, UiIconItemCache()->count);
    for (uint32_t i = 1; i <= 3; ++i)
        EXPECT_FALSE(IsOpen("ui" + std::to_string(2000 + i) + "/0"));
    EXPECT_TRUE(IsOpen("file5001"));
    UiIconGetServices()->handleClose(list);
    // After the test closes its own list, exit has to close every texture the module still holds,
    // including the other caches and whatever the skill cell opened, so that s_open ends empty.
    UiIconExit();
    EXPECT_TRUE(s_open.empty());
    EXPECT_EQ(0u, UiIconSkillCache()->count);
    EXPECT_EQ(0u, UiIconPvpUpgradeCache()->count);
}

TEST_F(UiIcon, ImageListsByFlags) {
    static const struct {
        uint32_t flags;
        Lines calls;
    } kCases[] = {
        {1, {"FrImageListCreate 15 7 0x12 56x56", "FrImageListAppend list 0 7 0x12"}},
        {0, {"FrImageListCreate 21 0 0x100000 56x56", "FrImageListAppend list 0 7 0x0"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        s_nextSlot = 0;
        HFrameImageList list = UiIconCreateImageList(3, c.flags);
        EXPECT_EQ(c.calls, Take());
        // Three cells asked for means three slots allocated, whichever flags build the list.
        EXPECT_EQ(3u, s_nextSlot);  // cells 0 to 2 are ready
        UiIconGetServices()->handleClose(list);
    }
}

// Each case on a cell of its own, after a first cell that made the sheet.
TEST_F(UiIcon, SkillCells) {
    // The first skill cell on any list creates the shared overlay sheet; its creation line appears
    // only once, before the cases run.
    static const std::string kSheet = "FrImageListCreateFromTexture 0 7 0x12 56x56 256x128 104946 5";
    static const std::string kIcon2 = "SetImageRect list 7 at 4,4 file5002 0,0,48,48";
    static const struct {
        const char* what;
        uint32_t skill, flags;
        Lines calls;
    } kCases[] = {
        {"a skill", 2, 0, {"GrTextureLoad 5002 80", kIcon2, "SetOverlay list 7 layer 2 sheet 0"}},
        {"a skill whose record has flag bit 2", 3, 0,
         {"GrTextureLoad 5003 80", "SetImageRect list 7 at 4,4 file5003 0,0,48,48", "SetOverlay list 7 layer 2 sheet 0",
          "SetOverlay list 7 layer 3 sheet 2"}},
        {"no skill", 0, 0, {"SetOverlay list 7 layer 2 sheet 1"}},
        {"unknown skill, though one is given", 2, 4,
         {"GrTextureLoad 122685 0", "SetImageRect list 7 at 0,0 file122685 0,0,56,56",
          "SetOverlay list 7 layer 2 sheet 0"}},
        {"the unknown-skill texture is kept", 0, 4,
         {"SetImageRect list 7 at 0,0 file122685 0,0,56,56", "SetOverlay list 7 layer 2 sheet 0"}},
        {"marks 4 and 3", 0, 0x18,
         {"SetOverlay list 7 layer 2 sheet 1", "SetOverlay list 7 layer 3 sheet 4", "SetOverlay list 7 layer 3 sheet 3"}},
        {"dimmed", 2, 1,
         {kIcon2, "SetOverlay list 7 layer 2 sheet 0", "GetCell list 7",
          "GrTextureAdjustColor cell7 0.00 1.00 0.00 0.25 1.00", "SetImageRect list 7 at 0,0 cell7 0,0,56,56"}},
    };
    // The list is made through the double directly, so its creation is logged and the first Take
    // includes it.
    HFrameImageList list = UiIconGetServices()->frImageListCreate(0, 0, 0, {56, 56});
    UiIconSetSkillCell(list, 6, 0, 0);
    EXPECT_EQ((Lines{"FrImageListCreate 0 0 0x0 56x56", kSheet, "SetOverlay list 6 layer 2 sheet 1"}), Take());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        UiIconSetSkillCell(list, 7, c.skill, c.flags);
        EXPECT_EQ(c.calls, Take());
        // The dimmed case takes a cell copy, adjusts its colour and draws it back; the copy must
        // be closed afterwards.
        EXPECT_FALSE(IsOpen("cell7")) << "the dimmed copy is closed";
    }
    LogLines log;
    // The fixture's table has rows 0 to 69, so skill 70 has none; the cell still gets the no-skill
    // overlay and the miss is logged once.
    UiIconSetSkillCell(list, 7, 70, 0);
    EXPECT_EQ((Lines{"SetOverlay list 7 layer 2 sheet 1"}), Take());
    EXPECT_EQ(1, log.Count(L"UiIconSetSkillCell(): skill 70 has no row", 2));
    UiIconGetServices()->handleClose(list);
}

TEST_F(UiIcon, TextureCellAndTheSheetMadeOnce) {
    UiIconCreateOverlaySheet();
    HFrameImageList sheet = UiIconGetOverlaySheet();
    EXPECT_EQ("sheet", NameOf(sheet));
    HFrameImageList list = UiIconCreateImageList(1, 1);
    Take();
    UiIconSetTextureCell(list, 0, L"Icons\\Guild.tga");
    EXPECT_EQ((Lines{"GrTextureLoad Icons\\Guild.tga 80", "SetImageRect list 0 at 0,0 fileIcons\\Guild.tga 0,0,56,56",
                     "SetOverlay list 0 layer 2 sheet 0"}),
              Take());
    // The texture is drawn into the cell and then closed at once, and the existing overlay sheet
    // is reused rather than made again.
    EXPECT_FALSE(IsOpen("fileIcons\\Guild.tga"));
    EXPECT_EQ(sheet, UiIconGetOverlaySheet());
    UiIconGetServices()->handleClose(list);
}

}  // namespace

namespace {

// What only a caller's bug can cause; no frames needed.
TEST(UiIconDeathTest, CallerBugsAreFatal) {
    // This is a plain TEST with no fixture SetUp, so each dying statement installs the double
    // itself before it misuses the API.
    static const struct {
        const char* what;
        void (*misuse)();
        const char* source;
    } kCases[] = {
        {"item 0", [] { UiIconGetItemIcon(0); }, "UiIcon\\.cpp"},
        {"PvP item 0", [] { UiIconGetPvpItemIcon(0, 1); }, "UiIcon\\.cpp"},
        {"a second overlay sheet",
         [] {
             UiIconCreateOverlaySheet();
             UiIconCreateOverlaySheet();
         },
         "UiIconCell\\.cpp"},
        {"an empty texture name", [] { UiIconSetTextureCell(nullptr, 0, L""); }, "UiIconCell\\.cpp"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each misuse must end the process with code 1 and a message matching the source file's
        // name; the dots are escaped because the pattern is a regular expression.
        EXPECT_EXIT(
            {
                *UiIconGetServices() = Double();
                c.misuse();
            },
            testing::ExitedWithCode(1), c.source);
    }
}

}  // namespace
