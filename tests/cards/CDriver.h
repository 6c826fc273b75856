/* A card driver as a driver written in C lays it out: method tables of
 * stdcall function pointers, slot by slot, declared here and nowhere else.
 * It records every call with the slot it came through and its arguments. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum { CDRIVER_FILTER = 0, CDRIVER_CONTROL = 1, CDRIVER_ENCODER = 2 };
enum { CDRIVER_MAX_CALLS = 256 };

typedef struct CDriverCall {
    int table; /* CDRIVER_FILTER, CDRIVER_CONTROL or CDRIVER_ENCODER */
    int slot;
    int args[3];
    double rate;
    unsigned char guid[16];
    /* Where the call's arguments lay on the stack. */
    const void* arguments;
} CDriverCall;

/* The driver's capture filter, as an IBaseFilter pointer; no reference taken. */
void* CDriverFilter(void);
/* What GetRate writes, and the three parameters the GetParam methods write. */
void CDriverSetState(double rate, int first, int second, int third);
int CDriverCallCount(void);
const CDriverCall* CDriverCalls(void);
void CDriverClearCalls(void);
int CDriverReferences(void);

#ifdef __cplusplus
}
#endif
