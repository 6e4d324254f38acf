/* What every copy of this library in one process shares: the connect limit,
 * the name lookup limit, the pairs being opened, and the connect wait of new
 * instances and the reply waits that a test may stretch. A module that carries a
 * copy of its own (the monitor library does) must draw on the same limits as
 * the program. The state is plain memory of the process: the program's copy
 * publishes it under one exported name (KELMC_STATE_SYMBOL, put in the
 * dynamic symbol table of every program that links this library), and a copy
 * in a module looks that name up when it first needs the state. A copy that
 * finds none keeps a state of its own. Nothing lives outside the process, so
 * nothing can outlast it, be met by a later process or be changed by another
 * one. */

#define _GNU_SOURCE
#include "link/kelmc_internal.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#define STATE_MAGIC 0x4b454c4du
#define STATE_OPENINGS 4096

typedef struct {
    uint32_t address;
    int32_t port;
    int32_t used;
    uint64_t serial;  /* tells one opening of a slot from the next */
} opening_t;

struct kelmc_process_state {
    uint32_t magic;        /* STATE_MAGIC once set up */
    uint32_t size;         /* sizeof (kelmc_process_state_t): every copy checks the layout it meets */
    pthread_mutex_t lock;
    pthread_cond_t connect_freed;
    pthread_cond_t opening_ended;
    pthread_cond_t lookup_ended;
    int connects_in_use;
    int lookups_in_use;    /* name lookup threads that have not ended, waited for or not */
    int copies;            /* copies of the library that use this state and have not gone */
    int connect_wait_ms;   /* of the instances made from now on; 0: KELMC_CONNECT_WAIT_MS */
    int reply_wait_factor; /* every command's reply wait times this; 0: 1 */
    uint64_t next_serial;
    opening_t openings[STATE_OPENINGS];
};

static kelmc_process_state_t own_state;
static pthread_once_t own_once = PTHREAD_ONCE_INIT;
static _Atomic(kelmc_process_state_t*) current = NULL;
static pthread_once_t attach_once = PTHREAD_ONCE_INIT;

static void set_up(kelmc_process_state_t* s)
{
    memset(s, 0, sizeof *s);
    pthread_mutex_init(&s->lock, NULL);
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&s->connect_freed, &ca);
    pthread_cond_init(&s->opening_ended, &ca);
    pthread_cond_init(&s->lookup_ended, &ca);
    pthread_condattr_destroy(&ca);
    s->size = sizeof *s;
    s->magic = STATE_MAGIC;
}

static void set_up_own(void)
{
    set_up(&own_state);
}

/* The state this copy publishes. Exported from programs only; in a module
 * the version script keeps it private. */
__attribute__((visibility("default"))) kelmc_process_state_t* kelmc_process_state_v1(void)
{
    pthread_once(&own_once, set_up_own);
    return &own_state;
}

/* A child of fork has only the thread that forked: the units and openings
 * that the parent's other threads held are not its own. The copy that owns
 * the state starts it afresh there; the copies that use it keep using it. */
static void forked(void)
{
    int copies = own_state.copies;
    set_up(&own_state);
    own_state.copies = copies;
}

static void attach(void)
{
    kelmc_process_state_t* (*publisher)(void) = NULL;
    void* found = dlsym(RTLD_DEFAULT, KELMC_STATE_SYMBOL);
    memcpy(&publisher, &found, sizeof publisher);
    kelmc_process_state_t* s = publisher ? publisher() : NULL;
    if (s && (s->magic != STATE_MAGIC || s->size != sizeof *s)) {
        fprintf(stderr, "kelm library: the program's connect limit has another layout; this copy keeps its own\n");
        s = NULL;
    }
    if (!s)
        s = kelmc_process_state_v1();
    if (s == &own_state)
        pthread_atfork(NULL, NULL, forked);
    pthread_mutex_lock(&s->lock);
    ++s->copies;
    pthread_mutex_unlock(&s->lock);
    atomic_store_explicit(&current, s, memory_order_release);
}

static kelmc_process_state_t* state(void)
{
    kelmc_process_state_t* s = atomic_load_explicit(&current, memory_order_acquire);
    if (s)
        return s;
    pthread_once(&attach_once, attach);
    return atomic_load_explicit(&current, memory_order_acquire);
}

/* When the program ends, or the module that holds this copy is unloaded. */
__attribute__((destructor)) static void detach(void)
{
    kelmc_process_state_t* s = atomic_load(&current);
    if (!s)
        return;
    pthread_mutex_lock(&s->lock);
    --s->copies;
    pthread_mutex_unlock(&s->lock);
}

int kelmc_process_copies(void)
{
    kelmc_process_state_t* s = state();
    pthread_mutex_lock(&s->lock);
    int copies = s->copies;
    pthread_mutex_unlock(&s->lock);
    return copies;
}

void kelmc_set_process_connect_wait(int milliseconds)
{
    kelmc_process_state_t* s = state();
    pthread_mutex_lock(&s->lock);
    s->connect_wait_ms = milliseconds > 0 ? milliseconds : 0;
    pthread_mutex_unlock(&s->lock);
}

int kelmc_process_connect_wait(void)
{
    kelmc_process_state_t* s = state();
    pthread_mutex_lock(&s->lock);
    const int ms = s->connect_wait_ms;
    pthread_mutex_unlock(&s->lock);
    return ms > 0 ? ms : KELMC_CONNECT_WAIT_MS;
}

void kelmc_set_process_reply_wait_factor(int factor)
{
    kelmc_process_state_t* s = state();
    pthread_mutex_lock(&s->lock);
    s->reply_wait_factor = factor > 1 ? factor : 0;
    pthread_mutex_unlock(&s->lock);
}

int kelmc_process_reply_wait_ms(int seconds)
{
    kelmc_process_state_t* s = state();
    pthread_mutex_lock(&s->lock);
    const int factor = s->reply_wait_factor;
    pthread_mutex_unlock(&s->lock);
    const int ms = kelmc_timeout_ms(seconds);
    if (factor <= 1)
        return ms;
    return ms > INT_MAX / factor ? INT_MAX : ms * factor;
}

void kelmc_wake_waits(void)
{
    kelmc_process_state_t* s = atomic_load_explicit(&current, memory_order_acquire);
    if (!s)
        return;
    pthread_mutex_lock(&s->lock);
    pthread_cond_broadcast(&s->connect_freed);
    pthread_cond_broadcast(&s->opening_ended);
    pthread_cond_broadcast(&s->lookup_ended);
    pthread_mutex_unlock(&s->lock);
}

/* One step of a wait for a unit of a limit or for a pair being opened: until
 * woken (a unit or an opening ended, an instance stopped) or at most 100 ms. */
static void wait_step(pthread_cond_t* cond, pthread_mutex_t* lock)
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += 100 * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_cond_timedwait(cond, lock, &until);
}

/* Takes a unit of a limit of the process (*in_use below `limit`), waiting
 * for one at most KELMC_CONNECT_UNIT_WAIT_MS or until the instance stops. */
static int take_unit(kelmc_instance_t* inst, int* in_use, int limit, pthread_cond_t* freed)
{
    kelmc_process_state_t* s = state();
    const int64_t deadline = kelmc_now_ms() + KELMC_CONNECT_UNIT_WAIT_MS;
    int result = 0;
    pthread_mutex_lock(&s->lock);
    for (;;) {
        if (!atomic_load(&inst->running)) {
            result = KELMC_ENOINSTANCE;
            break;
        }
        if (*in_use < limit)
            break;
        if (kelmc_now_ms() >= deadline) {
            result = KELMC_ECONNECT;
            break;
        }
        wait_step(freed, &s->lock);
    }
    if (result == 0)
        ++*in_use;
    pthread_mutex_unlock(&s->lock);
    return result;
}

static void give_unit(int* in_use, pthread_cond_t* freed)
{
    kelmc_process_state_t* s = state();
    pthread_mutex_lock(&s->lock);
    if (*in_use > 0)
        --*in_use;
    pthread_cond_signal(freed);
    pthread_mutex_unlock(&s->lock);
}

int kelmc_lock_connect_mutex(kelmc_instance_t* inst)
{
    kelmc_process_state_t* s = state();
    return take_unit(inst, &s->connects_in_use, KELMC_CONNECT_LIMIT, &s->connect_freed);
}

void kelmc_unlock_connect_mutex(void)
{
    kelmc_process_state_t* s = state();
    give_unit(&s->connects_in_use, &s->connect_freed);
}

int kelmc_lock_lookup(kelmc_instance_t* inst)
{
    kelmc_process_state_t* s = state();
    return take_unit(inst, &s->lookups_in_use, KELMC_LOOKUP_LIMIT, &s->lookup_ended);
}

void kelmc_unlock_lookup(void)
{
    kelmc_process_state_t* s = state();
    give_unit(&s->lookups_in_use, &s->lookup_ended);
}

int kelmc_lookups_in_use(void)
{
    kelmc_process_state_t* s = state();
    pthread_mutex_lock(&s->lock);
    int n = s->lookups_in_use;
    pthread_mutex_unlock(&s->lock);
    return n;
}

/* A free slot for an opening to address:port (>= 0), or -1 with *busy the
 * opening under way to it, or -1 with *busy NULL when no slot is free. */
static int free_slot_for(const kelmc_process_state_t* s, uint32_t address, int port, const opening_t** busy)
{
    int free_slot = -1;
    *busy = NULL;
    for (int i = 0; i < STATE_OPENINGS; ++i) {
        const opening_t* o = &s->openings[i];
        if (!o->used) {
            if (free_slot < 0)
                free_slot = i;
        } else if (o->address == address && o->port == port) {
            *busy = o;
            return -1;
        }
    }
    return free_slot;
}

int kelmc_lock_destination(kelmc_instance_t* inst, kelmc_opening_t* entry, uint32_t address, int port)
{
    kelmc_process_state_t* s = state();
    int result = 0;
    int slot = -1;
    /* An opening lasts at most its two connects: one that the wait sees for
     * longer than that is given up on, however long the queue before it was. */
    uint64_t waited_for = 0;
    int64_t deadline = 0;
    pthread_mutex_lock(&s->lock);
    for (;;) {
        if (!atomic_load(&inst->running)) {
            result = KELMC_ENOINSTANCE;
            break;
        }
        const opening_t* busy = NULL;
        if ((slot = free_slot_for(s, address, port, &busy)) >= 0)
            break;
        const uint64_t serial = busy ? busy->serial : 0;
        const int64_t now = kelmc_now_ms();
        if (deadline == 0 || serial != waited_for) {
            waited_for = serial;
            deadline = now + KELMC_OPENING_WAIT_MS;
        } else if (now >= deadline) {
            result = KELMC_ECONNECT;
            break;
        }
        wait_step(&s->opening_ended, &s->lock);
    }
    if (result == 0) {
        s->openings[slot].address = address;
        s->openings[slot].port = port;
        s->openings[slot].used = 1;
        s->openings[slot].serial = ++s->next_serial;
    }
    pthread_mutex_unlock(&s->lock);
    entry->slot = result == 0 ? slot : -1;
    return result;
}

void kelmc_unlock_destination(kelmc_opening_t* entry)
{
    if (entry->slot < 0 || entry->slot >= STATE_OPENINGS)
        return;
    kelmc_process_state_t* s = state();
    pthread_mutex_lock(&s->lock);
    s->openings[entry->slot].used = 0;
    pthread_cond_broadcast(&s->opening_ended);
    pthread_mutex_unlock(&s->lock);
    entry->slot = -1;
}
