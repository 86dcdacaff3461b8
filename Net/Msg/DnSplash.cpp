#include "DnLocal.h"
#include "ConstManifest.h"
#include "EdError.h"
#include "EvtApi.h"
#include "ExeTime.h"
#include "FcApi.h"
#include "File.h"
#include "InFolder.h"
#include "InInstall.h"
#include "Log.h"
#include "OsPath.h"
#include "OsThread.h"
#include "Path.h"
#include "Prop.h"
#include "Str.h"

// The start-up download: wait for a file server, update the executable
// when the server has a newer one, import the discs when asked, and fetch
// the start-up list before the game's interface starts.

enum : uint32_t {
    kWaitIds = 0,
    kFetchExecutable = 1,
    kExecutableFetched = 2,
    kImportDiscs = 3,
    kFetchStartList = 4,
    kDone = 5,
    kFailed = 6,
};

static DnSplashWindow* s_window;

void DnCloseSplash() {
    delete s_window;
    s_window = nullptr;
}

// Whether the program's folder can take the new executable: a file beside
// the program (".tmp", else ".000") is made and removed again. It keeps the
// folder's own security: nobody else may get to replace what runs next.
static bool FolderWritable() {
    wchar_t program[kPathMax], probe[kPathMax];
    PathGetProgramDir(program, kPathMax);
    wchar_t name[32];
    StrPrintfW(name, 32, L"%s.exe", PathGetProductAbbrev());
    PathJoin(program, program, name, kPathMax);
    for (const wchar_t* extension : {L".tmp", L".000"}) {
        PathSetExtension(probe, program, extension, kPathMax);
        uint32_t error = 0;
        HFile file = FileOpen(probe, kFileWrite, &error);
        if (file) {
            HandleClose(file);
            FileDelete(probe, nullptr);
            return true;
        }
        if (error == 4)
            return InRequireAdmin() != 0;
    }
    return true;  // not a matter of rights: the launcher reports its own failure
}

// Polls a batch: 3 done, 4 no server, else still going. A batch that the
// client finished just now answers again once the file client says so.
static uint32_t PollBatch(uint32_t batch) {
    FcPumpArchive();
    uint32_t state = FcGetState(batch);
    FcProgress progress;
    if (state < 3 && FcGetProgress(&progress) >= 3)
        state = FcGetState(batch);
    return state;
}

uint32_t DnRun(uint32_t installMode, uint32_t imageFlag, uint32_t updateFlag, uint32_t patchArgument,
               uint32_t hostFlags) {
    ASSERT(DnInEventContext() && PropIsInteractive());
    if (!DnIsEnabled())
        return 1;
    // Fetched files reach their working forms through the bloat dispatch.
    static const FcBloatProcs kBloat = {DnBloatGetStoreKind, DnBloatFile};
    FcSetBloat(&kBloat);
    FcInit(DnArchiveGet(), hostFlags);
    DnSetMode(0);
    return DnSplashRun(installMode, imageFlag, updateFlag, patchArgument);
}

// The bar follows each request from its start: before it, with nothing
// created and nothing released, the figure would read as complete and
// stay there.
static uint32_t SplashRun(uint32_t installMode, uint32_t imageFlag, uint32_t updateFlag, uint32_t patchArgument);

uint32_t DnSplashRun(uint32_t installMode, uint32_t imageFlag, uint32_t updateFlag, uint32_t patchArgument) {
    if (installMode && !InRequireAdmin())
        return 0;
    uint32_t result = SplashRun(installMode, imageFlag, updateFlag, patchArgument);
    DnTrackEnd();
    return result;
}

static uint32_t SplashRun(uint32_t installMode, uint32_t imageFlag, uint32_t updateFlag, uint32_t patchArgument) {
    wchar_t folder[kPathMax];
    InFolderDefault(kPathMax, folder);
    uint32_t state = kWaitIds, batch = 0, answer = 0, executableId = 0;
    for (;; OsSleep(10)) {
        switch (state) {
        case kWaitIds: {
            FcPumpArchive();
            answer = FcGetExecutableId(&executableId);
            FcProgress progress;
            if (answer < 3 && FcGetProgress(&progress) > 2)
                FcGetExecutableId(&executableId);
            if (answer == 4) {
                state = kFailed;
            } else if (answer == 3) {
                // Only ever forward: a server with an older executable is
                // no reason to replace this one.
                bool newer = executableId > ConstManifestExecutableId();
                if (executableId < ConstManifestExecutableId())
                    LogPrintfA(2, "DnSplashRun(): the server's executable %#x is older than this one", executableId);
                if (newer && !FolderWritable())
                    return 0;
                state = installMode || newer ? kFetchExecutable : kImportDiscs;
            }
            break;
        }
        case kFetchExecutable:
            if (!batch) {
                DnTrackBegin(0, 0);
                batch = FcRequestExecutable();
            }
            answer = PollBatch(batch);
            if (answer >= 3) {
                state = answer == 4 ? kFailed : kExecutableFetched;
                batch = 0;
            }
            break;
        case kImportDiscs:
            if (updateFlag) {
                DnCloseSplash();
                if (!DnArchiveImportDiscs())
                    return 0;
            }
            state = kFetchStartList;
            break;
        case kFetchStartList:
            if (!batch) {
                uint32_t count = 0;
                const uint32_t* ids = ConstManifestGet(0, &count);
                DnTrackBegin(0, 0);
                batch = FcRequestFiles(ids, count, imageFlag ? 0x42 : 2);
            }
            answer = PollBatch(batch);
            if (answer >= 3) {
                state = answer == 4 ? kFailed : kDone;
                batch = 0;
            }
            break;
        }
        if (!s_window)
            s_window = installMode ? DnInstallerWindowCreate(folder) : DnProgressWindowCreate();
        Dn::CPoll poll = {};
        DnPoll(&poll.key, &poll.percent, &poll.units, &poll.phase, &poll.bytes, &poll.rate, &poll.remaining);
        if (!s_window->Update(answer, poll, ExeTimeGetMs())) {
            DnCloseSplash();
            return 0;
        }
        if (state == kExecutableFetched && s_window->Ready()) {
            const wchar_t* target = installMode && s_window->Folder() ? s_window->Folder() : folder;
            uint32_t written = DnWriteExecutable(executableId, target, installMode, patchArgument);
            if (written || !installMode)
                return 0;  // the launcher or the installer starts the new copy
            s_window->ShowInstallFailure();
            state = kFailed;
        }
        if (state == kDone) {
            s_window->RedrawIfDirty();
            return imageFlag ? 0 : 1;  // an image run only downloads
        }
        OsWindowPumpMessages(0);
    }
}
