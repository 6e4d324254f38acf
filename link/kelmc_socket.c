/* Socket layer of the kelm library: address resolution, connects with a
 * time-out, both of which end at their instance's stop (a host name is looked
 * up on a thread of its own), and frame reads and writes. Each send waits at
 * most a given time; a read of a frame's part ends by its deadline however its
 * bytes arrive. Sends never raise SIGPIPE. */

#define _GNU_SOURCE
#include "link/kelmc_internal.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define KELMC_HOST_MAX 255
/* The stack of a name lookup's thread: the system's lookup keeps its larger
 * buffers on the heap. */
#define LOOKUP_STACK (256 * 1024)

/* The slice in which a wait without a wake descriptor looks at the running
 * flag. */
#define CONNECT_STOP_SLICE_MS 50

/* Waits until `fd` shows one of `events` (or an error), until `until` passes
 * (kelmc_now_ms; 0: no bound) or until the instance stops, whichever comes
 * first: 0 when the descriptor is ready, KELMC_ECONNECT when time ran out or
 * the wait failed, KELMC_ENOINSTANCE as soon as the instance stops (kelmc_stop
 * wakes the wait through a descriptor of its own, listed in the instance for
 * the wait). */
static int wait_ready_or_stop(kelmc_instance_t* inst, int fd, short events, int64_t until)
{
    kelmc_connect_wait_t wait;
    wait.next = NULL;
    wait.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int rc = kelmc_connect_wait_begin(inst, &wait);
    if (rc == 0) {
        rc = KELMC_ECONNECT;
        for (;;) {
            if (!atomic_load(&inst->running)) {
                rc = KELMC_ENOINSTANCE;
                break;
            }
            int64_t left = -1;
            if (until != 0) {
                left = until - kelmc_now_ms();
                if (left <= 0)
                    break;
            }
            if (wait.wake < 0 && (left < 0 || left > CONNECT_STOP_SLICE_MS))
                left = CONNECT_STOP_SLICE_MS;
            struct pollfd p[2] = {{fd, events, 0}, {wait.wake, POLLIN, 0}};
            int ready = poll(p, wait.wake >= 0 ? 2 : 1, (int)left);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0 || !(p[0].revents & (events | POLLERR | POLLHUP | POLLNVAL)))
                continue; /* the wake shows as the stopped instance */
            rc = 0;
            break;
        }
        kelmc_connect_wait_end(inst, &wait);
    }
    if (wait.wake >= 0)
        close(wait.wake);
    return rc;
}

/* The system's lookup of a host name, blocking: 0 or KELMC_ECONNECT. */
static int look_up_name(const char* name, uint32_t* address)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* res = NULL;
    if (getaddrinfo(name, NULL, &hints, &res) != 0 || !res)
        return KELMC_ECONNECT;
    *address = ((const struct sockaddr_in*)res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return 0;
}

/* The system's lookup can be neither bounded nor stopped (a name server that
 * never answers holds it for the resolver's own time-outs), so a connect runs
 * it on a thread of its own and waits for its end or its instance's stop. The
 * lookup's state is shared by that thread and the connect, each holding one
 * reference; the last to let go frees it, so a lookup stopped waiting for
 * ends alone, its answer dropped. */
typedef struct {
    atomic_int refs;
    atomic_int ended;   /* rc and address are set (published by this flag) */
    int done;           /* event descriptor, signalled once ended */
    int rc;
    uint32_t address;
    char name[KELMC_HOST_MAX + 1];
} name_lookup_t;

static void release_lookup(name_lookup_t* l)
{
    if (atomic_fetch_sub(&l->refs, 1) == 1) {
        close(l->done);
        free(l);
    }
}

static void* lookup_thread(void* arg)
{
    name_lookup_t* l = arg;
    l->rc = look_up_name(l->name, &l->address);
    atomic_store_explicit(&l->ended, 1, memory_order_release);
    uint64_t one = 1;
    ssize_t ignored = write(l->done, &one, sizeof one);
    (void)ignored;
    release_lookup(l);
    kelmc_unlock_lookup();
    return NULL;
}

/* A lookup's thread may outlast everything else of this copy of the library:
 * the module that holds it (if any) stays loaded for the rest of the process. */
static pthread_once_t keep_loaded_once = PTHREAD_ONCE_INIT;
static void keep_loaded(void)
{
    Dl_info info;
    if (dladdr((void*)&lookup_thread, &info) && info.dli_fname)
        (void)dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

static int look_up_stoppably(kelmc_instance_t* inst, const char* name, uint32_t* address)
{
    int rc = kelmc_lock_lookup(inst);
    if (rc != 0)
        return rc;
    name_lookup_t* l = calloc(1, sizeof *l);
    if (!l) {
        kelmc_unlock_lookup();
        return KELMC_ENOMEM;
    }
    l->done = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (l->done < 0) {
        free(l);
        kelmc_unlock_lookup();
        return KELMC_ESOCKET;
    }
    atomic_init(&l->refs, 2);
    atomic_init(&l->ended, 0);
    memcpy(l->name, name, strlen(name) + 1);
    pthread_once(&keep_loaded_once, keep_loaded);
    pthread_t thread;
    if (kelmc_start_thread(&thread, LOOKUP_STACK, lookup_thread, l) != 0) {
        close(l->done);
        free(l);
        kelmc_unlock_lookup();
        return KELMC_ETHREAD;
    }
    pthread_detach(thread);

    rc = wait_ready_or_stop(inst, l->done, POLLIN, 0);
    if (rc == 0) {
        if (atomic_load_explicit(&l->ended, memory_order_acquire)) {
            rc = l->rc;
            if (rc == 0)
                *address = l->address;
        } else {
            rc = KELMC_ECONNECT;
        }
    }
    release_lookup(l);
    return rc;
}

int kelmc_resolve(kelmc_instance_t* inst, const char* host, size_t host_len, uint32_t* address)
{
    char text[KELMC_HOST_MAX + 1];
    size_t n = 0;
    while (n < host_len && host[n] != '\0')
        ++n;
    if (n > KELMC_HOST_MAX)
        return KELMC_ECONNECT;
    memcpy(text, host, n);
    text[n] = '\0';

    if (n == 0) {
        *address = htonl(INADDR_ANY);
        return 0;
    }
    int has_letter = 0;
    for (size_t i = 0; i < n; ++i)
        has_letter |= isalpha((unsigned char)text[i]) != 0;
    if (has_letter)
        return inst ? look_up_stoppably(inst, text, address) : look_up_name(text, address);
    struct in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1 || a.s_addr == htonl(INADDR_NONE))
        return KELMC_ECONNECT;
    *address = a.s_addr;
    return 0;
}

static int set_blocking(int fd, int blocking)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return -1;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags);
}

/* Waits at most the instance's connect wait for a started connect to complete: 0
 * when it did, KELMC_ECONNECT when it failed or did not complete in time,
 * KELMC_ENOINSTANCE as soon as the instance stops. */
static int wait_connected(kelmc_instance_t* inst, int fd)
{
    int rc = wait_ready_or_stop(inst, fd, POLLOUT, kelmc_now_ms() + atomic_load(&inst->connect_wait_ms));
    if (rc != 0)
        return rc;
    int soerr = 0;
    socklen_t len = sizeof soerr;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0)
        return 0;
    return KELMC_ECONNECT;
}

int kelmc_sock_connect(kelmc_instance_t* inst, uint32_t address, int port, int* out_fd)
{
    *out_fd = -1;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return KELMC_ESOCKET;
    if (set_blocking(fd, 0) != 0) {
        close(fd);
        return KELMC_ESOCKET;
    }
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    sa.sin_addr.s_addr = address;

    int rc = kelmc_lock_connect_mutex(inst);
    if (rc != 0) {
        close(fd);
        return rc;
    }
    rc = connect(fd, (const struct sockaddr*)&sa, sizeof sa);
    int err = errno;
    kelmc_unlock_connect_mutex();

    if (rc != 0) {
        if (err != EINPROGRESS && err != EAGAIN) {
            close(fd);
            return KELMC_ECONNECT;
        }
        rc = wait_connected(inst, fd);
        if (rc != 0) {
            close(fd);
            return rc;
        }
    }
    if (set_blocking(fd, 1) != 0) {
        close(fd);
        return KELMC_ESOCKET;
    }
    *out_fd = fd;
    return 0;
}

void kelmc_sock_tune(int fd)
{
    int size = KELMC_SOCKET_BUFFER;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    /* every frame leaves in one write; waiting to merge it with later data
     * only delays the exchange */
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void kelmc_sock_shutdown(int fd)
{
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

void kelmc_sock_close(int* fd)
{
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

/* 1 when the socket is ready (or in error, so that the next call reports it),
 * 0 on time-out, -1 on failure. */
int kelmc_sock_ready(int fd, short events, int timeout_ms)
{
    int64_t until = kelmc_now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        struct pollfd p = {fd, events, 0};
        int64_t left = until - kelmc_now_ms();
        if (left < 0)
            left = 0;
        int rc = poll(&p, 1, (int)left);
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

int kelmc_timeout_ms(int seconds)
{
    if (seconds <= 0)
        return 0;
    if (seconds > INT_MAX / 1000)
        return INT_MAX;
    return seconds * 1000;
}

/* Writes every byte. Each send waits at most timeout_ms for the socket to
 * take data; a negative time-out waits in turns of 1000 ms for as long as the
 * peer runs. *written tells how much left before a failure. */
int kelmc_sock_write(int fd, struct iovec* iov, int iovcnt, int timeout_ms, const kelmc_peer_t* peer,
                     size_t* written)
{
    size_t done = 0;
    while (iovcnt > 0 && iov->iov_len == 0) {
        ++iov;
        --iovcnt;
    }
    while (iovcnt > 0) {
        /* the send is tried first; the wait comes only when the socket is full */
        struct msghdr msg;
        memset(&msg, 0, sizeof msg);
        msg.msg_iov = iov;
        msg.msg_iovlen = (size_t)iovcnt;
        ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        if (n == 0) {
            struct timespec ms = {0, 1000000L};
            nanosleep(&ms, NULL);
            continue;
        }
        if (n < 0) {
            int ready;
            if (timeout_ms < 0) {
                do {
                    ready = kelmc_sock_ready(fd, POLLOUT, 1000);
                    if (ready == 0) {
                        if (peer && !kelmc_peer_alive(peer))
                            break;
                        struct timespec ms = {0, 1000000L};
                        nanosleep(&ms, NULL);
                    }
                } while (ready == 0);
            } else {
                ready = kelmc_sock_ready(fd, POLLOUT, timeout_ms);
            }
            if (ready != 1)
                break;
            continue;
        }
        done += (size_t)n;
        size_t left = (size_t)n;
        while (iovcnt > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --iovcnt;
        }
        if (iovcnt > 0) {
            iov->iov_base = (char*)iov->iov_base + left;
            iov->iov_len -= left;
        }
    }
    if (written)
        *written = done;
    return iovcnt == 0 ? 0 : -1;
}

int kelmc_rbuf_pending(const kelmc_rbuf_t* rb)
{
    return rb && (rb->spill_pos < rb->spill_len || rb->end > rb->start);
}

/* Puts bytes back in front of what the buffer holds (it holds nothing yet). */
int kelmc_rbuf_unread(kelmc_rbuf_t* rb, const void* bytes, uint32_t n)
{
    if (n == 0)
        return 0;
    if (kelmc_rbuf_pending(rb))
        return -1;
    unsigned char* copy = malloc(n);
    if (!copy)
        return -1;
    memcpy(copy, bytes, n);
    kelmc_rbuf_free(rb);
    rb->spill = copy;
    rb->spill_pos = 0;
    rb->spill_len = n;
    return 0;
}

void kelmc_rbuf_free(kelmc_rbuf_t* rb)
{
    free(rb->spill);
    rb->spill = NULL;
    rb->spill_pos = rb->spill_len = 0;
}

/* Copies up to n buffered bytes (the given-back ones first); returns how many. */
static size_t rbuf_take(kelmc_rbuf_t* rb, unsigned char* out, size_t n)
{
    const int spilled = rb->spill_pos < rb->spill_len;
    uint32_t* pos = spilled ? &rb->spill_pos : &rb->start;
    const uint32_t end = spilled ? rb->spill_len : rb->end;
    const unsigned char* from = spilled ? rb->spill : rb->data;
    size_t take = end - *pos;
    if (take > n)
        take = n;
    memcpy(out, from + *pos, take);
    *pos += (uint32_t)take;
    if (*pos == end) {
        if (spilled)
            kelmc_rbuf_free(rb);
        else
            rb->start = rb->end = 0;
    }
    return take;
}

/* Reads exactly n bytes by the deadline (a time of kelmc_now_ms): the whole
 * read, not each receive, so that bytes that trickle in never hold the caller
 * past it. With a read-ahead buffer, its bytes come first; a rest smaller
 * than the buffer is received into it with whatever else is there, a larger
 * one straight into buf. The end of the stream is a failure. *got tells how
 * much of the n bytes arrived before a failure. */
int kelmc_sock_read_until(int fd, kelmc_rbuf_t* rb, void* buf, size_t n, int64_t deadline_ms, size_t* got)
{
    unsigned char* out = buf;
    size_t done = 0;
    int rc = 0;
    while (done < n) {
        if (kelmc_rbuf_pending(rb)) {
            done += rbuf_take(rb, out + done, n - done);
            continue;
        }
        /* the receive is tried first; the wait comes only when nothing is there */
        const int ahead = rb && n - done < sizeof rb->data;
        ssize_t r = ahead ? recv(fd, rb->data, sizeof rb->data, MSG_DONTWAIT)
                          : recv(fd, out + done, n - done, MSG_DONTWAIT);
        if (r > 0) {
            if (ahead) {
                rb->start = 0;
                rb->end = (uint32_t)r;
            } else {
                done += (size_t)r;
            }
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int64_t left = deadline_ms - kelmc_now_ms();
            if (left > 0 && kelmc_sock_ready(fd, POLLIN, left > INT_MAX ? INT_MAX : (int)left) == 1)
                continue;
        }
        rc = -1;
        break;
    }
    if (got)
        *got = done;
    return rc;
}

/* Waits at most timeout_ms for bytes and receives what is there into the
 * given buffers: the bytes received, 0 on time-out, -1 when the stream ended
 * or failed. One blocking receive under the socket's receive time-out (set
 * only when it changes, *rcvtimeo_ms keeping the last one) wakes the caller
 * as the data come, at the cost of one call where a wait and a receive would
 * take two. */
static ssize_t wait_receive(int fd, struct iovec* iov, int iovcnt, int* rcvtimeo_ms, int timeout_ms)
{
    int flags = 0;
    if (timeout_ms <= 0) {
        flags = MSG_DONTWAIT;
    } else if (*rcvtimeo_ms != timeout_ms) {
        struct timeval tv = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
        if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
            if (kelmc_sock_ready(fd, POLLIN, timeout_ms) != 1)
                return 0;
            flags = MSG_DONTWAIT;
        } else {
            *rcvtimeo_ms = timeout_ms;
        }
    }
    struct msghdr msg;
    memset(&msg, 0, sizeof msg);
    msg.msg_iov = iov;
    msg.msg_iovlen = (size_t)iovcnt;
    ssize_t r = recvmsg(fd, &msg, flags);
    if (r > 0)
        return r;
    if (r == 0)
        return -1;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return 0;
    if (errno != EINTR)
        return -1;
    /* a signal: the rest of the wait as a plain wait; the bytes are read later */
    return kelmc_sock_ready(fd, POLLIN, timeout_ms) == 1 ? -2 : 0;
}

/* The same into the empty read-ahead buffer: 1 with bytes, 0 on time-out, -1
 * when the stream ended or failed. */
int kelmc_sock_wait_read(int fd, kelmc_rbuf_t* rb, int* rcvtimeo_ms, int timeout_ms)
{
    if (kelmc_rbuf_pending(rb))
        return 1;
    struct iovec iov = {rb->data, sizeof rb->data};
    ssize_t r = wait_receive(fd, &iov, 1, rcvtimeo_ms, timeout_ms);
    if (r == -2)
        return 1; /* readable; nothing taken yet */
    if (r <= 0)
        return (int)r;
    rb->start = 0;
    rb->end = (uint32_t)r;
    return 1;
}

/* The same for a frame expected into `area`: a header's worth lands in the
 * empty read-ahead buffer and what follows straight in the area (*in_area
 * bytes), so that a large frame needs no copy. Whoever finds that those
 * bytes belong elsewhere gives them back (kelmc_rbuf_unread). */
int kelmc_sock_wait_read_into(int fd, kelmc_rbuf_t* rb, int* rcvtimeo_ms, int timeout_ms, void* area,
                              uint32_t capacity, uint32_t* in_area)
{
    *in_area = 0;
    if (kelmc_rbuf_pending(rb))
        return 1;
    struct iovec iov[2] = {{rb->data, KELMC_HEADER_SIZE}, {area, capacity}};
    ssize_t r = wait_receive(fd, iov, capacity > 0 ? 2 : 1, rcvtimeo_ms, timeout_ms);
    if (r == -2)
        return 1;
    if (r <= 0)
        return (int)r;
    rb->start = 0;
    rb->end = (uint32_t)(r < (ssize_t)KELMC_HEADER_SIZE ? r : (ssize_t)KELMC_HEADER_SIZE);
    *in_area = (uint32_t)(r - (ssize_t)rb->end);
    return 1;
}

int kelmc_sock_discard_until(int fd, kelmc_rbuf_t* rb, uint32_t n, int64_t deadline_ms)
{
    unsigned char scratch[8192];
    while (n > 0) {
        size_t chunk = n < sizeof scratch ? n : sizeof scratch;
        if (kelmc_sock_read_until(fd, rb, scratch, chunk, deadline_ms, NULL) != 0)
            return -1;
        n -= (uint32_t)chunk;
    }
    return 0;
}

static void put_u32(unsigned char* p, uint32_t v)
{
    v = kelmc_conv(v);
    memcpy(p, &v, 4);
}

static uint32_t get_u32(const unsigned char* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return kelmc_conv(v);
}

void kelmc_encode_header(unsigned char out[KELMC_HEADER_SIZE], uint32_t mark, uint32_t id, uint32_t size)
{
    put_u32(out, mark);
    put_u32(out + 4, id);
    put_u32(out + 8, size);
}

int kelmc_read_header_until(int fd, kelmc_rbuf_t* rb, kelmc_cmd_t* hdr, int64_t deadline_ms, size_t* got)
{
    unsigned char raw[KELMC_HEADER_SIZE];
    if (kelmc_sock_read_until(fd, rb, raw, sizeof raw, deadline_ms, got) != 0)
        return -1;
    hdr->mark = get_u32(raw);
    hdr->id = get_u32(raw + 4);
    hdr->size = get_u32(raw + 8);
    return 0;
}

int kelmc_write_frame(int fd, uint32_t mark, uint32_t id, const void* payload, uint32_t size, int timeout_ms,
                      const kelmc_peer_t* peer, size_t* written)
{
    unsigned char header[KELMC_HEADER_SIZE];
    kelmc_encode_header(header, mark, id, size);
    struct iovec iov[2];
    iov[0].iov_base = header;
    iov[0].iov_len = sizeof header;
    iov[1].iov_base = (void*)payload;
    iov[1].iov_len = payload ? size : 0;
    return kelmc_sock_write(fd, iov, 2, timeout_ms, peer, written);
}
