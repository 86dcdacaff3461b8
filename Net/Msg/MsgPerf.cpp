#include "MsgPerf.h"
#include "EdError.h"
#include "OsLock.h"
#include "Time.h"

// Eight buckets of 512 ms each hold the running count at the start of
// their time, so a rate is the difference of two counts over their time
// apart. Counts only grow: a new bucket starts from the one before.
namespace {

struct CBucket {
    volatile uint32_t time;
    volatile int32_t count;
};

struct CMeter {
    volatile uint32_t current;
    CBucket buckets[8];
};

}  // namespace

static constexpr uint32_t kBucketMs = 512;
static constexpr uint32_t kWindowMs = 4097;

static CMeter s_meters[2];
static OsLock s_lock;
static const bool s_initialized = [] {
    OsLockInit(&s_lock);
    return true;
}();

static uint32_t Now() {
    return TimeGetMs() & ~(kBucketMs - 1);
}

uint32_t MsgPerfAdd(uint32_t meter, uint32_t bytes) {
    ASSERT(meter < 2);
    CMeter& m = s_meters[meter];
    uint32_t t = Now();
    if (m.buckets[m.current].time != t) {
        OsLockEnter(&s_lock);
        uint32_t next = (m.current + 1) % 8;
        if (m.buckets[m.current].time != t && m.buckets[next].time != t) {
            OsInterlockedExchange(&m.buckets[next].count, m.buckets[m.current].count);
            m.buckets[next].time = t;
            m.current = next;
        }
        OsLockLeave(&s_lock);
    }
    return uint32_t(OsInterlockedAdd(&m.buckets[m.current].count, int32_t(bytes)));
}

uint32_t MsgPerfRate(uint32_t meter) {
    ASSERT(meter < 2);
    const CMeter& m = s_meters[meter];
    uint32_t t = Now();
    OsLockEnter(&s_lock);
    uint32_t rate = 0;
    for (uint32_t k = 1; k < 8; ++k) {
        const CBucket& b = m.buckets[(m.current + k) % 8];
        if (t - b.time < kWindowMs) {
            if (b.time != t)
                rate = uint32_t(uint64_t(uint32_t(m.buckets[m.current].count - b.count)) * 1000 / (t - b.time));
            break;
        }
    }
    OsLockLeave(&s_lock);
    return rate;
}
