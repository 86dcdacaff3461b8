#pragma once
#include "ExeTime.h"
#include "FrLocal.h"
#include "GrMatLocal.h"
#include "GrTex2d.h"
#include "GrTexCube.h"
#include "HandleOrder.h"
#include "MdlApi.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

// A kind of object that its module counts while it is alive: a name for
// the failure, the module's count, and the type name of the handles that
// keep one alive (null for a kind that has no handles of its own, such as
// frames, which their parents own).
struct LiveKind {
    const char* name;
    uint32_t (*count)();
    const char* handleType;
};

inline LiveKind LiveModels() { return {"models", ModelLiveCount, "HModel"}; }
inline LiveKind LiveMaterials() { return {"materials", GrMaterialLiveCount, "HGrMaterial"}; }
inline LiveKind LiveTextures() { return {"textures", GrTex2dLiveCount, "HGrTexture"}; }
inline LiveKind LiveCubeTextures() { return {"cube textures", GrTexCubeLiveCount, "HGrTexture"}; }
inline LiveKind LiveFrames() { return {"frames", FrLiveCount, nullptr}; }

// What a model, a frame's content or a map can hold, owners first: the
// kinds of most fixtures that make graphics objects.
inline std::vector<LiveKind> LiveGraphicsKinds() {
    return {LiveModels(), LiveMaterials(), LiveTextures(), LiveCubeTextures()};
}

// The same under the frames that hold them, for fixtures that run the
// frame framework.
inline std::vector<LiveKind> LiveFrameKinds() {
    return {LiveFrames(), LiveModels(), LiveMaterials(), LiveTextures(), LiveCubeTextures()};
}

// Counts the kinds that a fixture names when its test starts (Start, in
// SetUp) and compares at the end (Finish, in TearDown, once the fixture has
// freed what it made itself and while the context it made them in is still
// there). A kind whose count grew fails the test that leaked it; then the
// handles of that kind which the test made and lost are closed, oldest
// first, so that an owner goes before the handles it made and holds, until
// the count is back. The next test starts from the count this one started
// from, and a leak is reported by the test that made it, never later.
// Kinds are checked in the order given: owners before what they hold.
class LiveObjectCheck {
public:
    void Start(const std::vector<LiveKind>& kinds) {
        m_counts.clear();
        for (const LiveKind& kind : kinds)
            m_counts.push_back({kind, kind.count()});
        m_mark = HandleMark();
        m_started = true;
    }
    // Once per Start; a second call does nothing.
    void Finish() {
        if (!m_started)
            return;
        m_started = false;
        for (const Counted& c : m_counts) {
            const uint32_t now = c.kind.count();
            if (now <= c.before)
                continue;
            ADD_FAILURE() << "the test leaked " << (now - c.before) << " " << c.kind.name << " (" << c.before
                          << " when it started, " << now << " at its end)";
            if (c.kind.handleType)
                Reclaim(c);
            if (c.kind.count() > c.before)
                ADD_FAILURE() << c.kind.count() - c.before << " " << c.kind.name
                              << " are held by something other than a handle the test made";
        }
    }

private:
    struct Counted {
        LiveKind kind;
        uint32_t before;
    };
    // Objects are released on the interactive thread: a fixture that has
    // already let go of its property set lends a fresh one to the closes.
    void Reclaim(const Counted& c) {
        PropContext* lent = nullptr;
        if (!ExeThreadGetSlots()) {
            lent = PropContextCreate(kPropInteractive);
            ExeThreadSetSlots(lent);
        }
        while (c.kind.count() > c.before) {
            HHandle lost = HandleOldestSince(m_mark, c.kind.handleType);
            if (!lost)
                break;
            HandleClose(lost);
        }
        if (lent) {
            ExeThreadSetSlots(nullptr);
            PropContextDestroy(lent);
        }
    }
    std::vector<Counted> m_counts;
    uint32_t m_mark = 0;
    bool m_started = false;
};

// The check as a fixture of its own, for tests that make graphics objects
// and free them within the test, and the base of fixtures that add their
// own set-up (SetUp first, TearDown last).
class LiveCheckedTest : public testing::Test {
protected:
    LiveObjectCheck live;
    void SetUp() override { live.Start(LiveGraphicsKinds()); }
    void TearDown() override { live.Finish(); }
};
