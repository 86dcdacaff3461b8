/*
 * Tests how attachments and effect ghosts are placed on character views whose models come from
 * small files written per test. Three hooks give the views each file's path by id, treat ids in
 * s_pending as not yet loaded, and give only the aura a one-second ending. Body makes each
 * character with a model file of its own, listing the link location keys and scale asked for.
 * Frame advances the views so endings run out and waiting ghosts are made. TearDown destroys the
 * characters before shutting down the ghosts and the manager, then checks that no ghost request is
 * left waiting.
 */
#include "AvAttach.h"
#include "AvCharTestSupport.h"
#include "AvGhost.h"
#include "AvModelSupport.h"
#include "ConstEffect.h"
#include <cstring>
#include <set>
#include <string>

namespace {

// A link location key that a body may list, used as the main hand's key in the scale and key
// cases.
constexpr uint32_t kMainHandKey = 0x5F19EA9B;

// Model files by id: file 1 an aura whose ending lasts a second, 2 a
// marker without an ending, 3 an effect whose own link key is 0x77, 4 a
// plain effect model. Files in s_pending are still on their way.
enum : uint32_t { kAura = 1, kMarker = 2, kLinked = 3, kEffect = 4, kFiles = 5 };
// Index 0 holds none.mdl, which Name hands out for ids past the table.
std::wstring s_paths[kFiles];
std::set<uint32_t> s_pending;

// Each file has one bone track and one sequence of key 7 and length 100000, in 1/100000 s units,
// so one second. Each link location becomes a 24-byte record whose first 4 bytes are the key.
MdlModelData FileData(uint32_t linkKey, std::initializer_list<uint32_t> locations = {}, float scale = 0) {
    MdlModelData d;
    // The links flag is set only when locations are given, so Body(5, {0}) still lists a location
    // of key 0.
    d.flags = kMdlDataTracks | (locations.size() ? uint32_t(kMdlDataLinks) : 0u);
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 7, 0, 100000}};
    d.linkKey = linkKey;
    d.value40 = scale;
    for (uint32_t k : locations) {
        std::vector<uint8_t> link(24, 0);
        memcpy(link.data(), &k, 4);
        d.links.push_back(link);
    }
    return d;
}

// Reverse lookup from path to id; it starts at 1, so none.mdl and unknown paths both give 0.
uint32_t FileOf(const wchar_t* name) {
    for (uint32_t f = 1; f < kFiles; ++f)
        if (s_paths[f] == name)
            return f;
    return 0;
}

class AvAttachTest : public AvCharTest {
protected:
    AvModelFiles files;
    std::vector<HModel> bodies;

    static void Name(uint32_t file, wchar_t out[260]) {
        // Copies at most 259 characters and terminates the string by hand, since wcsncpy leaves it
        // unterminated when the path is that long.
        wcsncpy(out, s_paths[file < kFiles ? file : 0].c_str(), 259);
        out[259] = 0;
    }
    // A file counts as preloaded unless its id is in s_pending.
    static uint32_t Preloaded(const wchar_t* name) { return s_pending.count(FileOf(name)) ? 0 : 1; }
    // Gives the ending time for a model: one second for the aura, none for every other file.
    static float Stop(HModel model, uint32_t) {
        wchar_t name[260];
        ModelGetFileName(model, 260, name);
        return FileOf(name) == kAura ? 1.0f : 0.0f;
    }
    // A static the hooks pointer can point at for the whole test, until TearDown clears it.
    static inline const AvModelFileHooks kHooks = {Name, Preloaded, Stop};

    void SetUp() override {
        AvCharTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvAttach"));
        s_pending.clear();
        s_paths[0] = files.Write(L"none.mdl", FileData(0));
        s_paths[kAura] = files.Write(L"aura.mdl", FileData(0));
        s_paths[kMarker] = files.Write(L"marker.mdl", FileData(0));
        s_paths[kLinked] = files.Write(L"linked.mdl", FileData(0x77));
        s_paths[kEffect] = files.Write(L"effect.mdl", FileData(0));
        AvSetModelFileHooks(&kHooks);
    }
    void TearDown() override {
        // Characters are destroyed while the ghosts and the manager are still up, so their
        // attachments and requests go first.
        for (AgentId a : made_)
            if (AvGetCharView(a))
                AvDestroyCharView(a);
        made_.clear();
        AvGhostShutdown();
        for (HModel m : bodies)
            HandleClose(m);
        AvManagerShutdown();
        // Every waiting ghost request must have been dropped by now.
        EXPECT_EQ(0u, AvCharWaitingGhostCount());
        AvSetModelFileHooks(nullptr);
        files.End();
        AvCharTest::TearDown();
    }
    // A character with a body of link locations of the keys.
    AvCharView* Body(AgentId id, std::initializer_list<uint32_t> keys = {}, float scale = 0) {
        AvCharView* v = Char(id, float(id) * 100, 0);
        // A file of its own for each body: the model cache knows a name once.
        const std::wstring file = L"body" + std::to_wstring(bodies.size()) + L".mdl";
        HModel m = files.Create(file.c_str(), FileData(0, keys, scale));
        bodies.push_back(m);
        AvViewSetModel(v, m);
        return v;
    }
    static uint32_t Count(AvCharView* v, uint32_t type) { return AvCharAttachmentCount(v, type); }
};

}  // namespace

TEST_F(AvAttachTest, AnAuraWithAnEndingStaysForItsSecondWhileAnotherAttaches) {
    AvCharView* v = Body(5);
    AvCharAttach(v, kAvAttachAura, 7, kAura, 0, kAvAttachOnce);
    ASSERT_TRUE(AvCharFindAttachment(v, kAvAttachAura, 7));
    // The detached aura stays counted while its one-second ending plays, but it can no longer be
    // found by id.
    AvCharDetach(v, kAvAttachAura, 7);
    EXPECT_EQ(1u, Count(v, kAvAttachAura)) << "kept while its ending plays";
    EXPECT_EQ(nullptr, AvCharFindAttachment(v, kAvAttachAura, 7)) << "but fading";
    AvCharAttach(v, kAvAttachAura, 8, kAura, 0, kAvAttachOnce);
    EXPECT_TRUE(AvCharFindAttachment(v, kAvAttachAura, 8));
    EXPECT_EQ(2u, Count(v, kAvAttachAura));
    // Two half-second frames make up the aura's one-second ending; only after the second is the
    // first aura gone.
    Frame(0.5f);
    EXPECT_EQ(2u, Count(v, kAvAttachAura));
    Frame(0.5f);
    EXPECT_EQ(1u, Count(v, kAvAttachAura)) << "the second is over";
    EXPECT_TRUE(AvCharFindAttachment(v, kAvAttachAura, 8));
}

TEST_F(AvAttachTest, AttachingAgainKeepsOneOnlyWhenAsked) {
    static const struct {
        const char* name;
        uint32_t flags;
        bool fadingFirst;
        uint32_t count;
    } kCases[] = {
        {"once: one", kAvAttachOnce, false, 1},
        {"plain: two", 0, false, 2},
        {"once, the first fading: a new one", kAvAttachOnce, true, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Body(5);
        // In the third case the first is an aura, so detaching it leaves it fading for its ending.
        AvCharAttach(v, kAvAttachAttention, 3, c.fadingFirst ? kAura : kMarker, 0, c.flags);
        if (c.fadingFirst)
            AvCharDetach(v, kAvAttachAttention, 3);
        AvCharAttach(v, kAvAttachAttention, 3, kMarker, 0, c.flags);
        EXPECT_EQ(c.count, Count(v, kAvAttachAttention));
        // Clearing made_ keeps TearDown from destroying the character a second time.
        AvDestroyCharView(5);
        made_.clear();
    }
}

TEST_F(AvAttachTest, WhatAttachesAndWhatNot) {
    static const struct {
        const char* name;
        bool dead, pending;
        uint32_t flags;
        bool attached;
    } kCases[] = {
        {"alive, read ahead", false, false, 0, true},
        {"dead", true, false, 0, false},
        {"dead, made regardless", true, false, kAvAttachNoPreload, false},
        {"file on its way", false, true, 0, false},
        {"file on its way, made regardless", false, true, kAvAttachNoPreload, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Body(5);
        if (c.dead)
            v->charFlags |= kAvCharDead;
        s_pending.clear();
        // A file still on its way is attached only with kAvAttachNoPreload.
        if (c.pending)
            s_pending.insert(kMarker);
        AvCharAttach(v, kAvAttachAttention, 3, kMarker, 0, c.flags);
        EXPECT_EQ(c.attached ? 1u : 0u, Count(v, kAvAttachAttention));
        AvDestroyCharView(5);
        made_.clear();
    }
}

TEST_F(AvAttachTest, ScaleAndLinkKeysFollowTheBody) {
    static const struct {
        const char* name;
        float bodyScale;
        uint32_t bodyKey;  // a link location of the body, 0 none
        uint32_t type, file;
        float scale;
        float modelScale;
        uint32_t linkKey;
    } kCases[] = {
        {"the body's own scale wins", 2.0f, 0, kAvAttachMainHand, kMarker, 0.5f, 2.0f, kAvAttachDefaultKey},
        {"a plain body keeps the asked scale", 0, kMainHandKey, kAvAttachMainHand, kMarker, 0.5f, 0.5f,
         kMainHandKey},
        {"a key the body does not list: its centre", 0, 0x1234, kAvAttachMainHand, kMarker, 0, 1.0f,
         kAvAttachDefaultKey},
        {"the model's own key, listed", 0, 0x77, kAvAttachAura, kLinked, 0, 1.0f, 0x77},
        {"the model's own key, none: the centre", 0, 0x77, kAvAttachAura, kMarker, 0, 1.0f, kAvAttachDefaultKey},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvCharView* v = Body(5, {c.bodyKey}, c.bodyScale);
        AvCharAttach(v, c.type, 1, c.file, c.scale, 0);
        const IAgentView::LinkObject* o = AvCharFindAttachment(v, c.type, 1);
        ASSERT_TRUE(o);
        EXPECT_EQ(c.linkKey, o->linkKeys[0]);
        EXPECT_FLOAT_EQ(c.modelScale, ModelGetScale(o->models[0]));
        AvDestroyCharView(5);
        made_.clear();
    }
}

TEST_F(AvAttachTest, AGhostWaitsForItsFileAndIsMadeTheFrameAfterItArrives) {
    AvCharView* v = Body(5);
    s_pending.insert(kEffect);
    // The request waits while its file is pending: no ghost is made on that frame or the next.
    AvCharRequestKeyedGhost(v, kEffect, 0, 7, 2.0f, 0);
    EXPECT_EQ(1u, AvCharWaitingGhostCount());
    EXPECT_EQ(0u, AvGhostLiveCount());
    Frame();
    EXPECT_EQ(1u, AvCharWaitingGhostCount()) << "still on its way";
    EXPECT_EQ(0u, AvGhostLiveCount());
    s_pending.clear();
    // The ghost is made on the first frame after the file is no longer pending.
    Frame();
    EXPECT_EQ(0u, AvCharWaitingGhostCount());
    EXPECT_EQ(1u, AvGhostLiveCount());
}

TEST_F(AvAttachTest, ALinkingEffectGoesOnTheBodyInsteadOfAGhost) {
    AvCharView* v = Body(5, {0x77});
    // The linked file's key 0x77 is listed on the body, so it becomes a child of the body's model
    // instead of a ghost.
    AvCharRequestEffectGhost(v, kLinked, 0);
    EXPECT_EQ(0u, AvGhostLiveCount());
    EXPECT_NE(0, ModelFromHandle(v->model)->childCount);
    AvCharRequestEffectGhost(v, kEffect, 0);  // no key of its own: a ghost
    EXPECT_EQ(1u, AvGhostLiveCount());
}

TEST_F(AvAttachTest, DestroyingACharacterDropsItsRequestsAndThoseBoundToIt) {
    AvCharView* a = Body(5);
    AvCharView* b = Body(6);
    AvCharView* c = Body(7);
    s_pending.insert(kEffect);
    AvCharRequestKeyedGhost(a, kEffect, 0, 7, 1.0f, 0);
    AvCharRequestKeyedGhost(b, kEffect, 5, 7, 1.0f, 0);  // bound to 5
    AvCharRequestKeyedGhost(c, kEffect, 6, 7, 1.0f, 0);
    ASSERT_EQ(3u, AvCharWaitingGhostCount());
    // Destroying 5 drops its own request and b's request bound to 5. c's request is bound to 6,
    // which is not destroyed, so it alone stays.
    AvDestroyCharView(5);
    EXPECT_EQ(1u, AvCharWaitingGhostCount());
    s_pending.clear();
    Frame();
    EXPECT_EQ(1u, AvGhostLiveCount()) << "the one of 7 is made";
}

TEST_F(AvAttachTest, AnEffectIdPastTheTableIsRefused) {
    static const struct {
        uint32_t effect;
        bool refused;
    } kCases[] = {{0, false}, {kConstEffectCount - 1, false}, {kConstEffectCount, true}, {0xFFFF, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.effect);
        logged.clear();
        const uint32_t file = AvCharEffectFile(c.effect);
        if (c.refused) {
            EXPECT_EQ(0u, file);
            EXPECT_TRUE(Logged(2, (L"AvCharEffectFile(): effect " + std::to_wstring(c.effect)).c_str()));
        } else {
            EXPECT_EQ(ConstEffectGet(c.effect)->fileId, file);
            EXPECT_TRUE(logged.empty());
        }
    }
}

TEST_F(AvAttachTest, TheServersEffectIdsReachTheTableOnlyWhenInside) {
    AvCharView* v = Body(5);
    // Finds the first effect id from 1 up that has a file, so the inside case really makes a
    // model.
    uint32_t known = 1;
    while (!ConstEffectGet(known)->fileId)
        ++known;
    static const struct {
        const char* name;
        uint32_t effect;
        bool made;
    } kCases[] = {
        {"past the table: refused, nothing made", kConstEffectCount + 3, false},
        {"a row of the table: its model", 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        const uint32_t effect = c.effect ? c.effect : known;
        // The fourth argument is the effect id. A refused id neither makes a ghost or child model
        // nor leaves a request waiting.
        AvQueueEffect(5, 9, 0, effect, 0, 0);
        Frame();
        const bool made = AvGhostLiveCount() > 0 || ModelFromHandle(v->model)->childCount > 0;
        EXPECT_EQ(c.made, made);
        EXPECT_EQ(!c.made, Logged(2, (L"AvCharEffectFile(): effect " + std::to_wstring(effect)).c_str()));
        EXPECT_EQ(0u, AvCharWaitingGhostCount());
    }
}
