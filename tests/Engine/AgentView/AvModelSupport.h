#pragma once
#include "GrDevice.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "MdlAnim.h"
#include "MdlApi.h"
#include "MdlInstance.h"
#include "MdlLoad.h"
#include "MdlRiffWriter.h"
#include "MdlTex.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <process.h>
#include <string>

// Real models for the views' tests: model files written into a folder of
// the test's own and loaded from the disk as the client loads any model.
// Creating a model builds it, which takes a graphics device (null back
// end here) and the models' default materials, so only fixtures of tests
// that use models hold one. Begin before the test makes anything of its
// own, End once its views are gone: End fails the test when a model,
// texture or any other handle it made outlives it.
class AvModelFiles {
public:
    void Begin(const wchar_t* name) {
        // Shards run side by side: each process has a folder of its own.
        m_folder = std::filesystem::temp_directory_path() / (name + std::to_wstring(_getpid()));
        // An earlier process of the same id may have left its files.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        ASSERT_TRUE(std::filesystem::create_directory(m_folder, ignored)) << m_folder;
        // Nothing kept once released, so that End can count what is left.
        m_keep = ModelCacheGetKeep();
        ModelCacheSetKeep(0);
        m_models = ModelLiveCount();
        m_textures = GrTex2dLiveCount();
        m_handles = HandleLiveCount();
        m_device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, 2);
        MdlTexCreateDefaults();
    }

    // Writes data with a one-triangle geometry as the file and creates a
    // model of it; the caller closes the model.
    HModel Create(const wchar_t* file, const MdlModelData& data) {
        return ModelCreate(Write(file, data).c_str(), {0, 0, 0}, 0x20, nullptr);
    }

    // Writes the file alone; answers its path.
    std::wstring Write(const wchar_t* file, const MdlModelData& data) {
        MdlWorkingGeometry geometry;
        geometry.shipped.flags = kMdlGeoGeosets;
        MdlMaterialA material;
        material.stageCount = 1;
        geometry.shipped.materialsA.push_back(material);
        geometry.shipped.stagesA.push_back(MdlStageA());
        geometry.shipped.geosets.Add(MdlWorkingGeosetBytes(MdlTriangleGeoset()));
        geometry.geosetCount = 1;
        // The texture file is missing: the model draws without it.
        MdlBytes bytes = MdlRiffContainer({{4000, MdlWorkingGeometryBytes(geometry)},
                                           {4001, MdlWorkingData(data)},
                                           {4005, MdlRiffNames({L"t.dds"})}});
        const std::filesystem::path path = m_folder / file;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.bytes.data()), std::streamsize(bytes.Size()));
        out.close();
        EXPECT_TRUE(out) << path;
        return path.wstring();
    }

    void End() {
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        ModelCacheSetKeep(m_keep);
        if (m_device) {
            MdlTexFreeDefaults();
            HandleClose(m_device);
            m_device = nullptr;
        }
        EXPECT_EQ(m_models, ModelLiveCount());
        EXPECT_EQ(m_textures, GrTex2dLiveCount());
        EXPECT_EQ(m_handles, HandleLiveCount());
        // A file the file layer still closes on a worker stays behind; the
        // next process of the same id clears it.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // The model's outline and effect ids, as its instance keeps them.
    static bool HasTextureId(HModel model, uint8_t id) {
        const uint8_t* ids = ModelFromHandle(model)->effectIds;
        return std::find(ids, ids + 4, id) != ids + 4;
    }

private:
    std::filesystem::path m_folder;
    HGrDevice m_device = nullptr;
    uint32_t m_keep = 0, m_models = 0, m_textures = 0, m_handles = 0;
};
