#include "../../Client/Server/GcGameTestSupport.h"
#include "Quest.h"
#include "QuestLocal.h"
#include "Array.h"
#include "ChCli.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlTextSelectable.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "EvtLocal.h"
#include "FrLocal.h"
#include "FrTime.h"
#include "GameServerCharRows.h"
#include "LiveObjectCheck.h"
#include "MsCliLocal.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <map>
#include <string>
#include <vector>

// The quest log on a game connection to the game server double: three
// quests in two groups come as the server sends them (quest info 0x50,
// detail 0x4C, activation 0x53), and the player's choices leave as the
// server decodes them (active quest 0x16, abandon 0x12) until the removal
// (0x52) takes the quest out. The clock is the system's: waits are
// bounded pumps, never timed checks.
namespace {

constexpr uint32_t kStringFile = 7141;
constexpr uint32_t kStrings = 100352;
// The quests' texts are text ids of the string file: the server sends
// short encoded strings.
constexpr uint32_t kTextRoad = 100200, kTextOrder = 100201, kTextGate = 100202, kTextAshes = 100203,
                   kTextLantern = 100204;

class QuestWire : public GcGame {
protected:
    // The connection's set makes no contexts; the client libraries and the
    // text context come from a full set made beside it.
    PropContext* full = nullptr;
    static constexpr uint32_t kSlots[] = {kPropSlotText, kPropSlotMission, kPropSlotCharacter};
    LiveObjectCheck live;
    HFrame window = 0;

    void SetUp() override {
        GcGame::SetUp();
        GameServerCharRowsRegister();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        void* slots[std::size(kSlots)];
        for (size_t i = 0; i < std::size(kSlots); ++i)
            slots[i] = PropGet(kSlots[i]);
        ExeThreadSetSlots(props);
        for (size_t i = 0; i < std::size(kSlots); ++i)
            PropSet(kSlots[i], slots[i]);
        TestTextFile::StartStrings(kStringFile,
                                   {{8, L"%str1%"},
                                    {1125, L"%str1%"},
                                    {kTextRoad, L"Kelm Road"},
                                    {kTextOrder, L"Lantern Order"},
                                    {kTextGate, L"The Burning Gate"},
                                    {kTextAshes, L"Ashes of Kelm"},
                                    {kTextLantern, L"Find the Lantern"}},
                                   kStrings);
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
    }
    void TearDown() override {
        if (window && FrIsValid(window))
            FrDestroy(window);
        FrShutdown();
        live.Finish();
        Stop();
        TestTextFile::StopStrings(kStringFile);
        for (uint32_t slot : kSlots)
            PropSet(slot, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
    }

    static uintptr_t Text(uint32_t id) { return reinterpret_cast<uintptr_t>(TextEncodeString(id)); }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            FrLayoutAll();
        }
    }
    static uint32_t QuestCount() {
        uint32_t index = 0, n = 0;
        while (ChCliNextQuestId(&index) != ~0u)
            ++n;
        return n;
    }
    std::vector<AuthMessage> Decoded(uint32_t id) {
        std::vector<AuthMessage> out;
        for (const AuthMessage& m : game->Messages())
            if (m.id == id)
                out.push_back(m);
        return out;
    }
    static std::vector<HFrame> Items(HFrame list) {
        std::vector<HFrame> out;
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            out.push_back(f);
        return out;
    }
    // "group: name name*" per group, * marking the selected entry.
    std::vector<std::wstring> Listing() const {
        Settle();
        std::vector<std::wstring> out;
        HFrame groups = FrGetChild(CtlViewGetContent(FrGetChild(window, kQuestLogChildList)), 0);
        for (HFrame group : Items(groups)) {
            Array<wchar_t> title;
            FrSend(group, kQuestGroupGetTitle, {}, &title);
            std::wstring line = std::wstring(title.Count() ? title.Data() : L"") + L":";
            HFrame entries = FrGetChild(group, kQuestGroupChildEntries);
            int32_t selected = 0;
            const bool any = CtlFrameListGetSelection(entries, &selected) != 0;
            for (HFrame e : Items(entries)) {
                Array<wchar_t> name;
                FrSend(e, kQuestEntryGetName, {}, &name);
                line += L" " + std::wstring(name.Count() ? name.Data() : L"") +
                        (any && FrGetChildId(e) == selected ? L"*" : L"");
            }
            out.push_back(line);
        }
        return out;
    }
    HFrame Entry(const wchar_t* name) const {
        HFrame groups = FrGetChild(CtlViewGetContent(FrGetChild(window, kQuestLogChildList)), 0);
        for (HFrame group : Items(groups))
            for (HFrame e : Items(FrGetChild(group, kQuestGroupChildEntries))) {
                Array<wchar_t> text;
                FrSend(e, kQuestEntryGetName, {}, &text);
                if (text.Count() && std::wstring(text.Data()) == name)
                    return e;
            }
        return 0;
    }
};

TEST_F(QuestWire, QuestsComeAndChoicesLeaveOverTheConnection) {
    StartWith();
    Connect();
    // Three quests in two groups; the server makes the gate the active one.
    game->Send({0x50, 11, 0, Text(kTextOrder), Text(kTextLantern), Text(3), 0});
    game->Send({0x50, 12, 0, Text(kTextRoad), Text(kTextAshes), Text(3), 0});
    game->Send({0x50, 13, 0, Text(kTextRoad), Text(kTextGate), Text(3), 0});
    game->Send({0x53, 13, 0, 0, 0, 877});
    ASSERT_TRUE(Pump([] {
        uint32_t active = 0;
        return QuestCount() == 3 && ChCliGetActiveQuest(&active, nullptr, nullptr) && active == 13;
    }));
    ASSERT_FALSE(game->ParseFailed());

    // The party stands in an outpost (the map entry that would say so is
    // not part of this exchange).
    MsCliMainContext()->missionMap = 0;
    window = FrCreate(0, 0x20, 16, QuestLogProc, 0, nullptr);
    FrSetRect(window, {100, 100}, {400, 600});
    Settle();
    EXPECT_EQ((std::vector<std::wstring>{L"Kelm Road: Ashes of Kelm The Burning Gate*", L"Lantern Order: Find the Lantern"}),
              Listing());
    // The pane of the active quest asked for its detail.
    ASSERT_TRUE(PumpFor(0x13));
    EXPECT_EQ(13u, Decoded(0x13).back().U32(0));

    // Picking another quest makes it the active one on the server.
    HFrame lantern = Entry(L"Find the Lantern");
    ASSERT_TRUE(lantern);
    FrNotify(lantern, kCtlRowNotifyWantSelect);
    ASSERT_TRUE(PumpFor(0x16));
    const AuthMessage active = Decoded(0x16).back();
    EXPECT_EQ(11u, active.U32(0));
    EXPECT_EQ(1u, active.record.at(8)) << "the quest has no map position";

    // Abandoning asks first; the server's removal takes the entry out.
    FrSend(FrGetChild(window, kQuestLogChildAbandon), kCtlBtnClick);
    HFrame box = FrGetChild(window, kQuestLogChildConfirm);
    ASSERT_TRUE(box);
    FrNotify(box, kDlgMsgNotifyButton5);
    ASSERT_TRUE(PumpFor(0x12));
    EXPECT_EQ(11u, Decoded(0x12).back().U32(0));
    game->Send({0x52, 11});
    ASSERT_TRUE(Pump([] { return QuestCount() == 2; }));
    EXPECT_EQ((std::vector<std::wstring>{L"Kelm Road: Ashes of Kelm The Burning Gate"}), Listing());
    EXPECT_FALSE(game->ParseFailed());
}

}  // namespace
