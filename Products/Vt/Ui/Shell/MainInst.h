#pragma once
#include <cstdint>

// Whether this copy is the registered install, a copy that hands over to
// it, or one that reinstalls or uninstalls. Main thread, once, after the
// install layer has its texts and before the download layer starts.
// 0: stop this process; 1: go on.
uint32_t MainInstCheckLocation();
// 1 when the running copy is the registered install (or has the archive
// beside it); the download layer is asked to install when it is 0.
uint32_t MainInstIsRegisteredCopy();
