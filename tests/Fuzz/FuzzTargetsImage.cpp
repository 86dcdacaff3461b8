// Targets of the image files: each reader as the graphics layer's image
// read uses it (its probe vets the bytes, then the image is allocated for
// the probed format and size and read), the whole read through every
// probe, the cube read and the texture bloat on arrival.
#include "AtexFileWriter.h"
#include "DdsFileWriter.h"
#include "Fuzz.h"
#include "GrImage.h"
#include "ImgAtex.h"
#include "ImgBmp.h"
#include "ImgDds.h"
#include "ImgFmt.h"
#include "ImgMem.h"
#include "ImgPcx.h"
#include "ImgPsd.h"
#include "ImgTga.h"
#include "DnApi.h"
#include "GrMaterial.h"
#include "GrMatTestSupport.h"
#include "MatFileWriter.h"
#include <cstring>

namespace {

using ProbeProc = int (*)(const void*, uint32_t, ImgFormat*, ImgSize*, uint32_t*);
using ReadProc = void (*)(const void*, uint32_t, ImgFormat, ImgSize, uint32_t, ImgBuffer, uint32_t*);

void ProbeAndRead(ProbeProc probe, ReadProc read, const uint8_t* data, size_t size) {
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize imageSize = {0, 0};
    uint32_t levels = 0;
    if (!probe(data, uint32_t(size), &format, &imageSize, &levels))
        return;
    bool paletted = (ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE) != 0;
    uint32_t* palette = nullptr;
    ImgBuffer image = ImgAlloc(format, imageSize, 0, paletted ? &palette : nullptr);
    read(data, uint32_t(size), format, imageSize, levels, image, palette);
    ImgFree(image);
}

int DdsProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    uint32_t kind;
    return ImgDdsProbe(data, bytes, format, size, levels, &kind);
}

void RunAtex(const uint8_t* d, size_t n) { ProbeAndRead(ImgAtexProbe, ImgAtexRead, d, n); }
void RunDds(const uint8_t* d, size_t n) { ProbeAndRead(DdsProbe, ImgDdsRead, d, n); }
void RunTga(const uint8_t* d, size_t n) { ProbeAndRead(ImgTgaProbe, ImgTgaRead, d, n); }
void RunBmp(const uint8_t* d, size_t n) { ProbeAndRead(ImgBmpProbe, ImgBmpRead, d, n); }
void RunPcx(const uint8_t* d, size_t n) { ProbeAndRead(ImgPcxProbe, ImgPcxRead, d, n); }
void RunDcx(const uint8_t* d, size_t n) { ProbeAndRead(ImgDcxProbe, ImgDcxRead, d, n); }
void RunPsd(const uint8_t* d, size_t n) { ProbeAndRead(ImgPsdProbe, ImgPsdRead, d, n); }

// Every reader in the client's order, with a paletted image converted, and
// the cube read that the environment maps use.
void RunAnyImage(const uint8_t* data, size_t size) {
    ImgBuffer image = nullptr;
    ImgFormat format;
    ImgSize imageSize;
    uint32_t levels;
    if (GrImageRead(uint32_t(size), data, &image, nullptr, &format, &imageSize, &levels))
        GrImageFree(image);
    ImgCubeBuffer cube = nullptr;
    if (GrImageReadDdsCube(data, uint32_t(size), &cube, &format, &imageSize, &levels))
        ImgFree(cube);
}

// A small picture with some structure, written by the graphics layer's own
// writers in each format.
FuzzBytes Written(const wchar_t* name, ImgFormat format, uint32_t side, uint32_t levels) {
    uint32_t* palette = nullptr;
    bool paletted = format == IMG_FORMAT_P_8;
    ImgSize size = {side, side};
    ImgBuffer argb = ImgAlloc(IMG_FORMAT_ARGB_8888, size, 0, nullptr);
    auto* pixels = reinterpret_cast<uint32_t*>(argb[0]);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            pixels[y * side + x] = ((x * 40) & 0xFF) | ((y * 40) & 0xFF) << 8 | ((x ^ y) * 30 & 0xFF) << 16 |
                                   uint32_t((x + y) * 20 & 0xFF) << 24;
    ImgBuffer image = ImgAlloc(format, size, 0, paletted ? &palette : nullptr);
    if (paletted)
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | i * 0x010101u;
    GrImageBlt(image, palette, format, argb, nullptr, IMG_FORMAT_ARGB_8888, size, 0, 0);
    Array<uint8_t> out;
    FuzzBytes bytes;
    if (GrImageWriteMemory(&out, name, image, palette, format, size, levels))
        bytes.assign(out.Data(), out.Data() + out.Count());
    ImgFree(image);
    ImgFree(argb);
    return bytes;
}

void AddWritten(std::vector<FuzzBytes>* out, const wchar_t* name, std::initializer_list<ImgFormat> formats) {
    for (ImgFormat format : formats)
        for (uint32_t side : {8u, 16u}) {
            FuzzBytes bytes = Written(name, format, side, side == 8 ? 1 : 0);
            if (!bytes.empty())
                out->push_back(std::move(bytes));
        }
}

void SeedAtex(std::vector<FuzzBytes>* out) {
    AddWritten(out, L"x.atex", {IMG_FORMAT_DXT1, IMG_FORMAT_DXT3, IMG_FORMAT_DXT5});
    AddWritten(out, L"x.attx", {IMG_FORMAT_DXT1, IMG_FORMAT_DXT3});
    std::vector<uint8_t> file = AtexHeader("ATEX", "DXT1", 8, 8);
    AtexBits bits;
    AtexAddChunk(&file, IMG_ATEX_CHUNK_COLOR, bits, std::vector<uint32_t>(8, 0x12345678));
    out->push_back(file);
}
void SeedDds(std::vector<FuzzBytes>* out) {
    AddWritten(out, L"x.dds", {IMG_FORMAT_DXT1, IMG_FORMAT_DXT5, IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_565,
                               IMG_FORMAT_P_8, IMG_FORMAT_L_8});
    out->push_back(FuzzFromString(DdsWhiteDxt1(16, 8, 3)));
}
void SeedTga(std::vector<FuzzBytes>* out) {
    AddWritten(out, L"x.tga", {IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_888, IMG_FORMAT_P_8, IMG_FORMAT_L_8});
}
void SeedBmp(std::vector<FuzzBytes>* out) {
    AddWritten(out, L"x.bmp", {IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_888, IMG_FORMAT_P_8, IMG_FORMAT_RGB_565});
    AddWritten(out, L"x.rle", {IMG_FORMAT_P_8});
}
void SeedPcx(std::vector<FuzzBytes>* out) {
    AddWritten(out, L"x.pcx", {IMG_FORMAT_P_8, IMG_FORMAT_RGB_888});
}
void SeedDcx(std::vector<FuzzBytes>* out) {
    AddWritten(out, L"x.dcx", {IMG_FORMAT_P_8, IMG_FORMAT_RGB_888});
}
void SeedPsd(std::vector<FuzzBytes>* out) {
    AddWritten(out, L"x.psd", {IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_888, IMG_FORMAT_P_8});
}
void SeedAny(std::vector<FuzzBytes>* out) {
    SeedAtex(out);
    SeedDds(out);
    SeedTga(out);
    SeedBmp(out);
    SeedPcx(out);
    SeedPsd(out);
}

const FuzzWord kAtexWords[] = {FuzzWord::Of("ATEX"), FuzzWord::Of("ATTX"), FuzzWord::Of("DXT1"),
    FuzzWord::Of("DXT2"), FuzzWord::Of("DXT3"), FuzzWord::Of("DXT4"), FuzzWord::Of("DXT5"),
    FuzzWord::Of("DXTA"), FuzzWord::Of("DXTL"), FuzzWord::Of("DXTN"), {}};
const FuzzWord kDdsWords[] = {FuzzWord::Of("DDS "), FuzzWord::Of("DXT1"), FuzzWord::Of("DXT3"),
    FuzzWord::Of("DXT5"), FuzzWord::Of("\x7c\0\0\0"), FuzzWord::Of("\x20\0\0\0"), {}};
const FuzzWord kBmpWords[] = {FuzzWord::Of("BM"), FuzzWord::Of("\x28\0\0\0"), FuzzWord::Of("\x7c\0\0\0"), {}};
const FuzzWord kPcxWords[] = {FuzzWord::Of("\x0a\x05\x01"), FuzzWord::Of("\xb1\x68\xde\x3a"),
    FuzzWord::Of("\x0c"), {}};
const FuzzWord kPsdWords[] = {FuzzWord::Of("8BPS"), FuzzWord::Of("\0\x01"), FuzzWord::Of("\0\x03"),
    FuzzWord::Of("8BIM"), {}};
const FuzzWord kNoWords[] = {{}};

constexpr uint32_t kImageMax = 1u << 16;
FuzzRegistration s_atex({"image-atex", RunAtex, SeedAtex, kAtexWords, kImageMax, nullptr});
FuzzRegistration s_dds({"image-dds", RunDds, SeedDds, kDdsWords, kImageMax, nullptr});
FuzzRegistration s_tga({"image-tga", RunTga, SeedTga, kNoWords, kImageMax, nullptr});
FuzzRegistration s_bmp({"image-bmp", RunBmp, SeedBmp, kBmpWords, kImageMax, nullptr});
FuzzRegistration s_pcx({"image-pcx", RunPcx, SeedPcx, kPcxWords, kImageMax, nullptr});
FuzzRegistration s_dcx({"image-dcx", RunDcx, SeedDcx, kPcxWords, kImageMax, nullptr});
FuzzRegistration s_psd({"image-psd", RunPsd, SeedPsd, kPsdWords, kImageMax, nullptr});
FuzzRegistration s_any({"image-any", RunAnyImage, SeedAny, kAtexWords, kImageMax, nullptr});

// A texture as it arrives from the file server: its kind told from its
// first bytes and, for "ATEX", grown into its whole mip chain in the
// download's steps.
void RunTextureBloat(const uint8_t* data, size_t size) {
    Array<uint8_t> form;
    uint32_t failed = 0;
    void* slot = nullptr;
    void* pending = DnBloatFile(0x1234, uint32_t(size), data, &failed, &form, &slot);
    for (uint32_t step = 0; pending && step < 10000; ++step)
        pending = DnBloatFile(0x1234, uint32_t(size), data, &failed, &form, &slot);
}

void SeedTextureBloat(std::vector<FuzzBytes>* out) {
    AddWritten(out, L"x.atex", {IMG_FORMAT_DXT1, IMG_FORMAT_DXT5});
}

FuzzRegistration s_textureBloat({"texture-bloat", RunTextureBloat, SeedTextureBloat, kAtexWords, kImageMax, nullptr});

// ---- Material files ----

HGrTexture s_materialTextures[4];

void SetUpMaterial() {
    for (HGrTexture& t : s_materialTextures)
        t = GrMatTest::Texture();
}

// A material file ("AMAT") as a model's material makes one from the file
// image: checked, then asked for what drawing asks of it.
void RunMaterial(const uint8_t* data, size_t size) {
    static const uint32_t kRemap[] = {1, 0, 3, 2};
    uint32_t count = size ? data[0] % 5 : 0;
    HGrMaterial material = GrMaterialCreateCompiled(uint32_t(size), data, count, s_materialTextures,
                                                    size > 1 ? data[1] % 5 : 0, kRemap, 0);
    if (!material)
        return;
    if (GrMaterialIsValid(material)) {
        GrMaterialInfo info{};
        GrMaterialGetInfo(material, &info);
        GrMaterialGetTexCoordCount(material);
        GrMaterialGetTransformCount(material);
    }
    HandleClose(material);
}

void SeedMaterial(std::vector<FuzzBytes>* out) {
    using namespace MatFile;
    for (uint8_t sortCode : {1, 4, 255}) {
        Grmt g;
        g.sortCode = sortCode;
        g.textures = uint8_t(sortCode % 3 + 1);
        g.flags = uint16_t(sortCode * 0x21);
        out->push_back(FuzzFromString(Header() + Chunk("GRMT", GrmtBody(g))));
    }
}

const FuzzWord kMaterialWords[] = {FuzzWord::Of("AMAT"), FuzzWord::Of("GRMT"), FuzzWord::Of("GRSN"),
    FuzzWord::Of("DX9S"), FuzzWord::Of("GRFX"), {}};

FuzzRegistration s_material({"material", RunMaterial, SeedMaterial, kMaterialWords, 1u << 14, SetUpMaterial});

}  // namespace
