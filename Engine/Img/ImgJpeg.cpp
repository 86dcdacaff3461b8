/*
 * Writes a single-level "XRGB 8888" image as a JPEG through GDI+ functions looked up at run time
 * in gdiplus.dll. The first write that passes the checks loads the library, starts GDI+ and picks
 * the encoder whose MIME type is "image/jpeg", and it keeps the outcome in s_jpeg. Later writes
 * reuse that outcome, so a failed start is never retried. Each write wraps the pixels in a GDI+
 * bitmap and saves it through ImgJpegStream, whose only working method appends the bytes to the
 * caller's array.
 */
#include "ImgJpeg.h"
#include "EdError.h"
#include "ImgJpegLocal.h"
#include "Log.h"
#include <cstddef>
#include <cstdlib>
#include <cstring>

// The flat GDI+ interface, declared here from its documented layout: the
// client does not build against the GDI+ headers.
namespace {

using GpStatus = int;
struct GpBitmap;

struct GdiplusStartupInput {
    UINT32 version;
    void* debugEventCallback;
    BOOL suppressBackgroundThread;
    BOOL suppressExternalCodecs;
};

struct ImageCodecInfo {
    CLSID clsid;
    GUID formatId;
    const WCHAR* codecName;
    const WCHAR* dllName;
    const WCHAR* formatDescription;
    const WCHAR* filenameExtension;
    const WCHAR* mimeType;
    DWORD flags;
    DWORD version;
    DWORD sigCount;
    DWORD sigSize;
    const BYTE* sigPattern;
    const BYTE* sigMask;
};

#if defined(__i386__)
// The codec records are indexed with this struct's stride, so its size and offsets must match what
// GDI+ fills in; two of them are checked on 32-bit x86.
static_assert(sizeof(ImageCodecInfo) == 76 && offsetof(ImageCodecInfo, mimeType) == 48,
              "GDI+ codec records");
#endif

struct EncoderParameter {
    GUID guid;
    ULONG numberOfValues;
    ULONG type;
    void* value;
};

struct EncoderParameters {
    UINT count;
    EncoderParameter parameter[1];
};

using GdiplusStartupProc = GpStatus(WINAPI*)(ULONG_PTR*, const GdiplusStartupInput*, void*);
using GdiplusShutdownProc = void(WINAPI*)(ULONG_PTR);
using GetImageEncodersSizeProc = GpStatus(WINAPI*)(UINT*, UINT*);
using GetImageEncodersProc = GpStatus(WINAPI*)(UINT, UINT, ImageCodecInfo*);
using CreateBitmapFromScan0Proc = GpStatus(WINAPI*)(INT, INT, INT, INT, BYTE*, GpBitmap**);
using SaveImageToStreamProc = GpStatus(WINAPI*)(GpBitmap*, IStream*, const CLSID*, const EncoderParameters*);
using DisposeImageProc = GpStatus(WINAPI*)(GpBitmap*);

constexpr INT kPixelFormat32bppRgb = 0x22009;
constexpr ULONG kEncoderParameterValueTypeLong = 4;
constexpr ULONG kQuality = 95;
constexpr UINT kMaxEncoderBytes = 8192;
const GUID kEncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

// started is set before the first attempt. Once StartGdiplus has returned, module is non-null only
// if GDI+ started and a JPEG encoder was found, and the writer tests module for exactly that.
struct ImgJpegEncoder {
    HMODULE module;
    CLSID encoder;
    ULONG_PTR token;
    bool started;
    GdiplusShutdownProc shutdown;
};

ImgJpegEncoder s_jpeg;

template <class T>
T Proc(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(s_jpeg.module, name)));
}

// Shuts GDI+ down before unloading the DLL. Clearing module makes a second call do nothing.
void ReleaseGdiplus() {
    if (!s_jpeg.module)
        return;
    if (s_jpeg.shutdown)
        s_jpeg.shutdown(s_jpeg.token);
    FreeLibrary(s_jpeg.module);
    s_jpeg.module = nullptr;
}

bool FindJpegEncoder() {
    auto getSize = Proc<GetImageEncodersSizeProc>("GdipGetImageEncodersSize");
    auto getEncoders = Proc<GetImageEncodersProc>("GdipGetImageEncoders");
    ASSERT(getSize && getEncoders);
    UINT count = 0, bytes = 0;
    // A list larger than the buffer counts as having no JPEG encoder.
    if (getSize(&count, &bytes) != 0 || !bytes || bytes > kMaxEncoderBytes)
        return false;
    // Words, so that the records (and their pointers) are aligned.
    uint32_t buffer[(kMaxEncoderBytes + 3) / 4];
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer);
    if (getEncoders(count, bytes, codecs) != 0)
        return false;
    // Only records lying wholly within the reported byte count are examined, even if count claims
    // more.
    UINT fit = bytes / sizeof(ImageCodecInfo);
    for (UINT i = 0; i < count && i < fit; ++i) {
        if (codecs[i].mimeType && !lstrcmpiW(codecs[i].mimeType, L"image/jpeg")) {
            s_jpeg.encoder = codecs[i].clsid;
            return true;
        }
    }
    return false;
}

void StartGdiplus() {
    s_jpeg.started = true;
    s_jpeg.module = LoadLibraryA("gdiplus.dll");
    if (!s_jpeg.module) {
        LogPrintfA(2, "ImgJpegWrite(): gdiplus.dll is not available; JPEG files cannot be written");
        return;
    }
    auto startup = Proc<GdiplusStartupProc>("GdiplusStartup");
    s_jpeg.shutdown = Proc<GdiplusShutdownProc>("GdiplusShutdown");
    GdiplusStartupInput input = {1, nullptr, FALSE, TRUE};
    if (!startup || startup(&s_jpeg.token, &input, nullptr) != 0) {
        LogPrintfA(2, "ImgJpegWrite(): GDI+ did not start; JPEG files cannot be written");
        // Startup did not complete, so there is no token to shut down, and the library is freed
        // directly.
        s_jpeg.shutdown = nullptr;
        FreeLibrary(s_jpeg.module);
        s_jpeg.module = nullptr;
        return;
    }
    if (!FindJpegEncoder()) {
        LogPrintfA(2, "ImgJpegWrite(): GDI+ has no JPEG encoder; JPEG files cannot be written");
        ReleaseGdiplus();
        return;
    }
    // Only a full success registers the exit handler, so it runs with a valid token.
    atexit(ReleaseGdiplus);
}

}  // namespace

HRESULT STDMETHODCALLTYPE ImgJpegStream::QueryInterface(REFIID, void** object) {
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

// No reference count: the stream lives on ImgJpegWrite's stack and ends with it.
ULONG STDMETHODCALLTYPE ImgJpegStream::AddRef() {
    return 1;
}

ULONG STDMETHODCALLTYPE ImgJpegStream::Release() {
    return 1;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::Read(void*, ULONG, ULONG*) {
    return E_NOTIMPL;
}

// Appends to the caller's array and reports every byte as written.
HRESULT STDMETHODCALLTYPE ImgJpegStream::Write(const void* data, ULONG bytes, ULONG* written) {
    if (bytes)
        m_out->AddRange(static_cast<const uint8_t*>(data), bytes);
    if (written)
        *written = bytes;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::SetSize(ULARGE_INTEGER) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::Commit(DWORD) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::Revert() {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::Stat(STATSTG*, DWORD) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ImgJpegStream::Clone(IStream** stream) {
    if (stream)
        *stream = nullptr;
    return E_NOTIMPL;
}

int ImgJpegWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                 Array<uint8_t>* out) {
    (void)palette;
    ASSERT(out);
    // Returns 0 without touching out for any other format, more than one level, a null level table
    // or an empty image.
    if (format != IMG_FORMAT_XRGB_8888 || levels != 1 || !image || (!size.width && !size.height))
        return 0;
    // GDI+ takes signed sides and a signed stride of four bytes a pixel.
    if (!size.width || !size.height || size.width > 0x1FFFFFFF || size.height > 0x7FFFFFFF)
        return 0;
    if (!s_jpeg.started)
        StartGdiplus();
    if (!s_jpeg.module)
        return 0;
    auto create = Proc<CreateBitmapFromScan0Proc>("GdipCreateBitmapFromScan0");
    auto save = Proc<SaveImageToStreamProc>("GdipSaveImageToStream");
    auto dispose = Proc<DisposeImageProc>("GdipDisposeImage");
    ASSERT(create && save && dispose);
    GpBitmap* bitmap = nullptr;
    // Level 0's pixels are read in place with a stride of four bytes a pixel; the width bound
    // above keeps width * 4 below 2^31.
    if (create(INT(size.width), INT(size.height), INT(size.width * 4), kPixelFormat32bppRgb, image[0], &bitmap) !=
            0 ||
        !bitmap)
        return 0;
    ULONG quality = kQuality;
    EncoderParameters parameters = {1, {{kEncoderQuality, 1, kEncoderParameterValueTypeLong, &quality}}};
    ImgJpegStream stream(out);
    // Bytes already appended stay in out even when the save fails; the bitmap is disposed either
    // way, and the result is 1 only on success.
    GpStatus status = save(bitmap, &stream, &s_jpeg.encoder, &parameters);
    dispose(bitmap);
    return status == 0;
}
