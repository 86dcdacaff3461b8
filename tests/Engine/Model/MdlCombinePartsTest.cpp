/*
 * Tests MdlCombineParts end to end. Parts are kept only when their signatures match the model
 * data's and all their items can be combined; their materials, textures, geosets, emitters, cloth
 * and visibility tracks are merged into one target geometry. Bones, link locations and texture
 * transforms in the model data are pruned and renumbered. PartFile builds one part and owns every
 * buffer its records point into, so it must outlive Combine. The fixture fills out with 0xDEAD
 * first, so the tests show each part gets its flag word when kept and 0 when left out.
 */
#include "GrGeoset.h"
#include "MdlChunkLocal.h"
#include "MdlCombine.h"
#include "MdlCombineLocal.h"
#include "MdlTestLog.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Position, group index, normal, one uv pair: 36 bytes.
constexpr GrFvf kFormat = GR_FVF_POSITION | GR_FVF_MATRIX_INDEX | GR_FVF_NORMAL | GrFvfTexcoord(0);
// A part whose instanceWords differ from these in the model data is left out whole, as the
// signature test shows.
constexpr uint32_t kSkeleton = 0x51, kVisibility = 0x77;

struct V {
    float pos[3];
    uint32_t group;
    float normal[3];
    float uv[2];
};
static_assert(sizeof(V) == 36);

// Stores a float's bit pattern at any byte offset through MdlSet32.
void SetF32(uint8_t* p, float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    MdlSet32(p, w);
}

// One part file: a triangle per geoset on one bone, stage materials of one
// stage each, and binary materials of one texture each.
struct PartFile {
    ModelGeometry g;
    std::vector<std::wstring> textureNames, fileNames;
    std::vector<const wchar_t*> texturePointers, filePointers;
    // Each buffer sits behind its own unique_ptr, so the pointers in earlier records stay valid as
    // more geosets are pushed.
    std::vector<std::unique_ptr<std::vector<V>>> vertices;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> tables;
    std::vector<uint16_t> triangle{0, 1, 2};
    std::vector<std::vector<uint32_t>> visibility;
    std::vector<uint8_t> visibilityBytes;

    // texturePointers point into textureNames, so the names must not change after construction.
    PartFile(std::vector<std::wstring> textures, uint32_t dataFlags = 0) : textureNames(std::move(textures)) {
        for (const std::wstring& t : textureNames)
            texturePointers.push_back(t.c_str());
        g.textures.count = uint32_t(texturePointers.size());
        g.textures.strings = texturePointers.data();
        g.instanceWords[0] = kSkeleton;
        g.instanceWords[1] = kVisibility;
        g.flagWord = dataFlags;
    }
    // Empties the two string lists before g goes, because they point into this object's vectors.
    ~PartFile() {
        g.textures = {};
        g.materialFiles = {};
    }
    // A stage material of one stage: slot 6 is none.
    uint32_t Stage(uint32_t texture, uint32_t slot = 6, uint32_t renderFlags = 0) {
        // Each stage material here has one stage, appended row by row to stagesA's parallel
        // columns, so stage k belongs to material k.
        g.materialsA.Add({renderFlags, 0, 1, 0, 0, 0, 0});
        IMdl::CStagesA& s = g.stagesA;
        s.slot.Add(slot);
        s.flags.Add(0x01);
        s.uvSet.Add(0);
        s.value.Add(0);
        s.parameter.Add(0);
        s.op.Add(3);
        s.texRef.Add(texture);
        return g.materialsA.Count() - 1;
    }
    // A binary material: its index counts after every stage material.
    void Binary(const wchar_t* file, uint32_t texture) {
        fileNames.push_back(file);
        // Adding to fileNames can move every string's storage, so all pointers are taken again
        // after each push.
        filePointers.clear();
        for (const std::wstring& f : fileNames)
            filePointers.push_back(f.c_str());
        g.materialFiles.count = uint32_t(filePointers.size());
        g.materialFiles.strings = filePointers.data();
        // Each binary material names the newest file and gets one stage on the given texture.
        g.materialsB.Add({0, 1, uint32_t(fileNames.size() - 1), 1, 0, 0, 0, 0, 0});
        g.stagesB.Add({0x01, texture, 6});
    }
    // Builds a one-triangle geoset: head[0] is the part's material, all three levels share
    // triangle, and there is one group of one bone. The table {1, bone} serves as both the group
    // counts (first word) and the palette (second).
    void Geoset(uint32_t material, uint32_t bone, float x) {
        auto vs = std::make_unique<std::vector<V>>();
        vs->reserve(6);  // room to grow in place to 44-byte vertices
        for (int k = 0; k < 3; ++k)
            vs->push_back(V{{x + float(k), 0, 0}, 0, {0, 0, 1}, {0, 0}});
        auto table = std::make_unique<std::vector<uint32_t>>(std::vector<uint32_t>{1, bone});
        IMdl::CGeoset r{};
        r.head[0] = material;
        r.head[1] = r.head[2] = r.head[3] = 3;
        r.head[4] = 3;
        r.head[5] = kFormat;
        r.head[6] = 1;
        r.head[7] = 1;
        r.levels[0] = r.levels[1] = r.levels[2] = triangle.data();
        r.vertices = reinterpret_cast<const uint8_t*>(vs->data());
        r.vertexSize = 36;
        r.groups = table->data();
        r.palette = table->data() + 1;
        g.geosets.Add(r);
        vertices.push_back(std::move(vs));
        tables.push_back(std::move(table));
    }
    // A cloud emitter (88 bytes) with its attachment records (80 bytes:
    // the link location byte at 16, the position at words 16 to 18, the
    // bone at word 19).
    struct Attachment {
        uint32_t bone;
        float x, y, z;
    };
    std::vector<std::vector<uint8_t>> emitterRecords, attachmentRecords;
    // Offsets as written: bone at 4, material at 8, particle size at 16, a source switch at 56
    // with its geoset at 60 and a float at 72, and the attachment count at 80.
    void Emitter(uint32_t material, uint32_t bone, std::vector<Attachment> attachments, float size = 1.0f,
                 int32_t source = -1) {
        std::vector<uint8_t> r(88, 0);
        MdlSet32(r.data() + 4, bone);
        MdlSet32(r.data() + 8, material);
        SetF32(r.data() + 16, size);
        if (source >= 0) {
            MdlSet32(r.data() + 56, 1);
            MdlSet32(r.data() + 60, uint32_t(source));
            SetF32(r.data() + 72, 0.5f);
        }
        MdlSet32(r.data() + 80, uint32_t(attachments.size()));
        emitterRecords.push_back(r);
        for (const Attachment& a : attachments) {
            std::vector<uint8_t> shape(80, 0);
            MdlSet32(shape.data(), 3);      // a ball
            shape[16] = 0x7E;               // the part file's own location
            SetF32(shape.data() + 20, 2.5f);  // velocity x, carried as it is
            SetF32(shape.data() + 64, a.x);
            SetF32(shape.data() + 68, a.y);
            SetF32(shape.data() + 72, a.z);
            MdlSet32(shape.data() + 76, a.bone);
            attachmentRecords.push_back(shape);
        }
        // emitterBytes is rebuilt on each call: every emitter record first, then every attachment
        // record, in the order they were added.
        g.emitterBytes.Free();
        for (const auto& e : emitterRecords)
            g.emitterBytes.AddRange(e.data(), 88);
        for (const auto& a : attachmentRecords)
            g.emitterBytes.AddRange(a.data(), 80);
        g.emitterCount = uint32_t(emitterRecords.size());
        g.shapeCount = uint32_t(attachmentRecords.size());
    }
    // A working cloth piece without a simulation mesh: three vertices, one
    // triangle, vertex 0 locked; its group table (bone counts, then bones)
    // and its 36-byte records (kind, bone, ...) on the bones given.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> clothPieces;
    // The 46-byte header holds the group count at 0, the bone count at 4, the material at 8 and
    // the collider count at 30. Group counts and bones follow, then the locked vertex's group,
    // vertex data, the triangle, and one 36-byte collider each.
    void Cloth(uint32_t material, std::vector<uint32_t> counts, std::vector<uint32_t> bones,
               std::vector<uint32_t> colliderBones) {
        auto piece = std::make_unique<std::vector<uint8_t>>(46, 0);
        std::vector<uint8_t>& b = *piece;
        MdlSet32(b.data(), uint32_t(counts.size()));
        MdlSet32(b.data() + 4, uint32_t(bones.size()));
        MdlSet32(b.data() + 8, material);
        b[12] = 0x02;
        b[19] = 1;
        MdlSet16(b.data() + 20, 3);
        MdlSet32(b.data() + 22, 3);
        MdlSet32(b.data() + 26, 1);
        MdlSet32(b.data() + 30, uint32_t(colliderBones.size()));
        auto word = [&](uint32_t w) {
            b.resize(b.size() + 4);
            MdlSet32(b.data() + b.size() - 4, w);
        };
        for (uint32_t w : counts)
            word(w);
        for (uint32_t w : bones)
            word(w);
        word(0);  // the locked vertex's group
        for (int k = 0; k < 15; ++k)
            word(0);  // three vertices: position and one uv pair
        b.insert(b.end(), {0, 0, 1, 0, 2, 0});  // the triangle
        for (uint32_t bone : colliderBones) {
            word(2);  // a sphere
            word(bone);
            for (int k = 0; k < 7; ++k)
                word(0);
        }
        g.cloth.Add(b.data());
        clothPieces.push_back(std::move(piece));
    }
    // Visibility action lists, one per track: {kind, index} pairs.
    void Visibility(std::vector<std::vector<uint32_t>> lists) {
        visibility = std::move(lists);
        for (const auto& l : visibility) {
            uint32_t n = uint32_t(l.size() / 2);
            visibilityBytes.insert(visibilityBytes.end(), reinterpret_cast<uint8_t*>(&n),
                                   reinterpret_cast<uint8_t*>(&n) + 4);
            for (uint32_t w : l)
                visibilityBytes.insert(visibilityBytes.end(), reinterpret_cast<uint8_t*>(&w),
                                       reinterpret_cast<uint8_t*>(&w) + 4);
        }
        size_t at = 0;
        for (const auto& l : visibility) {
            g.visibility.Add(visibilityBytes.data() + at);
            at += 4 + 4 * l.size();
        }
    }
};

// A chain of bones 0 <- 1 <- 2 <- 3 (each the child of the one before) with
// the given visibility tracks and link rows {key, bone, track}.
void Skeleton(ModelData* d, uint32_t tracks = 0, std::vector<std::vector<uint32_t>> links = {}) {
    // head[3] stays 0 for every bone, which unwinds nothing, so each bone is the child of the one
    // before. head[0] keeps the original index so the tests can tell bones apart.
    d->skeletonSignature = kSkeleton;
    d->visibilitySignature = kVisibility;
    for (uint32_t k = 0; k < 4; ++k) {
        IMdl::CTrack t{};
        t.head[0] = k;
        d->tracks.Add(t);
    }
    static const uint8_t kDummy = 0;
    for (uint32_t k = 0; k < tracks; ++k)
        d->visibility.Add(&kDummy);
    for (const auto& l : links) {
        // A 24-byte link row: key at 0, bone at 16, visibility track at 20. The tests use
        // 0xFFFFFFFF for a row on no track.
        uint8_t row[24] = {};
        MdlSet32(row, l[0]);
        MdlSet32(row + 16, l[1]);
        MdlSet32(row + 20, l[2]);
        d->links.AddRange(row, 24);
    }
    d->linkCount = uint32_t(links.size());
}

// Reads the pair count and then twice that many words.
std::vector<uint32_t> Actions(const ModelGeometry& g, uint32_t track) {
    const uint8_t* p = g.visibility[track];
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < 2 * MdlGet32(p); ++k)
        out.push_back(MdlGet32(p + 4 + 4 * k));
    return out;
}

std::vector<std::wstring> Names(const ModelStringList& l) {
    std::vector<std::wstring> out;
    for (uint32_t k = 0; k < l.count; ++k)
        out.push_back(l.strings[k]);
    return out;
}

// slots are six texture handles, all null unless a test sets one. Under target flag 0x10 a
// material on a null slot is dropped.
class MdlCombinePartsTest : public testing::Test {
protected:
    ModelGeometry target;
    std::unique_ptr<ModelData> data = std::make_unique<ModelData>();
    HGrTexture slots[6] = {};
    void Reset() { data = std::make_unique<ModelData>(); }
    std::vector<uint32_t> out;

    void Combine(std::initializer_list<PartFile*> parts) {
        std::vector<ModelGeometry*> list;
        for (PartFile* p : parts)
            list.push_back(&p->g);
        out.assign(list.size(), 0xDEADu);
        MdlCombineParts(&target, uint32_t(list.size()), list.data(), data.get(), slots, out.data());
    }
    void TearDown() override { ModelGeometryDestroy(&target); }
};

}  // namespace

// Both stages name the same texture in different case and use no slot, so they share one material
// and one six-vertex geoset. The flag words combine as 0x100 | 0x200.
TEST_F(MdlCombinePartsTest, PartsWithTheSameMaterialShareOneMaterialAndGeoset) {
    Skeleton(data.get());
    PartFile a({L"skin.tex"}, 0x100), b({L"other.tex", L"SKIN.TEX"}, 0x200);
    a.Geoset(a.Stage(0), 1, 0);
    b.Geoset(b.Stage(1), 2, 10);
    Combine({&a, &b});
    EXPECT_EQ((std::vector<uint32_t>{0x100, 0x200}), out);
    EXPECT_EQ(0x300u, target.flagWord);
    EXPECT_EQ(kSkeleton, target.instanceWords[0]);
    EXPECT_EQ(kVisibility, target.instanceWords[1]);
    ASSERT_EQ(1u, target.materialsA.Count());
    ASSERT_EQ(1u, target.geosets.Count());
    EXPECT_EQ(0u, target.geosets[0].head[0]);
    EXPECT_EQ(6u, target.geosets[0].head[4]);
    EXPECT_EQ(6u, target.geosets[0].head[1]);
    // Only the name the stages use, once (case aside); the stage names it.
    EXPECT_EQ((std::vector<std::wstring>{L"skin.tex"}), Names(target.textures));
    EXPECT_EQ(0u, target.stagesA.texRef[0]);
    ASSERT_TRUE(target.levelGeosets[0][0]);
    EXPECT_EQ(6u, GrGeosetGetVertexCount(GrGeosetFromHandle(target.levelGeosets[0][0])));
    // Bone 0 is kept as the parent of bone 1; bone 3 goes.
    EXPECT_EQ(3u, data->tracks.Count());
    EXPECT_EQ(0x10000000u, data->tracks[0].head[3] & 0x10000000u);
    EXPECT_EQ(0u, data->tracks[1].head[3] & 0x10000000u);
}

// Track 1 acts on geosets 1 and 2, while geoset 0 is under no track. The one material therefore
// splits into two entries: geoset 0 alone (3 vertices), and geosets 1 and 2 together (6).
TEST_F(MdlCombinePartsTest, OneMaterialUnderTwoVisibilityTracksGivesTwoGeosets) {
    Skeleton(data.get(), 2);
    PartFile a({L"skin.tex"});
    uint32_t m = a.Stage(0);
    a.Geoset(m, 1, 0);
    a.Geoset(m, 1, 10);
    a.Geoset(m, 1, 20);
    a.Visibility({{}, {0, 1, 0, 2}});
    Combine({&a});
    ASSERT_EQ(2u, target.geosets.Count());
    EXPECT_EQ(3u, target.geosets[0].head[4]);
    EXPECT_EQ(6u, target.geosets[1].head[4]);
    EXPECT_NE(target.geosets[0].head[0], target.geosets[1].head[0]);
    ASSERT_EQ(2u, target.visibility.Count());
    EXPECT_EQ((std::vector<uint32_t>{}), Actions(target, 0));
    // Track 1's two geoset actions collapse into one action on combined geoset 1.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Actions(target, 1));
}

// b has another skeleton signature and c another visibility signature. Both are left out with 0,
// and only a's flag word and texture remain.
TEST_F(MdlCombinePartsTest, APartOfAnotherSkeletonOrSignatureIsLeftOut) {
    Skeleton(data.get());
    PartFile a({L"a.tex"}, 1), b({L"b.tex"}, 2), c({L"c.tex"}, 4);
    a.Geoset(a.Stage(0), 1, 0);
    b.Geoset(b.Stage(0, 6, 0x20000), 1, 0);
    b.g.instanceWords[0] = kSkeleton + 1;
    c.Geoset(c.Stage(0, 6, 0x80000), 1, 0);
    c.g.instanceWords[1] = kVisibility + 1;
    Combine({&b, &a, &c});
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), out);
    EXPECT_EQ(1u, target.flagWord);
    EXPECT_EQ(1u, target.geosets.Count());
    EXPECT_EQ((std::vector<std::wstring>{L"a.tex"}), Names(target.textures));
}

// Both stages use slot 0 with different textures. The slot keeps the first part's texture, so both
// stages match and share one material.
TEST_F(MdlCombinePartsTest, TheFirstPartToUseASlotDecidesItsTexture) {
    Skeleton(data.get());
    PartFile a({L"first.tex"}), b({L"second.tex"});
    a.Geoset(a.Stage(0, 0), 1, 0);
    b.Geoset(b.Stage(0, 0), 2, 0);
    Combine({&a, &b});
    EXPECT_EQ((std::vector<std::wstring>{L"first.tex"}), Names(target.textures));
    // Both stages name the slot's texture: one material for both.
    ASSERT_EQ(1u, target.materialsA.Count());
    EXPECT_EQ(1u, target.geosets.Count());
    EXPECT_EQ(0u, target.stagesA.slot[0]);
}

// Slot 0's handle is null, so under flag 0x10 the material on it goes, while slot 1's and the
// unslotted one stay. The model's own link row is also dropped, leaving track 0 with no actions.
TEST_F(MdlCombinePartsTest, UnderFlag10EmptySlotsAndOwnLinkLocationsGo) {
    Skeleton(data.get(), 1, {{0xA, 1, 0}});
    target.flags |= 0x10;
    static int texture;
    slots[1] = reinterpret_cast<HGrTexture>(&texture);  // slot 0 empty, slot 1 filled
    PartFile a({L"empty.tex", L"filled.tex", L"plain.tex"});
    a.Geoset(a.Stage(0, 0), 1, 0);
    a.Geoset(a.Stage(1, 1), 1, 0);
    a.Geoset(a.Stage(2), 2, 0);
    Combine({&a});
    EXPECT_EQ(2u, target.materialsA.Count());
    EXPECT_EQ(2u, target.geosets.Count());
    EXPECT_EQ((std::vector<std::wstring>{L"filled.tex", L"plain.tex"}), Names(target.textures));
    EXPECT_EQ(0u, data->linkCount);
    EXPECT_EQ((std::vector<uint32_t>{}), Actions(target, 0));
}

// Rows are ordered by bone, and rows on the same bone keep their order: 0xB on bone 1, then 0xA
// and 0xC on bone 3.
TEST_F(MdlCombinePartsTest, LinkLocationsAreSortedByBoneAndTheirActionsFollow) {
    // Rows: key 0xA on bone 3 (track 0), key 0xB on bone 1, key 0xC on bone 3.
    Skeleton(data.get(), 1, {{0xA, 3, 0}, {0xB, 1, 0xFFFFFFFF}, {0xC, 3, 0xFFFFFFFF}});
    PartFile a({L"a.tex"});
    a.Geoset(a.Stage(0), 2, 0);
    Combine({&a});
    ASSERT_EQ(3u, data->linkCount);
    const uint32_t keys[] = {0xB, 0xA, 0xC};
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(keys[k], MdlGet32(data->links.Data() + 24 * k));
    // The tracked location moved to row 1.
    EXPECT_EQ((std::vector<uint32_t>{3, 1}), Actions(target, 0));
    // Every bone kept: 0 and 1 as parents or carriers, 2 used, 3 carries two.
    ASSERT_EQ(4u, data->tracks.Count());
    // Bits 8 to 12 of a bone's head[3] count the link locations on that bone.
    EXPECT_EQ(1u, (data->tracks[1].head[3] >> 8) & 0x1F);
    EXPECT_EQ(2u, (data->tracks[3].head[3] >> 8) & 0x1F);
}

// Geosets keep their entry order, but stage materials are numbered before binary ones. The binary
// geoset therefore comes first and names material 1.
TEST_F(MdlCombinePartsTest, StageMaterialsAreNumberedBeforeBinaryOnes) {
    Skeleton(data.get());
    PartFile a({L"a.tex", L"b.tex"});
    a.Stage(0);
    a.Binary(L"shiny.mat", 1);
    a.Geoset(1, 1, 0);  // the binary material, first in entry order
    a.Geoset(0, 1, 0);
    Combine({&a});
    ASSERT_EQ(2u, target.geosets.Count());
    EXPECT_EQ(1u, target.geosets[0].head[0]);
    EXPECT_EQ(0u, target.geosets[1].head[0]);
    ASSERT_EQ(1u, target.materialsB.Count());
    EXPECT_EQ((std::vector<std::wstring>{L"shiny.mat"}), Names(target.materialFiles));
    // Textures are numbered in the order entries use them. The binary geoset comes first, so b.tex
    // is 0.
    EXPECT_EQ((std::vector<std::wstring>{L"b.tex", L"a.tex"}), Names(target.textures));
    EXPECT_EQ(0u, target.stagesB[0].texRef);
    EXPECT_EQ(1u, target.stagesA.texRef[0]);
}

// bad's first geoset makes its own entry with bad.tex, and its second would join good's entry. The
// part is still dropped whole: one three-vertex geoset and only good.tex remain.
TEST_F(MdlCombinePartsTest, APartThatCannotBeCombinedIsLeftOutWhole) {
    struct Case {
        const char* name;
        void (*spoil)(PartFile*);
        const wchar_t* line;
    };
    const Case cases[] = {
        {"light action", [](PartFile* p) { p->Visibility({{1, 0}}); }, L"unsupported visobject"},
        {"texture past the list", [](PartFile* p) { p->g.stagesA.texRef[0] = 5; }, L"past the texture list"},
        {"geoset past the geosets", [](PartFile* p) { p->Visibility({{0, 4}}); }, L"past its items"},
        {"lightning", [](PartFile* p) { p->g.boltCount = 1; }, L"lightning"},
        {"bone outside", [](PartFile* p) { (*p->tables[0])[1] = 9; }, L"outside the skeleton"},
        {"another format for the entry",
         [](PartFile* p) {
             p->g.geosets[1].head[5] = kFormat | GrFvfTexcoord(1);
             p->g.geosets[1].vertexSize = 44;
         },
         L"does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelGeometryDestroy(&target);
        Reset();
        Skeleton(data.get(), 1);
        // The spoilt part's first geoset makes an entry and a name of its
        // own before its second would join the good part's entry.
        PartFile good({L"good.tex"}, 1), bad({L"bad.tex", L"good.tex"}, 2);
        good.Geoset(good.Stage(0), 1, 0);
        bad.Geoset(bad.Stage(0), 2, 0);
        bad.Geoset(bad.Stage(1), 2, 0);
        // Vertices of two uv pairs for the format case need room (in place).
        for (auto& v : bad.vertices)
            v->resize(6);
        c.spoil(&bad);
        MdlTestLog log;
        Combine({&good, &bad});
        EXPECT_EQ((std::vector<uint32_t>{1, 0}), out);
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_EQ(1u, target.geosets.Count());
        EXPECT_EQ(3u, target.geosets[0].head[4]);
        EXPECT_EQ((std::vector<std::wstring>{L"good.tex"}), Names(target.textures));
    }
}

// Under flag 0x01, bones 1 and 3 carry geosets and so are skinned. Bones 0 and 2 are kept only as
// parents and are not counted, giving 2.
TEST_F(MdlCombinePartsTest, TheDefaultBoneCountIsTheSkinnedBonesKept) {
    Skeleton(data.get());
    target.flags |= 0x01;
    PartFile a({L"a.tex"});
    a.Geoset(a.Stage(0), 1, 0);
    a.Geoset(a.Stage(0), 3, 0);
    Combine({&a});
    EXPECT_EQ(2u, target.requiredBones);
}

// Combining into a copy prunes the copy's tracks to 3 (bone 3 goes). The source keeps its track
// array pointer, all four tracks in order, and its link row.
TEST_F(MdlCombinePartsTest, APrivateCopyKeepsItsSourceArraysWhole) {
    ModelData source;
    Skeleton(&source, 0, {{0xA, 2, 0xFFFFFFFF}});
    const IMdl::CTrack* tracks = source.tracks.Data();
    ModelData* copy = ModelDataCopy(&source);
    PartFile a({L"a.tex"});
    a.Geoset(a.Stage(0), 1, 0);
    std::vector<ModelGeometry*> list{&a.g};
    uint32_t value = 0;
    MdlCombineParts(&target, 1, list.data(), copy, slots, &value);
    EXPECT_EQ(3u, copy->tracks.Count());
    EXPECT_NE(tracks, copy->tracks.Data());
    ModelDataCopyDestroy(copy);
    ASSERT_EQ(4u, source.tracks.Count());
    EXPECT_EQ(tracks, source.tracks.Data());
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(k, source.tracks[k].head[0]);
    EXPECT_EQ(0xAu, MdlGet32(source.links.Data()));
}

// Each 20-byte head carries its key at byte 16. Each offset block holds one key whose time is 100
// times the key, so the tests can see which block stays with which head.
TEST_F(MdlCombinePartsTest, OnlyTheTextureTransformsInUseStay) {
    Skeleton(data.get());
    // Keys 5, 6 and 7, each with one offset key whose time marks it.
    const uint32_t keys[] = {5, 6, 7};
    for (uint32_t key : keys) {
        uint8_t head[20] = {};
        MdlSet32(head + 16, key);
        data->transformBytes.AddRange(head, 20);
    }
    std::vector<uint32_t> offsets;
    for (uint32_t key : keys) {
        offsets.push_back(data->transformBytes.Count());
        uint8_t block[20] = {};
        MdlSet32(block, 1);  // one offset key, no scale keys
        MdlSet32(block + 4, 100 * key);
        data->transformBytes.AddRange(block, 20);
    }
    for (uint32_t offset : offsets)
        data->transformKeys.Add(data->transformBytes.Data() + offset);
    data->transformCount = 3;

    PartFile a({L"a.tex", L"b.tex"});
    uint32_t m = a.Stage(0);
    // Flag 0x800 with value 7 makes the stage use transform 7, and the binary material's one
    // constant names 5. Key 6 is used by nothing.
    a.g.stagesA.value[m] = 7;
    a.g.stagesA.flags[m] |= 0x800;
    a.Binary(L"shiny.mat", 1);
    a.g.materialsB[0].constCount = 1;
    a.g.constants.Add({1, 0, 5});
    a.Geoset(0, 1, 0);
    a.Geoset(1, 1, 0);
    Combine({&a});
    ASSERT_EQ(2u, data->transformCount);
    const uint32_t kept[] = {5, 7};
    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(kept[k], MdlGet32(data->transformBytes.Data() + 20 * k + 16));
        // The kept keys still point at their own blocks after the array shrinks.
        EXPECT_EQ(100 * kept[k], MdlGet32(data->transformKeys[k] + 4));
    }
}

// Part a fills the 128 indices a combined model can name (0 to 127), and each geoset's render
// flags differ so each keeps its own material. b's first stage would join t5's entry, but its
// second needs a 129th name, so all of b is left out.
TEST_F(MdlCombinePartsTest, ATextureIndexPastSevenBitsLeavesThePartOut) {
    Skeleton(data.get());
    std::vector<std::wstring> names;
    for (int k = 0; k < 128; ++k)
        names.push_back(L"t" + std::to_wstring(k) + L".tex");
    PartFile a(names, 1), b({L"t5.tex", L"more.tex"}, 2);
    for (uint32_t k = 0; k < 128; ++k)
        a.Geoset(a.Stage(k, 6, k << 8), 1, 0);
    b.Geoset(b.Stage(0, 6, 5 << 8), 1, 0);  // joins the entry of part a's t5.tex
    b.Geoset(b.Stage(1), 1, 0);             // the 129th texture
    MdlTestLog log;
    Combine({&a, &b});
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), out);
    EXPECT_EQ(1, log.Count(L"more textures than a combined model can name", 2));
    EXPECT_EQ(128u, target.textures.count);
    EXPECT_EQ(128u, target.geosets.Count());
    // t5's geoset has only a's three vertices; b's triangle did not join it.
    EXPECT_EQ(3u, target.geosets[5].head[4]);
}

// The pairs are: kind 0 on geoset 0, kind 4 on cloth piece 0 and kind 2 on emitter 1. The smoke
// emitter is the first item made, so smoke's material becomes combined material 0 and the cape's
// becomes 1.
TEST_F(MdlCombinePartsTest, EmittersAndClothJoinTheirMaterialsEntriesWithRunningIndices) {
    Skeleton(data.get(), 1);
    PartFile a({L"smoke.tex", L"cape.tex"});
    const uint32_t cape = a.Stage(1), smoke = a.Stage(0);
    a.Emitter(smoke, 2, {});  // no value
    a.Emitter(cape, 2, {});   // track 0
    a.Cloth(cape, {1}, {1}, {});
    a.Geoset(cape, 1, 0);
    a.Visibility({{0, 0, 4, 0, 2, 1}});
    Combine({&a});
    // Entries in the order the items made them: the smoke emitter's, then
    // the cape's with its emitter, cloth and geoset.
    ASSERT_EQ(2u, target.materialsA.Count());
    EXPECT_EQ((std::vector<std::wstring>{L"smoke.tex", L"cape.tex"}), Names(target.textures));
    ASSERT_EQ(1u, target.geosets.Count());
    EXPECT_EQ(1u, target.geosets[0].head[0]);
    ASSERT_EQ(2u, target.emitterCount);
    ASSERT_EQ(88u * 2, target.emitterBytes.Count());
    EXPECT_EQ(0u, MdlGet32(target.emitterBytes.Data() + 8));
    EXPECT_EQ(1u, MdlGet32(target.emitterBytes.Data() + 88 + 8));
    ASSERT_EQ(1u, target.cloth.Count());
    EXPECT_EQ(1u, MdlGet32(target.cloth[0] + 8));
    // The cape's geoset, its cloth piece 0 and its emitter, running index 1.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 4, 0, 2, 1}), Actions(target, 0));
    EXPECT_EQ(0u, target.lightCount);
    EXPECT_EQ(0u, target.boltCount);
}

// The attachment's row on bone 1 sorts before 0xA's row on bone 3. The tracked row moves from 0 to
// 1, and the track's action must follow it.
TEST_F(MdlCombinePartsTest, AnEmitterAttachmentOnAnEarlierBoneStillTogglesTheTrackedLocation) {
    // The tracked location 0xA hangs on bone 3; the attachment on bone 1
    // sorts before it.
    Skeleton(data.get(), 1, {{0xA, 3, 0}});
    PartFile a({L"spark.tex"}, 1);
    a.Emitter(a.Stage(0), 2, {{1, 5.0f, 6.0f, 7.0f}});
    Combine({&a});
    EXPECT_EQ((std::vector<uint32_t>{1}), out);
    ASSERT_EQ(2u, data->linkCount);
    const uint8_t* rows = data->links.Data();
    // Row 0: the attachment, at its position, no key, no track.
    EXPECT_EQ(0u, MdlGet32(rows));
    EXPECT_EQ(5.0f, MdlGetF32(rows + 4));
    EXPECT_EQ(6.0f, MdlGetF32(rows + 8));
    EXPECT_EQ(7.0f, MdlGetF32(rows + 12));
    EXPECT_EQ(1u, MdlGet32(rows + 16));
    EXPECT_EQ(0xFFFFFFFFu, MdlGet32(rows + 20));
    EXPECT_EQ(0xAu, MdlGet32(rows + 24));
    EXPECT_EQ(3u, MdlGet32(rows + 24 + 16));
    // The track's action names the tracked location's row, not the
    // attachment's.
    EXPECT_EQ((std::vector<uint32_t>{3, 1}), Actions(target, 0));
    // The attachment record names its row; the rest of it is carried.
    ASSERT_EQ(1u, target.emitterCount);
    ASSERT_EQ(1u, target.shapeCount);
    // The attachment records follow the single 88-byte emitter. Byte 16 now holds row 0 in place
    // of the part's own-location value.
    const uint8_t* shape = target.emitterBytes.Data() + 88;
    EXPECT_EQ(0u, shape[16]);
    EXPECT_EQ(3u, MdlGet32(shape));
    EXPECT_EQ(2.5f, MdlGetF32(shape + 20));
    ASSERT_EQ(1u, target.shapes.Count());
    EXPECT_EQ(88u, target.shapes[0].offset);
    EXPECT_EQ(0u, target.shapes[0].key);
    // Bone 2 carries the emitter: the only skinned bone. Bones 1 and 3
    // carry one location each; bone 0 is kept as a parent.
    ASSERT_EQ(4u, data->tracks.Count());
    // The emitter's bone word holds bone 2's skin index, 0.
    EXPECT_EQ(0u, MdlGet32(target.emitterBytes.Data() + 4));
    EXPECT_EQ(0x10000000u, data->tracks[1].head[3] & 0x10000000u);
    EXPECT_EQ(0u, data->tracks[2].head[3] & 0x10000000u);
    EXPECT_EQ(1u, (data->tracks[1].head[3] >> 8) & 0x1F);
    EXPECT_EQ(0u, (data->tracks[2].head[3] >> 8) & 0x1F);
    EXPECT_EQ(1u, (data->tracks[3].head[3] >> 8) & 0x1F);
}

// Bone 3 now unwinds one level and hangs from bone 1. Bone 2 has no user, so it goes and bone 3
// becomes bone 2.
TEST_F(MdlCombinePartsTest, LinkRowsNameTheirBonesAfterPruning) {
    // Bone 2 goes (nothing uses it and it is no parent of a kept bone);
    // the row on bone 3 then names bone 2.
    Skeleton(data.get(), 0, {{0xA, 3, 0xFFFFFFFF}});
    data->tracks[3].head[3] = 1;  // bone 3 hangs from bone 1, not bone 2
    PartFile a({L"a.tex"});
    a.Emitter(a.Stage(0), 1, {{3, 0, 0, 0}});
    Combine({&a});
    ASSERT_EQ(3u, data->tracks.Count());
    ASSERT_EQ(2u, data->linkCount);
    EXPECT_EQ(2u, MdlGet32(data->links.Data() + 16));
    EXPECT_EQ(2u, MdlGet32(data->links.Data() + 24 + 16));
    EXPECT_EQ(2u, MdlGet32(target.emitterBytes.Data() + 88 + 76));
    // The model's own row comes first on its bone at 0, so the attachment's location byte is 1.
    EXPECT_EQ(1u, target.emitterBytes.Data()[88 + 16]);  // after the own row of its bone
    EXPECT_EQ(2u, (data->tracks[2].head[3] >> 8) & 0x1F);
}

// Cloth groups come first: {3, 1} becomes {1, 3}, then the collider's {2}, then the geoset's {1}.
// With skin indices 1 to 0, 2 to 1 and 3 to 2, the matrix indices read 0,2 / 1 / 0.
TEST_F(MdlCombinePartsTest, ClothGroupsJoinTheCombinedGeosetAndItsBonesAreRenumbered) {
    Skeleton(data.get());
    PartFile a({L"cape.tex"});
    const uint32_t m = a.Stage(0);
    a.Cloth(m, {2}, {3, 1}, {2});
    a.Geoset(m, 1, 0);
    Combine({&a});
    // Groups in the order made: the cloth's {1, 3}, its collider's {2},
    // then the geoset's {1}; bones 1, 2 and 3 skinned as 0, 1 and 2.
    ASSERT_EQ(1u, target.geosets.Count());
    EXPECT_EQ(3u, target.geosets[0].head[6]);
    GrGeoset* g = GrGeosetFromHandle(target.levelGeosets[0][0]);
    const uint32_t counts[] = {2, 1, 1}, bones[] = {0, 2, 1, 0};
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(counts[k], GrGeosetGetMatrixCounts(g)[k]);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(bones[k], GrGeosetGetMatrixIndices(g)[k]);
    // The piece keeps its own table with the skinning indices, and its
    // collider names bone 2's.
    ASSERT_EQ(1u, target.cloth.Count());
    const uint8_t* piece = target.cloth[0];
    EXPECT_EQ(0u, MdlGet32(piece + 8));
    EXPECT_EQ(2u, MdlGet32(piece + 46));
    EXPECT_EQ(2u, MdlGet32(piece + 50));
    EXPECT_EQ(0u, MdlGet32(piece + 54));
    // Header 46, one group count, two bones, the locked group, 3 vertices of 20 bytes and the
    // 6-byte triangle give 128. The collider's kind and bone start there.
    const uint32_t records = 46 + 4 + 8 + 4 + 3 * 20 + 6;
    EXPECT_EQ(2u, MdlGet32(piece + records));
    EXPECT_EQ(1u, MdlGet32(piece + records + 4));
    EXPECT_EQ(records + 36, target.clothBytes.Count());
    // Bone 0 only holds bone 1 up.
    EXPECT_EQ(0x10000000u, data->tracks[0].head[3] & 0x10000000u);
}

// The emitter spawns from the part's geoset 0, the body, and being made first puts glow at
// combined geoset 0 and body at 1. Under flag 0x10 slot 0 is null and the body goes, so the source
// switch, index and float come out 0.
TEST_F(MdlCombinePartsTest, AnEmitterSpawnsFromTheCombinedGeosetOfItsSource) {
    static int texture;
    const struct {
        const char* name;
        uint32_t flags;
        uint32_t sources, geoset;
    } cases[] = {{"kept", 0, 1, 1}, {"source dropped", 0x10, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ModelGeometryDestroy(&target);
        new (&target) ModelGeometry();
        Reset();
        Skeleton(data.get());
        target.flags = k.flags;
        slots[1] = reinterpret_cast<HGrTexture>(&texture);
        PartFile a({L"body.tex", L"glow.tex"});
        const uint32_t body = a.Stage(0, 0), glow = a.Stage(1, 1);
        a.Emitter(glow, 1, {}, 1.0f, 0);  // spawns from the body geoset
        a.Geoset(body, 1, 0);
        a.Geoset(glow, 1, 0);
        Combine({&a});
        // The glow entry came first (made by the emitter): geoset 0; the
        // body's is geoset 1, unless slot 0's emptiness drops it.
        ASSERT_EQ(k.flags ? 1u : 2u, target.geosets.Count());
        ASSERT_EQ(1u, target.emitterCount);
        const uint8_t* r = target.emitterBytes.Data();
        EXPECT_EQ(k.sources, MdlGet32(r + 56));
        EXPECT_EQ(k.geoset, MdlGet32(r + 60));
        EXPECT_EQ(k.sources ? 0.5f : 0.0f, MdlGetF32(r + 72));
    }
}

TEST_F(MdlCombinePartsTest, AnEmitterOrClothPieceThatCannotBeCombinedLeavesItsPartOut) {
    struct Case {
        const char* name;
        void (*spoil)(PartFile*, uint32_t material);
        const wchar_t* line;
    };
    // Every spoil adds a faulty emitter or cloth piece to bad, or an action on cloth when bad has
    // none. The material passed is 0, and 3 is past bad's one material.
    const Case cases[] = {
        {"negative particle size", [](PartFile* p, uint32_t m) { p->Emitter(m, 1, {}, -1.0f); },
         L"negative particle size"},
        {"attachment outside the skeleton", [](PartFile* p, uint32_t m) { p->Emitter(m, 1, {{9, 0, 0, 0}}); },
         L"attachment on a bone outside the skeleton"},
        {"emitter outside the skeleton", [](PartFile* p, uint32_t m) { p->Emitter(m, 4, {}); },
         L"emitter on a bone outside the skeleton"},
        {"source past the geosets", [](PartFile* p, uint32_t m) { p->Emitter(m, 1, {}, 1.0f, 2); },
         L"spawns from a geoset past the geosets"},
        {"cloth outside the skeleton", [](PartFile* p, uint32_t m) { p->Cloth(m, {1}, {7}, {}); },
         L"cloth piece on a bone outside the skeleton"},
        {"cloth collider outside", [](PartFile* p, uint32_t m) { p->Cloth(m, {1}, {1}, {4}); },
         L"cloth collider on a bone outside the skeleton"},
        {"cloth group of five bones", [](PartFile* p, uint32_t m) { p->Cloth(m, {5}, {0, 1, 2, 3, 0}, {}); },
         L"no bones or more than four"},
        {"cloth material past the materials", [](PartFile* p, uint32_t) { p->Cloth(3, {1}, {1}, {}); },
         L"cloth piece names a material past the materials"},
        {"cloth action past the pieces", [](PartFile* p, uint32_t) { p->Visibility({{4, 0}}); },
         L"past its items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelGeometryDestroy(&target);
        new (&target) ModelGeometry();
        Reset();
        Skeleton(data.get(), 1);
        PartFile good({L"good.tex"}, 1), bad({L"good.tex"}, 2);
        const uint32_t m = good.Stage(0);
        good.Geoset(m, 1, 0);
        bad.Geoset(bad.Stage(0), 2, 0);
        c.spoil(&bad, 0);
        MdlTestLog log;
        Combine({&good, &bad});
        EXPECT_EQ((std::vector<uint32_t>{1, 0}), out);
        EXPECT_EQ(1, log.Count(c.line, 2));
        ASSERT_EQ(1u, target.geosets.Count());
        EXPECT_EQ(3u, target.geosets[0].head[4]);
        EXPECT_EQ(0u, target.emitterCount);
        EXPECT_EQ(0u, target.cloth.Count());
    }
}

// Each case lists the flags, the expected outs, the emitter count, link rows and the vertices of
// the shared geoset.
TEST_F(MdlCombinePartsTest, ABoneTakesFewerThan31LinkLocations) {
    // 29 own locations on bone 1: the first part's attachment makes 30,
    // the second's would make 31 and leaves its part out, emitter and
    // geoset; without the own locations (flag 0x10) both fit.
    const struct {
        uint32_t flags;
        std::vector<uint32_t> out;
        uint32_t emitters, rows, vertices;
    } cases[] = {{0, {1, 0}, 1, 30, 3}, {0x10, {1, 2}, 2, 2, 6}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.flags);
        ModelGeometryDestroy(&target);
        new (&target) ModelGeometry();
        Reset();
        // Twenty-nine own rows on bone 1. a's attachment makes 30; b's would make 31, so b is left
        // out under flag 0. Under 0x10 the own rows go and both attachments fit in 2 rows.
        std::vector<std::vector<uint32_t>> rows(29, std::vector<uint32_t>{0xA, 1, 0xFFFFFFFF});
        Skeleton(data.get(), 0, rows);
        target.flags = k.flags;
        PartFile a({L"a.tex"}, 1), b({L"a.tex"}, 2);
        a.Emitter(a.Stage(0), 2, {{1, 0, 0, 0}});
        a.Geoset(0, 2, 0);
        b.Emitter(b.Stage(0), 2, {{1, 0, 0, 0}});  // joins part a's entry
        b.Geoset(0, 2, 0);
        MdlTestLog log;
        Combine({&a, &b});
        EXPECT_EQ(k.out, out);
        EXPECT_EQ(k.flags ? 0 : 1, log.Count(L"too many link locations on one bone", 2));
        EXPECT_EQ(k.emitters, target.emitterCount);
        EXPECT_EQ(k.rows, data->linkCount);
        ASSERT_EQ(1u, target.geosets.Count());
        EXPECT_EQ(k.vertices, target.geosets[0].head[4]);
        EXPECT_EQ(k.rows, (data->tracks[1].head[3] >> 8) & 0x1F);
    }
}

// Thirty-two own rows on bone 2: keys 0 to 29 stay and the last two are logged. The row on bone 3
// follows as row 30.
TEST_F(MdlCombinePartsTest, OwnLocationsPastThirtyOnABoneAreLeftOut) {
    std::vector<std::vector<uint32_t>> rows;
    for (uint32_t k = 0; k < 32; ++k)
        rows.push_back({k, 2, 0xFFFFFFFF});
    rows.push_back({0x99, 3, 0xFFFFFFFF});
    Skeleton(data.get(), 0, rows);
    PartFile a({L"a.tex"}, 1);
    a.Geoset(a.Stage(0), 1, 0);
    MdlTestLog log;
    Combine({&a});
    EXPECT_EQ(2, log.Count(L"too many on bone 2", 2));
    ASSERT_EQ(31u, data->linkCount);
    EXPECT_EQ(29u, MdlGet32(data->links.Data() + 24 * 29));
    EXPECT_EQ(0x99u, MdlGet32(data->links.Data() + 24 * 30));
    EXPECT_EQ(30u, (data->tracks[2].head[3] >> 8) & 0x1F);
}

TEST_F(MdlCombinePartsTest, AnAttachmentRowMustFitItsLocationByte) {
    // Ten bones with 28 own locations on each of bones 0 to 8: 252 rows.
    // Four attachments make 256 rows, the last of them row 255; a fifth
    // would need row 256.
    Skeleton(data.get());
    // Bones 4 to 9 are added with empty heads. Nine bones of 28 rows each gives 252.
    for (uint32_t k = 4; k < 10; ++k)
        data->tracks.Add(IMdl::CTrack{});
    uint8_t row[24] = {};
    MdlSet32(row + 20, 0xFFFFFFFF);
    for (uint32_t bone = 0; bone < 9; ++bone)
        for (uint32_t k = 0; k < 28; ++k) {
            MdlSet32(row + 16, bone);
            data->links.AddRange(row, 24);
        }
    data->linkCount = 252;
    PartFile a({L"a.tex"}, 1), b({L"a.tex"}, 2);
    // a's four attachments on bone 9 fill rows 252 to 255, the last one a location byte can hold.
    // b's would need row 256, so b is left out.
    a.Emitter(a.Stage(0), 9, {{9, 0, 0, 0}, {9, 0, 0, 0}, {9, 0, 0, 0}, {9, 0, 0, 0}});
    b.Emitter(b.Stage(0), 9, {{9, 0, 0, 0}});
    MdlTestLog log;
    Combine({&a, &b});
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), out);
    EXPECT_EQ(1, log.Count(L"more link locations than an emitter attachment can name", 2));
    ASSERT_EQ(256u, data->linkCount);
    ASSERT_EQ(4u, target.shapeCount);
    EXPECT_EQ(255u, target.emitterBytes.Data()[88 + 3 * 80 + 16]);
    // Each record has a location of its own.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(252 + k, target.shapes[k].key);
        EXPECT_EQ(0u, target.shapes[k].ordinal);
    }
}
