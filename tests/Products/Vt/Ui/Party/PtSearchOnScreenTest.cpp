/*
 * Opens the party search window from its view registry row over a party client seeded with
 * messages, draws it, and checks which frames are shown and how much ink they hold. SetUp borrows
 * missing property slots from a full interactive context, loads test strings and swaps in a
 * mission table of six rows. It then installs the district, party and owner hooks before creating
 * the game context and a view. TearDown undoes this roughly in reverse and destroys the borrowed
 * context last. Deliver and Advertise build message records field by field from a format and pass
 * them to the party client's handlers.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlView.h"
#include "ExeTime.h"
#include "GameMsg.h"
#include "GmContext.h"
#include "GmOwners.h"
#include "GmView.h"
#include "PartyMsgLocal.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "Prop.h"
#include "PtSearch.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The party search opened through its registry row over a seeded party
// client, drawn on Wine's Direct3D and saved as "PtSearchOnScreen.png": two
// categories of advertised parties, the own party's row among them, the
// advertisement strip and the buttons of the selected party.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7134, kStrings = 100300;
constexpr uint32_t kSearchRow = 29;

const PtSearchServices kDistrict = {
    [](uint32_t*) { return 0u; },
    [] { return int32_t(1); },
    [] { return 2u; },
};
// Lives at namespace scope, so the address handed to PtSetServices stays valid after SetUp
// returns.
PtServices s_map;
// Eleven hooks, each doing nothing.
constexpr GmOwnerHooks kNoOwners = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};

// Answers every control-range message with 0 and passes lower codes to FrDefProc, so the view
// ignores control traffic.
uintptr_t ViewStandIn(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

template <size_t N>
void Deliver(MsgRecvHandler routine, const uint32_t (&format)[N], std::initializer_list<uint32_t> fields) {
    // The record starts with the format's first word, and the values fill fields 1, 2, 3 in order,
    // four bytes each, so {9, 1, 1} fills fields 1 to 3.
    std::vector<uint8_t> record(GameMsgRecordSize(format));
    memcpy(record.data(), &format[0], 4);
    uint32_t n = 1;
    for (uint32_t value : fields)
        memcpy(record.data() + GameMsgFieldOffset(format, n++), &value, 4);
    routine(record.data(), nullptr);
}

// An advertisement: {id, district, language, size, second count, type,
// flags}, its message and player name, professions, level and order key.
void Advertise(uint32_t id, uint32_t type, uint32_t size, const wchar_t* text, const wchar_t* name) {
    const auto& format = PartyMsg::kS1E2;
    std::vector<uint8_t> record(GameMsgRecordSize(format));
    memcpy(record.data(), &format[0], 4);
    const uint32_t words[] = {id, 1, 2, size, 0, type, 0};
    for (uint32_t n = 0; n < std::size(words); ++n)
        memcpy(record.data() + GameMsgFieldOffset(format, n + 1), &words[n], 4);
    // Fields 10 to 13, so the order key repeats the id.
    const uint32_t tail[] = {1, 3, 20, id};
    for (uint32_t n = 0; n < std::size(tail); ++n)
        memcpy(record.data() + GameMsgFieldOffset(format, n + 10), &tail[n], 4);
    // Field 8 takes the message and field 9 the name, as 16-bit units including the terminator (i
    // <= wcslen). Each wchar_t is cut to 16 bits.
    for (uint32_t field : {8u, 9u}) {
        const wchar_t* t = field == 8 ? text : name;
        uint8_t* out = record.data() + GameMsgFieldOffset(format, field);
        for (size_t i = 0; i <= wcslen(t); ++i) {
            const uint16_t c = uint16_t(t[i]);
            memcpy(out + 2 * i, &c, 2);
        }
    }
    PyCliOnMsg1E2(record.data(), nullptr);
}

class PtSearchOnScreen : public CtlScreen {
protected:
    // The interactive context whose slots fill gaps in the thread's own context; borrowed records
    // which slot indexes were filled so TearDown can clear them.
    PropContext* full = nullptr;
    std::vector<uint32_t> borrowed;
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;
    HFrame view = 0;

    void SetUp() override {
        CtlScreen::SetUp();
        full = PropContextCreate(kPropInteractive);
        // Reads every slot while the full context is current, then switches back, so PropSet
        // writes only into the thread's own context. Slots the own context already has, and the
        // text slot, are left alone.
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            if (slots[i] && !PropGet(i) && i != kPropSlotText) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        // Styles 1, 3, 7 and 8 all get the same light colour and the Body font.
        for (uint32_t style : {1u, 3u, 7u, 8u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, L"Body");
        // Strings 3 and 100298 are empty; the rest are labels and format strings with %str and
        // %num slots.
        TestTextFile::StartStrings(
            kStringFile,
            {{3, L""}, {8, L"%str1%"}, {40, L"Close"}, {1210, L"Request"}, {1222, L"%str1% %str2%"},
             {39926, L"Whisper"}, {77606, L"Vote"}, {47766, L"Name"}, {47767, L"Size"}, {47768, L"District"},
             {47769, L"Message"}, {52135, L"Parties looking for members"}, {52138, L"Henchmen"},
             {52139, L"Heroes"}, {52140, L"Parties"}, {52270, L"%str1% %num1%"}, {52269, L"%str1% %num1%"},
             {52271, L"%num1%/%num2%"}, {57316, L"Describe your party"}, {53637, L"List my party"},
             {57736, L"%str1%"}, {57884, L"%str1% (%num1%)"}, {57885, L"%str1% (%num1% of %num2%)"},
             {100298, L""}},
            kStrings);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        // Six default rows stand in for the mission table until maps is reset in TearDown.
        std::vector<ConstMission::CMap> rows(6);
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
        PtSearchSetServices(&kDistrict);
        // Map 5, where parties of up to eight may form.
        s_map = *PtGetServices();
        s_map.mapId = [] { return 5u; };
        s_map.mapPartyLimit = [](uint32_t) { return 8u; };
        PtSetServices(&s_map);
        GmSetOwnerHooks(&kNoOwners);
        GmContextCreate();
        view = FrCreate(parent, kFrStyleFillParent, 6, ViewStandIn, 0, nullptr);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        PtSearchSetServices(nullptr);
        PtSetServices(nullptr);
        // Moves the text file id past the test's file and ticks the cache four times before the
        // borrowed slots are cleared.
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        maps.reset();
        PrResetForTest();
        // The full context is made current only while it is destroyed, then the thread's own
        // context is restored.
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(own);
    }
    // The rectangle is the frame's low corner plus its placement size, so low {10, 20} and size
    // {30, 40} give {10, 20, 40, 60}.
    static FrRect RectOf(HFrame frame) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        return {low.x, low.y, low.x + size.x, low.y + size.y};
    }
    uint32_t InkIn(const FrRect& r) const {
        // Clamps each edge to the screen before counting, so x1 = -5 becomes 0 and a too-large y1
        // becomes kScreenHeight.
        const auto clamp = [](float v, uint32_t limit) { return uint32_t(std::max(0.0f, std::min(v, float(limit)))); };
        return Ink(clamp(r.x0, kScreenWidth), clamp(r.y0, kScreenHeight), clamp(r.x1, kScreenWidth),
                   clamp(r.y1, kScreenHeight), 100);
    }
};

TEST_F(PtSearchOnScreen, TwoCategoriesAndTheOwnRow) {
    // Seeds the own party state with id 9 before any advertisement arrives.
    Deliver(PyCliOnMsg1D7, PartyMsg::kS1D7, {9});
    Deliver(PyCliOnMsg1D0, PartyMsg::kS1D0, {9, 1, 1});
    Deliver(PyCliOnMsg1D8, PartyMsg::kS1D8, {9});
    Deliver(PyCliOnMsg1B7, PartyMsg::kS1B7, {9, 1});
    Deliver(PyCliOnMsg1CF, PartyMsg::kS1CF, {1});
    // Two advertisements of type 0 and two of type 2 give the two categories measured below.
    // Advertisement 2 has an empty message.
    Advertise(1, 0, 4, L"Farming the coast", L"Ada Stone");
    Advertise(2, 0, 2, L"", L"Bo Reed");
    Advertise(3, 2, 6, L"Elite run, be quick", L"Cy Vale");
    Advertise(4, 2, 1, L"Need a healer", L"Dee Marsh");
    Deliver(PyCliOnMsg1E3, PartyMsg::kS1E3, {4});
    ASSERT_EQ(std::wstring(L"PartySearch"), GmViewGetRow(kSearchRow)->name);
    HFrame window = GmViewOpenWindow(view, kSearchRow, 1, 0);
    ASSERT_NE(0u, window);
    FrSetRect(window, {160, 60}, {700, 520});
    // Four rounds of cache ticks and layout let loaded text and sizes settle before drawing.
    for (int i = 0; i < 4; ++i) {
        TextCacheTick(32);
        FrLayoutAll();
    }
    Draw("PtSearchOnScreen");
    HFrame pages = FrGetChild(window, 13);
    HFrame content = 0;
    // The page control writes its current frame into content through the message's last argument.
    FrSendMessage(pages, kCtlPageGetFrame.code, 0, uintptr_t(&content));
    ASSERT_TRUE(content);
    HFrame categories = CtlViewGetContent(FrGetChild(content, 1));
    // Categories sit at list items 0 and 2.
    HFrame first = CtlFrameListGetItem(categories, 0), second = CtlFrameListGetItem(categories, 2);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(FrIsShown(first));
    EXPECT_TRUE(FrIsShown(second));
    const FrRect a = RectOf(first), b = RectOf(second);
    // Taller than 40 units only if the category has more than its header.
    EXPECT_GT(a.y1 - a.y0, 40.0f) << "a header and two rows";
    EXPECT_GT(InkIn(a), 50u);
    EXPECT_GT(InkIn(b), 50u);
    // The own row sits in its category, and the strip shows the own message.
    HFrame ownRow = CtlFrameListGetItem(FrGetChild(second, 1), 4);
    ASSERT_TRUE(ownRow);
    EXPECT_GT(InkIn(RectOf(ownRow)), 20u);
    EXPECT_TRUE(FrIsShown(FrGetChild(window, 12)));
    EXPECT_GT(InkIn(RectOf(FrGetChild(window, 12))), 20u);
    // Child 5 of the window must be shown once a party is selected.
    EXPECT_TRUE(FrIsShown(FrGetChild(window, 5))) << "the request button of the selected party";
}

}  // namespace
