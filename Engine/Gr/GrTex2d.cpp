/*
 * Implements two-dimensional texture data: a system-memory mip chain with its format, size and
 * level count, filled from a named file, from a caller's image, or left empty until written. Files
 * are shared through a name table keyed by name and mip mode, and their loads are polled each
 * frame with a byte cap. Writes (blit, colour adjust, level removal, unpack, clone copy) run at
 * once when both textures are loaded and idle and work budget remains. Otherwise they are queued
 * on every texture they touch, and ProcessQueue drains them in order, driven each frame by
 * GrTexFrameWork. Changes reach the back ends either as a whole-texture change or as a dirty
 * rectangle that GrTexFlushDirty sends.
 */
#include "GrTex2d.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "EdError.h"
#include "File.h"
#include "GrPerf.h"
#include "GrTexLocal.h"
#include "Hash.h"
#include "ImgAdj.h"
#include "ImgMip.h"
#include "ImgSample.h"
#include "ImgUnpack.h"
#include "Log.h"
#include "Prop.h"
#include "Str.h"

namespace {

class CIGrTexture2dData;

// Kinds stored in GrTextureOp::kind; Run dispatches on them and asserts on any other value.
enum : uint32_t {
    kOpAdjust = 1,
    kOpBlt = 3,
    kOpCopy = 4,
    kOpRemoveLevel = 7,
    kOpUnpack = 8,
};

// One queued operation. With a source it sits in two queues and runs only
// at the head of both, so reads of a texture wait for earlier writes to it
// and writes wait for earlier reads.
struct GrTextureOp {
    CIGrTexture2dData* source = nullptr;  // holds a reference
    // Links in the source's queue; the destination pair below links in the destination's queue. A
    // blit within one texture has a null source, so it sits in that texture's queue once.
    GrTextureOp* sourcePrev = nullptr;
    GrTextureOp* sourceNext = nullptr;
    CIGrTexture2dData* destination = nullptr;
    GrTextureOp* destinationPrev = nullptr;
    GrTextureOp* destinationNext = nullptr;
    // f holds brightness, contrast, hue, saturation and value for an adjust. u holds a blit's x,
    // y, left, top, right, bottom, source level and flags, or the single argument of a
    // remove-level or unpack in u[0].
    uint32_t kind = 0;
    float f[5] = {};
    uint32_t u[8] = {};
};

// Where a texture's image comes from; one per name and mip mode.
struct GrTextureFileSource {
    wchar_t* name = nullptr;
    // 0 for single-level loads, 1 otherwise; it is folded into the name's key, so one name loaded
    // both ways gets two sources and two textures.
    uint32_t mipKey = 1;
    // The loader frame at which this source was last polled; GrTexPollFileLoads retries a source
    // only once this is kPollInterval frames old.
    uint32_t pollStamp = 0;
    // Null once the texture has let go of this source; Load then discards what it reads.
    CIGrTexture2dData* target = nullptr;
    HFile file = nullptr;
    HashLink link{};
    // True while the source is in the name table, so that GrTextureLoad can find it; RemoveName
    // clears it.
    bool inNameSet = false;
    GrTextureFileSource* pendingPrev = nullptr;
    GrTextureFileSource* pendingNext = nullptr;
    // Load returns at once while this is false.
    bool pending = false;
};

// An intrusive list of textures by a pair of link fields.
struct TexList {
    CIGrTexture2dData* head = nullptr;
    CIGrTexture2dData* tail = nullptr;
};

// Process-wide state. work counts cost units since GrTexResetWorkBudget, limit caps it (60 or
// unlimited), live counts texture data objects, and a non-zero holdFileLoads makes non-blocking
// loads wait.
struct Tex2dState {
    Hash<GrTextureFileSource> names;
    GrTextureFileSource* pendingHead = nullptr;
    GrTextureFileSource* pendingTail = nullptr;
    TexList pendingOps;  // textures with queued operations
    TexList dirty;       // textures with a changed rectangle to send
    uint32_t loaderFrame = 0;
    uint32_t work = 0;
    uint32_t limit = 60;
    uint32_t live = 0;
    uint32_t holdFileLoads = 0;
    Tex2dState() { names.Init(HASH_OFFSET(GrTextureFileSource, link)); }
};

Tex2dState& State() {
    static Tex2dState* state = new Tex2dState;  // lives for the process
    return *state;
}

// kPollInterval is in loader frames; a poll pass stops once it has read kBytesPerFrame bytes or
// more.
constexpr uint32_t kWorkLimit = 60;
constexpr uint32_t kUnlimited = 0xffffffffu;
constexpr uint32_t kPollInterval = 10;
constexpr uint32_t kBytesPerFrame = 65536;

// Halves per level and clamps at 1. For 64x16: level 3 gives 8x2, level 5 gives 2x1, since 16 >> 5
// is 0.
ImgSize LevelSize(ImgSize size, uint32_t level) {
    return {std::max(size.width >> level, 1u), std::max(size.height >> level, 1u)};
}

// Reference-counted texture data registered as an id object. ready is 0 while a file load is
// outstanding, loadable drops to 0 once the file failed and the placeholder went in, and
// changePending holds a reported whole change until GetInfo consumes it.
class CIGrTexture2dData : public GrTextureData {
public:
    // Flags are normalized on the way in, and each object counts once in live until its
    // destructor.
    explicit CIGrTexture2dData(uint32_t f) : flags(GrTexNormalizeFlags(f)) {
        GrIdRegister(this, kGrIdTexture);
        ++State().live;
    }
    ~CIGrTexture2dData() override;

    void AddView(GrTextureView* view, bool primary) override;
    void RemoveView(GrTextureView* view) override;
    void DropImage() override;
    GrTextureData* Clone(uint32_t cloneFlags) override;
    void Flush() override;
    void GetInfo(ImgSize* size, uint32_t* levels, uint32_t* outFlags) override;
    uint32_t GetFlags() override { return flags; }
    uint32_t GetFormat() override;
    uint32_t GetKind() override { return kGrTexKind2d; }
    // Ready for the back ends only with an image, no outstanding load and nothing queued.
    bool IsReady() override { return image && ready && !queueHead; }
    int MakeExclusive() override;
    int SaveToFile(const wchar_t* path) override;

    void SetImage(ImgBuffer source, uint32_t sourceFormat, ImgSize sourceSize, uint32_t givenLevels,
                  uint32_t copyLevels, bool adopt, bool* rejected);
    void InstallPlaceholder();
    void MarkChanged();
    void AddDirtyRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);
    void DirtyAll() { AddDirtyRect(0, 0, width, height); }
    void FinishLoading();
    void Reload(bool blocking);
    void ReloadIfDropped();
    void SetFlags(uint32_t more);
    uint32_t ChainLevels(uint32_t given) const;

    // Mip chain indexed by level. It is null before a load, after DropImage, for render targets,
    // and for empty textures until their first write.
    ImgBuffer image = nullptr;
    uint32_t width = 0, height = 0;
    // Left, top, right and bottom of the union of areas changed since the last GrTexFlushDirty.
    uint32_t dirty[4] = {};
    GrTextureFileSource* fileSource = nullptr;
    uint32_t flags;
    uint32_t format = kGrTexNoFormat;
    uint32_t levelCount = 0;
    uint32_t viewCount = 0;
    GrTextureView* primaryView = nullptr;
    int32_t ready = 0;
    int32_t changePending = 0;
    int32_t loadable = 1;
    // Operations that read or write this texture, in order; each op's links for this queue are
    // chosen by whether this texture is its destination.
    GrTextureOp* queueHead = nullptr;
    GrTextureOp* queueTail = nullptr;
    // Links and membership flags for the pending-operations and dirty lists in Tex2dState.
    CIGrTexture2dData* pendingPrev = nullptr;
    CIGrTexture2dData* pendingNext = nullptr;
    bool onPending = false;
    CIGrTexture2dData* dirtyPrev = nullptr;
    CIGrTexture2dData* dirtyNext = nullptr;
    bool onDirty = false;
};

// --- lists ---

void PendingOpsAdd(CIGrTexture2dData* t) {
    // Adding twice is a no-op, so callers need not check membership.
    if (t->onPending)
        return;
    TexList& list = State().pendingOps;
    t->onPending = true;
    t->pendingPrev = list.tail;
    t->pendingNext = nullptr;
    (list.tail ? list.tail->pendingNext : list.head) = t;
    list.tail = t;
}

void PendingOpsRemove(CIGrTexture2dData* t) {
    if (!t->onPending)
        return;
    TexList& list = State().pendingOps;
    (t->pendingPrev ? t->pendingPrev->pendingNext : list.head) = t->pendingNext;
    (t->pendingNext ? t->pendingNext->pendingPrev : list.tail) = t->pendingPrev;
    t->pendingPrev = t->pendingNext = nullptr;
    t->onPending = false;
}

// Unguarded: its only caller, AddDirtyRect, reaches it only when onDirty is false.
void DirtyAdd(CIGrTexture2dData* t) {
    TexList& list = State().dirty;
    t->onDirty = true;
    t->dirtyPrev = list.tail;
    t->dirtyNext = nullptr;
    (list.tail ? list.tail->dirtyNext : list.head) = t;
    list.tail = t;
}

void DirtyRemove(CIGrTexture2dData* t) {
    if (!t->onDirty)
        return;
    TexList& list = State().dirty;
    (t->dirtyPrev ? t->dirtyPrev->dirtyNext : list.head) = t->dirtyNext;
    (t->dirtyNext ? t->dirtyNext->dirtyPrev : list.tail) = t->dirtyPrev;
    t->dirtyPrev = t->dirtyNext = nullptr;
    t->onDirty = false;
}

void PendingLoadAdd(GrTextureFileSource* s) { GrTexPendingLink(s, State().pendingHead, State().pendingTail); }

void PendingLoadRemove(GrTextureFileSource* s) { GrTexPendingUnlink(s, State().pendingHead, State().pendingTail); }

// The mip key flips the hash's lowest bit, so both mip modes of a name usually fall in different
// buckets.
uint32_t NameKey(const wchar_t* name, uint32_t mipKey) { return StrHashW(name) ^ mipKey; }

// The name table grows its buckets where chains grow long, which turns on
// how many textures were loaded at once and where their names lay: once
// the last named texture goes, it goes back to its first size, so that a
// screen's worth of windows opened and closed leaves nothing behind.
void RemoveName(GrTextureFileSource* s) {
    Tex2dState& st = State();
    st.names.Remove(s);
    s->inNameSet = false;
    if (!st.names.Count())
        HashSetBucketCount(&st.names, kHashDefaultBuckets);
}

void SourceDestroy(GrTextureFileSource* s) {
    // Unlinks the source from the pending list and the name table, closes its file and frees it.
    // It does not touch the target, so callers clear target->fileSource themselves.
    if (!s)
        return;
    PendingLoadRemove(s);
    if (s->inNameSet)
        RemoveName(s);
    if (s->file)
        HandleClose(s->file);
    delete[] s->name;
    delete s;
}

// --- operation queues ---

// The texture other than t that the operation involves, or null.
CIGrTexture2dData* OtherOf(const GrTextureOp* op, const CIGrTexture2dData* t) {
    // For an op with no source and t as destination this is null; for t as source it is the
    // destination.
    return op->destination == t ? op->source : op->destination;
}

void LinkInto(CIGrTexture2dData* t, GrTextureOp* op, bool asDestination) {
    // Only the prev link is set here; the op's next links are still null from construction, as it
    // becomes the tail.
    GrTextureOp*& prev = asDestination ? op->destinationPrev : op->sourcePrev;
    prev = t->queueTail;
    if (t->queueTail)
        (t->queueTail->destination == t ? t->queueTail->destinationNext : t->queueTail->sourceNext) = op;
    else
        t->queueHead = op;
    t->queueTail = op;
    PendingOpsAdd(t);
}

void UnlinkFrom(CIGrTexture2dData* t, GrTextureOp* op) {
    // The role is read from the op itself, so the same op can be unlinked from either of its two
    // queues.
    const bool asDestination = op->destination == t;
    GrTextureOp* prev = asDestination ? op->destinationPrev : op->sourcePrev;
    GrTextureOp* next = asDestination ? op->destinationNext : op->sourceNext;
    if (prev)
        (prev->destination == t ? prev->destinationNext : prev->sourceNext) = next;
    else
        t->queueHead = next;
    if (next)
        (next->destination == t ? next->destinationPrev : next->sourcePrev) = prev;
    else
        t->queueTail = prev;
}

// Takes the operation out of every queue and frees it; drops its source.
void OpDiscard(GrTextureOp* op) {
    UnlinkFrom(op->destination, op);
    CIGrTexture2dData* source = op->source;
    if (source) {
        // Both unlinks happen before the delete. The source's reference is dropped last, because
        // that release may destroy the source, whose destructor walks its queue; the op is already
        // gone from it by then.
        UnlinkFrom(source, op);
        if (!source->queueHead)
            PendingOpsRemove(source);
    }
    if (!op->destination->queueHead)
        PendingOpsRemove(op->destination);
    delete op;
    if (source)
        source->Release();
}

void Enqueue(GrTextureOp* op) {
    LinkInto(op->destination, op, true);
    if (op->source) {
        // The reference keeps the source alive until the op runs or is discarded, even if all its
        // handles close.
        op->source->AddRef();
        LinkInto(op->source, op, false);
    }
}

bool CanRunNow(const CIGrTexture2dData* t, const GrTextureOp* op) {
    // A clone's copy never waits on its destination, which is new and not ready until the copy
    // fills it; only the source's queue position matters.
    if (op && op->kind == kOpCopy && op->destination == t)
        return true;
    // With a null op this asks whether t is loaded with nothing queued, which is how callers
    // decide to run a write immediately.
    return t->queueHead == op && t->ready;
}

void ProcessBlt(CIGrTexture2dData* d, CIGrTexture2dData* s, uint32_t x, uint32_t y, int32_t left, int32_t top,
                int32_t right, int32_t bottom, uint32_t sourceLevel, uint32_t bltFlags);
void ProcessAdjust(CIGrTexture2dData* t, const float* f);
void ProcessRemoveLevel(CIGrTexture2dData* t, uint32_t markChanged);
void ProcessUnpack(CIGrTexture2dData* t, uint32_t mode);
void ProcessCopy(CIGrTexture2dData* d, CIGrTexture2dData* s);

void Run(GrTextureOp* op) {
    CIGrTexture2dData* d = op->destination;
    switch (op->kind) {
        case kOpAdjust: ProcessAdjust(d, op->f); break;
        case kOpBlt:
            // A blit queued within one texture has a null source and reads its own destination.
            ProcessBlt(d, op->source ? op->source : d, op->u[0], op->u[1], int32_t(op->u[2]), int32_t(op->u[3]),
                       int32_t(op->u[4]), int32_t(op->u[5]), op->u[6], op->u[7]);
            break;
        case kOpCopy: ProcessCopy(d, op->source); break;
        case kOpRemoveLevel: ProcessRemoveLevel(d, op->u[0]); break;
        case kOpUnpack: ProcessUnpack(d, op->u[0]); break;
        default: ASSERT(false);
    }
}

// Runs t's queue from the head until it is empty, a head cannot run, or, unforced, the work budget
// is spent. Forced runs finish t's load and first drain the other texture's earlier work so the
// head can proceed.
void ProcessQueue(CIGrTexture2dData* t, bool forced) {
    Tex2dState& st = State();
    if (!t->queueHead || !CanRunNow(t, t->queueHead) || (!forced && st.work >= st.limit))
        return;
    // Held because running an op where t is the source drops the op's reference to t, which may be
    // the last one.
    t->AddRef();
    while (t->queueHead) {
        if (!forced && st.work >= st.limit)
            break;
        GrTextureOp* op = t->queueHead;
        if (!CanRunNow(t, op)) {
            if (!forced)
                break;
            t->FinishLoading();
            if (!CanRunNow(t, op))
                break;
        }
        // An op involving two textures must also be at the head of the other texture's queue
        // before it runs.
        CIGrTexture2dData* other = OtherOf(op, t);
        if (other && !CanRunNow(other, op)) {
            if (!forced)
                break;
            // Earlier work on the other texture goes first; it runs this
            // operation too once it reaches it. The other texture is held
            // meanwhile: its load runs its queue, and when this operation
            // held its last reference (a source whose handles are closed)
            // that would end it before its own queue is asked.
            other->AddRef();
            other->FinishLoading();
            ProcessQueue(other, true);
            // Stuck means the other queue ran but still has earlier work ahead of this op, so
            // waiting longer cannot help here.
            const bool stuck = t->queueHead == op && !CanRunNow(other, op);
            other->Release();
            if (stuck)
                break;
            continue;
        }
        if (other)
            other->AddRef();
        Run(op);
        OpDiscard(op);
        if (other) {
            // Removing the op may have put runnable work at the head of the other queue, which is
            // drained in the same mode.
            ProcessQueue(other, forced);
            other->Release();
        }
    }
    if (!t->queueHead)
        PendingOpsRemove(t);
    t->Release();
}

// --- the texture data ---

CIGrTexture2dData::~CIGrTexture2dData() {
    // Only ops writing this texture can remain: any op reading it holds a reference, so the
    // texture could not reach its destructor.
    while (queueHead) {
        GrTextureOp* op = queueHead;
        if (op->destination != this) {
            // This texture is a source: it cannot die while an operation
            // holds it.
            ASSERT(false);
        }
        OpDiscard(op);
    }
    PendingOpsRemove(this);
    DirtyRemove(this);
    // The back link is cleared first so the source is destroyed as an orphan.
    if (fileSource)
        fileSource->target = nullptr;
    SourceDestroy(fileSource);
    ImgFree(image);
    ASSERT(State().live > 0);
    --State().live;
}

// Each view holds a reference on the data. The primary view is the one GrTextureLoad hands out
// again for textures that cannot be written.
void CIGrTexture2dData::AddView(GrTextureView* view, bool primary) {
    ASSERT(view);
    AddRef();
    // A texture that cannot be written is shared through one view.
    ASSERT(viewCount == 0 || (flags & kGrTexWritable));
    ++viewCount;
    if (primary) {
        ASSERT(!primaryView);
        primaryView = view;
    }
}

void CIGrTexture2dData::RemoveView(GrTextureView* view) {
    if (primaryView == view)
        primaryView = nullptr;
    ASSERT(viewCount > 0);
    // From the tail, drop ops writing this texture, and ops writing another unseen texture that
    // are that texture's last op; stop at the first op whose result someone may still read.
    if (--viewCount == 0) {
        // Nobody can see this texture any more: drop the writes queued at the
        // tail that nothing else will read.
        while (GrTextureOp* op = queueTail) {
            CIGrTexture2dData* written = op->destination;
            if (written == this || (written->viewCount == 0 && written->queueTail == op))
                OpDiscard(op);
            else
                break;
        }
    }
    // May destroy this texture, so nothing follows it.
    Release();
}

// Given levels win only with kGrTexGivenLevels and a non-zero count; otherwise a single level or
// the full chain for the size. For example, given 3 with that flag yields 3, and given 0 always
// falls through.
uint32_t CIGrTexture2dData::ChainLevels(uint32_t given) const {
    if (given && (flags & kGrTexGivenLevels))
        return given;
    if (flags & kGrTexSingleLevel)
        return 1;
    return ImgCalcLevelCount({width, height});
}

void CIGrTexture2dData::MarkChanged() {
    // A whole-texture change covers any dirty rectangle, so the texture leaves the dirty list. Its
    // resident copy is released, and further changes are ignored until GetInfo clears
    // changePending.
    if (changePending)
        return;
    changePending = 1;
    DirtyRemove(this);
    GrIdReleaseResident(kGrIdTexture, id);
}

void CIGrTexture2dData::AddDirtyRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    // Nothing to add while a whole change is pending.
    if (changePending)
        return;
    if (onDirty) {
        // Widens to the union: (0,0,16,16) plus (8,8,32,20) gives (0,0,32,20).
        dirty[0] = std::min(dirty[0], left);
        dirty[1] = std::min(dirty[1], top);
        dirty[2] = std::max(dirty[2], right);
        dirty[3] = std::max(dirty[3], bottom);
        return;
    }
    dirty[0] = left;
    dirty[1] = top;
    dirty[2] = right;
    dirty[3] = bottom;
    DirtyAdd(this);
}

void CIGrTexture2dData::SetImage(ImgBuffer source, uint32_t sourceFormat, ImgSize sourceSize, uint32_t givenLevels,
                                 uint32_t copyLevels, bool adopt, bool* rejected) {
    // A replacing load frees and nulls the image first, since this only fills an empty texture.
    ASSERT(!image);
    if (rejected)
        *rejected = false;
    // A cursor must be 32x32; anything else is refused and an adopted buffer is freed, leaving the
    // texture without an image and not ready.
    if ((flags & kGrTexCursor) && (sourceSize.width != 32 || sourceSize.height != 32)) {
        LogPrintfA(2, "Cursor dimensions must be %ux%u", 32u, 32u);
        if (adopt)
            ImgFree(source);
        return;
    }
    format = sourceFormat;
    width = sourceSize.width;
    height = sourceSize.height;
    levelCount = ChainLevels(givenLevels);
    const bool target = (flags & kGrTexTarget) != 0;
    bool adopted = false;
    // An adopted buffer is taken as is only if it is a valid chain of the full level count;
    // otherwise it is copied and freed below, and rejected tells the caller.
    if (adopt && source && !target) {
        adopted = ImgIsValid(source, ImgFormat(format), sourceSize, levelCount, 0) != 0;
        if (!adopted && rejected)
            *rejected = true;
    }
    uint32_t copied = levelCount;
    if (adopted) {
        image = source;
        copied = std::min(levelCount, copyLevels);
    } else if (source && !target) {
        // Copies only the first copyLevels levels, converting to the texture's format with the
        // same format on both sides.
        image = ImgAlloc(ImgFormat(format), sourceSize, levelCount);
        copied = std::min(levelCount, copyLevels);
        GrImageBlt(image, nullptr, ImgFormat(format), source, nullptr, ImgFormat(format), sourceSize, copied, 0);
        if (adopt)
            ImgFree(source);
    }
    // Builds the missing levels from the copied ones. For example, a 256x256 image with one copied
    // level of nine generates levels 1 to 8. Empty textures have no image, so they skip this.
    if (image && copied && copied < levelCount)
        ImgMipGenerate(image, ImgFormat(format), &sourceSize, nullptr, copied, levelCount);
    // Becoming ready can unblock queued writes, which run here within the budget.
    ready = 1;
    MarkChanged();
    if (queueHead)
        ProcessQueue(this, false);
}

void CIGrTexture2dData::InstallPlaceholder() {
    // A 4x4 single-level DXT1 image with the placeholder block, the same picture the back ends get
    // for a texture without an image.
    ImgFree(image);
    image = ImgAlloc(IMG_FORMAT_DXT1, {4, 4}, 1);
    memcpy(image[0], kGrTexPlaceholderBlock, sizeof kGrTexPlaceholderBlock);
    format = IMG_FORMAT_DXT1;
    width = height = 4;
    levelCount = 1;
    ready = 1;
    MarkChanged();
}

// Load of a file source: 1 when done or still under way, 0 when the file
// could not be opened (the texture then holds the placeholder for good).
// bytes counts what was read.
int Load(GrTextureFileSource* s, bool blocking, uint32_t* bytes) {
    if (!s->pending)
        return 1;
    CIGrTexture2dData* t = s->target;
    // A non-zero id marks a name the file layer knows by id, which is also what the problem
    // messages print.
    const uint32_t fileId = FileNameToId(s->name);
    if (!s->file) {
        s->file = FileOpen(s->name, kFileRead, nullptr);
        if (!s->file) {
            // An archive entry may arrive later: it stays pending silently.
            if (fileId)
                return 1;
            LogPrintfA(2, "Texture '%ls' file not found", s->name);
            PendingLoadRemove(s);
            if (t) {
                t->loadable = 0;
                t->InstallPlaceholder();
                if (t->queueHead)
                    ProcessQueue(t, false);
            }
            return 0;
        }
    }
    // A held load leaves even a finished read where it is; a blocking load
    // takes it all the same.
    if (!blocking && (State().holdFileLoads || !FileIsReady(s->file)))
        return 1;
    uint32_t size = 0;
    const void* data = FileReadAll(s->file, &size);
    *bytes += size;
    ImgBuffer read = nullptr;
    ImgFormat readFormat = IMG_FORMAT_COUNT;
    ImgSize readSize = {0, 0};
    uint32_t stored = 0;
    GrImageRead(data ? size : 0, data, &read, nullptr, &readFormat, &readSize, &stored);
    if (data)
        FileFreeData(s->file, data);
    // The file is closed and the source leaves the pending list before the image is checked, so a
    // bad file is never read again.
    HandleClose(s->file);
    s->file = nullptr;
    PendingLoadRemove(s);
    if (!t) {
        ImgFree(read);
        return 1;
    }
    const char* problem = GrTexImageProblem(read != nullptr, readSize);
    if (problem) {
        if (fileId)
            LogPrintfA(2, "Texture '%#08x' %s", fileId, problem);
        else
            LogPrintfA(2, "Texture '%ls' %s", s->name, problem);
        ImgFree(read);
        t->loadable = 0;
        t->InstallPlaceholder();
        if (t->queueHead)
            ProcessQueue(t, false);
        return 1;
    }
    // The old image (from a previous load or reload) goes first, because SetImage expects an empty
    // texture.
    ImgFree(t->image);
    t->image = nullptr;
    // The stored level count serves as both given and copied levels, so any further levels are
    // generated.
    t->SetImage(read, readFormat, readSize, stored, stored, true, nullptr);
    return 1;
}

void CIGrTexture2dData::FinishLoading() {
    // Only a texture still waiting on its file loads here, blocking until the read completes.
    if (!ready && fileSource && fileSource->pending) {
        uint32_t bytes = 0;
        if (!Load(fileSource, true, &bytes)) {
            // The placeholder is already in, so the source is dropped and the texture is never
            // reloaded.
            SourceDestroy(fileSource);
            fileSource = nullptr;
        }
    }
}

void CIGrTexture2dData::Reload(bool blocking) {
    if (!fileSource)
        return;
    // With ready at 0, CanRunNow refuses, so new writes queue until the load finishes.
    ready = 0;
    PendingLoadAdd(fileSource);
    if (blocking)
        FinishLoading();
}

void CIGrTexture2dData::ReloadIfDropped() {
    // This combination only arises after DropImage: the texture was loaded and may reload from its
    // file.
    if (!image && ready && loadable && fileSource && (flags & kGrTexFileBacked))
        Reload(true);
}

void CIGrTexture2dData::SetFlags(uint32_t more) {
    // Becoming writable or keeping its image ends file backing. If the image was already dropped,
    // it is reloaded without blocking, since it may no longer be dropped again.
    if ((flags & kGrTexFileBacked) && (more & (kGrTexWritable | kGrTexKeepImage))) {
        flags &= ~kGrTexFileBacked;
        if (!image && ready && loadable && fileSource)
            Reload(false);
    }
    flags = GrTexNormalizeFlags(flags | more);
}

void CIGrTexture2dData::DropImage() {
    // Only a file-backed, unwritten, unpinned texture with its source may drop its image, since
    // ReloadIfDropped reads it back from the file.
    ASSERT(!queueHead && (flags & kGrTexFileBacked) && !(flags & (kGrTexKeepImage | kGrTexWritable)) && fileSource);
    ImgFree(image);
    image = nullptr;
}

GrTextureData* CIGrTexture2dData::Clone(uint32_t cloneFlags) {
    ASSERT(!(flags & kGrTexFileBacked));
    auto* copy = new CIGrTexture2dData(cloneFlags);
    copy->loadable = loadable;
    // Idle and loaded: copy now. Otherwise a copy op waits at the tail of this texture's queue,
    // after its earlier writes.
    if (CanRunNow(this, nullptr)) {
        ProcessCopy(copy, this);
    } else {
        auto* op = new GrTextureOp;
        op->kind = kOpCopy;
        op->destination = copy;
        op->source = this;
        Enqueue(op);
    }
    return copy;
}

void CIGrTexture2dData::Flush() {
    FinishLoading();
    ProcessQueue(this, true);
}

// Forces load and queue first, so the back end sees the finished image and level count. A texture
// without an image reports the 4x4 single-level placeholder.
void CIGrTexture2dData::GetInfo(ImgSize* size, uint32_t* levels, uint32_t* outFlags) {
    ASSERT(size && levels && outFlags);
    ReloadIfDropped();
    if (!CanRunNow(this, nullptr)) {
        FinishLoading();
        ProcessQueue(this, true);
    }
    // Consumes the pending whole change, so the next write reports again.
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

uint32_t CIGrTexture2dData::GetFormat() {
    ReloadIfDropped();
    if (!image && !(flags & kGrTexTarget))
        return IMG_FORMAT_DXT1;
    return format;
}

// Fails while more than one view shares the data. Otherwise later loads of the name must not find
// this texture: a finished source is destroyed, a pending one only leaves the name table and still
// completes its load.
int CIGrTexture2dData::MakeExclusive() {
    if (viewCount > 1)
        return 0;
    if (fileSource) {
        if (!fileSource->pending) {
            fileSource->target = nullptr;
            SourceDestroy(fileSource);
            fileSource = nullptr;
        } else if (fileSource->inNameSet) {
            // Later loads of the name make a texture of their own.
            RemoveName(fileSource);
        }
    }
    return 1;
}

int CIGrTexture2dData::SaveToFile(const wchar_t* path) {
    ReloadIfDropped();
    ASSERT(image);
    return GrImageWriteFile(path, image, nullptr, ImgFormat(format), {width, height}, levelCount);
}

// --- operations ---

void ProcessBlt(CIGrTexture2dData* d, CIGrTexture2dData* s, uint32_t x, uint32_t y, int32_t left, int32_t top,
                int32_t right, int32_t bottom, uint32_t sourceLevel, uint32_t bltFlags) {
    // Writes to a texture whose file failed are ignored; it keeps its placeholder.
    if (!d->loadable)
        return;
    ASSERT(d->ready && (d->flags & kGrTexWritable) && !(d->flags & kGrTexTarget));
    // The destination's buffer comes first: a blit that then copies nothing
    // (a source whose file failed, a rectangle past the source's edge, as
    // when a file holds a smaller picture than its user expects) still
    // leaves an image, cleared, which the next blit from the destination
    // reads. Only a copy that covers the whole destination leaves a fresh
    // buffer uncleared, as it writes every texel.
    const ImgSize dsize = {d->width, d->height};
    bool fresh = false;
    if (!d->image && d->levelCount) {
        d->image = ImgAlloc(ImgFormat(d->format), dsize, d->levelCount);
        fresh = true;
    }
    // Zeroes every level of a buffer allocated by this blit, so the parts a partial or failed copy
    // leaves are defined.
    auto clearFresh = [d, dsize, fresh] {
        if (!fresh)
            return;
        for (uint32_t level = 0; level < d->levelCount; ++level)
            memset(d->image[level], 0, size_t(ImgCalcLevelBytes(ImgFormat(d->format), dsize, level)));
    };
    auto copiedNothing = [d, fresh, &clearFresh] {
        clearFresh();
        if (fresh)
            d->MarkChanged();
    };
    s->ReloadIfDropped();
    if (!s->loadable) {
        copiedNothing();
        return;
    }
    ASSERT(s->image && s->ready);
    // For example, a source with 4 levels and sourceLevel 4 copies nothing.
    if (!d->levelCount || sourceLevel >= s->levelCount) {
        LogPrintfA(2, "ProcessBlt(): Level offset beyond available level data");
        copiedNothing();
        return;
    }
    // The source rectangle is measured against the chosen source level.
    const ImgSize ssize = LevelSize({s->width, s->height}, sourceLevel);
    x = std::min(x, d->width);
    y = std::min(y, d->height);
    // Negative left/top clamp to 0 and negative right/bottom mean the source level's edge, then
    // the width is cut to fit the destination. Source 64x64, left -5, right -1, destination 32
    // wide at x 16: l 0, r min(64, 0 + 16) = 16.
    int64_t l = std::max<int64_t>(left, 0), t = std::max<int64_t>(top, 0);
    int64_t r = right < 0 ? int64_t(ssize.width) : std::min<int64_t>(right, ssize.width);
    int64_t b = bottom < 0 ? int64_t(ssize.height) : std::min<int64_t>(bottom, ssize.height);
    r = std::min<int64_t>(r, l + (d->width - x));
    b = std::min<int64_t>(b, t + (d->height - y));
    if (r <= l || b <= t) {
        LogPrintfA(2, "ProcessBlt(): Rectangle entirely outside bounds");
        copiedNothing();
        return;
    }
    // For example, a 9-level source from level 2 into a 9-level destination copies 7 levels.
    const uint32_t n = std::min(s->levelCount - sourceLevel, d->levelCount);
    // Same size and whole picture at origin: every level is copied and missing ones generated, so
    // nothing is cleared first.
    if (ssize.width == d->width && ssize.height == d->height && l == 0 && t == 0 && r == ssize.width &&
        b == ssize.height && x == 0 && y == 0) {
        GrImageBlt(d->image, nullptr, ImgFormat(d->format), s->image + sourceLevel, nullptr, ImgFormat(s->format),
                   dsize, n, bltFlags);
        if (n < d->levelCount)
            ImgMipGenerate(d->image, ImgFormat(d->format), &dsize, nullptr, n, d->levelCount);
    } else {
        // Only a rectangle smaller than the destination needs the fresh buffer cleared.
        if (!(l == 0 && t == 0 && r == d->width && b == d->height))
            clearFresh();
        GrImageBltRect(d->image, nullptr, ImgFormat(d->format), {x, y}, dsize, s->image + sourceLevel, nullptr,
                       ImgFormat(s->format), {uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b)}, ssize, n,
                       bltFlags);
    }
    // A fresh buffer or a blit from a lower source level is reported whole. Otherwise only the
    // written rectangle is: x 16, y 0, width 16, height 8 gives (16,0,32,8).
    if (fresh)
        d->MarkChanged();
    else if (sourceLevel)
        d->DirtyAll();
    else
        d->AddDirtyRect(x, y, x + uint32_t(r - l), y + uint32_t(b - t));
    // Only blits with bit 0 of their flags count: 10 units for a source over 64 on either side, 1
    // otherwise.
    if (bltFlags & 1)
        State().work += (s->width > 64 || s->height > 64) ? 10 : 1;
}

void ProcessAdjust(CIGrTexture2dData* t, const float* f) {
    if (!t->loadable)
        return;
    ASSERT((t->flags & kGrTexWritable) && !(t->flags & kGrTexTarget));
    if (t->image) {
        ImgAdjMatrix m;
        ImgAdjMatrixIdentity(&m);
        // The identity values (brightness 0, contrast 1, hue 0, saturation 1, value 1) skip their
        // step.
        if (f[0] != 0 || f[1] != 1)
            ImgAdjBrightnessContrast(&m, f[0], f[1]);
        if (f[2] != 0 || f[3] != 1 || f[4] != 1)
            ImgAdjHueSaturation(&m, f[2], f[3], f[4]);
        ImgAdjImage(t->image, ImgFormat(t->format), {t->width, t->height}, t->levelCount, &m);
        t->DirtyAll();
    }
    // Counts against the budget even when there was no image to adjust.
    State().work += 1;
}

void ProcessRemoveLevel(CIGrTexture2dData* t, uint32_t markChanged) {
    // Block-compressed formats stop at 4 texels a side, so 8x8 DXT1 may lose a level but 4x4 may
    // not.
    const uint32_t minimum = (ImgFormatFlags(ImgFormat(t->format)) & IMG_FORMAT_FLAG_BLOCK) ? 4 : 1;
    if (t->levelCount <= 1 || t->width <= minimum || t->height <= minimum) {
        LogPrintfA(2, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    const ImgSize smaller = LevelSize({t->width, t->height}, 1);
    if (t->image) {
        ImgBuffer rest = ImgAlloc(ImgFormat(t->format), smaller, t->levelCount - 1);
        // The size of old level n at the old dimensions equals that of new level n-1, so each
        // level is copied whole.
        for (uint32_t level = 1; level < t->levelCount; ++level)
            memcpy(rest[level - 1], t->image[level],
                   size_t(ImgCalcLevelBytes(ImgFormat(t->format), {t->width, t->height}, level)));
        ImgFree(t->image);
        t->image = rest;
    }
    t->width = smaller.width;
    t->height = smaller.height;
    --t->levelCount;
    if (markChanged)
        t->MarkChanged();
}

void ProcessUnpack(CIGrTexture2dData* t, uint32_t mode) {
    if (t->image) {
        ImgUnpack(t->image, ImgFormat(t->format), {t->width, t->height}, t->levelCount, mode);
        t->DirtyAll();
    }
    State().work += 1;
}

// Replaces the destination with the source's picture, size, format and load state. The chain
// length comes from the destination's own flags, not the source's, so missing levels are
// generated.
void ProcessCopy(CIGrTexture2dData* d, CIGrTexture2dData* s) {
    ASSERT((d->flags & kGrTexWritable) && !(d->flags & kGrTexTarget));
    ImgFree(d->image);
    d->image = nullptr;
    d->width = s->width;
    d->height = s->height;
    d->format = s->format;
    d->loadable = s->loadable;
    d->levelCount = (d->flags & kGrTexSingleLevel) ? 1 : ImgCalcLevelCount({d->width, d->height});
    if (s->image) {
        const ImgSize size = {d->width, d->height};
        d->image = ImgAlloc(ImgFormat(d->format), size, d->levelCount);
        const uint32_t n = std::min(d->levelCount, s->levelCount);
        GrImageBlt(d->image, nullptr, ImgFormat(d->format), s->image, nullptr, ImgFormat(s->format), size, n, 0);
        if (n < d->levelCount)
            ImgMipGenerate(d->image, ImgFormat(d->format), &size, nullptr, n, d->levelCount);
    }
    d->ready = 1;
    d->MarkChanged();
}

// --- handles ---

CIGrTexture2dData* DataOf(GrTextureView* view) {
    ASSERT(view->data->GetKind() == kGrTexKind2d);
    return static_cast<CIGrTexture2dData*>(view->data);
}

// The handle's data, made the view's own and checked for writing.
CIGrTexture2dData* Writable(HGrTexture texture) {
    GrTextureView* view = GrTexViewFromHandle(texture);
    ASSERT(view->data->GetKind() == kGrTexKind2d);
    GrTexViewMakeWritable(view);
    CIGrTexture2dData* data = DataOf(view);
    ASSERT(data->flags & kGrTexWritable);
    return data;
}

// Runs a write immediately only when both textures are loaded and idle and budget remains;
// otherwise it queues, which keeps order with earlier work.
bool CanStart(CIGrTexture2dData* a, CIGrTexture2dData* b) {
    return CanRunNow(a, nullptr) && (!b || CanRunNow(b, nullptr)) && State().work < State().limit;
}

HGrTexture NewHandle(CIGrTexture2dData* data, bool primary) {
    return GrTexHandleCreate(GrTexViewCreate(data, primary));
}

}  // namespace

HGrTexture GrTextureLoad(const wchar_t* name, uint32_t flags) {
    ASSERT(name && !(flags & kGrTexAdopt));
    Tex2dState& st = State();
    // Names compare without case within one mip mode, so a texture loaded twice by name shares one
    // data object.
    const uint32_t mipKey = (flags & kGrTexSingleLevel) ? 0 : 1;
    const uint32_t key = NameKey(name, mipKey);
    GrTextureFileSource* source = st.names.Find(key, [&](const GrTextureFileSource* s) {
        return s->mipKey == mipKey && StrCompareNoCaseW(s->name, name) == 0;
    });
    CIGrTexture2dData* data;
    bool fresh = false;
    if (source) {
        data = source->target;
        // A repeat load can only add flags, and becoming writable or kept ends file backing.
        data->SetFlags(flags);
    } else {
        data = new CIGrTexture2dData(flags);
        source = new GrTextureFileSource;
        const size_t length = wcslen(name);
        source->name = new wchar_t[length + 1];
        memcpy(source->name, name, (length + 1) * sizeof(wchar_t));
        source->mipKey = mipKey;
        // The stamp is the current frame, so the poller first retries this source after
        // kPollInterval frames.
        source->pollStamp = st.loaderFrame;
        source->target = data;
        st.names.Insert(source, key);
        source->inNameSet = true;
        PendingLoadAdd(source);
        data->fileSource = source;
        fresh = true;
    }
    GrTextureView* view;
    // A writable texture gets a new view per handle; otherwise all handles share the primary view,
    // made on first load.
    if ((data->flags & kGrTexWritable) || !data->primaryView)
        view = GrTexViewCreate(data, !(data->flags & kGrTexWritable));
    else
        view = data->primaryView;
    HGrTexture handle = GrTexHandleCreate(view);
    if (fresh) {
        uint32_t bytes = 0;
        // One non-blocking attempt now. If the file cannot be opened, the texture keeps the
        // placeholder and the source is destroyed.
        if (!Load(source, false, &bytes)) {
            data->fileSource = nullptr;
            source->target = nullptr;
            SourceDestroy(source);
        }
    }
    return handle;
}

// Requires a power-of-two size of at least 4x4, a non-palette format and a level count; the given
// levels are copied as well.
static CIGrTexture2dData* NewData(ImgBuffer image, uint32_t format, ImgSize size, uint32_t levels, uint32_t flags) {
    ASSERT(format < kGrTexNoFormat && !(ImgFormatFlags(ImgFormat(format)) & IMG_FORMAT_FLAG_PALETTE));
    ASSERT(GrTexIsPowerOfTwo(size.width) && GrTexIsPowerOfTwo(size.height) && size.width >= 4 && size.height >= 4);
    ASSERT(levels > 0);
    auto* data = new CIGrTexture2dData(flags);
    data->SetImage(image, format, size, levels, levels, (flags & kGrTexAdopt) != 0, nullptr);
    return data;
}

HGrTexture GrTextureCreate(ImgBuffer image, uint32_t format, ImgSize size, uint32_t levels, uint32_t flags) {
    ASSERT(PropIsInteractive());
    CIGrTexture2dData* data = NewData(image, format, size, levels, flags);
    return NewHandle(data, !(data->flags & kGrTexWritable));
}

HGrTexture GrTextureCreateWhiteDxt1(uint32_t flags) {
    // Both end points white (0xFFFF), every index 2: a third of the way
    // between them, white again.
    static const uint8_t kBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    // Each DXT1 level of 4x4 or smaller is one 8-byte block, so all three levels take the same
    // block.
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT1, {4, 4}, 3, nullptr);
    for (uint32_t level = 0; level < 3; ++level)
        memcpy(image[level], kBlock, sizeof kBlock);
    return GrTextureCreate(image, IMG_FORMAT_DXT1, {4, 4}, 3, flags | kGrTexAdopt);
}

// Returns a view with an extra reference for the caller instead of a handle.
GrTextureView* IGrTextureCreate(ImgBuffer image, uint32_t format, ImgSize size, uint32_t levels, uint32_t flags) {
    CIGrTexture2dData* data = NewData(image, format, size, levels, flags);
    GrTextureView* view = GrTexViewCreate(data, !(data->flags & kGrTexWritable));
    view->AddRef();
    return view;
}

// Writable with no image: the buffer is made by the first write. Levels may be 0, which gives the
// full chain or one level by flags.
HGrTexture GrTextureCreateEmpty(uint32_t format, ImgSize size, uint32_t levels, uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT(format < kGrTexNoFormat && !(ImgFormatFlags(ImgFormat(format)) & IMG_FORMAT_FLAG_PALETTE));
    ASSERT(!levels || (flags & kGrTexGivenLevels));
    auto* data = new CIGrTexture2dData(flags | kGrTexWritable);
    data->SetImage(nullptr, format, size, levels, 0, false, nullptr);
    return NewHandle(data, false);
}

HGrTexture GrTextureCreateTargetEx(ImgSize size, uint32_t format, uint32_t variant) {
    ASSERT(PropIsInteractive());
    ASSERT(format < kGrTexNoFormat);
    auto* data = new CIGrTexture2dData(0);
    // A render target's flags are exactly these: one level kept, never
    // reduced, no system image.
    data->flags = variant ? 0x10310u : 0x10110u;
    // A render target never gets a system image; SetImage only records its size and format.
    data->SetImage(nullptr, format, size, 1, 0, false, nullptr);
    return NewHandle(data, true);
}

HGrTexture GrTextureCreateTarget(ImgSize size, uint32_t alpha) {
    return GrTextureCreateTargetEx(size, alpha ? IMG_FORMAT_ARGB_8888 : IMG_FORMAT_XRGB_8888, 0);
}

// Only size and format change. The whole-change report makes the back ends fetch the new size.
void GrTextureSetTargetSize(HGrTexture texture, ImgSize size, uint32_t format) {
    CIGrTexture2dData* data = DataOf(GrTexViewFromHandle(texture));
    ASSERT((data->flags & kGrTexTarget) && format < kGrTexNoFormat);
    data->width = size.width;
    data->height = size.height;
    data->format = format;
    data->MarkChanged();
}

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value) {
    CIGrTexture2dData* data = Writable(texture);
    const float f[5] = {brightness, contrast, hue, saturation, value};
    if (CanStart(data, nullptr)) {
        ProcessAdjust(data, f);
        return;
    }
    auto* op = new GrTextureOp;
    op->kind = kOpAdjust;
    op->destination = data;
    memcpy(op->f, f, sizeof f);
    Enqueue(op);
}

void GrTextureBlt(HGrTexture destination, ImgPoint point, HGrTexture source, const int32_t rect[4],
                  uint32_t sourceLevel, uint32_t flags) {
    ASSERT(rect);
    CIGrTexture2dData* d = Writable(destination);
    CIGrTexture2dData* s = DataOf(GrTexViewFromHandle(source));
    if (s == d)
        s = nullptr;  // a blit within one texture waits only in its queue
    if (CanStart(d, s)) {
        ProcessBlt(d, s ? s : d, point.x, point.y, rect[0], rect[1], rect[2], rect[3], sourceLevel, flags);
        return;
    }
    auto* op = new GrTextureOp;
    op->kind = kOpBlt;
    op->destination = d;
    op->source = s;
    // Rectangle values are stored as unsigned and cast back when run, so -1 still means the source
    // edge.
    const uint32_t args[8] = {point.x, point.y, uint32_t(rect[0]), uint32_t(rect[1]), uint32_t(rect[2]),
                              uint32_t(rect[3]), sourceLevel, flags};
    memcpy(op->u, args, sizeof args);
    Enqueue(op);
}

void GrTextureBltFull(HGrTexture destination, ImgPoint point, HGrTexture source, uint32_t flags) {
    // Right and bottom of -1 take the whole source level.
    const int32_t whole[4] = {0, 0, -1, -1};
    GrTextureBlt(destination, point, source, whole, 0, flags);
}

void GrTextureRemoveLevel(HGrTexture texture, uint32_t markChanged) {
    CIGrTexture2dData* data = Writable(texture);
    if (CanStart(data, nullptr)) {
        ProcessRemoveLevel(data, markChanged);
        return;
    }
    auto* op = new GrTextureOp;
    op->kind = kOpRemoveLevel;
    op->destination = data;
    op->u[0] = markChanged;
    Enqueue(op);
}

void GrTextureUnpack(HGrTexture texture, uint32_t mode) {
    CIGrTexture2dData* data = Writable(texture);
    if (CanStart(data, nullptr)) {
        ProcessUnpack(data, mode);
        return;
    }
    auto* op = new GrTextureOp;
    op->kind = kOpUnpack;
    op->destination = data;
    op->u[0] = mode;
    Enqueue(op);
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, const float uv[2], uint32_t level) {
    ASSERT(uv);
    CIGrTexture2dData* data = DataOf(GrTexViewFromHandle(texture));
    // Reads need the finished image, so a dropped image is reloaded and pending work is forced.
    data->ReloadIfDropped();
    if (!CanRunNow(data, nullptr)) {
        data->FinishLoading();
        data->Flush();
    }
    // A texture without an image reads as opaque, 255.
    if (!data->image || !data->levelCount)
        return 255;
    // Too high a level clamps to the smallest one.
    level = std::min(level, data->levelCount - 1);
    return ImgSampleAlpha(data->image[level], ImgFormat(data->format), LevelSize({data->width, data->height}, level),
                          uv[0], uv[1]);
}

// Non-zero limits work to 60 units between resets; zero removes the limit.
void GrTextureSetWorkBudget(uint32_t limited) { State().limit = limited ? kWorkLimit : kUnlimited; }
uint32_t GrTextureGetWorkBudget() { return State().limit != kUnlimited ? 1 : 0; }

int GrTextureSaveToFile(HGrTexture texture, const wchar_t* path) {
    return GrTexViewFromHandle(texture)->data->SaveToFile(path);
}

static CIGrTexture2dData* Data2dFromId(uint32_t id) {
    GrTextureData* data = GrTexDataFromId(id);
    ASSERT(data->GetKind() == kGrTexKind2d);
    return static_cast<CIGrTexture2dData*>(data);
}

// Copies one level into back-end memory at the given format and pitch. A texture without an image
// supplies the placeholder, whose level size is 4 >> level clamped at 1.
void DdiTextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level) {
    ASSERT(bits && format < kGrTexNoFormat);
    CIGrTexture2dData* data = Data2dFromId(id);
    data->ReloadIfDropped();
    ASSERT(!(data->flags & kGrTexTarget));
    const uint8_t* source;
    ImgFormat sourceFormat;
    ImgSize size;
    if (data->image) {
        ASSERT(level < data->levelCount);
        source = data->image[level];
        sourceFormat = ImgFormat(data->format);
        size = LevelSize({data->width, data->height}, level);
    } else {
        source = kGrTexPlaceholderBlock;
        sourceFormat = IMG_FORMAT_DXT1;
        size = {std::max(4u >> level, 1u), std::max(4u >> level, 1u)};
    }
    uint8_t* destination = static_cast<uint8_t*>(bits);
    uint32_t kind = 0;
    ImgBltImage(&destination, nullptr, ImgFormat(format), &pitch, &source, nullptr, sourceFormat, nullptr, size, 1,
                0, &kind);
    // A conversion kind above 1 is noted as a slow path.
    if (kind > 1)
        GrPerfNoteSlowBlit("GrTex2d", "DdiTextureBlt()", sourceFormat, ImgFormat(format), 0);
}

void DdiTextureBltImage(uint32_t id, ImgBuffer destination, uint32_t format, ImgPoint point, ImgSize size,
                        ImgRect rect, uint32_t levels) {
    // Ignores ids that are no longer live and textures without an image.
    if (!GrIdIsLive(kGrIdTexture, id))
        return;
    CIGrTexture2dData* data = Data2dFromId(id);
    data->ReloadIfDropped();
    if (!data->image)
        return;
    GrImageBltRect(destination, nullptr, ImgFormat(format), point, size, data->image, nullptr,
                   ImgFormat(data->format), rect, {data->width, data->height}, levels, 0);
}

void GrTexResetWorkBudget() { State().work = 0; }

// Round-robin over pending loads: each polled source moves to the tail, and the pass stops at the
// first one polled too recently or after kBytesPerFrame bytes. At frame 25, a stamp of 18 gives 7,
// which is under 10, so the pass stops.
static void GrTexPollFileLoads() {
    Tex2dState& st = State();
    ++st.loaderFrame;
    uint32_t bytes = 0;
    while (GrTextureFileSource* s = st.pendingHead) {
        if (st.loaderFrame - s->pollStamp < kPollInterval)
            break;
        s->pollStamp = st.loaderFrame;
        PendingLoadRemove(s);
        PendingLoadAdd(s);  // to the tail
        if (!Load(s, false, &bytes)) {
            // A file that went away since its first load: the texture keeps
            // the placeholder that Load installed, and is not tried again.
            if (CIGrTexture2dData* t = s->target)
                t->fileSource = nullptr;
            s->target = nullptr;
            SourceDestroy(s);
        }
        if (bytes >= kBytesPerFrame)
            break;
    }
}

void GrTexFrameWork() {
    GrTexPollFileLoads();
    Tex2dState& st = State();
    // A texture whose queue could not be emptied moves behind the others;
    // the snapshot's references keep every texture alive while the queues
    // run into each other.
    std::vector<CIGrTexture2dData*> textures;
    for (CIGrTexture2dData* t = st.pendingOps.head; t; t = t->pendingNext) {
        t->AddRef();
        textures.push_back(t);
    }
    for (CIGrTexture2dData* t : textures) {
        // Skips textures that earlier queues in this pass already emptied.
        if (st.work < st.limit && t->onPending) {
            ProcessQueue(t, false);
            if (t->onPending) {
                PendingOpsRemove(t);
                PendingOpsAdd(t);
            }
        }
    }
    for (CIGrTexture2dData* t : textures)
        t->Release();
}

// Sends each dirty rectangle once and empties the list.
void GrTexFlushDirty() {
    Tex2dState& st = State();
    while (CIGrTexture2dData* t = st.dirty.head) {
        GrIdNotifyTextureChange(t->id, t->dirty);
        DirtyRemove(t);
    }
}

uint32_t GrTex2dLiveCount() { return State().live; }

uint32_t GrTextureNameBucketCount() { return HashBucketCount(&State().names); }

void GrTexHoldFileLoads(uint32_t hold) { State().holdFileLoads = hold; }

GrTextureView* IGrTextureCreateBlank(uint32_t format, ImgSize size, uint32_t flags) {
    ASSERT(format < kGrTexNoFormat && !(ImgFormatFlags(ImgFormat(format)) & IMG_FORMAT_FLAG_PALETTE));
    ASSERT(GrTexIsPowerOfTwo(size.width) && GrTexIsPowerOfTwo(size.height) && size.width >= 4 && size.height >= 4);
    auto* data = new CIGrTexture2dData(flags | kGrTexWritable);
    // Zero levels gives the full chain or one level by flags; there is no image until the first
    // write.
    data->SetImage(nullptr, format, size, 0, 0, false, nullptr);
    GrTextureView* view = GrTexViewCreate(data, false);
    view->AddRef();
    return view;
}

// Writes synchronously without queuing, so the texture must be loaded, and the rectangle must fit
// both the image and the destination.
void IGrTextureWriteRect(GrTextureData* texture, ImgPoint point, ImgBuffer image, uint32_t format,
                         ImgSize imageSize, ImgSize size, uint32_t levels) {
    ASSERT(texture && texture->GetKind() == kGrTexKind2d && image);
    auto* d = static_cast<CIGrTexture2dData*>(texture);
    ASSERT(!(d->flags & kGrTexTarget) && d->ready);
    ASSERT(size.width <= imageSize.width && size.height <= imageSize.height);
    ASSERT(point.x + size.width <= d->width && point.y + size.height <= d->height);
    const ImgSize dsize = {d->width, d->height};
    // A new buffer is zeroed whole, since the rectangle may cover only part of it, and it is then
    // reported as a whole change.
    const bool fresh = !d->image;
    if (fresh) {
        d->image = ImgAlloc(ImgFormat(d->format), dsize, d->levelCount);
        for (uint32_t level = 0; level < d->levelCount; ++level)
            memset(d->image[level], 0, size_t(ImgCalcLevelBytes(ImgFormat(d->format), dsize, level)));
    }
    const uint32_t n = std::min(d->levelCount, levels);
    GrImageBltRect(d->image, nullptr, ImgFormat(d->format), point, dsize, image, nullptr, ImgFormat(format),
                   {0, 0, size.width, size.height}, imageSize, n, 0);
    if (fresh)
        d->MarkChanged();
    else
        d->AddDirtyRect(point.x, point.y, point.x + size.width, point.y + size.height);
}
