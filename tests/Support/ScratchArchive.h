#pragma once
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GrTex.h"
#include "Handle.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// A texture file of 32-bit pixels put under its file id in the default
// archive and loaded ready in the usual load flags, so that the first
// frame draws it; the loads are added to held, for the caller to close
// before the test counts what it left alive.
inline void PutReadyTexture(uint32_t id, uint32_t width, uint32_t height,
                            const std::function<uint32_t(uint32_t x, uint32_t y)>& pixel, std::vector<HHandle>* held) {
    std::vector<uint32_t> pixels(width * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] = pixel(x, y);
    ArchiveStreamPut(id, 0, DdsArgb8888(width, height, pixels.data()));
    wchar_t name[4] = {};
    FileIdToName(id, name);
    for (uint32_t flags : {0x30u, 0x10u, 0x0u, 18u}) {
        HHandle t = GrTextureLoad(name, flags);
        GrTextureMakeReady(t);
        held->push_back(t);
    }
}

// An empty archive of the test's own, made the default for as long as it
// lives, in a folder under the temporary folder named for the test and the
// process. Screens that draw content (item and skill images, textures by
// file id) read the default archive as the client does; a file it lacks is
// asked of the download, which the test stubs.
class ScratchArchive {
public:
    explicit ScratchArchive(const wchar_t* name) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        DeleteFileW(Path().c_str());
        m_archive = FileArchiveOpen(Path().c_str(), kFileWrite, nullptr, nullptr);
        EXPECT_TRUE(m_archive);
        if (m_archive)
            FileArchiveSetDefault(m_archive);
    }
    ~ScratchArchive() {
        ReleaseTextures();
        if (m_archive)
            CloseFileAndWait(m_archive);
        DeleteFileW(Path().c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    ScratchArchive(const ScratchArchive&) = delete;
    ScratchArchive& operator=(const ScratchArchive&) = delete;

    HArchive Get() const { return m_archive; }
    std::wstring Path() const { return m_folder + L"Vt.dat"; }

    // A texture file put and loaded ready (PutReadyTexture); the loads are
    // held until the archive goes.
    void PutReadyTexture(uint32_t id, uint32_t width, uint32_t height,
                         const std::function<uint32_t(uint32_t x, uint32_t y)>& pixel) {
        ::PutReadyTexture(id, width, height, pixel, &m_ready);
    }

    // Lets go of the loads held for the ready textures: before the test
    // counts what it left alive.
    void ReleaseTextures() {
        for (HHandle t : m_ready)
            HandleClose(t);
        m_ready.clear();
    }

private:
    std::wstring m_folder;
    HArchive m_archive = nullptr;
    std::vector<HHandle> m_ready;
};
