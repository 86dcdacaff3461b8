// Targets of the image files: each reader as the graphics layer's image
// read uses it (its probe vets the bytes, then the image is allocated for
// the probed format and size and read), the whole read through every
// probe, the cube read, the texture bloat on arrival, the image lists that
// windows make over texture files of whatever size the files hold, and the
// pictures by which windows show models.
#include "AtexFileWriter.h"
#include "Cps.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FrImgList.h"
#include "Fuzz.h"
#include "GrDevice.h"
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
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrUiTexture.h"
#include "Handle.h"
#include "MdlRiffWriter.h"
#include "MatFileWriter.h"
#include <cstdio>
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

// ---- Image lists over texture files ----

HArchive s_listArchive = nullptr;
HGrDevice s_listDevice = nullptr;
constexpr uint32_t kListFile = 0x5101;
constexpr uint32_t kListPageFlags = 0x70;  // as the lists load their pages

void SetUpImageList() {
    std::wstring path = FuzzScratchFile(L"image-list", L"dat");
    s_listArchive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (s_listArchive) {
        FileArchiveSetDefault(s_listArchive);
        FileArchiveSetAutoCommit(s_listArchive, true);
    } else {
        fprintf(stderr, "fuzz: no scratch archive for the image list target\n");
    }
    s_listDevice = GrDeviceCreate(2, 0, nullptr);
    if (!s_listDevice)
        fprintf(stderr, "fuzz: no device for the image list target\n");
}

// What the windows ask of the lists they make over their texture files:
// pixel format, stage operation, texture flags, cell, page, images.
struct ListCaller {
    uint32_t format, stageOp, flags;
    ImgSize cell, page;
    uint32_t count;
};
constexpr ListCaller kListCallers[] = {
    {2, 7, 0x12, {40, 32}, {64, 64}, 2},     {2, 7, 0, {52, 52}, {512, 128}, 18},
    {19, 7, 0, {52, 64}, {260, 256}, 20},    {19, 0, 0, {32, 32}, {256, 128}, 20},
    {0, 7, 0, {64, 64}, {256, 64}, 3},       {17, 7, 0, {16, 16}, {16, 16}, 1},
    {19, 7, 0x19a, {56, 56}, {64, 64}, 1},   {IMG_FORMAT_ARGB_8888, 0, 0, {21, 21}, {128, 32}, 6},
};
constexpr uint32_t kListCallerCount = sizeof kListCallers / sizeof kListCallers[0];

// The first byte picks the caller; the rest is the texture file, of any
// size whatever the caller's page says. The list is made over it as the
// windows make theirs, its first images and its last (which lies farthest
// into the page) are drawn and composed, and a window's own list of the
// same cells takes its last cell with its first composed cell over it.
void RunImageList(const uint8_t* data, size_t size) {
    if (!s_listArchive || !s_listDevice)
        return;
    const ListCaller& c = kListCallers[FuzzTakeByte(&data, &size) % kListCallerCount];
    if (HFile file = FileOpenArchiveId(nullptr, kListFile, 0, kFileWrite, nullptr)) {
        FileWrite(file, data, uint32_t(size));
        HandleClose(file);
    }
    wchar_t name[4];
    FileIdToName(kListFile, name);
    // The file read to its end first, as when it has arrived before the
    // window draws: the list's page shares the texture of its name, so
    // every input runs the same way whatever the file layer's threads do.
    HGrTexture arrived = GrTextureLoad(name, kListPageFlags);
    GrTextureMakeReady(arrived);
    HFrameImageList list = FrImageListCreateFromTexture(c.format, c.stageOp, c.flags, c.cell, c.page, name, c.count);
    HandleClose(arrived);
    if (list) {
        // The first images and the last, which lies farthest into the page.
        const uint32_t slots[] = {0, 1, c.count - 1};
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t slot = slots[k];
            if (slot >= c.count || (k == 2 && slot < 2))
                continue;
            Vec2 uvSize, uvOrigin;
            HandleCloseIfSet(FrImageListGetImage(list, slot, &uvSize, &uvOrigin));
            HandleCloseIfSet(FrImageListGetCell(list, slot, &uvSize, &uvOrigin));
        }
        // A window's own list of the same cells takes a cell of the file's
        // list, then a composed cell blended over it.
        HFrameImageList other = FrImageListCreate(IMG_FORMAT_ARGB_8888, c.stageOp, 0, c.cell);
        const uint32_t slot = FrImageListAllocSlot(other);
        FrImageListCopyImage(other, slot, list, c.count - 1, 0);
        Vec2 uvSize, uvOrigin;
        if (HHandle cell = FrImageListGetCell(list, 0, &uvSize, &uvOrigin)) {
            FrImageListSetImage(other, slot, cell, {0, 0}, 0, 1);
            HandleClose(cell);
        }
        HandleCloseIfSet(FrImageListGetImage(other, slot, &uvSize, &uvOrigin));
        GrTexResetWorkBudget();
        GrTexFrameWork();
        HandleClose(other);
        HandleClose(list);
    }
    FileDeleteId(nullptr, kListFile);
}

// Pages of the callers' size, smaller, larger and of other proportions,
// in the formats the windows' files come in.
void SeedImageList(std::vector<FuzzBytes>* out) {
    auto add = [&](uint8_t caller, const std::string& file) {
        FuzzBytes bytes = {caller};
        bytes.insert(bytes.end(), file.begin(), file.end());
        out->push_back(bytes);
    };
    add(0, DdsWhiteDxt1(64, 64, 1));
    add(0, DdsWhiteDxt1(32, 16, 1));
    add(1, DdsWhiteDxt1(512, 128, 3));
    add(4, DdsWhiteDxt1(128, 256, 1));
    add(5, DdsWhiteDxt1(4, 4, 1));
    std::vector<uint32_t> pixels(16 * 16, 0xFF336699u);
    add(7, DdsArgb8888(16, 16, pixels.data()));
    for (FuzzBytes& bytes : std::vector<FuzzBytes>{Written(L"x.tga", IMG_FORMAT_ARGB_8888, 16, 1),
                                                   Written(L"x.atex", IMG_FORMAT_DXT3, 16, 0)})
        if (!bytes.empty()) {
            bytes.insert(bytes.begin(), uint8_t(3));
            out->push_back(bytes);
        }
}

// The file's reads and writes finish on the file layer's threads. Each
// input writes the file into the archive and reads it back: the tests' run
// takes few.
FuzzRegistration s_imageList({"image-list", RunImageList, SeedImageList, kDdsWords, kImageMax, SetUpImageList, true,
                              60});

// ---- The pictures by which windows show models ----

HArchive s_pictureArchive = nullptr;
HGrDevice s_pictureDevice = nullptr;
std::wstring s_picturePath;
constexpr uint32_t kPictureModel = 0x5201;

void SetUpUiPicture() {
    std::wstring path = FuzzScratchFile(L"ui-picture", L"dat");
    s_pictureArchive = FileArchiveOpen(path.c_str(), kFileWrite, nullptr, nullptr);
    if (s_pictureArchive) {
        FileArchiveSetDefault(s_pictureArchive);
        FileArchiveSetAutoCommit(s_pictureArchive, true);
    } else {
        fprintf(stderr, "fuzz: no scratch archive for the picture target\n");
    }
    s_pictureDevice = GrDeviceCreate(2, 0, nullptr);
    if (!s_pictureDevice)
        fprintf(stderr, "fuzz: no device for the picture target\n");
    s_picturePath = FuzzScratchFile(L"ui-picture", L"mdl");
}

// The first byte picks the way the model file comes: 0, as a content file,
// whose picture and dye mask the windows unpack into the archive's picture
// streams on first need and then dye (the dye word and byte follow, u16
// and u8); 1, as a file on the disk, whose picture chunk is read with its
// header. Every texture made is read to its end.
void RunUiPicture(const uint8_t* data, size_t size) {
    if (!s_pictureArchive || !s_pictureDevice)
        return;
    if (FuzzTakeByte(&data, &size) % 2 == 0) {
        const uint32_t dyeWord = FuzzTakeByte(&data, &size) | FuzzTakeByte(&data, &size) << 8;
        const uint32_t dyeByte = FuzzTakeByte(&data, &size);
        if (HFile file = FileOpenArchiveId(nullptr, kPictureModel, 0, kFileWrite, nullptr)) {
            FileWrite(file, data, uint32_t(size));
            HandleClose(file);
        }
        HGrTexture texture = LoadUiTexture(kPictureModel, 0, dyeWord, dyeByte);
        if (texture) {
            GrTextureMakeReady(texture);
            HandleClose(texture);
        }
        FileDeleteId(nullptr, kPictureModel);
    } else {
        if (FILE* f = _wfopen(s_picturePath.c_str(), L"wb")) {
            fwrite(data, 1, size, f);
            fclose(f);
        }
        HGrTexture texture = nullptr;
        LoadUiTextureFile(s_picturePath.c_str(), &texture, 0x70, nullptr, 0);
        if (texture) {
            GrTextureMakeReady(texture);
            HandleClose(texture);
        }
    }
    GrTexResetWorkBudget();
    GrTexFrameWork();
}

MdlBytes PictureChunk(const std::string& picture, bool header) {
    MdlBytes b;
    if (header)
        b.U32(1).U32(0).U32(1).U32(16);
    b.Raw(picture.data(), picture.size());
    return b;
}

FuzzBytes PictureInput(uint8_t way, const MdlBytes& file) {
    FuzzBytes bytes = {way};
    if (way == 0)
        bytes.insert(bytes.end(), {0x34, 0x12, 0x05});
    bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
    return bytes;
}

// Model files with a picture and a dye mask of its size, of another size,
// a picture alone, and a disk file's picture chunk with its header.
void SeedUiPicture(std::vector<FuzzBytes>* out) {
    std::vector<uint32_t> mask(16 * 16, 0x80FFFFFFu);
    const std::string maskFile = DdsArgb8888(16, 16, mask.data());
    out->push_back(PictureInput(0, MdlRiffContainer({{4003, PictureChunk(DdsWhiteDxt1(16, 16, 1), false)},
                                                     {4010, PictureChunk(maskFile, false)}}, 5)));
    out->push_back(PictureInput(0, MdlRiffContainer({{4003, PictureChunk(DdsWhiteDxt1(32, 8, 2), false)},
                                                     {4010, PictureChunk(maskFile, false)}}, 5)));
    out->push_back(PictureInput(0, MdlRiffContainer({{4003, PictureChunk(DdsWhiteDxt1(8, 8, 1), false)}}, 2)));
    out->push_back(PictureInput(1, MdlRiffContainer({{4003, PictureChunk(DdsWhiteDxt1(16, 16, 1), true)}}, 5)));
    out->push_back(PictureInput(1, MdlRiffContainer({{4003, PictureChunk(maskFile, true)}}, 2)));
}

const FuzzWord kPictureWords[] = {FuzzWord::Of("ffvb"), FuzzWord::Of("\xa3\x0f\0\0"),
    FuzzWord::Of("\xaa\x0f\0\0"), FuzzWord::Of("\x01\0\0\0"), FuzzWord::Of("\x10\0\0\0"),
    FuzzWord::Of("DDS "), FuzzWord::Of("DXT1"), {}};

// The picture streams' writes and the textures' reads finish on the file
// layer's threads.
FuzzRegistration s_uiPicture({"ui-picture", RunUiPicture, SeedUiPicture, kPictureWords, kImageMax, SetUpUiPicture,
                              true, 100});

}  // namespace
