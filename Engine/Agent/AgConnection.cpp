#include "AgConnection.h"
#include "EdError.h"
#include "Mem.h"
#include "Prop.h"

// The agent context: what the agent module keeps per event context.
struct AgContext {
    CMsgConn* gameConnection;
};

static void AgContextDestroy(void* object) {
    MemFree(object);
}

static const bool s_registered = [] {
    PropRegisterDestroy(kPropSlotAgents, AgContextDestroy);
    return true;
}();

static AgContext* AgCurrentContext(bool create) {
    auto* context = static_cast<AgContext*>(PropGet(kPropSlotAgents));
    if (!context && create) {
        context = static_cast<AgContext*>(MEM_ALLOC(sizeof(AgContext), kMemZero));
        PropSet(kPropSlotAgents, context);
    }
    return context;
}

void AgSetGameConnection(CMsgConn* connection) {
    (void)s_registered;
    // Taking a connection back needs no context of its own.
    AgContext* context = AgCurrentContext(connection != nullptr);
    if (context)
        context->gameConnection = connection;
}

CMsgConn* AgGetGameConnection() {
    AgContext* context = AgCurrentContext(false);
    return context ? context->gameConnection : nullptr;
}
