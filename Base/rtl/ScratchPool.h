#pragma once
#include <atomic>
#include <cstdint>

// A few sets of working storage (T's) shared by every thread that runs one
// kind of call, so that a call finds storage an earlier one has already
// faulted in without one call waiting for another. Not a thread_local
// object: with this runtime the destructors of thread-local objects can run
// after the thread's storage is gone. A call takes a set out of a slot and
// gives it back when done; with more threads at once than slots, the extra
// sets are made and freed per call. Sets left in the slots are freed at
// process exit. Contents are not kept: a caller sets whatever it reads.
template <class T, int kSlots = 4>
class CScratchPool {
public:
    CScratchPool() = default;
    CScratchPool(const CScratchPool&) = delete;
    CScratchPool& operator=(const CScratchPool&) = delete;
    ~CScratchPool() {
        for (std::atomic<T*>& slot : m_slots)
            delete slot.exchange(nullptr);
    }
    // Never null; the caller alone uses the set until it gives it back.
    T* Take() {
        for (std::atomic<T*>& slot : m_slots)
            if (T* s = slot.exchange(nullptr, std::memory_order_acquire))
                return s;
        return new T;
    }
    void Give(T* s) {
        for (std::atomic<T*>& slot : m_slots) {
            T* empty = nullptr;
            if (slot.compare_exchange_strong(empty, s, std::memory_order_release))
                return;
        }
        delete s;
    }

    // Frees the sets the slots hold now; a set out on a call comes back to
    // a slot as usual when its call ends.
    void Clear() {
        for (std::atomic<T*>& slot : m_slots)
            delete slot.exchange(nullptr, std::memory_order_acquire);
    }
    // The sum of measure(set) over the sets the slots hold now. A call that
    // starts meanwhile finds the slots empty and makes a set of its own.
    template <class Measure>
    uint64_t SumIdle(Measure&& measure) {
        T* held[kSlots];
        int n = 0;
        uint64_t sum = 0;
        for (std::atomic<T*>& slot : m_slots) {
            if (T* s = slot.exchange(nullptr, std::memory_order_acquire)) {
                sum += measure(*s);
                held[n++] = s;
            }
        }
        for (int i = 0; i < n; ++i)
            Give(held[i]);
        return sum;
    }

private:
    std::atomic<T*> m_slots[kSlots] = {};
};

// Takes a set for one scope and gives it back at its end.
template <class T, int kSlots>
class CScratchLease {
public:
    explicit CScratchLease(CScratchPool<T, kSlots>* pool) : m_pool(pool), m_set(pool->Take()) {}
    ~CScratchLease() { m_pool->Give(m_set); }
    CScratchLease(const CScratchLease&) = delete;
    CScratchLease& operator=(const CScratchLease&) = delete;
    T* operator->() const { return m_set; }
    T& operator*() const { return *m_set; }

private:
    CScratchPool<T, kSlots>* m_pool;
    T* m_set;
};
