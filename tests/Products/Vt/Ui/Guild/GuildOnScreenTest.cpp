/*
 * Draws the guild window through the CtlScreen fixture and checks the pixels inside chosen frames,
 * saving each page as an image. SetUp creates a throwaway archive that holds a generated face
 * texture. It also defines text styles, replaces the tabard services with one solid material and
 * starts the strings, the client slots and the guild context. TearDown undoes these steps in
 * roughly the reverse order. The test fills the guild, opens the window from its registry row and
 * visits the roster, status and alliance pages in turn. Each page change or click is followed by
 * Settle before the screen is read.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GrTex2d.h"
#include "GuildTestSupport.h"
#include "GmView.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlView.h"
#include "UiDrop.h"
#include "UiTabardLocal.h"
#include "Handle.h"
#include "Mem.h"
#include "StringFileWriter.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <new>
#include <string>

// The guild window drawn on Wine's Direct3D, opened by its registry row over
// a guild of a leader, two officers (one away), three members, two
// invitations and an alliance of three guilds; each page is saved as
// "GuildOnScreen-<page>.png" to be looked at, and probed at its headers,
// rows and buttons.
namespace {

using namespace CtlTest;
using namespace GuildTest;

// The text file id handed to TestTextFile::StartStrings; TearDown moves TestTextFile::s_fileId to
// the id after it.
constexpr uint32_t kStringFile = 7131;

// Capes are painted by the composite painter, which needs the archive: a
// solid colour stands in.
HGrMaterial s_cape = nullptr;
// Whatever key it gets, it returns a duplicate of the one material in s_cape, so every cape has
// the same green. s_cape must be set before any cape is painted.
HGrMaterial Painted(const UiTabardKey*) { return static_cast<HGrMaterial>(HandleDuplicate(s_cape)); }
// The table SetUp swaps in for the tabard services. Besides Painted, the first and third entries
// return null and the last returns 1 for any material. TearDown puts UiTabardRealServices back.
const UiTabardServices kTabards = {[]() -> const uint32_t* { return nullptr; }, Painted,
                                   []() -> HGrTexture { return nullptr; }, [](HGrMaterial) { return 1u; }};
// Second argument of TestTextFile::StartStrings, next to kStringFile.
constexpr uint32_t kStrings = 100300;

// The member menu's face: a light button enabled (cell 0), a dark one
// disabled (cell 2), 32 by 16 each in a 64 by 32 texture.
constexpr uint32_t kFaceFile = 151338;
// Each 32 by 16 cell keeps a two-pixel border of zero pixels and fills its inside by row: light in
// the top half of the texture, dark in the bottom half. For x = 40, y = 5, x % 32 = 8 and y % 16 =
// 5 lie inside and y < 16, so the pixel is light. For x = 33, x % 32 = 1 falls in the border and
// stays 0. Each cell has 28 by 12 = 336 coloured pixels.
std::string FaceArt() {
    std::vector<uint32_t> px(64 * 32, 0);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const bool inside = x % 32 >= 2 && x % 32 < 30 && y % 16 >= 2 && y % 16 < 14;
            px[y * 64 + x] = !inside ? 0u : y < 16 ? 0xFFC0D0E0u : 0xFF404850u;
        }
    return DdsArgb8888(64, 32, px.data());
}

// Fixture over CtlScreen that owns a temporary archive in a per-process folder, the face texture,
// the guild client slots and the opened window.
class GuildOnScreen : public CtlScreen {
protected:
    GuildClientSlots slots;
    // Zero until Open creates the guild window; TearDown destroys it only when set.
    HFrame window = 0;
    std::wstring folder;
    HArchive archive = nullptr;
    // Texture loaded from kFaceFile in SetUp and closed in TearDown before the screen fixture is
    // torn down.
    HHandle face = nullptr;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"GuildOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // A file left from an earlier run is removed so the archive is opened for writing from
        // empty.
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        // Made the default before ArchiveStreamPut and GrTextureLoad, which name the face only by
        // its file id.
        FileArchiveSetDefault(archive);
        ArchiveStreamPut(kFaceFile, 0, FaceArt());
        CtlScreen::SetUp();
        FrGetScreenSize(&screen);  // the mouse's fractions are of this screen
        wchar_t name[4];
        FileIdToName(kFaceFile, name);
        face = GrTextureLoad(name, 18);
        GrTextureMakeReady(face);
        // Styles 2, 7 and 8 get a near-white colour so that text drawn in them shows against the
        // screen.
        for (uint32_t style : {2u, 7u, 8u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, (L"Style" + std::to_wstring(style)).c_str());
        // Set before the services are swapped, since Painted duplicates this handle.
        s_cape = Solid(0xFF30C060u);
        *UiTabardGetServices() = kTabards;
        StartStrings();
        slots.Start();
        SetMap(3, 0);
        GuildContextCreate();
    }
    // The window goes before the guild context, and the face texture before CtlScreen::TearDown.
    // The archive is closed and waited for before its file is deleted, and the folder is removed
    // only after the file.
    void TearDown() override {
        if (window)
            FrDestroy(window);
        GuildContextDestroy();
        slots.Stop();
        *UiTabardGetServices() = UiTabardRealServices();
        s_cape = nullptr;
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        HandleCloseIfSet(face);
        face = nullptr;
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void StartStrings() {
        TestTextFile::StartStrings(kStringFile, {
            {4, L"%num1%"},         {8, L"%str1%"},          {491, L"Online"},         {492, L"Away"},
            {493, L"Offline"},      {494, L"Busy"},          {504, L"Leading guild"}, {505, L"Member guilds"},
            {506, L"Invited guilds"}, {507, L"Dismiss"},     {508, L"Travel"},         {509, L"Cancel invite"},
            {510, L"%str1% [%str2%]"}, {511, L"Travel to hall"}, {514, L"Invite a guild:"},
            {517, L"Alliance invitations"}, {528, L"Accept"}, {529, L"Decline"},      {530, L"Guest invitations"},
            {533, L"Alliance"},     {534, L"Invitations"},   {535, L"Members"},        {536, L"Status"},
            {537, L"none"},         {565, L"Leave"},         {566, L"Joined %str1%"},  {577, L"History"},
            {578, L"Editing..."},   {579, L"Written by %str1%"}, {580, L"Message of the day"},
            {18, L"Edit"},          {23, L"Submit"},         {24, L"Cancel"},          {1635, L"%num1% %str1%"},
            {1638, L"hours ago"},   {1637, L"minutes ago"},  {27727, L"Membership"},   {31242,
                 L"Rating %num1%, points %num2%, rank %num3%, %str1%, standing %str2%, side %str3%"},
            {31279, L"%str1%: %str2%"}, {33692, L"%str1% (%num1%)"}, {34456, L"%num1% faction"},
            {35880, L"%str1% (%num1%/%num2%)"}, {36696, L"Members"}, {36697, L"Leader"}, {36699, L"Officers"},
            {1001, L"The guild was founded"}, {1002, L"Bran joined"}, {1003, L"Cora was promoted"},
            {443, L"Whisper %str1%"}, {562, L"Demote %str1%"}, {561, L"Make %str1% leader"},
            {560, L"Promote %str1%"}, {568, L"Kick %str1%"}, {36695, L"The guild needs a hall."},
            {35881, L"Invited"}, {36692, L"Guests"}, {515, L"Invite a guest:"}, {516, L"Invite a member:"},
            {518, L"Visit"}, {519, L"%num1% hours left"}, {522, L"From %str1%, %str2%"},
            {2576, L"Northlands"}, {1630, L"%num3%-%num2%-%num1%"}
        }, kStrings);
    }
    // Widens the UTF-16 text of textId one unit at a time up to its terminating zero. It then
    // delivers the text as a history event through message 122, with the same first value Fill
    // gives the alliance rows.
    static void Event(uint32_t textId) {
        const uint16_t* t = TextEncodeString(textId);
        std::wstring w;
        for (; *t; ++t)
            w += wchar_t(*t);
        GuCliDeliver(GuCliOnMsg122, kS122, {0x9C400300u, w.c_str()});
    }
    // Builds everything the window shows, before Open. That is three guilds in one alliance (own
    // guild role 3, the others role 2) with the own member as leader, and six roster members of
    // ranks 5, 4 and 3. It also adds one alliance and one guest invitation, a message of the day
    // by Bran and three history events. Ready comes last.
    void Fill() {
        Guild(2, 1, L"Silver Oaks", 40);
        Guild(5, 5, L"Iron Hands", 40);
        Guild(6, 6, L"Red Foxes", 30);
        Own(2, 1, kGuildRankLeader, L"Lead");
        Ally(2, 1, 3, 0x9C400300u);
        Ally(5, 5, 2, 0x9C400300u);
        Ally(6, 6, 2, 0x9C400300u);
        Member(L"Lead", 5, 1);
        Member(L"Bran", 4, 1);
        Member(L"Cora", 4, 0, 150);
        Member(L"Dane", 3, 1);
        Member(L"Eira", 3, 2);
        Member(L"Fenn", 3, 0, 90);
        Invite(8, L"Far Guild", kGuildInviteAlliance);
        Invite(9, L"Hosts", kGuildInviteGuest, 61);
        GuCliDeliver(GuCliOnMsg132, kS132, {L"Raid at eight; bring potions.", L"Bran"});
        for (uint32_t id : {1001u, 1002u, 1003u})
            Event(id);
        Ready();
    }
    // The window of registry row "Guild", as the game view makes it.
    void Open() {
        const GmWindowRow* row = nullptr;
        // Scans registry rows 0 to 56 and keeps the first whose name is Guild; if none matches,
        // the assert ends the test.
        for (uint32_t i = 0; i <= 56 && !row; ++i)
            if (std::wstring(GmViewGetRow(i)->name) == L"Guild")
                row = GmViewGetRow(i);
        ASSERT_NE(nullptr, row);
        window = FrCreate(parent, 0, 1, row->proc, 0, row->name);
        FrSetRect(window, {40, 40}, {600, 680});
        Settle();
    }
    // Three rounds of a text-cache tick of 16 followed by a full layout, run after every page
    // change and click before the screen is probed.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
        }
    }
    void ShowPage(int32_t page) {
        // The page control is child kGuildNavPages of the navigation frame, which is child
        // kGuildChildContent of the window.
        HFrame pages = FrGetChild(FrGetChild(window, kGuildChildContent), kGuildNavPages);
        FrSend(pages, kCtlPageSelect, page);
        Settle();
    }
    // Returns 0 when the page control hands back no frame for the page.
    HFrame PageFrame(int32_t page) {
        HFrame frame = 0;
        FrSend(FrGetChild(FrGetChild(window, kGuildChildContent), kGuildNavPages), kCtlPageGetFrame, page, &frame);
        return frame;
    }
    // Where a frame sits on the screen, {x0, y0, x1, y1}.
    static FrRect ScreenRect(HFrame f) {
        // Maps the frame's local corner (0, 0) and its size to screen points; the result can reach
        // past the screen's edges.
        Vec2 size{}, low{}, high{};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, f, {0, 0}, 0);
        FrScreenToFrame(&high, f, size, 0);
        return {low.x, low.y, high.x, high.y};
    }
    uint32_t InkIn(HFrame f, uint32_t threshold = 100) const {
        FrRect r = ScreenRect(f);
        // Each edge is clamped into 0 to the screen size before Ink counts, so a frame from x =
        // -10 to 50 is counted from 0 to 50.
        auto clamp = [](float v, uint32_t most) { return uint32_t(std::min(std::max(v, 0.0f), float(most))); };
        return Ink(clamp(r.x0, kScreenWidth), clamp(r.y0, kScreenHeight), clamp(r.x1, kScreenWidth),
                   clamp(r.y1, kScreenHeight), threshold);
    }
    uint32_t CountNear(HFrame f, uint32_t colour) const {
        FrRect r = ScreenRect(f);
        uint32_t n = 0;
        // The loops clip to the screen the same way, so a frame wholly off screen counts 0; each
        // pixel within 40 of the colour adds one.
        for (uint32_t y = uint32_t(std::max(r.y0, 0.0f)); y < uint32_t(std::min(r.y1, float(kScreenHeight))); ++y)
            for (uint32_t x = uint32_t(std::max(r.x0, 0.0f)); x < uint32_t(std::min(r.x1, float(kScreenWidth))); ++x)
                n += Near(colour, At(x, y), 40);
        return n;
    }
};

TEST_F(GuildOnScreen, RosterStatusAndAlliancePages) {
    Fill();
    Open();
    // Asserted first because every later lookup goes through the navigation frame.
    ASSERT_NE(0u, uintptr_t(FrGetChild(window, kGuildChildContent)));
    HFrame nav = FrGetChild(window, kGuildChildContent);

    Draw("GuildOnScreen-Roster");
    HFrame roster = PageFrame(kGuildPageRoster);
    // The roster's categories are the content of the view inside the page, each keyed by rank: 4
    // for officers, 3 for members.
    HFrame categories = CtlViewGetContent(FrGetChild(FrGetChild(roster, 0), 0));
    HFrame officers = CtlFrameListGetItem(categories, 4);
    HFrame members = CtlFrameListGetItem(categories, 3);
    ASSERT_TRUE(officers && members);
    EXPECT_GT(InkIn(FrGetChild(officers, 0)), 20u) << "the officers' header";
    EXPECT_GT(InkIn(FrGetChild(nav, kGuildNavTravel)), 20u) << "the travel button's caption";
    // Child 2 of a category holds its rows, keyed by member id.
    HFrame rows = FrGetChild(members, 2);
    HFrame online = CtlFrameListGetItem(rows, int32_t(MemberId(L"Dane")));
    HFrame away = CtlFrameListGetItem(rows, int32_t(MemberId(L"Fenn")));
    // Dane is online and Fenn offline with time away, as Fill set them.
    EXPECT_GT(CountNear(online, 0xFFEAB8), 10u) << "an online member in the highlight colour";
    EXPECT_GT(CountNear(away, 0xA0A0A0), 10u) << "an offline member dimmed, with its time away";
    EXPECT_EQ(0u, CountNear(away, 0xFFEAB8));

    // The leader opens the menu of an officer.
    HFrame officerRow = CtlFrameListGetItem(FrGetChild(officers, 2), int32_t(MemberId(L"Bran")));
    // Child 0 of a row is its member menu, and child 0 of the menu is the face button.
    HFrame menu = FrGetChild(officerRow, 0);
    // The menu's face drawn from its own images, pressed by the mouse.
    HFrame faceButton = FrGetChild(menu, 0);
    ASSERT_TRUE(faceButton);
    const FrRect at = ScreenRect(faceButton);
    // 32 is the width of one FaceArt cell.
    EXPECT_NEAR(32, at.x1 - at.x0, 0.5f);
    EXPECT_GT(CountNear(faceButton, 0xC0D0E0), 100u) << "the face's enabled image";
    // Clicked at the face's centre, then settled so the popup list is laid out before it is drawn.
    Click({(at.x0 + at.x1) / 2, (at.y0 + at.y1) / 2});
    Settle();
    Draw("GuildOnScreen-RosterMenu");
    HFrame list = FrGetPopup();
    ASSERT_NE(0u, uintptr_t(list)) << "the menu's list is open";
    EXPECT_GT(InkIn(list), 40u) << "the menu's entries";
    // The menu is emptied and a click at (5, 5) follows, so no popup is left when the next page is
    // shown.
    FrSend(menu, kUiDropMenuEmpty);
    Click({5, 5});
    Settle();

    ShowPage(kGuildPageStatus);
    Draw("GuildOnScreen-Status");
    HFrame status = PageFrame(kGuildPageStatus);
    // On the status page, child 0 holds the message of the day (1 the author line, 2 the message)
    // and child 1 the history, whose view is its child 1.
    HFrame motd = FrGetChild(status, 0), history = FrGetChild(status, 1);
    EXPECT_GT(InkIn(FrGetChild(motd, 1)), 20u) << "the author line";
    EXPECT_GT(InkIn(FrGetChild(motd, 2)), 20u) << "the message";
    HFrame events = CtlViewGetContent(FrGetChild(history, 1));
    // The first ordered child of the history list is the newest of Fill's three events and the
    // last is the oldest. The check reads a larger y0 as higher.
    HFrame newest = FrGetChildByOrder(events, kFrFirstChild, 0);
    HFrame oldest = FrGetChildByOrder(events, kFrLastChild, 0);
    ASSERT_TRUE(newest && oldest && newest != oldest);
    EXPECT_GT(ScreenRect(newest).y0, ScreenRect(oldest).y0) << "the newest event stands highest";
    EXPECT_GT(InkIn(newest), 20u);

    ShowPage(kGuildPageAlliance);
    Draw("GuildOnScreen-Alliance");
    HFrame alliance = PageFrame(kGuildPageAlliance);
    // The alliance categories are keyed by role, with the leading guild at 3 and the member guilds
    // at 2, as Fill set them.
    HFrame roles = CtlViewGetContent(FrGetChild(FrGetChild(alliance, 0), 0));
    for (int32_t role : {3, 2, 1}) {
        HFrame category = CtlFrameListGetItem(roles, role);
        ASSERT_NE(0u, uintptr_t(category)) << role;
        EXPECT_GT(InkIn(FrGetChild(category, 0)), 20u) << "the header of role " << role;
    }
    // Child 2 exists only while an alliance invitation is pending; Fill adds the one from Far
    // Guild.
    HFrame invites = FrGetChild(alliance, 2);
    ASSERT_NE(0u, uintptr_t(invites));
    EXPECT_GT(InkIn(FrGetChild(invites, 0)), 20u) << "the alliance invitations' heading";
}

}  // namespace
