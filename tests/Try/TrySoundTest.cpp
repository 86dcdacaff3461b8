#include "MdlArchiveTest.h"
#include "TryContent.h"
#include "File.h"
#include "LogWatch.h"
#include "SndLocal.h"
#include "SndReverb.h"
#include <gtest/gtest.h>
#include <string>

// The content set's sound set-up, read by the sound module itself from an
// archive, as the client reads it at its start: the file loads, and both
// categories that the client names by fixed ids (every sound that names no
// category, and the music streams) are defined by it.
class TrySound : public MdlArchiveTest {
protected:
    TrySound() : MdlArchiveTest(L"TrySound") {}
    void SetUp() override {
        TryContentSet();  // before the fixture's archive is the default: see TryProps
        MdlArchiveTest::SetUp();
    }
    void TearDown() override {
        SndCategoryDestroyAll();
        SndCategoryResetLoadState();
        SndReverbFreePresets();
        MdlArchiveTest::TearDown();
    }
    void PutFile(uint32_t id) {
        for (const TryContentFile& f : TryContentSet()) {
            if (f.id == id) {
                // The start-up reads it before anything can be fetched.
                EXPECT_TRUE(f.atStart);
                Put(f.id, 0, f.bytes);
                return;
            }
        }
        ADD_FAILURE() << "no file " << id << " in the content set";
    }
    static std::wstring Name(uint32_t id) {
        wchar_t name[4] = {};
        FileIdToName(id, name);
        return name;
    }
};

TEST_F(TrySound, CategoriesDefineTheDefaultAndTheMusic) {
    PutFile(kTrySoundCategoryFileId);
    LogWatch log;
    SndCategoryLoadFile(Name(kTrySoundCategoryFileId).c_str());
    EXPECT_EQ(0, log.Count(L"Failed to load category init file"));
    EXPECT_EQ(0, log.Count(L"SndCategoryLoadFile"));
    static const struct {
        uint32_t id;
        uint32_t soundType;
    } kNamed[] = {{0xD2FA8D3Fu, 0}, {0x300A2B5Bu, 3}};
    for (const auto& c : kNamed) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        const SndCategory* category = SndCategoryGet(c.id);
        ASSERT_TRUE(category);
        EXPECT_EQ(c.id, category->id);
        EXPECT_EQ(c.soundType, category->soundType);
        EXPECT_GT(category->voiceLimit, 0u);
    }
}

TEST_F(TrySound, ReverbHasAPreset) {
    PutFile(kTrySoundReverbFileId);
    LogWatch log;
    EXPECT_EQ(1u, SndReverbLoadFile(Name(kTrySoundReverbFileId).c_str()));
    EXPECT_EQ(0, log.Count(L"Failed to load eax init file"));
}
