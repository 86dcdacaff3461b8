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
#include "Dx9ChunkWriter.h"
#include "Dx9ProgramWriter.h"
#include "Dx9ShaderBinary.h"
#include "GrMatLocal.h"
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

// ---- Precompiled shaders of material files ----

uint32_t ChunkWord(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

const uint8_t* ChunkFollow(const uint8_t* field) {
    return field + int32_t(ChunkWord(field));
}

// The "DX9S" chunk of a material file (the input, its own header first) as
// the device takes it: found in the file by the material layer, checked
// whole, a technique chosen for each quality and shader version, and the
// sampler table of every pass of the chosen one built, with and without
// forced anisotropy.
void RunShaderChunk(const uint8_t* data, size_t size) {
    std::string file = MatFile::Header();
    file.append(reinterpret_cast<const char*>(data), size);
    const void* chunk = GrMatFindChunk(uint32_t(file.size()), file.data(), kDx9ChunkTag);
    if (!chunk || !Dx9ShaderChunkCheck(chunk, 1))
        return;
    const auto* at = static_cast<const uint8_t*>(chunk);
    Array<uint32_t> table;
    for (uint32_t quality = 0; quality <= 3; ++quality) {
        for (uint32_t version : {0x0101u, 0x0200u, 0x0300u}) {
            const int32_t technique = Dx9ShaderChooseTechnique(chunk, version, version, quality, 1);
            if (technique < 0)
                continue;
            // The checked chunk's technique record: its pass count is word 4.
            const uint8_t* record = ChunkFollow(ChunkFollow(at + 28) + 4 * uint32_t(technique));
            const uint32_t passes = ChunkWord(record + 16);
            for (uint32_t pass = 0; pass < passes && pass < 8; ++pass) {
                for (uint32_t anisotropy : {0u, 16u}) {
                    table.Clear();
                    Dx9ShaderSamplerTable(&table, chunk, uint32_t(technique), pass, anisotropy);
                }
            }
        }
    }
}

// Chunks made by the tests' writer: a pixel and a vertex program, two
// samplers, and techniques of each quality with one or two passes.
void SeedShaderChunk(std::vector<FuzzBytes>* out) {
    Dx9Chunk c;
    c.samplers = {{3, {1u << 6, 2}}, {5, {}}};
    c.programs = {Dx9WriteProgram(Dx9PixelTokensMovC0(), {{0 | 1u << 16, "grModelColor"}}),
                  Dx9WriteProgram(Dx9PixelTokensMovC1(), {{1 | 1u << 16, "grTime"}})};
    Dx9ChunkPass pass;
    pass.render = {1u << 19 | 1u << 27, 0, 5, 1};
    pass.samplers = {0, 1};
    pass.pixel = 0;
    pass.vertex = 2;  // past the programs: a generated vertex shader
    pass.sources = {0, 0x12C};
    pass.transforms = {0xFFFFFFFFu, 0x101};
    pass.shaderFlags = 0x3;
    pass.passFlags = 0x1;
    Dx9ChunkPass second = pass;
    second.pixel = 1;
    second.samplers = {1};
    second.render = {};
    c.techniques = {{"high", 0x200, 0x101, {pass, second}}, {"medium", 0x101, 0x101, {pass}},
                    {"low", 0, 0, {second}}};
    out->push_back(Dx9ChunkWriter::Write(c));
    c.techniques.resize(1);
    c.samplers.resize(1);
    c.techniques[0].passes = {second};
    c.techniques[0].passes[0].samplers = {0};
    out->push_back(Dx9ChunkWriter::Write(c));
}

const FuzzWord kShaderChunkWords[] = {FuzzWord::Of("DX9S"), FuzzWord::Of("TECH"), FuzzWord::Of("PASS"),
    FuzzWord::Of("\xFF\xFF\x00\x00"), FuzzWord::Of("\x01\x01\xFF\xFF"), FuzzWord::Of("\x01\x01\xFE\xFF"), {}};

FuzzRegistration s_shaderChunk({"shader-chunk", RunShaderChunk, SeedShaderChunk, kShaderChunkWords, 1u << 14,
                                nullptr});

}  // namespace
