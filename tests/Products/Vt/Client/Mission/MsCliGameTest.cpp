#include "AcctCliApi.h"
#include "ArchiveStreamIo.h"
#include "ChCli.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "Env.h"
#include "ExeFileArchive.h"
#include "FrBroadcast.h"
#include "GcAuth.h"
#include "GcGameTestSupport.h"
#include "GuCli.h"
#include "ItCli.h"
#include "LiveObjectCheck.h"
#include "Map.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "MsCli.h"
#include "MsCliTestSupport.h"
#include "MsProgress.h"
#include "PyCli.h"
#include "ReconnectFileWriter.h"
#include "Time.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The map client against the game double: it connects through the
// account-server client, hears the posted connect results and losses, and
// answers the map file announcement by loading the map as the screen
// manager does. The trail keeps the map client's broadcasts in order.
class MsCliWire : public GcGame {
protected:
    LiveObjectCheck live;
    static inline std::vector<std::string> trail;
    static inline std::vector<std::string> steps;
    static inline std::vector<MsCliResultEvent> results;
    static inline uint32_t language = 0, languageAudio = 0;
    static uint32_t Language() { return language; }
    static uint32_t LanguageAudio() { return languageAudio; }
    static constexpr MsCliHooks kHooks = {Language, LanguageAudio};
    static constexpr uint32_t kCodes[] = {kMsCliEventMapFile.code, kMsCliEventConnectStart.code, kMsCliEventConnectResult.code,
                                          kMsCliEventConnectionLost.code};
    static constexpr uint8_t kCharacter[16] = {0xC1, 0xC2, 0xC3, 0xC4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    static void OnBroadcast(uint32_t code, uintptr_t wparam, uintptr_t) {
        switch (code) {
        case kMsCliEventMapFile.code: {
            const auto* e = reinterpret_cast<const MsCliMapFileEvent*>(wparam);
            MsProgress progress;
            MsProgressInit(&progress, nullptr, nullptr);
            *e->result = MapLoad(e->fileName, 0, 0, 0, &progress);
            trail.push_back(*e->result ? "loaded" : "not loaded");
            break;
        }
        case kMsCliEventConnectStart.code: {
            const auto* e = reinterpret_cast<const MsCliConnectStartEvent*>(wparam);
            trail.push_back("start " + std::to_string(e->mapId));
            break;
        }
        case kMsCliEventConnectResult.code: {
            const auto* e = reinterpret_cast<const MsCliResultEvent*>(wparam);
            results.push_back(*e);
            trail.push_back(e->result ? "failed" : "connected");
            break;
        }
        case kMsCliEventConnectionLost.code:
            trail.push_back("lost " + std::to_string(wparam));
            break;
        }
    }
    static void Step(const char* step) { steps.push_back(step); }

    void SetUp() override {
        GcGame::SetUp();
        // The libraries that a game's end resets live in the test's set.
        PropSet(kPropSlotAccount, AcctCliContextCreate());
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        PropSet(kPropSlotItem, ItCliContextCreate());
        PropSet(kPropSlotParty, PyCliContextCreate());
        PropSet(kPropSlotGuild, GuCliContextCreate());
        trail.clear();
        steps.clear();
        results.clear();
        language = languageAudio = 0;
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(OnBroadcast, code);
        MsCliSetHooks(&kHooks);
        MsCliSetGameEndObserver(Step);
        MsCliSetCharacterId(kCharacter);
        MsCliHookGameEvents();
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        EvtUnhookEvent(kEvtPosted, MsCliOnGameEvent);
        MsCliSetGameEndObserver(nullptr);
        MsCliSetHooks(nullptr);
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(OnBroadcast, code);
        if (MapIsLoaded())
            MapUnload();
        live.Finish();
        GcGame::TearDown();
        trail.clear();
        steps.clear();
    }

    ExeNetAddr Address() { return TravelAddress(); }
    // A connect through the map client, until the game is on.
    void EnterGame(uint32_t map = 40, uint32_t town = 1) {
        ExeNetAddr a = Address();
        MsCliConnectGameServer(kHelloA, map, town, reinterpret_cast<const uint8_t*>(&a), kHelloC, kHelloE, 1);
        ASSERT_TRUE(Pump([] { return MsCliIsInGame() != 0; }));
    }
    // The server ends the connection; the loss ends the game.
    void LeaveGame() {
        game->Send({11, 20});
        ASSERT_TRUE(Pump([] { return !GcGetGameConnection() && !MsCliIsInGame(); }));
    }
    // The loss of the game connection as the account-server client posts it.
    static void Lost(uint32_t reason) {
        struct {
            EvtPostHeader header;
            uint32_t reason;
        } event = {{kGcEvtGameClosed, 0, 4}, reason};
        EvtInfo info = {0, kEvtPosted, sizeof event, nullptr, nullptr};
        MsCliOnGameEvent(&info, &event);
    }
    // Ids the client sent from index from on.
    std::vector<uint32_t> IdsFrom(size_t from) {
        std::vector<uint32_t> ids = game->Ids();
        return std::vector<uint32_t>(ids.begin() + std::min(from, ids.size()), ids.end());
    }
    static std::string Reconnect() { return ArchiveStreamGet(kMsCliReconnectFileId, 0); }
    static void PutStaleMarker() {
        ReconnectFileWriter f;
        f.valueA = 999;
        f.minutes = TimeGetMinutes();
        ArchiveStreamPut(kMsCliReconnectFileId, 0, f.Bytes());
    }
};

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// The map file is announced; a loaded map is answered only by a map file
// change (0x97 with the client id), a failed one by 0x92 alone, which
// also drops the lowest and highest archive ids of the map file's group.
TEST_F(MsCliWire, MapEntryAnswersByItsLoad) {
    constexpr uint32_t kGood = 0x20000, kBad = 0x30000, kLow = 0x2FFF0, kHigh = 0x30010, kMissing = 0x40000;
    ArchiveStreamPut(kGood, 1, MapMinimalClientFile().Bytes());
    MapFileWriter bad = MapMinimalClientFile();
    bad.Add(MapTestId(7, 2), "bad mission");
    ArchiveStreamPut(kBad, 1, bad.Bytes());
    ASSERT_TRUE(ExeFileArchiveAlias(FileArchiveGetExe(nullptr), kLow, kBad));
    ASSERT_TRUE(ExeFileArchiveAlias(FileArchiveGetExe(nullptr), kHigh, kBad));
    StartWith();
    EnterGame();
    uint8_t clientId[16];
    GcGetMachineId(clientId);
    uint8_t serverTime[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    static const struct {
        const char* name;
        uint32_t id;
        uint32_t file;
        const char* outcome;
        std::vector<uint32_t> sent;
    } kCases[] = {
        {"entry that loads", 0x1A9, kGood, "loaded", {}},
        {"file change that loads", 0x19A, kGood, "loaded", {0x97}},
        {"entry that does not load", 0x1A9, kMissing, "not loaded", {0x92}},
        {"file change that does not load", 0x19A, kBad, "not loaded", {0x92}},
    };
    uint32_t fences = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        size_t before = game->Ids().size();
        trail.clear();
        if (c.id == 0x1A9)
            game->Send({0x1A9, 3, 40, 0, 2, 4, 0, c.file, Bits(10), Bits(-20), 0, 128, 0,
                        reinterpret_cast<uintptr_t>(L"Kestrel"), reinterpret_cast<uintptr_t>(serverTime)});
        else
            game->Send({0x19A, c.file, Bits(10), Bits(-20), 0, 128, 0, reinterpret_cast<uintptr_t>(serverTime)});
        ASSERT_TRUE(Pump([] { return !trail.empty(); }));
        EXPECT_EQ(std::vector<std::string>{c.outcome}, trail);
        // What the client sent in answer lies before the fence.
        MsCliSend8F();
        ASSERT_TRUE(PumpFor(0x8F, ++fences));
        std::vector<uint32_t> sent = IdsFrom(before);
        sent.pop_back();
        EXPECT_EQ(c.sent, sent);
        if (!c.sent.empty() && c.sent[0] == 0x97) {
            AuthMessage m = game->Messages()[before];
            ASSERT_EQ(20u, m.record.size());
            EXPECT_EQ(0, memcmp(clientId, m.record.data() + 4, 16));
        }
    }
    EXPECT_FALSE(FileExistsId(nullptr, kLow, 0));
    EXPECT_FALSE(FileExistsId(nullptr, kHigh, 0));
    EXPECT_TRUE(FileExistsId(nullptr, kBad, 1));
    EXPECT_TRUE(FileExistsId(nullptr, kGood, 1));
}

// The server lights fireworks over the loaded map in mode 0 or 1, puts
// them out with 2 and means nothing by other modes.
TEST_F(MsCliWire, FireworksFollowTheServer) {
    // Without a map nothing happens.
    MsCliOnMsg1AF(MsCliRecord(MissionMsg::k1AF).U32(1, 1).Data(), nullptr);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    ASSERT_EQ(1u, MapLoad(L"(null)", 0, 0, 1, &progress));
    auto* env = static_cast<EnvContext*>(static_cast<MapRecord*>(PropGet(kPropSlotMap))->environment);
    ASSERT_TRUE(env);
    EXPECT_EQ(nullptr, env->fireworks);
    static const struct {
        uint32_t mode;
        bool running;
    } kCases[] = {{1, true}, {3, true}, {2, false}, {3, false}, {0, true}, {2, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        MsCliOnMsg1AF(MsCliRecord(MissionMsg::k1AF).U32(1, c.mode).Data(), nullptr);
        EXPECT_EQ(c.running, env->fireworks != nullptr);
    }
}

// The language message waits for both the connect result and the map
// info; an entry by 0x18E sends 0x8F in its place.
TEST_F(MsCliWire, LanguageStepWaitsForResultAndMapInfo) {
    static const struct {
        const char* name;
        uint32_t language, audio;
        bool alternate;
        uint32_t id;
        uint32_t sentLanguage, sentAudio;
    } kCases[] = {
        {"Language 7 as 0", 7, 3, false, 0x98, 0, 3},
        {"LanguageAudio 6 as 0", 2, 6, false, 0x98, 2, 0},
        {"LanguageAudio 7 kept", 10, 7, false, 0x98, 10, 7},
        {"beyond 10 as 0", 17, 11, false, 0x98, 0, 0},
        {"entry by 0x18E", 3, 3, true, 0x8F, 0, 0},
    };
    StartWith();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        language = c.language;
        languageAudio = c.audio;
        size_t before = game->Ids().size();
        EnterGame();
        // Nothing follows the connect by itself: the fence comes first.
        MsCliSend97();
        ASSERT_TRUE(Pump([&] { return IdsFrom(before).size() == 1; }));
        EXPECT_EQ(std::vector<uint32_t>{0x97}, IdsFrom(before));
        if (c.alternate)
            game->Send({0x18E});
        else
            game->Send({0x19E, 3, 40, 0, 1, 4, 0});
        ASSERT_TRUE(Pump([&] { return IdsFrom(before).size() == 2; }));
        EXPECT_EQ((std::vector<uint32_t>{0x97, c.id}), IdsFrom(before));
        if (c.id == 0x98) {
            AuthMessage m = game->Messages().back();
            EXPECT_EQ(c.sentLanguage, m.U32(0));
            EXPECT_EQ(c.sentAudio, m.U32(1));
        }
        EXPECT_EQ(c.alternate ? 1u : 0u, MsCliIsAlternateEntry());
        LeaveGame();
        EXPECT_EQ(0u, MsCliGetConnectionFlags() & 0xFF);
    }
    // The map info may come before the result: the step runs on the result.
    size_t before = game->Ids().size();
    MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(2, 40).Data(), nullptr);
    language = 4;
    languageAudio = 1;
    EnterGame();
    ASSERT_TRUE(Pump([&] { return !IdsFrom(before).empty(); }));
    EXPECT_EQ(std::vector<uint32_t>{0x98}, IdsFrom(before));
    EXPECT_EQ(4u, game->Messages().back().U32(0));
    EXPECT_EQ(1u, game->Messages().back().U32(1));
}

// A handover while a connect is pending is kept until that connect's
// result and then connects with the handover's values.
TEST_F(MsCliWire, HandoverWaitsForThePendingConnect) {
    StartWith();
    // The first connect goes to an address no server can have: it fails
    // without touching the network.
    uint8_t nowhere[24] = {};
    MsCliConnectGameServer(0x11, 5, 0, nowhere, 0x22, 0x33, 1);
    ASSERT_EQ(kMsCliConnPending, MsCliGetConnectionFlags() & kMsCliConnPending);
    ExeNetAddr a = Address();
    MsCliRecord handover(MissionMsg::k1AA);
    handover.Bytes(1, &a, 24).U32(2, 0x5A5A).U32(3, 0xFE).U32(4, 41).U32(5, 1).U32(6, 0x6B6B);
    MsCliOnMsg1AA(handover.Data(), nullptr);
    EXPECT_EQ(-2, GcGetTerritory());
    EXPECT_EQ(kMsCliConnDeferred, MsCliGetConnectionFlags() & kMsCliConnDeferred);
    EXPECT_EQ(std::vector<std::string>{"start 5"}, trail);
    ASSERT_TRUE(Pump([] { return MsCliIsInGame() != 0; }));
    EXPECT_EQ((std::vector<std::string>{"start 5", "failed", "start 41", "connected"}), trail);
    EXPECT_EQ(0u, MsCliGetConnectionFlags() & (kMsCliConnDeferred | kMsCliConnPending));
    uint8_t pending[24];
    MsCliGetPendingServerAddress(pending);
    EXPECT_EQ(0, memcmp(&a, pending, 24));
    // The hello carries the handover's key, map and value A, no value B.
    EXPECT_EQ(1u, game->Connections());
    std::string hello = game->ClientHandshake();
    ASSERT_GE(hello.size(), 64u);
    uint32_t words[5];
    memcpy(words, hello.data() + 12, 12);
    memcpy(words + 3, hello.data() + 56, 8);
    EXPECT_EQ(0x5A5Au, words[0]);
    EXPECT_EQ(41u, words[1]);
    EXPECT_EQ(0x6B6Bu, words[2]);
    EXPECT_EQ(0u, words[4]);
    // With nothing pending, a handover connects at once.
    trail.clear();
    LeaveGame();
    trail.clear();
    handover.U32(4, 42);
    MsCliOnMsg1AA(handover.Data(), nullptr);
    EXPECT_EQ(std::vector<std::string>{"start 42"}, trail);
    ASSERT_TRUE(Pump([] { return MsCliIsInGame() != 0; }));
    EXPECT_EQ(2u, game->Connections());
}

// The game-end reset runs in its order, once, and only in game.
TEST_F(MsCliWire, GameEndResetsEveryLibraryOnce) {
    static const std::vector<std::string> kOrder = {"manifest", "map",       "account", "cinematic", "sent lines",
                                                    "party",    "character", "item",    "guild",     "trade"};
    StartWith();
    EnterGame();
    MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(1, 3).U32(2, 40).U32(3, 0).U32(4, 1).U32(5, 4).Data(),
                  nullptr);
    EXPECT_EQ(40u, MsCliGetMapId());
    EXPECT_TRUE(steps.empty());
    LeaveGame();
    EXPECT_EQ(kOrder, steps);
    EXPECT_EQ(kMsCliNoMap, MsCliGetMapId());
    EXPECT_EQ(40u, MsCliGetPreviousMapId());
    // A second loss, and the unhook, find the game over.
    Lost(7);
    MsCliUnhookGameEvents();
    EXPECT_EQ(kOrder, steps);
    MsCliHookGameEvents();
    // The unhook in game ends it, and deletes the reconnect file.
    steps.clear();
    EnterGame();
    PutStaleMarker();
    MsCliUnhookGameEvents();
    EXPECT_EQ(kOrder, steps);
    EXPECT_EQ(0u, MsCliIsInGame());
    EXPECT_EQ("<none>", Reconnect());
    MsCliHookGameEvents();
}

// Saving writes the 73 bytes only for a town entered the ordinary way;
// any other map deletes the file at the first save.
TEST_F(MsCliWire, ReconnectFileOnlyForTowns) {
    static const struct {
        const char* name;
        uint32_t town;
        bool alternate;
        bool written;
    } kCases[] = {
        {"town", 1, false, true},
        {"no town", 0, false, false},
        {"town entered by 0x18E", 1, true, false},
    };
    StartWith();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EnterGame(44, c.town);
        if (c.alternate) {
            game->Send({0x18E});
            ASSERT_TRUE(Pump([] { return MsCliIsAlternateEntry() != 0; }));
        }
        PutStaleMarker();
        uint32_t earliest = TimeGetMinutes();
        game->Send({0x193});
        ASSERT_TRUE(Pump([] { return (MsCliGetConnectionFlags() & kMsCliConnReconnectSaving) != 0; }));
        uint32_t latest = TimeGetMinutes();
        ReconnectFileWriter f;
        if (!c.written) {
            EXPECT_EQ("<none>", Reconnect());
        } else {
            ASSERT_TRUE(f.Parse(Reconnect()));
            EXPECT_EQ(1u, f.version);
            EXPECT_EQ(36882u, f.build);
            EXPECT_EQ(kHelloA, f.serverKey);
            EXPECT_EQ(44u, f.mapId);
            EXPECT_EQ(1u, f.townFlag);
            ExeNetAddr a = Address();
            EXPECT_EQ(0, memcmp(&a, f.address, 24));
            EXPECT_EQ(kHelloC, f.valueA);
            EXPECT_EQ(kHelloE, f.valueB);
            EXPECT_EQ(0, memcmp(kCharacter, f.characterId, 16));
            EXPECT_LE(earliest, f.minutes);
            EXPECT_GE(latest, f.minutes);
            EXPECT_EQ(1u, MsCliIsReconnectFileFor(kCharacter));
        }
        LeaveGame();
    }
}

// Only an unexpected loss (reason 7) while saving writes the file once
// more; every other loss deletes it.
TEST_F(MsCliWire, LossKeepsTheFileOnlyWhenUnexpectedWhileSaving) {
    static const struct {
        const char* name;
        bool saving;
        uint32_t reason;
        bool kept;
    } kCases[] = {
        {"unexpected while saving", true, 7, true},
        {"unexpected, not saving", false, 7, false},
        {"another reason while saving", true, 3, false},
    };
    StartWith();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EnterGame(45, 1);
        if (c.saving) {
            game->Send({0x193});
            ASSERT_TRUE(Pump([] { return (MsCliGetConnectionFlags() & kMsCliConnReconnectSaving) != 0; }));
        }
        PutStaleMarker();
        trail.clear();
        Lost(c.reason);
        EXPECT_EQ(std::vector<std::string>{"lost " + std::to_string(c.reason)}, trail);
        EXPECT_EQ(0u, MsCliGetConnectionFlags() & kMsCliConnReconnectSaving);
        EXPECT_EQ(0u, MsCliIsInGame());
        ReconnectFileWriter f;
        if (c.kept) {
            ASSERT_TRUE(f.Parse(Reconnect()));
            EXPECT_EQ(45u, f.mapId);
            EXPECT_EQ(kHelloC, f.valueA);
        } else {
            EXPECT_EQ("<none>", Reconnect());
        }
        LeaveGame();
    }
}

// The transfer's answer: a success connects where it says (a return to
// the outpost passes its flag on as value B), a cancel shows nothing, a
// full district while joining redirects, and every other failure is shown
// with the reply's third word.
TEST_F(MsCliWire, TransferResultConnectsRedirectsOrShowsTheFailure) {
    static const uint8_t kTarget[16] = {7};
    static const struct {
        const char* name;
        uint32_t kind;  // 1 return to outpost, 2 join
        uint32_t result;
        const char* outcome;
    } kCases[] = {
        {"joined", 2, 0, "connected"},     {"returned", 1, 0, "connected"},
        {"cancelled", 1, 1, ""},           {"full while joining", 2, 20, "redirected"},
        {"full while returning", 1, 20, "failed"}, {"refused", 2, 5, "failed"},
    };
    StartWith();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        trail.clear();
        results.clear();
        if (c.kind == 1)
            MsCliReturnToOutpost(1);
        else
            MsCliJoinGame(9, kTarget);
        ASSERT_EQ(1u, MsCliIsTravelPending());
        struct {
            EvtPostHeader header;
            uint32_t result;
            GcTravelReply reply;
        } event = {{kGcEvtTravel, 0, 84}, c.result, {}};
        event.reply.c = 0x3C;
        event.reply.x = 0x4B;
        event.reply.y = 46;
        event.reply.z = 0x5A;
        ExeNetAddr a = Address();
        memcpy(event.reply.address, &a, 24);
        EvtInfo info = {0, kEvtPosted, sizeof event, nullptr, nullptr};
        MsCliOnGameEvent(&info, &event);
        std::string outcome = c.outcome;
        if (outcome == "connected") {
            ASSERT_TRUE(Pump([] { return MsCliIsInGame() != 0; }));
            EXPECT_EQ((std::vector<std::string>{"start 46", "connected"}), trail);
            std::string hello = game->ClientHandshake();
            ASSERT_GE(hello.size(), 64u);
            uint32_t words[3];
            memcpy(words, hello.data() + 12, 12);
            EXPECT_EQ((std::vector<uint32_t>{0x4B, 46, 0x5A}), std::vector<uint32_t>(words, words + 3));
            uint32_t valueB;
            memcpy(&valueB, hello.data() + 60, 4);
            EXPECT_EQ(c.kind == 1 ? 1u : 0u, valueB);
            LeaveGame();
        } else if (outcome == "redirected") {
            EXPECT_TRUE(trail.empty());
            EXPECT_EQ(1u, MsCliIsTravelPending());
            MsCliCancelTravel();
            ASSERT_TRUE(Pump([] { return MsCliIsTravelPending() == 0; }));
        } else if (outcome == "failed") {
            EXPECT_EQ(std::vector<std::string>{"failed"}, trail);
            ASSERT_EQ(1u, results.size());
            EXPECT_EQ(c.result, results[0].result);
            EXPECT_EQ(0x3Cu, results[0].extra);
            EXPECT_EQ(0, memcmp(&a, results[0].address, 24));
            EXPECT_EQ(0u, MsCliIsTravelPending());
        } else {
            EXPECT_TRUE(trail.empty());
            EXPECT_EQ(0u, MsCliIsTravelPending());
        }
    }
}

// Cancelling a connect closes the game connection (its goodbye goes at
// once) and tells whether there was one.
TEST_F(MsCliWire, CancelConnectTellsWhetherAConnectionWasOpen) {
    StartWith();
    EXPECT_EQ(0u, MsCliCancelConnect());
    EnterGame();
    EXPECT_EQ(1u, MsCliCancelConnect());
    EXPECT_TRUE(PumpFor(9));
}

// The interface's word that the world is being left: a leave (either way)
// says goodbye and closes the connection, whose loss ends the game; the
// word that only the view went leaves the game as it is.
TEST_F(MsCliWire, LeavingTheWorldClosesTheGameConnection) {
    StartWith();
    EnterGame();
    static const MsCliWorldReadyEvent kViewGone = {0, 0};
    MsCliOnWorldReady(&kViewGone);
    MsCliOnWorldReady(nullptr);
    // A message sent after them is heard with no goodbye before it.
    MsCliSend8F();
    ASSERT_TRUE(PumpFor(0x8F));
    EXPECT_EQ(0u, Count(9));
    EXPECT_NE(nullptr, GcGetGameConnection());
    EXPECT_EQ(1u, MsCliIsInGame());
    static const MsCliWorldReadyEvent kToSelect = {1, 1};
    MsCliOnWorldReady(&kToSelect);
    ASSERT_TRUE(PumpFor(9));
    // The socket goes once the server had its moment for the goodbye.
    uint32_t due = 0;
    ASSERT_TRUE(EvtTimerFirstDue(&context->timers, &due));
    EvtTimerRun(&context->timers, due);
    ASSERT_TRUE(Pump([] { return !GcGetGameConnection() && !MsCliIsInGame(); }));
    EXPECT_EQ("lost 1", trail.back());
    EXPECT_EQ(1u, Count(9));
}

// The entry request is a transfer: naming a character it goes with that
// character's name and key (game key 2 for the game server's hello);
// without one (a new character is to be made) with neither, and the map
// client forgets the last character. Only a redirect leaves a mission to
// travel to again.
TEST_F(MsCliWire, EntryRequestTransfersWithTheCharacterOrNone) {
    std::vector<ConstMission::CMap> rows(6);
    rows[4].type = 4;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    StartWith();
    static const uint8_t kKey[16] = {0x61, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    static const uint8_t kNone[16] = {};
    MsCliSetCharacterId(kKey);
    MsCliRequestEntry(L"Aren Vale");
    EXPECT_EQ(1u, MsCliIsTravelPending());
    EXPECT_EQ(0, memcmp(kKey, GcGetGameKey(2), 16));
    wchar_t name[20];
    MsCliGetCharacterName(name);
    EXPECT_EQ(std::wstring(L"Aren Vale"), name);
    EXPECT_EQ(kMsCliNoMap, MsCliGetStoredTravelMission());

    MsCliRequestEntry(nullptr);
    EXPECT_EQ(0, memcmp(kNone, GcGetGameKey(2), 16));
    uint8_t id[16];
    MsCliGetCharacterId(id);
    EXPECT_EQ(0, memcmp(kNone, id, 16));
    MsCliGetCharacterName(name);
    EXPECT_EQ(std::wstring(), name);

    EXPECT_EQ(1u, MsCliOnMsg196(MsCliRecord(MissionMsg::k196).U32(1, 4).Data(), nullptr));
    EXPECT_EQ(4u, MsCliGetStoredTravelMission());
    MsCliCancelTravel();
    ASSERT_TRUE(Pump([] { return MsCliIsTravelPending() == 0; }));
}

// A redirect to a map with a district region asks for the transfer.
TEST_F(MsCliWire, RedirectToAMapWithADistrictAsksForTheTransfer) {
    std::vector<ConstMission::CMap> rows(6);
    rows[4].type = 4;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    StartWith();
    EXPECT_EQ(1u, MsCliOnMsg196(MsCliRecord(MissionMsg::k196).U32(1, 4).Data(), nullptr));
    EXPECT_EQ(1u, MsCliIsTravelPending());
    EXPECT_EQ(kMsCliConnTravelPending, MsCliGetConnectionFlags());
    // A cancel ends it with result 1, which shows nothing.
    MsCliCancelTravel();
    EXPECT_EQ(kMsCliConnTravelPending | kMsCliConnTravelCancelled, MsCliGetConnectionFlags());
    ASSERT_TRUE(Pump([] { return MsCliIsTravelPending() == 0; }));
    EXPECT_EQ(0u, MsCliGetConnectionFlags());
    EXPECT_TRUE(trail.empty());
}

}  // namespace
