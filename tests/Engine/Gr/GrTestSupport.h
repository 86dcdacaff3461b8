#pragma once
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrId.h"
#include "GrTransform.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <vector>

namespace GrTest {

// An id object of any type, made and destroyed by the test.
class CObject : public CIGrIdObject {
public:
    explicit CObject(uint32_t type) { GrIdRegister(this, type); }
};

inline CObject* Make(uint32_t type) {
    auto* object = new CObject(type);
    object->AddRef();
    return object;
}

// Null-back-end devices that the test closes at its end.
struct Devices {
    std::vector<HGrDevice> handles;
    HGrDevice Add(HGrDevice copy = nullptr) {
        HGrDevice device = GrDeviceCreate(2, 0, copy);
        EXPECT_NE(nullptr, device);
        handles.push_back(device);
        return device;
    }
    ~Devices() {
        for (size_t i = handles.size(); i-- > 0;)
            HandleClose(handles[i]);
    }
};

// The transform slots are process state: a test that moves them starts
// and ends with depth 0 and an identity on every slot.
inline void ResetTransformSlots() {
    for (uint32_t slot = 0; slot < kGrTransformSlotCount; ++slot) {
        if (uint32_t depth = GrTransformGetDepth(slot))
            GrTransformPop(slot, depth);
        GrTransformIdentity(slot);
    }
}

// Death tests see the log line on stderr, ahead of the assertion's report.
inline void LogToStderr(int, const wchar_t* text) {
    fprintf(stderr, "%ls", text);
    fflush(stderr);
}

}  // namespace GrTest
