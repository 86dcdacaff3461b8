/*
 * Tests for sound categories. A fixture writes ini text into a test folder and loads it with
 * SndCategoryLoadFile, then each test reads categories back by the id SndCategoryMakeId packs from
 * a name. The tests cover names that share an id, names that are too long, key defaults, bad
 * SoundType values and files that fail to load. They also check how voiceLimit follows headroom,
 * mute and solo, with SndCategoryUpdateLimits recomputing limits after the headroom changes.
 */
#include "SndFixture.h"
#include "SndProfileFile.h"
#include "LogWatch.h"
#include "File.h"

namespace {

struct SndCategoryTest : SndFixture {
    SndTestFolder folder{L"VtSndCategory"};

    // Each call overwrites the same categories.ini in the folder before loading it, and returns
    // the path written.
    std::wstring Load(const std::wstring& text) {
        std::wstring path = folder.WriteText(L"categories.ini", text);
        SndCategoryLoadFile(path.c_str());
        return path;
    }
    static uint32_t Id(const wchar_t* name) { return SndCategoryMakeId(name); }
};

// From MakeCategoryIds.py.
const struct {
    // Several names share an id here (j and k, x and z, a, A and aB), which the collision test
    // below relies on.
    const wchar_t* name;
    uint32_t id;
} kIds[] = {
    {L"a", 0x30000000},   {L"j", 0x30000009},       {L"k", 0x30000009},  {L"l", 0x3000000A},
    {L"u", 0x30000013},   {L"v", 0x3000000F},       {L"w", 0x30000014},  {L"x", 0x30000015},
    {L"y", 0x30000016},   {L"z", 0x30000015},       {L"A", 0x30000000},  {L"ab", 0x30000017},
    {L"aB", 0x30000000},  {L"b1c", 0x3000002F},     {L"music", 0x300A2B5B}, {L"zzzzzzz", 0xF1B7FD6D},
    {L"qv", 0x30000168},  {L"xz", 0x300001F8},      {L"jk", 0x300000D8},
};

}  // namespace

TEST_F(SndCategoryTest, NamesPackIntoIds) {
    for (const auto& c : kIds) {
        // Names the failing entry, since the loop runs every pair under one test.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(c.id, Id(c.name));
    }
    EXPECT_EQ(Id(L"music"), SndCategoryGetMusicId());
}

TEST_F(SndCategoryTest, SharedDigitsCollideAndTheLaterSectionWins) {
    Load(L"[j]\r\nVolume=-100\r\n[k]\r\nVolume=-200\r\n[q]\r\nVolume=-300\r\n[v]\r\nVolume=-400\r\n"
         L"[x]\r\nVolume=-500\r\n[z]\r\nVolume=-600\r\n[Ab]\r\nVolume=-700\r\n");
    // j and k share an id, so the later [k] section's -200 is the one kept.
    EXPECT_EQ(-200, SndCategoryGet(Id(L"j"))->volumeMb);
    EXPECT_EQ(-400, SndCategoryGet(Id(L"q"))->volumeMb);
    EXPECT_EQ(-600, SndCategoryGet(Id(L"x"))->volumeMb);
    EXPECT_EQ(-700, SndCategoryGet(Id(L"b"))->volumeMb);  // the uppercase letter adds nothing
}

TEST_F(SndCategoryTest, SevenCharactersLoadEightAreSkipped) {
    LogWatch log;
    Load(L"[abcdefg]\r\nVolume=-10\r\n[abcdefgh]\r\nVolume=-20\r\n[" + std::wstring(L"ab") + L"]\r\nVolume=-30\r\n");
    const SndCategory* seven = SndCategoryGet(Id(L"abcdefg"));
    EXPECT_EQ(-10, seven->volumeMb);
    EXPECT_STREQ("abcdefg", seven->name);
    // The eight-character section is reported once in the log and loads nothing.
    EXPECT_EQ(1, log.Count(L"Sound: Category name 'abcdefgh' is longer than seven characters"));
    // The eighth character would have been dropped by the packing: the
    // skipped section must not overwrite the seven-character one.
    EXPECT_EQ(-10, SndCategoryGet(Id(L"abcdefg"))->volumeMb);
}

TEST_F(SndCategoryTest, KeysAndTheirDefaults) {
    Load(L"[full]\r\nVolume=-300\r\nEffects=-2000\r\nMinSounds=2\r\nMaxSounds=5\r\nSoundType=4\r\n3DMode=2\r\n"
         L"[bare]\r\n");
    const SndCategory* full = SndCategoryGet(Id(L"full"));
    EXPECT_EQ(-300, full->volumeMb);
    EXPECT_EQ(-2000, full->effects);
    EXPECT_EQ(2, full->minSounds);
    EXPECT_EQ(5, full->maxSounds);
    EXPECT_EQ(4u, full->soundType);
    EXPECT_EQ(2, full->mode3d);
    EXPECT_EQ(5u, full->voiceLimit);  // headroom 1
    // A section with no keys takes these defaults: volume 0, effects -10000, 4 to 8 sounds, limit
    // 8.
    const SndCategory* bare = SndCategoryGet(Id(L"bare"));
    EXPECT_EQ(0, bare->volumeMb);
    EXPECT_EQ(-10000, bare->effects);
    EXPECT_EQ(4, bare->minSounds);
    EXPECT_EQ(8, bare->maxSounds);
    EXPECT_EQ(8u, bare->voiceLimit);
}

TEST_F(SndCategoryTest, SoundTypeOutsideTheVolumeCategoriesIsTakenAsZero) {
    LogWatch log;
    Load(L"[odd]\r\nSoundType=7\r\n[neg]\r\nSoundType=-1\r\n");
    EXPECT_EQ(0u, SndCategoryGet(Id(L"odd"))->soundType);
    EXPECT_EQ(0u, SndCategoryGet(Id(L"neg"))->soundType);
    // Each of the two bad values logs its own line naming the loader.
    EXPECT_EQ(2, log.Count(L"SndCategoryLoadFile()"));
}

TEST_F(SndCategoryTest, MissingFileLogsAndLaterCategoriesGetUsableLimits) {
    LogWatch log;
    SndCategoryLoadFile((folder.dir + L"absent.ini").c_str());
    EXPECT_EQ(1, log.Count(L"Sound: Failed to load category init file"));
    const SndCategory* c = SndCategoryGet(Id(L"later"));
    EXPECT_EQ(4, c->minSounds);
    EXPECT_EQ(8u, c->voiceLimit);
    // A category that was never loaded still gets limits, with a maxSounds of 12 rather than the 8
    // a bare section gets.
    EXPECT_EQ(12, c->maxSounds);
}

TEST_F(SndCategoryTest, FileIdNamesAreShownAsTheirId) {
    LogWatch log;
    wchar_t name[8];
    FileIdStreamToName(0x2AC58, 0, name);  // no archive is open in the test
    SndCategoryLoadFile(name);
    uint32_t id = 0x2AC58;
    char shown[64];
    // The expected text uses the same %#08x format, so 0x2AC58 shows as 0x02ac58: eight
    // characters, prefix included.
    snprintf(shown, sizeof(shown), "Sound: Failed to load category init file %#08x", id);
    // Widens each byte to a wide character to match the log's wide text.
    EXPECT_EQ(1, log.Count(std::wstring(shown, shown + strlen(shown)).c_str()));
}

TEST_F(SndCategoryTest, WithoutADefaultSectionUncategorisedSoundsDoNotStart) {
    Load(L"[effects]\r\nMaxSounds=8\r\n");
    StartMute();
    HSound h = SndPlay(L"Click.wav", kSndCatInterface);
    EXPECT_FALSE(SndIsActive(h));
    // With no default section loaded, the default id's limit is 0 and the sound does not start.
    EXPECT_EQ(0u, SndCategoryGet(SndCategoryGetDefaultId())->voiceLimit);
    HandleClose(h);
}

TEST_F(SndCategoryTest, LimitFollowsHeadroomOnlyBeyondOneStep) {
    Load(L"[fx]\r\nMinSounds=4\r\nMaxSounds=8\r\n");
    SndCategory* fx = SndCategoryGet(Id(L"fx"));
    ASSERT_EQ(8u, fx->voiceLimit);
    SndTestSetHeadroom(0.5f);
    SndCategoryUpdateLimits();
    // Headroom 0.5 between 4 and 8 gives 4 + 0.5 * 4 = 6.
    EXPECT_EQ(6u, fx->voiceLimit);
    SndTestSetHeadroom(0.75f);  // 7: one away
    SndCategoryUpdateLimits();
    EXPECT_EQ(6u, fx->voiceLimit);
    SndTestSetHeadroom(0.0f);  // 4: two away
    SndCategoryUpdateLimits();
    EXPECT_EQ(4u, fx->voiceLimit);
}

TEST_F(SndCategoryTest, MuteAndSolo) {
    Load(L"[loud]\r\nSolo=1\r\nMute=1\r\n[solo]\r\nSolo=1\r\n[plain]\r\n");
    // A solo category with a limit also makes non-solo categories, and the default, get 0.
    EXPECT_EQ(0u, SndCategoryGet(Id(L"loud"))->voiceLimit);   // muted beats solo
    EXPECT_EQ(8u, SndCategoryGet(Id(L"solo"))->voiceLimit);
    EXPECT_EQ(0u, SndCategoryGet(Id(L"plain"))->voiceLimit);  // not solo
    SndCategoryUpdateLimits();
    EXPECT_EQ(0u, SndCategoryGet(Id(L"plain"))->voiceLimit);
    EXPECT_EQ(0u, SndCategoryGet(SndCategoryGetDefaultId())->voiceLimit);
}

TEST_F(SndCategoryTest, HugeBoundsAreClampedBeforeRounding) {
    Load(L"[big]\r\nMinSounds=2147483647\r\nMaxSounds=2147483647\r\n[small]\r\nMinSounds=-2147483647\r\n"
         L"MaxSounds=-2147483647\r\n");
    // Maximum bounds come out at 2097151, and negative bounds give 0 instead of wrapping.
    EXPECT_EQ(2097151u, SndCategoryGet(Id(L"big"))->voiceLimit);
    EXPECT_EQ(0u, SndCategoryGet(Id(L"small"))->voiceLimit);
}
