#pragma once
#include "ExeBackEnd.h"
#include <cstdint>

// The system fails no write of an open file on demand: while a test holds
// this, the back end's writes go to an offset no file can have, so that the
// system itself refuses them after the open has succeeded.
class FailingWrites {
public:
    FailingWrites() : m_ops(const_cast<ExeBackEndOps*>(ExeIoGetBackEndOps())), m_real(m_ops->fileWrite) {
        s_real = m_real;
        m_ops->fileWrite = Write;
    }
    ~FailingWrites() { m_ops->fileWrite = m_real; }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    using WriteProc = decltype(ExeBackEndOps::fileWrite);
    static uint32_t Write(W9xFileObject* file, const void* buffer, uint32_t, uint32_t, uint32_t length,
                          uint32_t flags, uint32_t user) {
        return s_real(file, buffer, 0xfffffff0u, 0xffffffffu, length, flags, user);
    }
    static inline WriteProc s_real = nullptr;
    ExeBackEndOps* m_ops;
    WriteProc m_real;
};
