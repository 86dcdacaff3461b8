/*
 * Puts disk files, archives and archive entries behind reference-counted handles. A FileHandleRec
 * holds either a disk file or an archive; an entry is an archive plus a nonzero id. A name that
 * FileNameToIdStream maps to an id opens an entry of the default archive s_default, while any
 * other path is made absolute and opened on disk. FileReadAll lends buffers, counted in lent, and
 * each must go back through FileFreeData before the handle is released. The default archive is set
 * with FileArchiveSetDefault, never from inside an event handler.
 */
#include "File.h"
#include "EdError.h"
#include "ExeFile.h"
#include "ExeFileArchive.h"
#include "ExeTime.h"
#include "OsPath.h"

namespace File {

constexpr uint32_t kMaxPath = 260;

}  // namespace File

// The object behind an HFile or HArchive: exactly one of the two files.
class FileHandleRec : public CRefObject {
public:
    // Closes the entry, then drops the archive reference taken when it was opened. It clears
    // s_default if that pointed here.
    ~FileHandleRec() override;

    ExeArchiveFile* archive = nullptr;  // an HArchive, or the archive of an entry
    ExeDiskFile* disk = nullptr;
    uint32_t id = 0;                    // 0 for a disk file and for an HArchive
    // The entry's stream, at most 255.
    uint32_t stream = 0;
    // The access asked for. For an HArchive, these are the access rights that its entries may ask
    // for.
    uint32_t flags = 0;
    uintptr_t token = 0;                // the entry's hold on its stream record
    uint32_t lent = 0;                  // buffers from FileReadAll not yet freed
};

// Set at start-up, cleared at exit; read by every id-name operation.
static FileHandleRec* s_default;

FileHandleRec::~FileHandleRec() {
    ASSERT(!lent);  // every buffer is freed before the handle is closed
    if (s_default == this) {
        ASSERT(!ExeThreadGetSlots());
        s_default = nullptr;
    }
    if (archive && id)
        ExeFileArchiveCloseEntry(archive, id, stream, &token);
    if (archive)
        ExeFileArchiveRelease(archive);
    if (disk)
        ExeFileRelease(disk);
}

// Asserts that exactly one of archive and disk is set.
static FileHandleRec* Get(HHandle handle) {
    auto* object = static_cast<FileHandleRec*>(HandleGetObject(handle, kFileAccess));
    ASSERT(object);
    ASSERT(!object->archive != !object->disk);
    return object;
}

// A null handle means the default archive. The object must be an archive itself, not an entry (id
// zero).
static FileHandleRec* GetArchive(HArchive handle) {
    FileHandleRec* object = handle ? Get(handle) : s_default;
    ASSERT(object && object->archive && !object->id);
    return object;
}

static void SetError(uint32_t* error, uint32_t value) {
    if (error)
        *error = value;
}

HFile FileOpenArchiveId(HArchive archive, uint32_t id, uint32_t stream, uint32_t flags, uint32_t* error) {
    ASSERT(id && stream <= 255);
    // s_default is read here rather than through GetArchive, because GetArchive asserts that an
    // object exists; this way a missing default returns kFileErrorNoPath instead.
    FileHandleRec* owner = archive ? GetArchive(archive) : s_default;
    if (!owner) {
        SetError(error, kFileErrorNoPath);
        return nullptr;
    }
    // The entry may ask for only the read and write access that its archive has.
    ASSERT(!((flags & (kFileRead | kFileWrite)) & ~owner->flags));
    uintptr_t token = 0;
    if (!ExeFileArchiveOpenEntry(owner->archive, id, stream, flags, &token)) {
        SetError(error, kFileErrorNoEntry);
        return nullptr;
    }
    auto* object = new FileHandleRec;
    ExeArchiveFile* file = owner->archive;
    // Each entry holds its own reference on the archive, released in the destructor.
    ExeFileArchiveAddRef(file);
    object->archive = file;
    object->id = id;
    object->stream = stream;
    object->flags = flags;
    object->token = token;
    SetError(error, 0);
    return HandleCreate(object, "HFile", kFileAccess, nullptr, nullptr);
}

HFile FileOpenId(uint32_t id, uint32_t flags, uint32_t* error) {
    return FileOpenArchiveId(nullptr, id, 0, flags, error);
}

// The absolute form of an ordinary path, or false with error 3.
static bool FullPath(const wchar_t* path, wchar_t* out, uint32_t* error) {
    if (!PathGetFullPath(out, path, File::kMaxPath)) {
        SetError(error, kFileErrorBadPath);
        return false;
    }
    return true;
}

HFile FileOpen(const wchar_t* path, uint32_t flags, uint32_t* error) {
    if (!path || !*path) {
        SetError(error, kFileErrorNoPath);
        return nullptr;
    }
    uint32_t stream = 0;
    // A name that maps to an id opens an entry of the default archive, with its stream.
    if (uint32_t id = FileNameToIdStream(path, &stream))
        return FileOpenArchiveId(nullptr, id, stream, flags, error);
    wchar_t full[File::kMaxPath];
    if (!FullPath(path, full, error))
        return nullptr;
    uint32_t status = 0;
    ExeDiskFile* disk = ExeFileOpen(full, flags, &status);
    // The status goes to error on success as well as on failure.
    SetError(error, status);
    if (!disk)
        return nullptr;
    auto* object = new FileHandleRec;
    object->disk = disk;
    object->flags = flags;
    return HandleCreate(object, "HFile", kFileAccess, nullptr, nullptr);
}

// The caller's FileProgressProc travels through the user pointer.
static void ProgressTrampoline(void* user, uint32_t step, uint32_t total) {
    reinterpret_cast<FileProgressProc>(user)(step, total);
}

HArchive FileArchiveOpen(const wchar_t* path, uint32_t flags, uint32_t* error, FileProgressProc progress) {
    ASSERT(!FileNameToId(path));
    if (!path || !*path) {
        SetError(error, kFileErrorNoPath);
        return nullptr;
    }
    wchar_t full[File::kMaxPath];
    if (!FullPath(path, full, error))
        return nullptr;
    uint32_t status = 0;
    ExeArchiveFile* archive = ExeFileArchiveOpen(full, flags, &status, progress ? ProgressTrampoline : nullptr,
                                                 reinterpret_cast<void*>(progress));
    SetError(error, status);
    if (!archive)
        return nullptr;
    auto* object = new FileHandleRec;
    object->archive = archive;
    // An archive that could be opened only for reading lends no write access.
    object->flags = (flags & ~kFileWrite) | kFileRead | (ExeFileArchiveIsWritable(archive) ? uint32_t(kFileWrite) : 0u);
    return HandleCreate(object, "HArchive", kFileAccess, nullptr, nullptr);
}

void FileArchiveSetDefault(HArchive archive) {
    ASSERT(!ExeThreadGetSlots());  // never from inside an event handler
    // Stores the record without taking a reference; the destructor clears it.
    s_default = GetArchive(archive);
}

bool FileArchiveHasDefault() { return s_default != nullptr; }

bool FileArchiveCanWrite(HArchive archive) {
    FileHandleRec* owner = archive ? GetArchive(archive) : s_default;
    return owner && (owner->flags & kFileWrite);
}


bool FileIsReady(HFile file) {
    FileHandleRec* o = Get(file);
    ASSERT(o->flags & kFileRead);
    return o->disk ? ExeFileIsReady(o->disk) : ExeFileArchiveIsReady(o->archive, o->id, o->stream);
}

// Each call adds one to lent, to be matched by one FileFreeData.
const void* FileReadAll(HFile file, uint32_t* size) {
    ASSERT(size);
    FileHandleRec* o = Get(file);
    // Reading needs a disk file or an entry; an archive handle itself cannot be read.
    ASSERT((o->flags & kFileRead) && (o->disk || o->id));
    const void* bytes = o->disk ? ExeFileGetData(o->disk, size) : ExeFileArchiveGetData(o->archive, o->id, o->stream, size);
    ++o->lent;
    return bytes;
}

const wchar_t* FileReadText(HFile file, uint32_t* length) {
    ASSERT(length);
    uint32_t size = 0;
    const void* bytes = FileReadAll(file, &size);
    return ExeFileToWideText(bytes, size, length);
}

void FileFreeData(HFile file, const void* bytes) {
    FileHandleRec* o = Get(file);
    ASSERT((o->flags & kFileRead) && o->lent && bytes);
    --o->lent;
    ExeFileFreeData(bytes);
}

void FileWrite(HFile file, const void* bytes, uint32_t size) {
    FileHandleRec* o = Get(file);
    ASSERT(o->flags & kFileWrite);
    // The kFileExact flag is passed on as a bool.
    if (o->disk)
        ExeFileWrite(o->disk, bytes, size, (o->flags & kFileExact) != 0);
    else {
        ASSERT(o->id);
        ExeFileArchiveWrite(o->archive, o->id, o->stream, bytes, size, 0, &o->token);
    }
}

uint32_t FileWaitWrites(HFile file) {
    FileHandleRec* o = Get(file);
    ASSERT(o->flags & kFileWrite);
    // Waits on the disk file's object or on the archive's object.
    return ExeFileWaitWrites(o->disk ? ExeFileObjectOf(o->disk) : ExeFileArchiveObjectOf(o->archive));
}

ExeFileObject* FileGetExeFile(HHandle handle) {
    FileHandleRec* o = Get(handle);
    return o->disk ? ExeFileObjectOf(o->disk) : ExeFileArchiveObjectOf(o->archive);
}

ExeArchiveFile* FileArchiveGetExe(HArchive archive) { return GetArchive(archive)->archive; }

uint64_t FileGetTime(HHandle handle) {
    return ExeFileGetTime(FileGetExeFile(handle));
}

bool FileArchiveIsWritable(HArchive archive) {
    FileHandleRec* owner = archive ? GetArchive(archive) : s_default;
    return owner && (owner->flags & kFileWrite);
}

bool FileExistsId(HArchive archive, uint32_t id, uint32_t stream) {
    ASSERT(id && stream <= 255);
    return ExeFileArchiveExists(GetArchive(archive)->archive, id, stream);
}

bool FileExistsName(HArchive archive, const wchar_t* name) {
    uint32_t stream = 0;
    uint32_t id = FileNameToIdStream(name, &stream);
    ASSERT(id);
    return FileExistsId(archive, id, stream);
}

bool FileDeleteId(HArchive archive, uint32_t id) {
    ASSERT(id);
    return ExeFileArchiveDelete(GetArchive(archive)->archive, id);
}

bool FileDelete(const wchar_t* path, uint32_t* error) {
    if (!path || !*path) {
        SetError(error, kFileErrorNoPath);
        return false;
    }
    // An id name deletes from the default archive; failing to delete it sets kFileErrorNoEntry.
    if (uint32_t id = FileNameToId(path)) {
        if (!s_default) {
            SetError(error, kFileErrorNoPath);
            return false;
        }
        bool deleted = ExeFileArchiveDelete(s_default->archive, id);
        SetError(error, deleted ? 0u : uint32_t(kFileErrorNoEntry));
        return deleted;
    }
    wchar_t full[File::kMaxPath];
    if (!FullPath(path, full, error))
        return false;
    uint32_t status = 0;
    bool deleted = ExeFileDelete(full, &status);
    SetError(error, status);
    return deleted;
}

bool FileGetIdRange(HArchive archive, uint32_t id, uint32_t* lowest, uint32_t* highest) {
    return ExeFileArchiveGetIdRange(GetArchive(archive)->archive, id, lowest, highest);
}

void FileArchiveSetAutoCommit(HArchive archive, bool on) {
    ExeFileArchiveSetAutoCommit(GetArchive(archive)->archive, on);
}

void FileArchiveSetFlag(HArchive archive, uint32_t value) {
    // kFileArchiveCheck is the only value accepted, and it requests a check of the archive.
    ASSERT(value == kFileArchiveCheck);  // the only state value there is
    ExeFileArchiveRequestCheck(GetArchive(archive)->archive);
}
