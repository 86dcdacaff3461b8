#pragma once
// What the download modules share, and the seams that tests use in place
// of the system (sleeping, modal windows, the archive's place, the discs).
#include "DnApi.h"
#include "DnDlg.h"
#include <cstdint>

// The download windows: 512 by 360, titled with the product name, on the
// striped background.
enum : int32_t { kDnWindowWidth = 512, kDnWindowHeight = 360 };
void DnWindowInit(DnDlg* dialog);  // stripes first
// The logo centred in (28, 50, 488, 186).
DnCtl* DnLogoCtl();

struct DnHooks {
    void (*sleep)(uint32_t ms);             // null: OsSleep
    void (*errorShow)(const char* text);    // null: the modal window
    const wchar_t* archivePath;             // null: the program's folder
    const wchar_t* sourceFolder;            // null: the installation's "CD" value
    // The disc prompt: 1 to retry, 0 to cancel; null: the window's button.
    uint32_t (*promptDisc)(uint32_t disc);
};
DnHooks* DnGetHooks();

// The archive open's progress (also called by tests).
void DnArchiveProgress(uint32_t step, uint32_t total);
bool DnArchiveRepairShown();

using DnBloatProc = bool (*)(uint32_t fileId, uint32_t size, const void* data, Array<uint8_t>* form, void** slot);
// Replaces the bloat of a kind (tests); null restores the built-in one.
void DnBloatSetProc(uint32_t kind, DnBloatProc proc);

// ---- Self-update ----

// An RSA public key: the modulus little-endian.
struct DnPublicKey {
    const uint8_t* modulus;
    uint32_t modulusSize;
    uint32_t exponent;
};
// The key that signs updates: the publisher's, or the one a test names
// (null restores the publisher's).
void DnUpdateSetKey(const DnPublicKey* key);
// True when the executable's trailer holds a valid signature by the key;
// imageSize receives the size without the trailer.
bool DnVerifyExecutable(const void* data, uint32_t size, uint32_t* imageSize);
// Reads the executable's file id from the archive, checks it and hands it
// to the self-patch launcher (or, installing, to the installer) as
// folder + "Vt.exe". A refused file shows the error window; returns 0.
uint32_t DnWriteExecutable(uint32_t fileId, const wchar_t* folder, uint32_t installMode, uint32_t patchArgument);

// What the self-patch launcher and the installer do with a checked
// executable (tests); null: OsPatchStart and InInstallExecutable.
using DnLaunchProc = uint32_t (*)(const void* data, uint32_t size, const wchar_t* target, uint32_t install,
                                  uint32_t patchArgument);
void DnUpdateSetLaunchProc(DnLaunchProc proc);

// ---- Progress tracking ----

namespace Dn {
// The file client's eight progress counters, in its order.
struct CProgress {
    uint32_t currentBytes;  // of the file now arriving, 0 if none
    uint32_t currentSize;   // that file's stored size
    uint32_t done;
    uint32_t doneWithoutDownload;
    uint32_t released;
    uint32_t created;
    uint32_t totalBytes;    // received since start
    uint32_t waiting;       // 1 while the server's ids or a batch's ids are unresolved
};
static_assert(sizeof(CProgress) == 32);

enum : uint32_t { kTrackFrozen = 1, kTrackNoLowPriority = 2 };

struct CSample {
    uint32_t bytes;
    uint32_t time;
};

struct CTracker {
    uint32_t flags;
    CProgress baseline;
    // Bar estimator.
    uint32_t lastReleased;
    uint32_t lastTime;
    uint32_t skipped;
    uint64_t accounted;  // bytes already turned into units
    uint32_t units;      // 0..4096
    // Byte rate.
    CSample samples[8];
    uint32_t current;
    uint32_t write;
    uint32_t sampleCount;
    uint32_t lastCommitMs;
};

struct CPoll {
    uint32_t key;
    uint32_t percent;
    uint32_t units;
    uint32_t phase;  // 0 connecting, 2 downloading, 3 decompressing, 4 loading / done, 5 failed
    uint32_t bytes;
    uint32_t rate;   // bytes per second
    int32_t remaining;  // files, -1 when unknown
};
}  // namespace Dn

void DnTrackReset(Dn::CTracker* tracker, uint32_t flags, const Dn::CProgress& baseline, uint32_t now);
uint32_t DnTrackUnits(Dn::CTracker* tracker, const Dn::CProgress& progress, uint32_t now);
uint32_t DnTrackRate(Dn::CTracker* tracker, uint32_t bytes, uint32_t now);
// One poll in file-client state 0..4; the change key moves whenever what
// a screen shows would.
void DnTrackPoll(Dn::CTracker* tracker, uint32_t state, const Dn::CProgress& progress, uint32_t now, Dn::CPoll* out);

// The splash's status line for a phase, and its file-count line.
void DnSplashStatusText(uint32_t phase, uint32_t bytes, uint32_t rate, char* out, uint32_t capacity);
void DnSplashFilesText(int32_t remaining, char* out, uint32_t capacity);

// ---- The splash's windows ----

// A splash window: the dialog's operations and three of its own.
class DnSplashWindow : public DnDlg {
public:
    DnSplashWindow() : DnDlg("Veltrane", kDnWindowWidth, kDnWindowHeight, 1) {}
    // state: the file client's state of the current batch (4: no server);
    // poll: the download system's figure. 0 when the window was closed or
    // cancelled.
    virtual uint32_t Update(uint32_t state, const Dn::CPoll& poll, uint32_t now) = 0;
    virtual bool Ready() const = 0;
    // Installer windows only: the folder chosen, and the page of a failed
    // install.
    virtual const wchar_t* Folder() const { return nullptr; }
    virtual void ShowInstallFailure() {}
    bool closed = false;
};
DnSplashWindow* DnProgressWindowCreate();
DnSplashWindow* DnInstallerWindowCreate(const wchar_t* folder);

// The install-location dialog's window, before it runs (tests drive it).
DnDlg* DnInstallDialogCreate(const char* folder, uint32_t flagA, uint32_t flagB);
// Runs it modally: 0 run (or patch), 1 reinstall, 2 uninstall, 3 closed.
uint32_t DnInstallDialogRun(DnDlg* dialog);

bool DnInEventContext();
// The splash run of DnRun.
uint32_t DnSplashRun(uint32_t installMode, uint32_t imageFlag, uint32_t updateFlag, uint32_t patchArgument);

// For tests: the tracked records of a list (0 A, 1 B) and their batches.
uint32_t DnTrackedCount(uint32_t list);
uint32_t DnTrackedBatch(uint32_t list, uint32_t index);
uint32_t DnTrackedIds(uint32_t list, uint32_t index);
