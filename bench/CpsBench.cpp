#include "Bench.h"
#include "CharData.h"
#include "Cps.h"
#include "CpsDataWriter.h"
#include "CpsLocal.h"
#include "DdsFileWriter.h"
#include "GrTex2d.h"
#include "ExeTime.h"
#include "File.h"
#include "GrDevice.h"
#include "MdlCombine.h"
#include "MdlFileWriter.h"
#include "MdlRiffWriter.h"
#include "Prop.h"
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

// Composite sheets painted at quality 0: fifty bodies, each with one part
// of four textures painted through its colours and masks into its sheets,
// beside the texture layer's plain copy of the same textures into sheets
// of the same size (what painting costs without the regions, colouring
// and masking).
//
// The composite data file's parse beside a plain copy of as many bytes
// (the floor any reader of the file stands on; parses after the first
// reuse the tables' storage, as a load does after the first), and player composites
// built from appearance words beside the model layer's own share of that
// work: the same skeleton made with its sheets and combined from the same
// parts.

namespace {

uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return *seed;
}

// 3 races, every list of two to five ids, 40,000 records of one to five
// fields.
std::string LargeDataFile() {
    CpsDataFile f;
    uint32_t seed = 11;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t p = 0; p < 11; ++p)
            for (uint32_t k = 0; k < 20; ++k) {
                std::vector<uint16_t> ids(2 + Next(&seed) % 4);
                for (uint16_t& id : ids)
                    id = uint16_t(1 + Next(&seed) % 39999);
                f.List(r, p, k, ids);
            }
    while (f.records.size() < 40000) {
        std::map<uint32_t, uint32_t> fields;
        for (uint32_t n = 1 + Next(&seed) % 5; n; --n)
            fields[Next(&seed) % 11] = 10000 + Next(&seed) % 100000;
        f.Add(CpsTestHeader(Next(&seed) % 20, Next(&seed) % 11), fields);
    }
    return f.Bytes();
}

std::string Working(const MdlBytes& bytes) { return std::string(bytes.bytes.begin(), bytes.bytes.end()); }

// A part or skeleton file: one triangle, one bone, one sequence; a
// skeleton is made of parts (header flag 0x1).
std::string ModelFile(bool skeleton) {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(MdlTriangleGeoset()));
    w.geosetCount = 1;
    MdlModelData d;
    d.flags = 0x10 | (skeleton ? 0x1 : 0);  // tracks
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    return Working(MdlRiffContainer(
        {{4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({L"t.dds"})}}));
}

void Put(uint32_t id, uint32_t stream, const std::string& bytes) {
    HFile file = FileOpenArchiveId(nullptr, id, stream, kFileWrite, nullptr);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

constexpr uint32_t kPartBase = 0x10000;

// One race and profession with five faces and five hair styles per sex.
CpsDataFile PlayerData() {
    CpsDataFile f;
    for (uint32_t kind : {1u, 3u, 4u, 5u, 6u, 9u})
        f.List(0, 1, kind, {uint16_t(f.Add(CpsTestHeader(kind, 1), {{0, kPartBase + kind}, {5, kPartBase + kind}}))});
    for (uint32_t kind : {10u, 11u, 12u, 13u}) {
        std::vector<uint16_t> ids;
        for (uint32_t k = 0; k < 5; ++k)
            ids.push_back(uint16_t(f.Add(CpsTestHeader(kind, 1), {{0, kPartBase + kind}, {5, kPartBase + kind}})));
        f.List(0, 1, kind, ids);
    }
    return f;
}

}  // namespace

BENCH(CompositeData) {
    const std::string file = LargeDataFile();
    const uint32_t size = uint32_t(file.size());
    BenchRun("composite data file, 40,000 records", size, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            CpsDataParse(file.data(), size);
    });
    std::vector<char> copy(size);
    BenchRun("copy of as many bytes", size, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            memcpy(copy.data(), file.data() + (i & 1), size - 1);
            BenchKeep(copy.data());
        }
    });
    CpsDataFree();
}

BENCH(CompositePlayers) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"VtCpsBench.dat";
    DeleteFileW(path.c_str());
    HArchive archive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (!archive) {
        printf("  no scratch archive at %ls\n", path.c_str());
        return;
    }
    FileArchiveSetDefault(archive);
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    GrDeviceSetMode(device, 2);

    for (uint32_t kind = 1; kind <= 13; ++kind) {
        Put(kPartBase + kind, 0, "shipped");
        Put(kPartBase + kind, 2, ModelFile(kind == 1));
    }
    const std::string data = PlayerData().Bytes();
    CpsDataParse(data.data(), uint32_t(data.size()));

    // Appearance words of profession 1, race 0, both sexes, every height,
    // face and hair.
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < 100; ++k)
        words.push_back(CharDataAppearanceSet(kCpsAppearProfession, 1) | CharDataAppearanceSet(kCpsAppearSex, k & 1) |
                        CharDataAppearanceSet(kCpsAppearHeight, k % 16) | CharDataAppearanceSet(kCpsAppearFace, k % 5) |
                        CharDataAppearanceSet(kCpsAppearHairStyle, k % 7) |
                        CharDataAppearanceSet(kCpsAppearHairColor, k % 9));
    BenchRun("100 player composites, built and drawn once", 0, [&](uint64_t n) {
        std::vector<HCompositePlayer> players;
        for (uint64_t i = 0; i < n; ++i) {
            for (uint32_t word : words)
                players.push_back(CpsCreatePlayer(0, 0, word, {0, 0, 0}, nullptr, nullptr));
            CpsUpdate();
            for (HCompositePlayer h : players)
                HandleClose(h);
            players.clear();
        }
    });

    wchar_t skeleton[4];
    FileIdToName(kPartBase + 1, skeleton);
    const uint32_t parts[6] = {kPartBase + 11, kPartBase + 13, kPartBase + 3,
                               kPartBase + 5,  kPartBase + 6,  kPartBase + 4};
    // Alive together, as the composites are, so that the model cache keeps
    // the files between them.
    BenchRun("100 skeletons combined from their parts", 0, [&](uint64_t n) {
        std::vector<HModel> models;
        for (uint64_t i = 0; i < n; ++i) {
            for (uint32_t k = 0; k < 100; ++k) {
                models.push_back(ModelCreateComposite(skeleton, {0, 0, 0}, 256, nullptr));
                MdlCombinePartIds(models.back(), 6, parts, nullptr);
            }
            for (HModel m : models)
                HandleClose(m);
            models.clear();
        }
    });

    CpsShutdown();
    CpsDataFree();
    HandleClose(device);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    HandleClose(archive);
    DeleteFileW(path.c_str());
}

BENCH(CompositeSheets) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"VtCpsSheetBench.dat";
    DeleteFileW(path.c_str());
    HArchive archive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (!archive) {
        printf("  no scratch archive at %ls\n", path.c_str());
        return;
    }
    FileArchiveSetDefault(archive);
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    GrDeviceSetMode(device, 2);
    GrTextureSetWorkBudget(0);

    constexpr uint32_t kSkeleton = 0x20000, kTextures = 0x20100, kSheets = 50;
    Put(kSkeleton, 0, "shipped");
    Put(kSkeleton, 2, ModelFile(true));
    for (uint32_t d = 0; d < 4; ++d)
        Put(kTextures + 2 * d, 0, DdsWhiteDxt1(256, 256, 1));
    CpsDataFile f;
    const uint32_t part = f.Add(CpsTestHeader(3, 1), {{0, kPartBase + 3},
                                                      {1, kTextures},
                                                      {2, kTextures + 2},
                                                      {3, kTextures + 4},
                                                      {4, kTextures + 6}});
    const std::string data = f.Bytes();
    CpsDataParse(data.data(), uint32_t(data.size()));
    ICps::Component c = {};
    CpsComponentSet(&c, part, 0, 0, nullptr);
    const uint8_t colour[5] = {140, 64, 30, 80, 120};
    CpsComponentSetColor1(&c, colour);
    CpsComponentSetColor0(&c, colour);
    std::vector<HModel> bodies;
    for (uint32_t k = 0; k < kSheets; ++k)
        bodies.push_back(CpsCreateSkeletonModel(kSkeleton, 0, {0, 0, 0}, 0));
    BenchRun("50 composite sheets painted at quality 0", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            for (HModel body : bodies)
                for (uint32_t component = 0; component < 8; ++component)
                    CpsComponentPaint(&c, body, 1, 0, component, 0);
    });
    std::vector<HGrTexture> plain;
    for (uint32_t k = 0; k < kSheets; ++k) {
        plain.push_back(CpsCreateSheetTexture(0, 0, 64));
        plain.push_back(CpsCreateSheetTexture(1, 0, 64));
    }
    BenchRun("the same textures copied whole into 50 sheet pairs", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            for (uint32_t k = 0; k < kSheets; ++k)
                for (uint32_t component = 0; component < 8; ++component) {
                    GrTextureBltFull(plain[2 * k], {0, 0}, c.textures[2], 1);
                    GrTextureBltFull(plain[2 * k + 1], {0, 0}, c.textures[0], 0);
                }
    });
    for (HGrTexture t : plain)
        HandleClose(t);
    for (HModel m : bodies)
        HandleClose(m);
    CpsComponentClear(&c);
    GrTextureSetWorkBudget(1);
    CpsShutdown();
    CpsDataFree();
    HandleClose(device);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    HandleClose(archive);
    DeleteFileW(path.c_str());
}
