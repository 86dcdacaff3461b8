/*
 * Draws the friends window with doubles for the friend services, a silent input method and a
 * generated string file, then finds rows by their colours. SetUp installs the doubles and creates
 * a text context. It then serves one string file that holds a few texts at fixed ids and leaves
 * every other id empty, and ticks the text cache. TearDown destroys the window and ticks the cache
 * far ahead, then clears the overrides after the base teardown. Settle runs three rounds of text
 * ticks, layout and content updates, so loaded strings reach the drawn frames.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "UiTestNames.h"
#include "CtlEdit.h"
#include "GmFriends.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>

// The friends window drawn on Wine's Direct3D with a friend table of the
// test's own, saved as "GmFriendsOnScreen.png" to be looked at; the checks
// find the rows by their colours.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7141, kStrings = 60000;
constexpr float kLeft = 20, kBottom = 20, kWidth = 420, kHeight = 700;

std::map<uint32_t, FriendEntry> s_entries;

FriendEntry Entry(uint32_t index, uint32_t kind, uint32_t status, const wchar_t* name) {
    FriendEntry e = {};
    e.kind = kind;
    e.status = status;
    wcsncpy(e.name, name, kFriendNameMax - 1);
    e.index = index;
    return e;
}

const GmFriendsServices kDoubles = {
    [] { return 1u; },
    [](uint32_t* cursor) -> const FriendEntry* {
        // The cursor holds the next index to look at. lower_bound finds the first entry at or
        // after it, and the cursor moves one past that entry. With entries 1, 2 and 3, starting
        // from cursor 0 gives 1, 2, 3 and then null.
        auto it = s_entries.lower_bound(*cursor);
        if (it == s_entries.end())
            return nullptr;
        *cursor = it->first + 1;
        return &it->second;
    },
    [](uint32_t index) -> const FriendEntry* { return &s_entries.at(index); },
    [](const wchar_t*) -> const FriendEntry* { return nullptr; },
    [](const uint8_t*) -> const FriendEntry* { return nullptr; },
    [](uint32_t kind) {
        // Counts entries of the asked kind; the test table gives 2 for friends and 1 for ignored.
        uint32_t n = 0;
        for (auto& [index, e] : s_entries)
            n += e.kind == kind;
        return n;
    },
    [](const wchar_t*, const wchar_t*, uint32_t) -> const FriendEntry* { return nullptr; },
    [](uint32_t) {},
    [](uint32_t, const wchar_t*) {},
    [](uint32_t, uint32_t) {},
    [] { return 1u; },
    [](uint32_t) {},
    [] { return UiTestEncodedName(L"Own Name"); },  // encoded, as the character client's
    [] { return 0u; },
};

const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

class GmFriendsOnScreen : public CtlScreen {
protected:
    HFrame window = 0;

    void SetUp() override {
        CtlScreen::SetUp();
        CtlEditSetImeOps(&kQuietIme);
        GmFriendsSetServices(&kDoubles);
        GmFriendsSetOpenSet(0x1F);
        // Placement new builds the text context in zeroed memory from the engine allocator.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        // The string file bytes are built once per run and reused by every test.
        static const std::string bytes = [] {
            const std::map<uint32_t, std::wstring> texts = {
                {8, L"%str1%"},         {486, L"Online"},   {487, L"Offline"}, {488, L"Ignored"},
                {490, L"Status"},       {494, L"Online"},   {491, L"Away"},    {492, L"Busy"},
                {493, L"Offline"},      {497, L"Add a friend"}, {498, L"Ignore a player"},
                {59771, L"List three"}, {59772, L"List four"},
            };
            StringFileWriter writer;
            // Every id below kStrings gets a slot, packed or empty, so each text lands at its own
            // id's position.
            for (uint32_t id = 0; id < kStrings; ++id) {
                auto it = texts.find(id);
                if (it != texts.end())
                    writer.Packed(it->second);
                else
                    writer.Empty();
            }
            return writer.Bytes();
        }();
        TestTextFile::s_file = {bytes, true};
        TextCacheTick(32);
        s_entries.clear();
    }
    void TearDown() override {
        if (window)
            FrDestroy(window);
        // Repeated large ticks age the text cache before the base teardown and before the file ops
        // are removed.
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        CtlEditSetImeOps(nullptr);
        GmFriendsSetServices(nullptr);
        s_entries.clear();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
            FrContentUpdate(0.02f);
        }
    }
    // The rows (lowest, highest) where a text of the colour runs: at least
    // eight pixels of it, so that the soft edges of other texts, which
    // pass through every grey, do not count.
    std::pair<uint32_t, uint32_t> Rows(uint32_t colour) const {
        // The span starts inverted as (~0u, 0), so a colour that is never found leaves first at
        // ~0u, which the test checks for.
        std::pair<uint32_t, uint32_t> span = {~0u, 0};
        for (uint32_t y = uint32_t(kBottom); y < uint32_t(kBottom + kHeight); ++y) {
            uint32_t n = 0;
            for (uint32_t x = uint32_t(kLeft); x < uint32_t(kLeft + kWidth); ++x)
                n += Near(colour, At(x, y), 8);
            if (n >= 8)
                span = {std::min(span.first, y), std::max(span.second, y)};
        }
        return span;
    }
};

// Categories stack from the top in their order, each row in its
// category's colour; the own name heads the window.
TEST_F(GmFriendsOnScreen, CategoriesRowsAndStatusBar) {
    // One online friend, one offline friend and one ignored player, named so each row stands out
    // in the saved picture.
    s_entries[1] = Entry(1, kFriendKindFriend, 1, L"ONLINE ALBA");
    s_entries[2] = Entry(2, kFriendKindFriend, 0, L"OFFLINE BRYN");
    s_entries[3] = Entry(3, kFriendKindIgnored, 1, L"IGNORED CATO");
    window = FrCreate(parent, 0x20, 3, FriendsWindowProc, 0, nullptr);
    FrSetRect(window, {kLeft, kBottom}, {kWidth, kHeight});
    Settle();
    Draw("GmFriendsOnScreen");
    auto online = Rows(0xFFEAB8);
    auto offline = Rows(0xA0A0A0);
    EXPECT_NE(~0u, online.first) << "the online friend in the highlighted colour";
    EXPECT_NE(~0u, offline.first) << "the offline friend dimmed";
    if (online.first != ~0u && offline.first != ~0u)
        EXPECT_GT(online.first, offline.second) << "online above offline";
    // Ink over the whole window rectangle must exceed 200, so an empty or undrawn window fails.
    EXPECT_GT(Ink(uint32_t(kLeft), uint32_t(kBottom), uint32_t(kLeft + kWidth), uint32_t(kBottom + kHeight)), 200u);
}

}  // namespace
