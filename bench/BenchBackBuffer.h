#pragma once
#include <windows.h>
#include <d3d9.h>
#include "Crc.h"
#include <cstdint>
#include <cstring>
#include <vector>

// The CRC-32 of a device's colour target as Direct3D holds it (rows of
// 32-bit pixels), read through a system-memory copy: the checksum a
// benchmark prints beside its figure, so that a faster run can show it drew
// the same picture. 0 when the target cannot be read. pixels, when given,
// receives the picture's rows as 0xXXRRGGBB words.
inline uint32_t BenchBackBufferSum(IDirect3DDevice9* d3d, std::vector<uint32_t>* pixels = nullptr) {
    IDirect3DSurface9 *target = nullptr, *copy = nullptr;
    D3DSURFACE_DESC desc = {};
    uint32_t sum = 0;
    if (SUCCEEDED(d3d->GetRenderTarget(0, &target)) && SUCCEEDED(target->GetDesc(&desc)) &&
        SUCCEEDED(d3d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)) &&
        SUCCEEDED(d3d->GetRenderTargetData(target, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            if (pixels)
                pixels->resize(size_t(desc.Width) * desc.Height);
            for (uint32_t y = 0; y < desc.Height; ++y) {
                const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
                sum = CrcCompute(sum, row, desc.Width * 4);
                if (pixels)
                    memcpy(pixels->data() + size_t(y) * desc.Width, row, desc.Width * 4);
            }
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    if (target)
        target->Release();
    return sum;
}
