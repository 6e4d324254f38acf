/* What every copy of this library in one process shares: the connect limit
 * and the pairs being opened. A module that carries a copy of its own (the
 * monitor library does) must draw on the same limit as the program, so the
 * state lives in a small shared-memory object named after the process (its id
 * and its start time, so that a later process with the same id never meets a
 * leftover) and mapped once by each copy. The last copy to go removes the name;
 * a name that a crashed process left behind is removed by the next process of
 * the same user that makes its own. Where shared memory cannot be had, a copy
 * keeps the state to itself. */

#define _GNU_SOURCE
#include "link/kelmc_internal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define SHARED_SUFFIX "_kelmc_connect_mutex"
#define SHARED_MAGIC 0x4b454c4du
#define SHARED_OPENINGS 4096

typedef struct {
    uint32_t address;
    int32_t port;
    int32_t used;
} shared_opening_t;

typedef struct {
    atomic_uint ready;     /* SHARED_MAGIC once the maker has set it up */
    uint32_t size;         /* sizeof (kelmc_shared_t), checked by every copy */
    pthread_mutex_t lock;  /* process-shared: each copy maps the object at its own address */
    pthread_cond_t connect_freed;
    pthread_cond_t opening_ended;
    int connects_in_use;
    int copies;            /* copies that mapped it and have not gone */
    int removed;           /* the name is gone: a copy that finds it so maps a new one */
    shared_opening_t openings[SHARED_OPENINGS];
} kelmc_shared_t;

static kelmc_shared_t own_state;
static _Atomic(kelmc_shared_t*) shared = NULL;
static char shared_name[64];
static pthread_mutex_t attach_lock = PTHREAD_MUTEX_INITIALIZER;
static int fork_handled = 0;

/* The start time of a process in clock ticks since boot (field 22 of its
 * stat line); -1 when it does not run or cannot be read. */
static int process_start(long pid, unsigned long long* start)
{
    char path[48];
    char line[1024];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = fopen(path, "re");
    if (!f)
        return -1;
    size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    line[n] = '\0';
    /* the command name may hold spaces and parentheses: fields follow the last ')' */
    const char* at = strrchr(line, ')');
    if (!at)
        return -1;
    for (int field = 2; field < 21; ++field) {
        at = strchr(at + 1, ' ');
        if (!at)
            return -1;
    }
    return sscanf(at + 1, "%llu", start) == 1 ? 0 : -1;
}

static void set_up(kelmc_shared_t* s)
{
    memset(s, 0, sizeof *s);
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(&s->lock, &ma);
    pthread_mutexattr_destroy(&ma);
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&s->connect_freed, &ca);
    pthread_cond_init(&s->opening_ended, &ca);
    pthread_condattr_destroy(&ca);
    s->size = sizeof *s;
    atomic_store_explicit(&s->ready, SHARED_MAGIC, memory_order_release);
}

/* Removes the names of this user's processes that no longer run. */
static void sweep_leftovers(void)
{
    DIR* dir = opendir("/dev/shm");
    if (!dir)
        return;
    struct dirent* e;
    while ((e = readdir(dir)) != NULL) {
        long pid = 0;
        unsigned long long start = 0, running = 0;
        int end = 0;
        if (sscanf(e->d_name, "%ld_%llu" SHARED_SUFFIX "%n", &pid, &start, &end) != 2 || end == 0 ||
            e->d_name[end] != '\0' || pid <= 0)
            continue;
        if (process_start(pid, &running) == 0 && running == start)
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid())
            continue;
        char name[NAME_MAX + 2];
        snprintf(name, sizeof name, "/%s", e->d_name);
        shm_unlink(name);
    }
    closedir(dir);
}

/* The maker of the object sizes it and sets it up just after making it: the
 * others wait for that in 1 ms steps, at most a second. */
static void pause_1ms(void)
{
    struct timespec pause = {0, 1000000L};
    nanosleep(&pause, NULL);
}

static int wait_sized(int fd)
{
    for (int i = 0; i <= 1000; ++i) {
        struct stat st;
        if (fstat(fd, &st) == 0 && (size_t)st.st_size >= sizeof(kelmc_shared_t))
            return 1;
        pause_1ms();
    }
    return 0;
}

static int wait_set_up(kelmc_shared_t* s)
{
    for (int i = 0; i <= 1000; ++i) {
        if (atomic_load_explicit(&s->ready, memory_order_acquire) == SHARED_MAGIC)
            return s->size == sizeof *s;
        pause_1ms();
    }
    return 0;
}

static kelmc_shared_t* map_shared(void)
{
    unsigned long long start = 0;
    if (process_start((long)getpid(), &start) != 0)
        return NULL;
    snprintf(shared_name, sizeof shared_name, "/%ld_%llu" SHARED_SUFFIX, (long)getpid(), start);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int created = 1;
        int fd = shm_open(shared_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            created = 0;
            fd = shm_open(shared_name, O_RDWR | O_CLOEXEC, 0);
            if (fd < 0 && errno == ENOENT)
                continue;  /* the last copy removed it just now */
        }
        if (fd < 0)
            return NULL;
        struct stat st;
        int usable = fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
        if (usable && created)
            usable = ftruncate(fd, sizeof(kelmc_shared_t)) == 0;
        else if (usable)
            usable = wait_sized(fd);
        void* p = usable ? mmap(NULL, sizeof(kelmc_shared_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : MAP_FAILED;
        close(fd);
        if (p == MAP_FAILED) {
            if (created)
                shm_unlink(shared_name);
            return NULL;
        }
        kelmc_shared_t* s = p;
        if (created) {
            set_up(s);
            sweep_leftovers();
        } else if (!wait_set_up(s)) {
            munmap(s, sizeof *s);
            return NULL;
        }
        pthread_mutex_lock(&s->lock);
        int removed = s->removed;
        if (!removed)
            ++s->copies;
        pthread_mutex_unlock(&s->lock);
        if (!removed)
            return s;
        munmap(s, sizeof *s);
    }
    return NULL;
}

/* When the program ends, or the module that holds this copy is unloaded. The
 * mapping stays: a thread of this copy may still be inside a connect. */
__attribute__((destructor)) static void detach(void)
{
    kelmc_shared_t* s = atomic_load(&shared);
    if (!s || s == &own_state)
        return;
    pthread_mutex_lock(&s->lock);
    if (--s->copies == 0) {
        s->removed = 1;
        shm_unlink(shared_name);
    }
    pthread_mutex_unlock(&s->lock);
}

/* A child of fork starts with state of its own: it must not draw on its
 * parent's units, nor end the parent's name when it ends. */
static void forked(void)
{
    kelmc_shared_t* s = atomic_load(&shared);
    if (s && s != &own_state)
        munmap(s, sizeof *s);
    atomic_store(&shared, NULL);
    pthread_mutex_init(&attach_lock, NULL);
}

static kelmc_shared_t* state(void)
{
    kelmc_shared_t* s = atomic_load_explicit(&shared, memory_order_acquire);
    if (s)
        return s;
    pthread_mutex_lock(&attach_lock);
    s = atomic_load(&shared);
    if (!s) {
        s = map_shared();
        if (!s) {
            set_up(&own_state);
            s = &own_state;
        }
        if (!fork_handled)
            fork_handled = pthread_atfork(NULL, NULL, forked) == 0;
        atomic_store_explicit(&shared, s, memory_order_release);
    }
    pthread_mutex_unlock(&attach_lock);
    return s;
}

/* One step of a wait for the connect limit or for a pair being opened: at
 * most 100 ms, so that the waiter notices a stopped instance. */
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

int kelmc_lock_connect_mutex(kelmc_instance_t* inst)
{
    kelmc_shared_t* s = state();
    int result = 0;
    pthread_mutex_lock(&s->lock);
    while (s->connects_in_use >= KELMC_CONNECT_LIMIT) {
        if (!atomic_load(&inst->running)) {
            result = KELMC_ENOINSTANCE;
            break;
        }
        wait_step(&s->connect_freed, &s->lock);
    }
    if (result == 0 && !atomic_load(&inst->running))
        result = KELMC_ENOINSTANCE;
    if (result == 0)
        ++s->connects_in_use;
    pthread_mutex_unlock(&s->lock);
    return result;
}

void kelmc_unlock_connect_mutex(void)
{
    kelmc_shared_t* s = state();
    pthread_mutex_lock(&s->lock);
    if (s->connects_in_use > 0)
        --s->connects_in_use;
    pthread_cond_signal(&s->connect_freed);
    pthread_mutex_unlock(&s->lock);
}

/* A free slot for an opening to address:port; -1 while one to it is under way
 * or no slot is free. */
static int free_slot_for(const kelmc_shared_t* s, uint32_t address, int port)
{
    int free_slot = -1;
    for (int i = 0; i < SHARED_OPENINGS; ++i) {
        const shared_opening_t* o = &s->openings[i];
        if (!o->used) {
            if (free_slot < 0)
                free_slot = i;
        } else if (o->address == address && o->port == port) {
            return -1;
        }
    }
    return free_slot;
}

int kelmc_lock_destination(kelmc_instance_t* inst, kelmc_opening_t* entry, uint32_t address, int port)
{
    kelmc_shared_t* s = state();
    int result = 0;
    int slot = -1;
    pthread_mutex_lock(&s->lock);
    for (;;) {
        if (!atomic_load(&inst->running)) {
            result = KELMC_ENOINSTANCE;
            break;
        }
        if ((slot = free_slot_for(s, address, port)) >= 0)
            break;
        wait_step(&s->opening_ended, &s->lock);
    }
    if (result == 0) {
        s->openings[slot].address = address;
        s->openings[slot].port = port;
        s->openings[slot].used = 1;
    }
    pthread_mutex_unlock(&s->lock);
    entry->slot = result == 0 ? slot : -1;
    return result;
}

void kelmc_unlock_destination(kelmc_opening_t* entry)
{
    if (entry->slot < 0 || entry->slot >= SHARED_OPENINGS)
        return;
    kelmc_shared_t* s = state();
    pthread_mutex_lock(&s->lock);
    s->openings[entry->slot].used = 0;
    pthread_cond_broadcast(&s->opening_ended);
    pthread_mutex_unlock(&s->lock);
    entry->slot = -1;
}
