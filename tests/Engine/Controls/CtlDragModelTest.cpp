/*
 * Tests for the drag-model control procedure. Each test builds frames under a parent made in
 * SetUp. It hands CtlDragModelProc a pointer to a model handle, either as creation data or through
 * kCtlDragModelSet, then paints and reads back which model objects sit in the frame's content
 * layer 4. Shown maps those layer handles back to GrModel objects, so the tests compare object
 * identity rather than handle values. The death tests call the procedure directly with a message
 * whose instance data is missing or zero.
 */
#include "CtlDragModel.h"
#include "CtlTestFrames.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "GrBuild.h"
#include "GrModel.h"
#include "GrModelLocal.h"

namespace {

using namespace CtlTest;

class CtlDragModel : public CtlFrames {
protected:
    HFrame parent = 0;
    HGrMaterial material = 0;

    void SetUp() override {
        CtlFrames::SetUp();
        parent = FrCreate(0, 0, 1, Q, 0, nullptr);
        FrSetRect(parent, {10, 10}, {600, 400});
        material = GrBuildSolidMaterial(0xff20a040u, 992, 0);
    }
    // The frames' models hold the material too: the test's handle goes
    // first, and the material with the last frame.
    void TearDown() override {
        HandleClose(material);
        CtlFrames::TearDown();
    }
    // Each call builds a new square quad of side size at the origin, sharing the fixture's
    // material, and each test closes the handles it builds.
    HGrModel Model(float size) const { return GrBuildQuadModel(0, 0, size, size, 0, 0, material); }
    HFrame Drag(const HGrModel* model) {
        // The control gets the address of the caller's handle as its creation data; a null address
        // or a zero handle means it shows no model.
        HFrame f = FrCreate(parent, 0, 2, CtlDragModelProc, uintptr_t(model), nullptr);
        FrSetRect(f, {10, 10}, {64, 64});
        // Layout runs before the frame is returned, so the first paint finds it with its rect.
        FrLayoutAll();
        return f;
    }
    // One content update rebuilds the frames' content layers, so Shown reads what the last state
    // produced.
    static void Paint() { FrContentUpdate(0.02f); }
    // The model objects on the frame's model layer.
    static std::vector<const GrModel*> Shown(HFrame f) {
        std::vector<const GrModel*> out;
        for (HHandle h : FrGetRecord(f)->content.layers[4])
            out.push_back(GrModelFromHandle(h));
        return out;
    }
};

using CtlDragModelDeathTest = CtlDragModel;

TEST_F(CtlDragModel, ShowsTheModelItWasCreatedWithOnItsModelLayer) {
    HGrModel model = Model(32);
    HFrame f = Drag(&model);
    Paint();
    EXPECT_EQ(std::vector<const GrModel*>{GrModelFromHandle(model)}, Shown(f));
    HandleClose(model);
}

TEST_F(CtlDragModel, CreationWithoutAModelShowsNothing) {
    HGrModel none = 0;
    const struct {
        const char* name;
        const HGrModel* model;
    } kCases[] = {{"null pointer", nullptr}, {"pointer to 0", &none}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = Drag(c.model);
        Paint();
        EXPECT_TRUE(Shown(f).empty());
        // Destroying the frame lets the next case start with only the parent.
        FrDestroy(f);
    }
}

TEST_F(CtlDragModel, CallerKeepsItsHandleAndClosingItLeavesThePicture) {
    HGrModel model = Model(32);
    const GrModel* object = GrModelFromHandle(model);
    HFrame f = Drag(&model);
    HandleClose(model);
    // A new paint still finds the control's own duplicate.
    FrClearContent(f);
    Paint();
    EXPECT_EQ(std::vector<const GrModel*>{object}, Shown(f));
}

TEST_F(CtlDragModel, SettingAZeroHandleRemovesTheModel) {
    HGrModel first = Model(32);
    HFrame f = Drag(&first);
    Paint();
    ASSERT_EQ(1u, Shown(f).size());
    HGrModel none = 0;
    // A zero handle removes the model, and a later non-zero handle brings a model back.
    FrSend(f, kCtlDragModelSet, &none);
    Paint();
    EXPECT_TRUE(Shown(f).empty());
    // And a new model shows again, in place of nothing.
    HGrModel second = Model(16);
    FrSend(f, kCtlDragModelSet, &second);
    Paint();
    EXPECT_EQ(std::vector<const GrModel*>{GrModelFromHandle(second)}, Shown(f));
    // The test still owns both handles after setting them, so it closes them itself.
    HandleClose(first);
    HandleClose(second);
}

TEST_F(CtlDragModel, TakesNoMouseInputAndPassesNothingOn) {
    HGrModel model = Model(32);
    // The frame runs under X, with CtlDragModelProc added above it as a handler, to check what
    // reaches the procedure below.
    HFrame f = FrCreate(parent, 0, 2, X, 0, nullptr);
    FrSetRect(f, {10, 10}, {64, 64});
    FrLayoutAll();
    FrAddHandler(f, CtlDragModelProc, 0);
    EXPECT_EQ(0u, FrMouseGetFlags(f));
    s_calls.clear();
    FrSend(f, kCtlDragModelSet, &model);
    // A message code the control's own handling does not name.
    FrSendMessage(f, 71, 0, 0);
    Paint();
    EXPECT_EQ(1u, Shown(f).size());
    // The procedure below heard none of it.
    EXPECT_EQ("", Codes([f](const Call& c) { return c.frame == f; }));
    HandleClose(model);
}

TEST_F(CtlDragModelDeathTest, SettingWithoutAnInstanceAsserts) {
    HGrModel none = 0;
    // The message carries no userData, so the procedure has no instance to set the model on.
    FrMessage m = {0, kCtlDragModelSet.code, nullptr, 0, 0, 0};
    EXPECT_EXIT(CtlDragModelProc(&m, uintptr_t(&none), 0), testing::ExitedWithCode(1), "CtlDragModel");
    uintptr_t empty = 0;
    // A userData that points at a zero value counts as no instance either, and must also exit with
    // code 1.
    m.userData = &empty;
    EXPECT_EXIT(CtlDragModelProc(&m, uintptr_t(&none), 0), testing::ExitedWithCode(1), "CtlDragModel");
}

}  // namespace
