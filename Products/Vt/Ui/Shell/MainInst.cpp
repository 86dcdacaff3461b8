#include "MainInst.h"
#include "MainCliLocal.h"
#include "EdError.h"
#include "OsStr.h"
#include "Param.h"
#include "Path.h"
#include "OsPath.h"
#include "Str.h"

// 1 when this copy is the registered install; 0 after the user chose to
// reinstall to the registered location. Main thread only.
static uint32_t s_registeredCopy;


uint32_t MainInstIsRegisteredCopy() { return s_registeredCopy; }

void MainInstReset() { s_registeredCopy = 0; }

// The archive that every run of an install keeps beside its executable.
static bool ArchiveBeside(const MainCliServices* s, const wchar_t* executable) {
    wchar_t folder[kPathMax], archive[kPathMax];
    PathGetDirectory(folder, executable, kPathMax);
    PathJoin(archive, folder, PathGetProductAbbrev(), kPathMax);
    PathSetExtension(folder, archive, L".dat", kPathMax);
    return s->fileExists(folder);
}

uint32_t MainInstCheckLocation() {
    const MainCliServices* s = MainCliGetServices();
    wchar_t registered[kPathMax];
    s->inGetInstallPath(kPathMax, registered);
    if (!registered[0])
        return 1;
    uint32_t uninstall = ParamGetFlag(kParamUninstall);
    // Anything but an executable (a debugger's host, a renamed copy) is
    // left alone: the download layer installs it.
    wchar_t executable[kPathMax];
    s->getProgramPath(executable, kPathMax);
    if (StrCompareNoCaseW(PathGetExtension(executable), L".exe") != 0)
        return 1;
    if (!uninstall) {
        if (StrCompareNoCaseW(executable, registered) == 0 || ArchiveBeside(s, executable)) {
            s_registeredCopy = 1;
            return 1;
        }
    }
    // The install layer has asked for an elevated start or shown its error.
    if (!s->inRequireAdmin())
        return 0;
    char folder[kPathMax * 2];
    OsWideToAnsi(folder, registered, sizeof folder);
    switch (s->dnInstallDialog(folder, uninstall, 0)) {
    case 0:
        // Hand over to the registered copy; with none there, this one goes on.
        if (!s->fileExists(registered))
            return 1;
        s->osPatchStart(nullptr, 0, registered, false);
        return 0;
    case 1:
        s_registeredCopy = 0;
        return 1;
    case 2:
        s->inUninstall();
        return 0;
    case 3:
        return 0;
    }
    ASSERT(!"MainInstCheckLocation(): the prompt answered no choice of its four");
    return 0;
}
