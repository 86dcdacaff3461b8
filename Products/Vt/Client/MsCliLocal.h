#pragma once
#include "Hash.h"
#include "MsnConfig.h"

namespace MsCli {

struct CSetting {
    HashLink link;  // keyed by StrHashA of the name
    int32_t value;
    char name[kMsnConfigNameMax];
};

// The event context's map and mission client record (property slot 17).
struct CContext {
    Hash<CSetting> settings;

    CContext();
    ~CContext();
    CContext(const CContext&) = delete;
    CContext& operator=(const CContext&) = delete;
};

}  // namespace MsCli
