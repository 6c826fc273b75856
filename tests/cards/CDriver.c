/*
 * Imitates a COM driver with three static objects, each no more than a pointer to a constant table
 * of functions. A caller starts from the filter, gets the other two through query_interface, and
 * each call through a slot lands in a function that logs itself and returns a fixed or preset
 * answer. The log, the reference count and the preset values are shared by all three objects and
 * have no locking, so calls must come from one thread at a time. A test sets the state, lets the
 * plug-in call, reads the log and clears it. Each function states its own slot number, which must
 * agree with its place in the table.
 */
#include "CDriver.h"

#include <string.h>

/* x86-64 has one calling convention; the slots and arguments are checked
 * there all the same. */
#ifndef _WIN32
#define __stdcall
#endif

/* Every value the driver takes or gives is 32 bits wide, on every platform. */
typedef int HRESULT_;
/* A long has 64 bits on 64-bit Linux and macOS, so int is used instead. */
typedef unsigned int ULONG_;

#define DRIVER_S_OK 0L
/* The cast turns the code into a negative int, here -2147467263; COM callers recognise failure by
   that sign. */
#define DRIVER_E_NOTIMPL ((HRESULT_)0x80004001UL)
#define DRIVER_E_NOINTERFACE ((HRESULT_)0x80004002UL)

/* 4 + 2 + 2 + 8 bytes make 16 with no padding, so whole values can be compared with memcmp and
   copied into the 16 bytes of a CDriverCall. */
typedef struct Guid {
    unsigned int data1;
    unsigned short data2;
    unsigned short data3;
    unsigned char data4[8];
} Guid;

static const Guid control_iid = {0xEC67FA27, 0x4176, 0x4659, {0xAD, 0xCF, 0x94, 0x4D, 0x09, 0x41, 0x66, 0x7F}};
static const Guid encoder_iid = {0xA41D0CDA, 0xFE6D, 0x46B7, {0xBB, 0xF9, 0x3F, 0xF6, 0x77, 0xCD, 0xAB, 0xB7}};
static const Guid unknown_iid = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const Guid filter_iid = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

/* Every object starts with its table, as COM lays it out; the tables follow
 * the methods below. */
typedef struct Object {
    const void* table;
} Object;
/* These three declarations without a value let the functions below take the objects' addresses
   before the tables exist. The definitions at the end of the code fill them in. */
static Object filter;
static Object control;
static Object encoder;
/* One count for the three objects together. Nothing is freed at zero; the number only shows
   whether references taken and given back add up. */
static int references;
static double rate;
/* Index 0 holds parameter 1, so get_param1 reads params[0] and get_param3 reads params[2]. */
static int params[3];
static CDriverCall calls[CDRIVER_MAX_CALLS];
static int call_count;

/* Returns the new entry so that the caller can add its arguments. Once 256 calls are logged,
   further ones share a scratch entry that the log does not show: the count stays at 256, and
   callers need no check for null. */
static CDriverCall* record(int table, int slot, const void* arguments)
{
    static CDriverCall overflow;
    CDriverCall* call = call_count < CDRIVER_MAX_CALLS ? &calls[call_count++] : &overflow;
    /* Entries are reused after CDriverClearCalls. Without this, a call that takes no values would
       show the arguments of an older one. */
    memset(call, 0, sizeof *call);
    call->table = table;
    call->slot = slot;
    call->arguments = arguments;
    return call;
}

/* The first three slots use the same functions in all three tables, so the object's address has to
   tell which table the call came through. Whatever is neither control nor encoder counts as the
   filter. */
static int table_of(const void* self)
{
    return self == &control ? CDRIVER_CONTROL : self == &encoder ? CDRIVER_ENCODER : CDRIVER_FILTER;
}

static HRESULT_ __stdcall query_interface(void* self, const Guid* iid, void** object)
{
    /* The address of self is where the arguments start when they are passed on the stack. It
       serves only for comparison between calls, as the place is no longer valid after the return.
       Logging comes first, so refused requests are recorded too. */
    record(table_of(self), 0, &self);
    if (!memcmp(iid, &control_iid, sizeof *iid)) {
        *object = &control;
    } else if (!memcmp(iid, &encoder_iid, sizeof *iid)) {
        *object = &encoder;
    } else if (!memcmp(iid, &unknown_iid, sizeof *iid) || !memcmp(iid, &filter_iid, sizeof *iid)) {
        *object = &filter;
    } else {
        *object = 0;
        /* A refusal leaves a null pointer and does not raise the count, so the caller has nothing
           to release. */
        return DRIVER_E_NOINTERFACE;
    }
    /* The pointer handed out carries a reference, whichever object it names. */
    ++references;
    return DRIVER_S_OK;
}

static ULONG_ __stdcall add_ref(void* self)
{
    record(table_of(self), 1, &self);
    return (ULONG_)++references;
}

static ULONG_ __stdcall release(void* self)
{
    record(table_of(self), 2, &self);
    /* Returns what is left after this release, across all three objects. */
    return (ULONG_)--references;
}

static HRESULT_ __stdcall set_rate(void* self, double value)
{
    /* Only the log keeps the value. After SetRate(59.94), get_rate still gives the rate from
       CDriverSetState. */
    record(CDRIVER_CONTROL, 4, &self)->rate = value;
    return DRIVER_S_OK;
}

static HRESULT_ __stdcall get_rate(void* self, double* value)
{
    /* Logged without the value it returns, so the entry's rate stays 0. */
    record(CDRIVER_CONTROL, 5, &self);
    *value = rate;
    return DRIVER_S_OK;
}

static HRESULT_ __stdcall set_frame_size(void* self, int mode, int width, int height)
{
    /* A call for mode 4 at 704 by 480 is logged as args 4, 704, 480. */
    CDriverCall* call = record(CDRIVER_CONTROL, 6, &self);
    call->args[0] = mode;
    call->args[1] = width;
    call->args[2] = height;
    return DRIVER_S_OK;
}

/* Defines one setter that takes a single int. The slot is only a number written to the log, and
   nothing ties it to the table, so the two must be changed together. As with set_rate, the value
   is not stored for the getters. */
#define ONE_VALUE(name, table, slot)                                                                                   \
    static HRESULT_ __stdcall name(void* self, int value)                                                              \
    {                                                                                                                  \
        record(table, slot, &self)->args[0] = value;                                                                   \
        return DRIVER_S_OK;                                                                                            \
    }
/* The slots do not follow the parameter numbers: parameter 2 comes first at 10, then 1 at 13 and 3
   at 16. */
ONE_VALUE(set_param2, CDRIVER_CONTROL, 10)
ONE_VALUE(set_param1, CDRIVER_CONTROL, 13)
ONE_VALUE(set_param3, CDRIVER_CONTROL, 16)
ONE_VALUE(set_quality, CDRIVER_ENCODER, 9)
ONE_VALUE(set_encoding, CDRIVER_ENCODER, 11)
ONE_VALUE(set_gop_size, CDRIVER_ENCODER, 14)

#define GET_PARAM(name, slot, index)                                                                                   \
    static HRESULT_ __stdcall name(void* self, int* value)                                                             \
    {                                                                                                                  \
        record(CDRIVER_CONTROL, slot, &self);                                                                          \
        *value = params[index];                                                                                        \
        return DRIVER_S_OK;                                                                                            \
    }
GET_PARAM(get_param2, 11, 1)
GET_PARAM(get_param1, 14, 0)
GET_PARAM(get_param3, 17, 2)

#define TWO_VALUES(name, slot)                                                                                         \
    static HRESULT_ __stdcall name(void* self, int first, int second)                                                  \
    {                                                                                                                  \
        CDriverCall* call = record(CDRIVER_CONTROL, slot, &self);                                                      \
        call->args[0] = first;                                                                                         \
        call->args[1] = second;                                                                                        \
        return DRIVER_S_OK;                                                                                            \
    }
TWO_VALUES(set_standard, 19)
TWO_VALUES(set_full_size_ratio, 27)
TWO_VALUES(apply_format, 30)

static HRESULT_ __stdcall set_subtype(void* self, Guid subtype)
{
    /* The subtype arrives by value. Under 32-bit stdcall its 16 bytes lie on the stack and the
       callee pops them, so taking a pointer here instead would unbalance the stack. */
    memcpy(record(CDRIVER_CONTROL, 33, &self)->guid, &subtype, sizeof subtype);
    return DRIVER_S_OK;
}

static HRESULT_ __stdcall get_status(void* self)
{
    /* Succeeds whatever state was set. */
    record(CDRIVER_CONTROL, 37, &self);
    return DRIVER_S_OK;
}

/* Slots no caller should reach record themselves and refuse. */
#define UNUSED(table, slot)                                                                                            \
    static HRESULT_ __stdcall unused_##table##_##slot(void* self)                                                      \
    {                                                                                                                  \
        record(table, slot, &self);                                                                                    \
        return DRIVER_E_NOTIMPL;                                                                                       \
    }
/* clang-format off */
UNUSED(CDRIVER_FILTER, 3)
UNUSED(CDRIVER_FILTER, 4)
UNUSED(CDRIVER_FILTER, 5)
UNUSED(CDRIVER_FILTER, 6)
UNUSED(CDRIVER_FILTER, 7)
UNUSED(CDRIVER_FILTER, 8)
UNUSED(CDRIVER_FILTER, 9)
UNUSED(CDRIVER_FILTER, 10)
UNUSED(CDRIVER_FILTER, 11)
UNUSED(CDRIVER_FILTER, 12)
UNUSED(CDRIVER_FILTER, 13)
UNUSED(CDRIVER_FILTER, 14)
UNUSED(CDRIVER_CONTROL, 3)
UNUSED(CDRIVER_CONTROL, 7)
UNUSED(CDRIVER_CONTROL, 8)
UNUSED(CDRIVER_CONTROL, 9)
UNUSED(CDRIVER_CONTROL, 12)
UNUSED(CDRIVER_CONTROL, 15)
UNUSED(CDRIVER_CONTROL, 18)
UNUSED(CDRIVER_CONTROL, 20)
UNUSED(CDRIVER_CONTROL, 21)
UNUSED(CDRIVER_CONTROL, 22)
UNUSED(CDRIVER_CONTROL, 23)
UNUSED(CDRIVER_CONTROL, 24)
UNUSED(CDRIVER_CONTROL, 25)
UNUSED(CDRIVER_CONTROL, 26)
UNUSED(CDRIVER_CONTROL, 28)
UNUSED(CDRIVER_CONTROL, 29)
UNUSED(CDRIVER_CONTROL, 31)
UNUSED(CDRIVER_CONTROL, 32)
UNUSED(CDRIVER_CONTROL, 34)
UNUSED(CDRIVER_CONTROL, 35)
UNUSED(CDRIVER_CONTROL, 36)
UNUSED(CDRIVER_ENCODER, 3)
UNUSED(CDRIVER_ENCODER, 4)
UNUSED(CDRIVER_ENCODER, 5)
UNUSED(CDRIVER_ENCODER, 6)
UNUSED(CDRIVER_ENCODER, 7)
UNUSED(CDRIVER_ENCODER, 8)
UNUSED(CDRIVER_ENCODER, 10)
UNUSED(CDRIVER_ENCODER, 12)
UNUSED(CDRIVER_ENCODER, 13)
/* clang-format on */

typedef HRESULT_(__stdcall* Unused)(void* self);

/* IUnknown, IPersist, IMediaFilter and IBaseFilter: fifteen slots. */
typedef struct FilterTable {
    HRESULT_(__stdcall* QueryInterface)(void* self, const Guid* iid, void** object);
    ULONG_(__stdcall* AddRef)(void* self);
    ULONG_(__stdcall* Release)(void* self);
    /* Twelve pointers after the first three fill slots 3 to 14; entry i is slot i + 3. */
    Unused slots3to14[12];
} FilterTable;

/* A member's position is its slot number, from 0 to 37. With 8-byte pointers SetStandard, slot 19,
   lies 152 bytes into the table. Adding or removing a member shifts everything after it, and
   callers would then reach the wrong function. */
typedef struct ControlTable {
    HRESULT_(__stdcall* QueryInterface)(void* self, const Guid* iid, void** object);
    ULONG_(__stdcall* AddRef)(void* self);
    ULONG_(__stdcall* Release)(void* self);
    Unused slot3;
    HRESULT_(__stdcall* SetRate)(void* self, double value);
    HRESULT_(__stdcall* GetRate)(void* self, double* value);
    HRESULT_(__stdcall* SetFrameSize)(void* self, int mode, int width, int height);
    Unused slot7, slot8, slot9;
    HRESULT_(__stdcall* SetParam2)(void* self, int value);
    HRESULT_(__stdcall* GetParam2)(void* self, int* value);
    Unused slot12;
    HRESULT_(__stdcall* SetParam1)(void* self, int value);
    HRESULT_(__stdcall* GetParam1)(void* self, int* value);
    Unused slot15;
    HRESULT_(__stdcall* SetParam3)(void* self, int value);
    HRESULT_(__stdcall* GetParam3)(void* self, int* value);
    Unused slot18;
    /* Both values are logged as they come, so a reserved value other than 0 would show up in a
       test. */
    HRESULT_(__stdcall* SetStandard)(void* self, int index, int reserved);
    Unused slot20, slot21, slot22, slot23, slot24, slot25, slot26;
    HRESULT_(__stdcall* SetFullSizeRatio)(void* self, int numerator, int denominator);
    Unused slot28, slot29;
    HRESULT_(__stdcall* ApplyFormat)(void* self, int first, int second);
    Unused slot31, slot32;
    HRESULT_(__stdcall* SetSubtype)(void* self, Guid subtype);
    Unused slot34, slot35, slot36;
    HRESULT_(__stdcall* GetStatus)(void* self);
} ControlTable;

/* Fifteen slots, 0 to 14, under the same rule that position is slot number. */
typedef struct EncoderTable {
    HRESULT_(__stdcall* QueryInterface)(void* self, const Guid* iid, void** object);
    ULONG_(__stdcall* AddRef)(void* self);
    ULONG_(__stdcall* Release)(void* self);
    Unused slot3, slot4, slot5, slot6, slot7, slot8;
    HRESULT_(__stdcall* SetQuality)(void* self, int value);
    Unused slot10;
    HRESULT_(__stdcall* SetEncoding)(void* self, int value);
    Unused slot12, slot13;
    HRESULT_(__stdcall* SetGopSize)(void* self, int value);
} EncoderTable;

/* Pastes together the same name that UNUSED gave its function, so a slot without its UNUSED line
   does not compile. */
#define U(table, slot) unused_##table##_##slot

static const FilterTable filter_table = {
    query_interface,
    add_ref,
    release,
    {U(CDRIVER_FILTER, 3), U(CDRIVER_FILTER, 4), U(CDRIVER_FILTER, 5), U(CDRIVER_FILTER, 6), U(CDRIVER_FILTER, 7),
     U(CDRIVER_FILTER, 8), U(CDRIVER_FILTER, 9), U(CDRIVER_FILTER, 10), U(CDRIVER_FILTER, 11), U(CDRIVER_FILTER, 12),
     U(CDRIVER_FILTER, 13), U(CDRIVER_FILTER, 14)},
};

/* Filled by position. The compiler catches a function of the wrong type, but not two of the same
   type that trade places: with set_param1 and set_param2 swapped, calls would be logged under each
   other's slots. */
static const ControlTable control_table = {
    query_interface,
    add_ref,
    release,
    U(CDRIVER_CONTROL, 3),
    set_rate,
    get_rate,
    set_frame_size,
    U(CDRIVER_CONTROL, 7),
    U(CDRIVER_CONTROL, 8),
    U(CDRIVER_CONTROL, 9),
    set_param2,
    get_param2,
    U(CDRIVER_CONTROL, 12),
    set_param1,
    get_param1,
    U(CDRIVER_CONTROL, 15),
    set_param3,
    get_param3,
    U(CDRIVER_CONTROL, 18),
    set_standard,
    U(CDRIVER_CONTROL, 20),
    U(CDRIVER_CONTROL, 21),
    U(CDRIVER_CONTROL, 22),
    U(CDRIVER_CONTROL, 23),
    U(CDRIVER_CONTROL, 24),
    U(CDRIVER_CONTROL, 25),
    U(CDRIVER_CONTROL, 26),
    set_full_size_ratio,
    U(CDRIVER_CONTROL, 28),
    U(CDRIVER_CONTROL, 29),
    apply_format,
    U(CDRIVER_CONTROL, 31),
    U(CDRIVER_CONTROL, 32),
    set_subtype,
    U(CDRIVER_CONTROL, 34),
    U(CDRIVER_CONTROL, 35),
    U(CDRIVER_CONTROL, 36),
    get_status,
};

/* The three setters here share one type, so only their order puts them at slots 9, 11 and 14. */
static const EncoderTable encoder_table = {
    query_interface,
    add_ref,
    release,
    U(CDRIVER_ENCODER, 3),
    U(CDRIVER_ENCODER, 4),
    U(CDRIVER_ENCODER, 5),
    U(CDRIVER_ENCODER, 6),
    U(CDRIVER_ENCODER, 7),
    U(CDRIVER_ENCODER, 8),
    set_quality,
    U(CDRIVER_ENCODER, 10),
    set_encoding,
    U(CDRIVER_ENCODER, 12),
    U(CDRIVER_ENCODER, 13),
    set_gop_size,
};

static Object filter = {&filter_table};
static Object control = {&control_table};
static Object encoder = {&encoder_table};

/* The only object handed out directly; control and encoder can be had only through
   query_interface. */
void* CDriverFilter(void) { return &filter; }

/* Holds until the next call of this function, as clearing the log does not reset it. Before the
   first call the rate and the parameters are 0. */
void CDriverSetState(double reported_rate, int first, int second, int third)
{
    rate = reported_rate;
    params[0] = first;
    params[1] = second;
    params[2] = third;
}

int CDriverCallCount(void) { return call_count; }
/* Points at the live array, of which only the first CDriverCallCount entries count. Copy them
   before clearing, because the next calls write over them from the start. */
const CDriverCall* CDriverCalls(void) { return calls; }
/* Resets the count alone; references and preset values stay as they are. */
void CDriverClearCalls(void) { call_count = 0; }
int CDriverReferences(void) { return references; }
