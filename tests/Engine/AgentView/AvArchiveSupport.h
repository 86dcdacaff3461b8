#pragma once
#include "ArchiveStreamIo.h"
#include "AvModelSupport.h"
#include "AvProj.h"
#include "AvTestSupport.h"
#include "File.h"
#include "FileCloseWait.h"
#include <filesystem>
#include <process.h>

// Model files put into a scratch archive by id, as the views read the
// game's models: the shipped stream (whose presence is what "the file
// exists" asks) and the working stream.
inline void AvPutModel(uint32_t id, const MdlModelData& data) {
    MdlWorkingGeometry geometry;
    geometry.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA material;
    material.stageCount = 1;
    geometry.shipped.materialsA.push_back(material);
    geometry.shipped.stagesA.push_back(MdlStageA());
    geometry.shipped.geosets.Add(MdlWorkingGeosetBytes(MdlTriangleGeoset()));
    geometry.geosetCount = 1;
    MdlBytes bytes = MdlRiffContainer({{4000, MdlWorkingGeometryBytes(geometry)},
                                       {4001, MdlWorkingData(data)},
                                       {4005, MdlRiffNames({L"t.dds"})}});
    ArchiveStreamPut(id, 0, "shipped");
    ArchiveStreamPut(id, 2, std::string(bytes.bytes.begin(), bytes.bytes.end()));
}

// A model file of one bone whose sequences are {key, length in 1/100000 s,
// time of event 1 or 0 for none}, given sorted by key.
struct AvTestSequence {
    uint32_t key, length, executeAt;
};
inline MdlModelData AvSequenceData(const std::vector<AvTestSequence>& sequences) {
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataEvents;
    d.tracks = {MdlBoneTrack()};
    for (const AvTestSequence& s : sequences) {
        MdlSequenceRecord r{0, s.key, 0, s.length};
        if (s.executeAt) {
            r.firstEvent = uint8_t(d.events.size());
            d.events.push_back({s.executeAt, 1});
            r.endEvent = uint8_t(d.events.size());
        }
        d.sequences.push_back(r);
    }
    return d;
}

// The agent views over a scratch archive of the test's own and a graphics
// device; every model, texture and handle the test made is gone at its
// end, and the archive with it.
class AvArchiveTest : public AvTest {
protected:
    AvModelFiles files;
    HArchive archive = nullptr;
    std::filesystem::path folder;
    AvGameState savedState{};
    AvPlugins savedPlugins{};

    void SetUp() override {
        // What the client libraries hooked into the views while statics
        // were built comes back at the end (the agent tests empty it).
        savedState = AvGetGameState();
        savedPlugins = AvGetPlugins();
        folder = std::filesystem::temp_directory_path() / (L"AvArchive" + std::to_wstring(_getpid()));
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directory(folder, ignored);
        archive = FileArchiveOpen((folder / L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        AvTest::SetUp();
        // After the views started: what they keep for their whole life is
        // not the test's.
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvArchiveFiles"));
    }
    void TearDown() override {
        // The views' and the projectiles' models go before what is left is
        // counted; the rest of the views' shutdown follows.
        AvManagerShutdown();
        AvProjShutdown();
        files.End();
        AvTest::TearDown();
        if (archive)
            CloseFileAndWait(archive);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        AvGetGameState() = savedState;
        AvGetPlugins() = savedPlugins;
    }
    // An agent of the type standing at (x, y).
    void Agent(AgentId id, float x, float y, uint32_t type) {
        const AgCreateInfo info = Standing(id, x, y, type);
        ASSERT_TRUE(AgCreateAgent(&info));
    }
};
