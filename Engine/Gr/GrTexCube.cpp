/*
 * Keeps cube textures, each a CIGrTextureCubeData with six faces in one cube block, reached
 * through the shared texture views and handles. GrTextureCubeOpen shares one data object per name
 * and mip mode through a hash of CubeFileSource records and queues each new record on a pending
 * list. Load reads the DDS file into SetImage, or installs a 4 x 4 placeholder when the file is
 * missing or unusable. GrTexCubePollFileLoads retries pending files once a frame within a byte
 * budget, and GetInfo finishes a load by blocking when the back end asks first. DdiTextureCubeBlt
 * converts one face level into the back end's memory.
 */
#include "GrTexCube.h"
#include <algorithm>
#include <cstring>
#include "EdError.h"
#include "File.h"
#include "GrPerf.h"
#include "GrTexLocal.h"
#include "Hash.h"
#include "ImgBlt.h"
#include "ImgMip.h"
#include "Log.h"
#include "Prop.h"
#include "Str.h"

namespace {

class CIGrTextureCubeData;

// One file-backed load: it sits in the name set until destroyed, and on the pending list until its
// file is read or given up.
struct CubeFileSource {
    wchar_t* name = nullptr;
    // 0 for single-level opens (0x20), else 1; it is part of both the hash key and the match, so
    // the two modes of one name never share data.
    uint32_t mipKey = 1;
    // loaderFrame at creation or at the last poll; the poll loop waits kPollInterval frames after
    // it.
    uint32_t pollStamp = 0;
    // Load frees the image it read when this is null.
    CIGrTextureCubeData* target = nullptr;
    HFile file = nullptr;
    HashLink link{};
    bool inNameSet = false;
    CubeFileSource* pendingPrev = nullptr;
    CubeFileSource* pendingNext = nullptr;
    bool pending = false;
};

struct CubeState {
    Hash<CubeFileSource> names;
    CubeFileSource* pendingHead = nullptr;
    CubeFileSource* pendingTail = nullptr;
    // Counts calls to GrTexCubePollFileLoads; ages are taken by unsigned subtraction, so
    // wrap-around still gives the right age.
    uint32_t loaderFrame = 0;
    uint32_t live = 0;
    CubeState() { names.Init(HASH_OFFSET(CubeFileSource, link)); }
};

CubeState& State() {
    static CubeState* state = new CubeState;  // lives for the process
    return *state;
}

constexpr uint32_t kFaces = 6;
constexpr uint32_t kPollInterval = 10;
constexpr uint32_t kBytesPerFrame = 65536;

void PendingAdd(CubeFileSource* s) { GrTexPendingLink(s, State().pendingHead, State().pendingTail); }

void PendingRemove(CubeFileSource* s) { GrTexPendingUnlink(s, State().pendingHead, State().pendingTail); }

// The record leaves the pending list and the name set before it is freed, so no list or later
// lookup keeps a dangling pointer.
void SourceDestroy(CubeFileSource* s) {
    if (!s)
        return;
    PendingRemove(s);
    if (s->inNameSet)
        State().names.Remove(s);
    if (s->file)
        HandleClose(s->file);
    delete[] s->name;
    delete s;
}

class CIGrTextureCubeData : public GrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t f) : flags(GrTexNormalizeFlags(f)) {
        GrIdRegister(this, kGrIdTexture);
        ++State().live;
    }
    // The source loses its target before it is destroyed, so nothing reached through the source
    // touches this object.
    ~CIGrTextureCubeData() override {
        if (fileSource)
            fileSource->target = nullptr;
        SourceDestroy(fileSource);
        ImgFree(image);
        ASSERT(State().live > 0);
        --State().live;
    }

    // Each view holds one reference, released in RemoveView; at most one view is primary, and
    // GrTextureCubeOpen reuses it.
    void AddView(GrTextureView* view, bool primary) override {
        ASSERT(view);
        AddRef();
        ++viewCount;
        if (primary) {
            ASSERT(!primaryView);
            primaryView = view;
        }
    }
    void RemoveView(GrTextureView* view) override {
        if (primaryView == view)
            primaryView = nullptr;
        ASSERT(viewCount > 0);
        --viewCount;
        Release();
    }
    // Cube data never drops or queues anything.
    void DropImage() override {}
    void Flush() override {}
    GrTextureData* Clone(uint32_t) override {
        ASSERT(!"cube textures are never copied");
        return nullptr;
    }
    void GetInfo(ImgSize* size, uint32_t* levels, uint32_t* outFlags) override;
    uint32_t GetFlags() override { return flags; }
    // Without an image, a non-target texture reports the DXT1 placeholder that DdiTextureCubeBlt
    // sends, matching the 4 x 4 one-level answer of GetInfo.
    uint32_t GetFormat() override {
        if (!image && !(flags & kGrTexTarget))
            return IMG_FORMAT_DXT1;
        return format;
    }
    uint32_t GetKind() override { return kGrTexKindCube; }
    bool IsReady() override { return ready != 0; }
    int MakeExclusive() override { return 0; }
    int SaveToFile(const wchar_t*) override { return 0; }

    void SetImage(const ImgBuffer* faces, ImgCubeBuffer cube, uint32_t imageFormat, ImgSize imageSize,
                  uint32_t copyLevels, uint32_t givenLevels, bool adopt);
    void InstallPlaceholder();
    void FinishLoading();

    ImgCubeBuffer image = nullptr;
    uint32_t width = 0, height = 0;
    CubeFileSource* fileSource = nullptr;
    uint32_t flags;
    uint32_t format = kGrTexNoFormat;
    uint32_t levelCount = 0;
    uint32_t viewCount = 0;
    GrTextureView* primaryView = nullptr;
    int32_t ready = 0;
    // 1 from a change announced through GrIdReleaseResident until GetInfo next runs, so several
    // changes in between announce only once.
    int32_t changePending = 0;
    int32_t loadable = 1;
};

// The faces come either as six images or as one cube block; either way
// they end in one cube block of the texture's level count.
void CIGrTextureCubeData::SetImage(const ImgBuffer* faces, ImgCubeBuffer cube, uint32_t imageFormat,
                                   ImgSize imageSize, uint32_t copyLevels, uint32_t givenLevels, bool adopt) {
    ASSERT(!image);
    format = imageFormat;
    width = imageSize.width;
    height = imageSize.height;
    // The given count applies only with 0x100; otherwise 0x20 gives one level, and anything else
    // gives the full chain for the size.
    if (givenLevels && (flags & kGrTexGivenLevels))
        levelCount = givenLevels;
    else if (flags & kGrTexSingleLevel)
        levelCount = 1;
    else
        levelCount = ImgCalcLevelCount(imageSize);
    // Levels taken from the input; the rest up to levelCount are generated below. With levelCount
    // 7 and copyLevels 3, three levels are copied per face and four are generated.
    const uint32_t copied = std::min(levelCount, copyLevels);
    // An adopted cube block is kept only when it already has this format, size and level count;
    // otherwise it is copied into a new block and then freed, as are adopted face images.
    if (cube && adopt && ImgIsValidCube(cube, ImgFormat(format), imageSize, levelCount)) {
        image = cube;
    } else if (cube || faces) {
        image = ImgAllocCube(ImgFormat(format), imageSize, levelCount);
        for (uint32_t face = 0; face < kFaces; ++face) {
            ImgBuffer from = cube ? cube[face] : faces[face];
            GrImageBlt(image[face], nullptr, ImgFormat(format), from, nullptr, ImgFormat(format), imageSize, copied,
                       0);
        }
        if (adopt) {
            if (cube)
                ImgFree(cube);
            for (uint32_t face = 0; faces && face < kFaces; ++face)
                ImgFree(faces[face]);
        }
    }
    if (image && copied < levelCount) {
        for (uint32_t face = 0; face < kFaces; ++face)
            ImgMipGenerate(image[face], ImgFormat(format), &imageSize, nullptr, copied, levelCount);
    }
    ready = 1;
    if (!changePending) {
        changePending = 1;
        GrIdReleaseResident(kGrIdTexture, id);
    }
}

void CIGrTextureCubeData::InstallPlaceholder() {
    ImgFree(image);
    image = ImgAllocCube(IMG_FORMAT_DXT1, {4, 4}, 1);
    for (uint32_t face = 0; face < kFaces; ++face)
        memcpy(image[face][0], kGrTexPlaceholderBlock, sizeof kGrTexPlaceholderBlock);
    format = IMG_FORMAT_DXT1;
    width = height = 4;
    levelCount = 1;
    ready = 1;
    if (!changePending) {
        changePending = 1;
        GrIdReleaseResident(kGrIdTexture, id);
    }
}

// As the 2-D load: 1 when done or under way, 0 when the file could not be
// opened (the texture then holds the placeholder for good).
int Load(CubeFileSource* s, bool blocking, uint32_t* bytes) {
    // Not pending means already loaded or given up, which callers treat as success.
    if (!s->pending)
        return 1;
    CIGrTextureCubeData* t = s->target;
    const uint32_t fileId = FileNameToId(s->name);
    if (!s->file) {
        s->file = FileOpen(s->name, kFileRead, nullptr);
        if (!s->file) {
            // A name that maps to a file id stays pending and is retried on later polls rather
            // than failing.
            if (fileId)
                return 1;
            LogPrintfA(2, "Cube texture '%ls' file not found", s->name);
            PendingRemove(s);
            if (t) {
                t->loadable = 0;
                t->InstallPlaceholder();
            }
            return 0;
        }
    }
    // A non-blocking call returns until the open completes; FinishLoading passes blocking to read
    // at once.
    if (!blocking && !FileIsReady(s->file))
        return 1;
    uint32_t size = 0;
    const void* data = FileReadAll(s->file, &size);
    *bytes += size;
    ImgCubeBuffer read = nullptr;
    ImgFormat readFormat = IMG_FORMAT_COUNT;
    ImgSize readSize = {0, 0};
    uint32_t stored = 0;
    GrImageReadDdsCube(data, data ? size : 0, &read, &readFormat, &readSize, &stored);
    if (data)
        FileFreeData(s->file, data);
    HandleClose(s->file);
    s->file = nullptr;
    PendingRemove(s);
    if (!t) {
        ImgFree(read);
        return 1;
    }
    // A missing or unusable image still returns 1: the source stays in the name set but off the
    // pending list, so later opens share the placeholder texture and do not retry.
    const char* problem = GrTexImageProblem(read != nullptr, readSize);
    if (problem) {
        if (fileId)
            LogPrintfA(2, "Cube texture '%#08x' %s", fileId, problem);
        else
            LogPrintfA(2, "Cube texture '%ls' %s", s->name, problem);
        ImgFree(read);
        t->loadable = 0;
        t->InstallPlaceholder();
        return 1;
    }
    // The parsed block is adopted, and its stored level count is both copied and given, so with
    // 0x100 the file's count is kept.
    t->SetImage(nullptr, read, readFormat, readSize, stored, stored, true);
    return 1;
}

// Runs when the back end asks for info before the file is read; the blocking load sets either the
// image or the placeholder, and a failed open also drops the source.
void CIGrTextureCubeData::FinishLoading() {
    if (!ready && fileSource && fileSource->pending) {
        uint32_t bytes = 0;
        if (!Load(fileSource, true, &bytes)) {
            fileSource->target = nullptr;
            SourceDestroy(fileSource);
            fileSource = nullptr;
        }
    }
}

void CIGrTextureCubeData::GetInfo(ImgSize* size, uint32_t* levels, uint32_t* outFlags) {
    ASSERT(size && levels && outFlags);
    if (!ready)
        FinishLoading();
    changePending = 0;
    *outFlags = flags;
    if (!image && !(flags & kGrTexTarget)) {
        *size = {4, 4};
        *levels = 1;
        return;
    }
    *size = {width, height};
    *levels = levelCount;
}

}  // namespace

HGrTextureCube GrTextureCubeOpen(const wchar_t* name, uint32_t flags) {
    ASSERT(name && !(flags & (kGrTexAdopt | kGrTexCursor | kGrTexWritable)));
    CubeState& st = State();
    // The key combines the name hash with the mip mode, and the match also compares the mode.
    const uint32_t mipKey = (flags & kGrTexSingleLevel) ? 0 : 1;
    const uint32_t key = StrHashW(name) ^ mipKey;
    CubeFileSource* source = st.names.Find(key, [&](const CubeFileSource* s) {
        return s->mipKey == mipKey && StrCompareNoCaseW(s->name, name) == 0;
    });
    CIGrTextureCubeData* data;
    bool fresh = false;
    // A repeat open joins the earlier data and merges its flags in.
    if (source) {
        data = source->target;
        data->flags = GrTexNormalizeFlags(data->flags | flags);
    } else {
        data = new CIGrTextureCubeData(flags);
        source = new CubeFileSource;
        const size_t length = wcslen(name);
        source->name = new wchar_t[length + 1];
        memcpy(source->name, name, (length + 1) * sizeof(wchar_t));
        source->mipKey = mipKey;
        source->pollStamp = st.loaderFrame;
        source->target = data;
        st.names.Insert(source, key);
        source->inNameSet = true;
        PendingAdd(source);
        data->fileSource = source;
        fresh = true;
    }
    // The view and handle are made before the first load attempt, so a file that cannot be opened
    // still yields a handle to the placeholder texture.
    GrTextureView* view = data->primaryView ? data->primaryView : GrTexViewCreate(data, true);
    HGrTextureCube handle = GrTexHandleCreate(view);
    if (fresh) {
        uint32_t bytes = 0;
        if (!Load(source, false, &bytes)) {
            data->fileSource = nullptr;
            source->target = nullptr;
            SourceDestroy(source);
        }
    }
    return handle;
}

HGrTextureCube GrTextureCubeCreate(const ImgBuffer faces[6], uint32_t format, ImgSize size, uint32_t levels,
                                   uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT(faces && !(flags & kGrTexWritable));
    ASSERT(format < kGrTexNoFormat && !(ImgFormatFlags(ImgFormat(format)) & IMG_FORMAT_FLAG_PALETTE));
    ASSERT(GrTexIsPowerOfTwo(size.width) && GrTexIsPowerOfTwo(size.height) && size.width >= 4 && size.height >= 4);
    ASSERT(levels > 0);
    auto* data = new CIGrTextureCubeData(flags);
    // levels is both the copied and the given count; without 0x100 the full chain is allocated and
    // the missing levels generated.
    data->SetImage(faces, nullptr, format, size, levels, levels, (flags & kGrTexAdopt) != 0);
    return GrTexHandleCreate(GrTexViewCreate(data, true));
}

void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* bits, uint32_t format, uint32_t pitch, uint32_t level) {
    ASSERT(bits && face < kFaces && format < kGrTexNoFormat);
    GrTextureData* base = GrTexDataFromId(id);
    ASSERT(base->GetKind() == kGrTexKindCube);
    auto* data = static_cast<CIGrTextureCubeData*>(base);
    ASSERT(!(data->flags & kGrTexTarget));
    const uint8_t* source;
    ImgFormat sourceFormat;
    ImgSize size;
    if (data->image) {
        ASSERT(level < data->levelCount);
        source = data->image[face][level];
        sourceFormat = ImgFormat(data->format);
        // Each level halves the sides, down to 1: a face 64 wide is 8 wide at level 3 and 1 wide
        // at level 7.
        size = {std::max(data->width >> level, 1u), std::max(data->height >> level, 1u)};
    } else {
        source = kGrTexPlaceholderBlock;
        sourceFormat = IMG_FORMAT_DXT1;
        // Without an image the placeholder block is sent for any level, sized 4 x 4 at level 0, 2
        // x 2 at level 1 and 1 x 1 after that.
        size = {std::max(4u >> level, 1u), std::max(4u >> level, 1u)};
    }
    uint8_t* destination = static_cast<uint8_t*>(bits);
    uint32_t kind = 0;
    ImgBltImage(&destination, nullptr, ImgFormat(format), &pitch, &source, nullptr, sourceFormat, nullptr, size, 1,
                0, &kind);
    // A kind above 1 from ImgBltImage is reported as a slow conversion.
    if (kind > 1)
        GrPerfNoteSlowBlit("GrTexCube", "DdiTextureCubeBlt()", sourceFormat, ImgFormat(format), 0);
}

void GrTexCubePollFileLoads() {
    CubeState& st = State();
    ++st.loaderFrame;
    uint32_t bytes = 0;
    // The list stays in pollStamp order because each polled source moves to the tail with a new
    // stamp, so the loop stops at the first source polled within the last kPollInterval frames:
    // with a stamp of 5, frame 14 stops (age 9) and frame 15 polls.
    while (CubeFileSource* s = st.pendingHead) {
        if (st.loaderFrame - s->pollStamp < kPollInterval)
            break;
        s->pollStamp = st.loaderFrame;
        PendingRemove(s);
        PendingAdd(s);  // to the tail
        // The move comes before Load because a finished load unlinks the source itself.
        if (!Load(s, false, &bytes)) {
            // The texture keeps the placeholder that Load installed.
            if (CIGrTextureCubeData* t = s->target)
                t->fileSource = nullptr;
            s->target = nullptr;
            SourceDestroy(s);
        }
        // The budget is checked after each file, so one large file can exceed 65536 bytes in a
        // frame.
        if (bytes >= kBytesPerFrame)
            break;
    }
}

uint32_t GrTexCubeLiveCount() { return State().live; }
