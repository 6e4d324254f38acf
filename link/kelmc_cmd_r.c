/* Receiving side of the kelm library: the receive thread of each peer
 * (incoming commands and their replies, frames outside a command, keep-alive
 * and loss detection) and the accepting mode (listening, pairing connections
 * into peers, the handshake). */

#define _GNU_SOURCE
#include "link/kelmc_internal.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* ---- receive thread ------------------------------------------------------ */

static void current_callback(kelmc_peer_t* peer, kelmc_cmd_rcv_t* cb, void** user)
{
    pthread_mutex_lock(&peer->inst->lock);
    *cb = peer->cmd_rcv;
    *user = peer->user_data;
    pthread_mutex_unlock(&peer->inst->lock);
}

/* Reads a frame's payload into the peer's own buffer when it is small, else
 * into one allocated for it (*owned). A large payload's buffer grows as its
 * bytes arrive, so a header that announces much and sends little never holds
 * the announced size. */
#define KELMC_FIRST_PIECE (1024u * 1024u)
static int read_payload(kelmc_peer_t* peer, int fd, kelmc_rbuf_t* rb, uint32_t size, int timeout_ms,
                        unsigned char** payload, int* owned)
{
    *owned = 0;
    *payload = NULL;
    if (size <= sizeof peer->inbuf) {
        if (kelmc_sock_read_until(fd, rb, peer->inbuf, size, kelmc_now_ms() + timeout_ms, NULL) != 0)
            return -1;
        *payload = peer->inbuf;
        return 0;
    }
    uint32_t capacity = size < KELMC_FIRST_PIECE ? size : KELMC_FIRST_PIECE;
    uint32_t done = 0;
    unsigned char* buf = malloc(capacity);
    for (;;) {
        if (!buf) {
            KELMC_DIAG("payload allocation");
            return -1;
        }
        if (kelmc_sock_read_until(fd, rb, buf + done, capacity - done, kelmc_now_ms() + timeout_ms, NULL) != 0) {
            free(buf);
            return -1;
        }
        done = capacity;
        if (done == size)
            break;
        /* doubles, never past the announced size */
        uint32_t next = size - done <= done ? size : done * 2u;
        unsigned char* grown = realloc(buf, next);
        if (!grown)
            free(buf);
        buf = grown;
        capacity = next;
    }
    *payload = buf;
    *owned = 1;
    return 0;
}

/* Calls the owner for an incoming command and sends its reply. Returns -1
 * when the peer must end. */
static int answer_command(kelmc_peer_t* peer, const kelmc_cmd_t* hdr, const unsigned char* payload, int timeout_ms)
{
    kelmc_cmd_rcv_t cb;
    void* user;
    current_callback(peer, &cb, &user);
    if (!cb)
        return 0;

    unsigned char* area = peer->outbuf + KELMC_HEADER_SIZE;
    uint32_t capacity = KELMC_SMALL_PAYLOAD;
    uint32_t size = capacity;
    void* pooled = NULL;
    int rc = cb(user, peer->handle, 0, hdr->id, payload, hdr->size, area, &size);
    if (rc == KELMC_ETOOBIG && size > KELMC_SMALL_PAYLOAD) {
        if (size > KELMC_POOL_BUFFER) {
            KELMC_DIAG("requested response area above 2 MiB");
            return 0;
        }
        pooled = kelmc_buf_malloc();
        if (!pooled) {
            KELMC_DIAG("response pool exhausted");
            return -1;
        }
        area = pooled;
        capacity = size;
        rc = cb(user, peer->handle, 0, hdr->id, payload, hdr->size, area, &size);
    }
    int result = 0;
    if (rc == 0 && size > 0 && size <= capacity) {
        struct iovec iov[2];
        unsigned char separate[KELMC_HEADER_SIZE];
        unsigned char* header = pooled ? separate : peer->outbuf;
        kelmc_encode_header(header, hdr->mark, hdr->id, size);
        int n = 1;
        iov[0].iov_base = header;
        iov[0].iov_len = KELMC_HEADER_SIZE + (pooled ? 0 : size);
        if (pooled) {
            iov[1].iov_base = area;
            iov[1].iov_len = size;
            n = 2;
        }
        if (kelmc_sock_write(peer->cmd_tcp_r, iov, n, timeout_ms, peer, NULL) != 0)
            result = -1;
    } else if (rc == 0 && size > capacity) {
        KELMC_DIAG("response size above its area");
    }
    kelmc_buf_free(pooled);
    return result;
}

/* One frame on the receive connection. Returns -1 when the peer must end. */
int kelmc_process_incoming(kelmc_peer_t* peer)
{
    const int timeout_ms = kelmc_instance_timeout_ms(peer->inst);
    kelmc_cmd_t hdr;
    if (kelmc_read_header_until(peer->cmd_tcp_r, &peer->rbuf_r, &hdr, kelmc_now_ms() + timeout_ms, NULL) != 0)
        return -1;
    atomic_store(&peer->last_recv_ms, kelmc_now_ms());
    if (hdr.size > KELMC_MAX_FRAME_PAYLOAD) {
        KELMC_DIAG("incoming size above the limit");
        return -1;
    }
    if (hdr.id == CMD_ACCEPT_ME) {
        KELMC_DIAG("second CMD_ACCEPT_ME");
        return -1;
    }
    unsigned char* payload;
    int owned;
    if (read_payload(peer, peer->cmd_tcp_r, &peer->rbuf_r, hdr.size, timeout_ms, &payload, &owned) != 0)
        return -1;
    int rc = 0;
    if (hdr.id != CMD_KEEP_ALIVE)
        rc = answer_command(peer, &hdr, payload, timeout_ms);
    if (owned)
        free(payload);
    return rc;
}

/* Frames that arrived on the send connection while no command waits: late
 * replies or stray frames, handed to the owner without a response area.
 * Returns -1 when the peer must end. */
int kelmc_process_stray(kelmc_peer_t* peer)
{
    for (int i = 0; i < 16; ++i) {
        if (atomic_load(&peer->cmd_active) || pthread_mutex_trylock(&peer->cmd_lock) != 0)
            return 0; /* a command runs; what comes on the send connection is its own */
        int rc = 0;
        kelmc_cmd_t hdr;
        unsigned char* payload = NULL;
        int owned = 0;
        int ready = kelmc_rbuf_pending(&peer->rbuf_s) ? 1 : kelmc_sock_ready(peer->cmd_tcp_s, POLLIN, 0);
        if (ready == 1) {
            rc = kelmc_read_header_until(peer->cmd_tcp_s, &peer->rbuf_s, &hdr, kelmc_now_ms() + 1000, NULL);
            if (rc == 0 && hdr.size > KELMC_MAX_FRAME_PAYLOAD) {
                KELMC_DIAG("stray frame size above the limit");
                rc = -1;
            }
            if (rc == 0)
                rc = read_payload(peer, peer->cmd_tcp_s, &peer->rbuf_s, hdr.size, 1000, &payload, &owned);
        } else if (ready < 0) {
            rc = -1;
        }
        pthread_mutex_unlock(&peer->cmd_lock);
        if (rc != 0)
            return -1;
        if (!payload)
            return 0;
        if (hdr.id != CMD_KEEP_ALIVE) {
            kelmc_cmd_rcv_t cb;
            void* user;
            current_callback(peer, &cb, &user);
            if (cb)
                cb(user, peer->handle, 0, hdr.id, payload, hdr.size, NULL, NULL);
        }
        if (owned)
            free(payload);
    }
    return 0;
}

/* Sends a keep-alive when one is due and tells whether the far side fell
 * silent. Returns -1 when the peer must end. */
static int keep_alive(kelmc_peer_t* peer, int64_t period_ms)
{
    int64_t now = kelmc_now_ms();
    if (now - atomic_load(&peer->last_keepalive_ms) > 1000) {
        /* a frame being written on the send connection counts as traffic;
         * the keep-alive never goes in the middle of it */
        if (pthread_mutex_trylock(&peer->send_lock) == 0) {
            size_t written = 0;
            int rc = kelmc_write_frame(peer->cmd_tcp_s, KELMC_MARK, CMD_KEEP_ALIVE, NULL, 0, 1000, peer, &written);
            pthread_mutex_unlock(&peer->send_lock);
            if (rc != 0)
                return -1;
        }
        atomic_store(&peer->last_keepalive_ms, now);
    }
    /* a command that waits long for its reply does not make the peer lost by
     * itself; the silence counts when it has ended */
    if (!atomic_load(&peer->cmd_active) && now - atomic_load(&peer->last_recv_ms) >= period_ms) {
        KELMC_DIAG("no frame within the keep-alive period");
        return -1;
    }
    return 0;
}

static void* recv_thread(void* arg)
{
    kelmc_peer_t* peer = arg;
    kelmc_instance_t* inst = peer->inst;
    const int64_t period_ms = (int64_t)inst->params.keepalive * 1000;
    int failed = 0;
    int64_t stray_checked = 0;

    while (!failed && kelmc_peer_alive(peer)) {
        /* the loop waits on the receive connection only; the send connection
         * belongs to the commands and is looked at between them. Frames
         * already read ahead are handled without waiting. */
        int wait_ms = 1000;
        if (period_ms > 0) {
            int64_t due = atomic_load(&peer->last_keepalive_ms) + 1001 - kelmc_now_ms();
            if (due < wait_ms)
                wait_ms = due < 0 ? 0 : (int)due;
        }
        int got = kelmc_sock_wait_read(peer->cmd_tcp_r, &peer->rbuf_r, &peer->rcvtimeo_r, wait_ms);
        if (!kelmc_peer_alive(peer))
            break;
        if (got < 0)
            failed = 1;
        else if (got > 0 && kelmc_process_incoming(peer) != 0)
            failed = 1;
        if (!failed && period_ms > 0 && keep_alive(peer, period_ms) != 0)
            failed = 1;
        /* the send connection is looked at a few times a second */
        if (!failed && kelmc_now_ms() - stray_checked >= 200) {
            stray_checked = kelmc_now_ms();
            if (kelmc_process_stray(peer) != 0)
                failed = 1;
        }
    }

    /* ended by the far side or a fault, not by a disconnect or termination: lost */
    if (failed && kelmc_peer_alive(peer)) {
        kelmc_peer_stop(peer);
        if (kelmc_peer_unlist(peer))
            kelmc_notify(inst, peer->handle, LNC_PEER_LOST, NULL);
    }
    atomic_store(&peer->thread_done, 1);
    return NULL;
}

int kelmc_cmd_r_init(kelmc_peer_t* peer)
{
    kelmc_instance_t* inst = peer->inst;
    pthread_mutex_lock(&inst->lock);
    peer->has_thread = 1;
    int rc = kelmc_start_thread(&peer->thread, inst->params.recv_stack, recv_thread, peer);
    if (rc != 0)
        peer->has_thread = 0;
    pthread_mutex_unlock(&inst->lock);
    return rc;
}

/* ---- accepting mode ------------------------------------------------------ */

typedef struct pending_t {
    int fd;
    uint32_t address;
    int64_t since;
} pending_t;

typedef struct acceptor_t {
    kelmc_instance_t* inst;
    pending_t pending[KELMC_MAX_PENDING]; /* first connections awaiting their second */
    int npending;
    kelmc_peer_t* awaiting;               /* paired peers awaiting CMD_ACCEPT_ME */
    int nawaiting;
} acceptor_t;

static void drop_awaiting(acceptor_t* a, kelmc_peer_t* peer)
{
    for (kelmc_peer_t** at = &a->awaiting; *at; at = &(*at)->next) {
        if (*at == peer) {
            *at = peer->next;
            --a->nawaiting;
            break;
        }
    }
    peer->next = NULL;
    kelmc_peer_free(peer);
}

static void set_linger_zero(int fd)
{
    struct linger l = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

/* A second connection from the address of a waiting first one makes a peer:
 * the first is its receive connection, the second its send connection. */
static void pair(acceptor_t* a, int index, int second_fd)
{
    kelmc_instance_t* inst = a->inst;
    pending_t first = a->pending[index];
    a->pending[index] = a->pending[--a->npending];

    kelmc_peer_t* peer = kelmc_peer_new(inst);
    if (!peer) {
        close(first.fd);
        close(second_fd);
        return;
    }
    peer->cmd_tcp_r = first.fd;
    peer->cmd_tcp_s = second_fd;
    peer->address = first.address;
    set_linger_zero(first.fd);
    set_linger_zero(second_fd);
    kelmc_sock_tune(first.fd);
    kelmc_sock_tune(second_fd);

    int refused = 0;
    kelmc_notify(inst, peer->handle, LNC_CLIENT_CAN_ACCEPT, &refused);
    if (refused || a->nawaiting >= KELMC_MAX_PENDING) {
        kelmc_peer_free(peer);
        return;
    }
    int64_t now = kelmc_now_ms();
    atomic_store(&peer->last_recv_ms, now);
    atomic_store(&peer->last_keepalive_ms, now);
    peer->await_deadline_ms = now + kelmc_instance_timeout_ms(inst);
    peer->next = a->awaiting;
    a->awaiting = peer;
    ++a->nawaiting;
}

static void accept_connections(acceptor_t* a)
{
    kelmc_instance_t* inst = a->inst;
    for (int i = 0; i < 16; ++i) {
        struct sockaddr_in sa;
        socklen_t len = sizeof sa;
        int fd = accept4(inst->accept_tcp, (struct sockaddr*)&sa, &len, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (sa.sin_family != AF_INET) {
            close(fd);
            continue;
        }
        int index = -1;
        for (int k = 0; k < a->npending; ++k) {
            if (a->pending[k].address == sa.sin_addr.s_addr) {
                index = k;
                break;
            }
        }
        if (index >= 0) {
            pair(a, index, fd);
        } else if (a->npending < KELMC_MAX_PENDING) {
            a->pending[a->npending].fd = fd;
            a->pending[a->npending].address = sa.sin_addr.s_addr;
            a->pending[a->npending].since = kelmc_now_ms();
            ++a->npending;
        } else {
            close(fd);
        }
    }
}

/* Makes a paired peer a member once its CMD_ACCEPT_ME has come. */
static void join(acceptor_t* a, kelmc_peer_t* peer, uint32_t token)
{
    kelmc_instance_t* inst = a->inst;
    for (kelmc_peer_t** at = &a->awaiting; *at; at = &(*at)->next) {
        if (*at == peer) {
            *at = peer->next;
            --a->nawaiting;
            break;
        }
    }
    peer->next = NULL;
    peer->token = token;
    /* held until its receive thread runs, so that a disconnect from another
     * thread cannot free it meanwhile */
    if (!kelmc_peer_list(peer, 1)) {
        kelmc_peer_free(peer);
        return;
    }
    int refused = 0;
    kelmc_notify(inst, peer->handle, LNC_CLIENTJOINED, &refused);
    if (refused || kelmc_cmd_r_init(peer) != 0) {
        /* unlisted and stopped; freed by a later reap */
        if (kelmc_peer_unlist(peer))
            kelmc_peer_stop(peer);
    }
    kelmc_peer_release(peer);
}

/* The first frame of a paired peer: a keep-alive is ignored, CMD_ACCEPT_ME
 * with a non-zero token makes it a member; anything else drops it. The accept
 * thread serves every connection, so it takes only the bytes that are there
 * and never waits for more: a peer that sends its handshake slowly, in part or
 * not at all delays no other, and is dropped at its deadline (expire). Exactly
 * the bytes of the handshake are taken, so what follows stays for the
 * receive thread. */
static void process_handshake(acceptor_t* a, kelmc_peer_t* peer)
{
    unsigned char* const buf = peer->inbuf;
    for (;;) {
        uint32_t frame = KELMC_HEADER_SIZE;
        kelmc_cmd_t hdr = {0, 0, 0};
        if (peer->handshake_got >= KELMC_HEADER_SIZE) {
            uint32_t v;
            memcpy(&v, buf + 4, 4);
            hdr.id = kelmc_conv(v);
            memcpy(&v, buf + 8, 4);
            hdr.size = kelmc_conv(v);
            if (hdr.id == CMD_KEEP_ALIVE && hdr.size == 0) {
                peer->handshake_got = 0; /* ignored; the next frame follows */
                continue;
            }
            if (hdr.id != CMD_ACCEPT_ME || hdr.size != KELMC_ACCEPT_ME_SIZE) {
                drop_awaiting(a, peer);
                return;
            }
            frame = KELMC_HEADER_SIZE + KELMC_ACCEPT_ME_SIZE;
            if (peer->handshake_got == frame) {
                uint32_t token;
                memcpy(&token, buf + KELMC_HEADER_SIZE, 4);
                token = kelmc_conv(token);
                if (token == 0)
                    drop_awaiting(a, peer);
                else
                    join(a, peer, token);
                return;
            }
        }
        ssize_t n = recv(peer->cmd_tcp_r, buf + peer->handshake_got, frame - peer->handshake_got, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; /* the rest comes later, or the deadline ends the wait */
        if (n <= 0) {
            drop_awaiting(a, peer); /* closed or failed */
            return;
        }
        peer->handshake_got += (uint32_t)n;
        atomic_store(&peer->last_recv_ms, kelmc_now_ms());
    }
}

static void expire(acceptor_t* a)
{
    int64_t now = kelmc_now_ms();
    for (int k = 0; k < a->npending;) {
        if (now - a->pending[k].since >= KELMC_PAIR_WAIT_MS) {
            close(a->pending[k].fd);
            a->pending[k] = a->pending[--a->npending];
        } else {
            ++k;
        }
    }
    const int64_t period_ms = (int64_t)a->inst->params.keepalive * 1000;
    kelmc_peer_t* p = a->awaiting;
    while (p) {
        kelmc_peer_t* next = p->next;
        if (now >= p->await_deadline_ms || (period_ms > 0 && now - atomic_load(&p->last_recv_ms) >= period_ms))
            drop_awaiting(a, p);
        p = next;
    }
}

static void* accept_thread(void* arg)
{
    acceptor_t* a = arg;
    kelmc_instance_t* inst = a->inst;
    struct pollfd fds[2 + KELMC_MAX_PENDING];
    kelmc_peer_t* polled[KELMC_MAX_PENDING];

    while (atomic_load(&inst->running)) {
        fds[0].fd = inst->wake_pipe[0];
        fds[0].events = POLLIN;
        fds[1].fd = inst->accept_tcp;
        fds[1].events = POLLIN;
        int n = 2;
        for (kelmc_peer_t* p = a->awaiting; p && n < 2 + KELMC_MAX_PENDING; p = p->next) {
            polled[n - 2] = p;
            fds[n].fd = p->cmd_tcp_r;
            fds[n].events = POLLIN;
            ++n;
        }
        for (int i = 0; i < n; ++i)
            fds[i].revents = 0;
        int rc = poll(fds, (nfds_t)n, 1000);
        if (rc < 0 && errno != EINTR)
            break;
        if (!atomic_load(&inst->running))
            break;
        for (int i = 2; i < n; ++i) {
            if (fds[i].revents & (POLLERR | POLLNVAL))
                drop_awaiting(a, polled[i - 2]);
            else if (fds[i].revents & (POLLIN | POLLHUP))
                process_handshake(a, polled[i - 2]);
        }
        if (fds[1].revents & POLLIN)
            accept_connections(a);
        expire(a);
        kelmc_reap(inst, 0);
    }

    for (int k = 0; k < a->npending; ++k)
        close(a->pending[k].fd);
    while (a->awaiting)
        drop_awaiting(a, a->awaiting);
    free(a);
    return NULL;
}

int kelmc_accept_start(kelmc_instance_t* inst)
{
    uint32_t address = 0;
    if (kelmc_resolve(NULL, inst->params.localaddr, sizeof inst->params.localaddr, &address) != 0)
        return KELMC_ESOCKET;
    struct in_addr in = {address};
    inet_ntop(AF_INET, &in, inst->params.localaddr, sizeof inst->params.localaddr);

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return KELMC_ESOCKET;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    set_linger_zero(fd);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)inst->params.port);
    sa.sin_addr.s_addr = address;
    if (inst->params.port < 0 || inst->params.port > 65535 || bind(fd, (struct sockaddr*)&sa, sizeof sa) != 0) {
        close(fd);
        return KELMC_ESOCKET;
    }
    socklen_t len = sizeof sa;
    if (listen(fd, SOMAXCONN) != 0 || getsockname(fd, (struct sockaddr*)&sa, &len) != 0) {
        close(fd);
        return KELMC_ECONNECT;
    }
    acceptor_t* a = calloc(1, sizeof *a);
    if (!a) {
        close(fd);
        return KELMC_ENOMEM;
    }
    if (pipe2(inst->wake_pipe, O_CLOEXEC) != 0) {
        free(a);
        close(fd);
        inst->wake_pipe[0] = inst->wake_pipe[1] = -1;
        return KELMC_ETHREAD;
    }
    a->inst = inst;
    inst->accept_tcp = fd;
    inst->listen_port = ntohs(sa.sin_port);
    if (kelmc_start_thread(&inst->accept_thread, inst->params.accept_stack, accept_thread, a) != 0) {
        free(a);
        close(fd);
        close(inst->wake_pipe[0]);
        close(inst->wake_pipe[1]);
        inst->accept_tcp = -1;
        inst->wake_pipe[0] = inst->wake_pipe[1] = -1;
        return KELMC_ETHREAD;
    }
    inst->has_accept_thread = 1;
    return 0;
}

void kelmc_accept_stop(kelmc_instance_t* inst)
{
    if (inst->has_accept_thread) {
        char b = 1;
        ssize_t ignored = write(inst->wake_pipe[1], &b, 1);
        (void)ignored;
        pthread_join(inst->accept_thread, NULL);
        inst->has_accept_thread = 0;
    }
    kelmc_sock_close(&inst->accept_tcp);
    kelmc_sock_close(&inst->wake_pipe[0]);
    kelmc_sock_close(&inst->wake_pipe[1]);
}
