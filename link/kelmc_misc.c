/* Small services of the kelm library: time, byte order, handles and tokens,
 * the response pool and thread start. */

#define _GNU_SOURCE
#include "link/kelmc_internal.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

void kelmc_diag(const char* file, int line, const char* expr)
{
#ifdef KELMC_DIAGNOSTICS
    fprintf(stderr, "kelmc error in %s:%d, expr:%s\n", file, line, expr);
#else
    (void)file;
    (void)line;
    (void)expr;
#endif
}

int64_t kelmc_now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Wire integers are little-endian: identity on a little-endian host, a byte
 * swap on a big-endian one. */
uint32_t kelmc_conv(uint32_t v)
{
    static const union {
        uint32_t word;
        unsigned char bytes[4];
    } probe = {1u};
    if (probe.bytes[0] == 1)
        return v;
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

/* Peer handles: a process-wide counter, so that a handle comes back only
 * after 2^31 further peers, never while anybody could still hold it. */
static atomic_uint next_handle = 0;

int kelmc_new_handle(void)
{
    unsigned n = atomic_fetch_add(&next_handle, 1u);
    return (int)(n % (unsigned)INT_MAX) + 1;
}

/* A non-zero token that differs between peers opened at nearly the same time:
 * the handle and the clock, mixed. */
uint32_t kelmc_make_token(int handle)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = ((uint64_t)(uint32_t)handle << 32) ^ (uint64_t)ts.tv_nsec ^ ((uint64_t)ts.tv_sec << 20);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    uint32_t token = (uint32_t)x;
    return token ? token : 1u;
}

/* The response pool: 2 MiB areas for large replies to incoming commands,
 * allocated on first use of a slot and kept. */
static struct {
    void* buf;
    int in_use;
} pool[KELMC_POOL_SLOTS];
static pthread_mutex_t pool_lock = PTHREAD_MUTEX_INITIALIZER;

void* kelmc_buf_malloc(void)
{
    void* result = NULL;
    pthread_mutex_lock(&pool_lock);
    for (int i = 0; i < KELMC_POOL_SLOTS; ++i) {
        if (pool[i].in_use)
            continue;
        if (!pool[i].buf)
            pool[i].buf = malloc(KELMC_POOL_BUFFER);
        if (pool[i].buf) {
            pool[i].in_use = 1;
            result = pool[i].buf;
        }
        break;
    }
    pthread_mutex_unlock(&pool_lock);
    return result;
}

void kelmc_buf_free(void* buf)
{
    if (!buf)
        return;
    pthread_mutex_lock(&pool_lock);
    for (int i = 0; i < KELMC_POOL_SLOTS; ++i) {
        if (pool[i].buf == buf) {
            pool[i].in_use = 0;
            break;
        }
    }
    pthread_mutex_unlock(&pool_lock);
}

int kelmc_buf_isuse(void)
{
    int n = 0;
    pthread_mutex_lock(&pool_lock);
    for (int i = 0; i < KELMC_POOL_SLOTS; ++i)
        n += pool[i].in_use != 0;
    pthread_mutex_unlock(&pool_lock);
    return n;
}

int kelmc_start_thread(pthread_t* thread, int stack_size, void* (*fn)(void*), void* arg)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return KELMC_ETHREAD;
    if (stack_size > 0) {
        size_t size = (size_t)stack_size;
        if (size < 64 * 1024)
            size = 64 * 1024;
        pthread_attr_setstacksize(&attr, size);
    }
    int rc = pthread_create(thread, &attr, fn, arg);
    pthread_attr_destroy(&attr);
    return rc == 0 ? 0 : KELMC_ETHREAD;
}
