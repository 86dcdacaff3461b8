#include "ArchiveStreamIo.h"
#include "ExeTime.h"
#include "File.h"
#include "FileCloseWait.h"
#include "MsCli.h"
#include "Prop.h"
#include "ReconnectFileWriter.h"
#include "TempFolderTest.h"
#include "Time.h"
#include "UiRootLocal.h"
#include <gtest/gtest.h>
#include <cstring>

// The root's real services over a scratch archive and the real map
// client: what the screens learn of the archive and of the reconnect file
// kept in it. The clock stands still.
namespace {

class UiRootServices : public TempFolderTest {
protected:
    HArchive archive = nullptr;
    PropContext* props = nullptr;

    UiRootServices() : TempFolderTest(L"UiRootServices") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        archive = FileArchiveOpen((dir + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TimeUseContextClock();
        TimeOverrideSet(1000, 126227808000000000ull + 7 * 600000000ull + 123);
    }
    void TearDown() override {
        TimeUseRealClock();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        if (archive)
            CloseFileAndWait(archive);
        TempFolderTest::TearDown();
    }
};

// The word beside the program's name says whether the archive holds
// content file 4.
TEST_F(UiRootServices, TheProgramWordTellsWhetherTheArchiveHoldsFile4) {
    const UiShellServices& real = UiShellRealServices();
    EXPECT_EQ(0u, real.programId());
    ArchiveStreamPut(4, 0, "four");
    EXPECT_EQ(1u, real.programId());
}

// The select screen asks about the key of the character it lists, not the
// one the map client last played: the file names its character by key.
TEST_F(UiRootServices, TheReconnectQuestionAsksAboutTheKeyItIsGiven) {
    const UiShellServices& real = UiShellRealServices();
    static const uint32_t kPlayed[4] = {0x03020161, 0x07060504, 0x0B0A0908, 0x0F0E0D0C};
    static const uint32_t kListed[4] = {0x13121171, 0x17161514, 0x1B1A1918, 0x1F1E1D1C};
    real.msCliTakeAccount(kPlayed, L"Aren Vale");
    ReconnectFileWriter file;
    memcpy(file.characterId, kListed, 16);
    file.minutes = TimeGetMinutes();
    ArchiveStreamPut(kMsCliReconnectFileId, 0, file.Bytes());
    EXPECT_EQ(1u, real.msCliHasReconnectFor(kListed));
    EXPECT_EQ(0u, real.msCliHasReconnectFor(kPlayed));
    EXPECT_EQ(0u, real.msCliHasReconnectFor(nullptr));
}

}  // namespace
