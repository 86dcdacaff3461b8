/*
 * Receive routines for fifteen tournament, observer-match and match-list messages. Each returns 1
 * at once, the value the other receive routines return, and reads neither the record nor the user
 * pointer, so whatever these messages carry is dropped here.
 */
#include "MsCli.h"

// Tournament, observer-match and match-list messages: accepted, and
// without effect until the client keeps their lists.
uint32_t MsCliOnMsg174(const void*, void*) { return 1; }
uint32_t MsCliOnMsg175(const void*, void*) { return 1; }
uint32_t MsCliOnMsg176(const void*, void*) { return 1; }
uint32_t MsCliOnMsg177(const void*, void*) { return 1; }
uint32_t MsCliOnMsg178(const void*, void*) { return 1; }
uint32_t MsCliOnMsg179(const void*, void*) { return 1; }
uint32_t MsCliOnMsg17A(const void*, void*) { return 1; }
uint32_t MsCliOnMsg17B(const void*, void*) { return 1; }
uint32_t MsCliOnMsg17C(const void*, void*) { return 1; }
uint32_t MsCliOnMsg17D(const void*, void*) { return 1; }
uint32_t MsCliOnMsg17E(const void*, void*) { return 1; }
uint32_t MsCliOnMsg197(const void*, void*) { return 1; }
uint32_t MsCliOnMsg198(const void*, void*) { return 1; }
uint32_t MsCliOnMsg1A2(const void*, void*) { return 1; }
uint32_t MsCliOnMsg1A3(const void*, void*) { return 1; }
