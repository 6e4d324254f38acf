/* Instances and peers of the kelm library: creation and termination, the
 * table of peers named by handle, connecting, disconnecting, and the small
 * queries. */

#define _GNU_SOURCE
#include "link/kelmc_internal.h"

#include <arpa/inet.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* ---- peers --------------------------------------------------------------- */

kelmc_peer_t* kelmc_peer_new(kelmc_instance_t* inst)
{
    /* The zeroed block starts the peer unlisted, unheld, without a receive thread and with both
       read-ahead buffers empty; the lines below set what must differ from zero. */
    kelmc_peer_t* peer = calloc(1, sizeof *peer);
    if (!peer)
        return NULL;
    if (pthread_mutex_init(&peer->cmd_lock, NULL) != 0) {
        free(peer);
        return NULL;
    }
    if (pthread_mutex_init(&peer->send_lock, NULL) != 0) {
        pthread_mutex_destroy(&peer->cmd_lock);
        free(peer);
        return NULL;
    }
    peer->handle = kelmc_new_handle();
    peer->inst = inst;
    /* Zero is a valid descriptor, so -1 marks a connection not opened yet. A peer whose opening
       failed halfway can then go through kelmc_peer_free. */
    peer->cmd_tcp_s = -1;
    peer->cmd_tcp_r = -1;
    atomic_store(&peer->running, 1);
    int64_t now = kelmc_now_ms();
    atomic_store(&peer->last_keepalive_ms, now);
    atomic_store(&peer->last_recv_ms, now);
    return peer;
}

/* Frees a peer nobody uses any more: joins its receive thread first. */
void kelmc_peer_free(kelmc_peer_t* peer)
{
    if (!peer)
        return;
    /* The join comes first because the receive thread uses the sockets, buffers and locks released
       below. */
    if (peer->has_thread)
        pthread_join(peer->thread, NULL);
    kelmc_sock_close(&peer->cmd_tcp_s);
    kelmc_sock_close(&peer->cmd_tcp_r);
    kelmc_rbuf_free(&peer->rbuf_s);
    kelmc_rbuf_free(&peer->rbuf_r);
    pthread_mutex_destroy(&peer->cmd_lock);
    pthread_mutex_destroy(&peer->send_lock);
    free(peer);
}

int kelmc_peer_alive(const kelmc_peer_t* peer)
{
    return atomic_load(&peer->running) && atomic_load(&peer->inst->running);
}

/* Marks a peer stopped and unblocks every thread that reads or writes its
 * connections; the sockets are closed when the peer is freed. */
void kelmc_peer_stop(kelmc_peer_t* peer)
{
    /* The flag is cleared before the shutdowns, so a thread that they wake already finds the peer
       stopped. The descriptors stay open meanwhile, so the system cannot give their numbers to
       another connection while a thread still uses them. */
    atomic_store(&peer->running, 0);
    kelmc_sock_shutdown(peer->cmd_tcp_s);
    kelmc_sock_shutdown(peer->cmd_tcp_r);
}

/* Adds a peer to its instance's table, held by the caller when `hold` is
 * set; fails when the instance stopped. */
int kelmc_peer_list(kelmc_peer_t* peer, int hold)
{
    kelmc_instance_t* inst = peer->inst;
    int ok = 0;
    pthread_mutex_lock(&inst->lock);
    /* The flag is tested under the lock that kelmc_term holds while it clears the flag and walks
       the table. A new peer is therefore either in the table for that walk or refused here, and a
       refused peer still belongs to the caller. */
    if (atomic_load(&inst->running)) {
        kelmc_peer_t** at = &inst->peers;
        /* Appending at the end keeps the table in listing order, which is the order of
           kelmc_get_peer_list and of a command to all peers. */
        while (*at)
            at = &(*at)->next;
        peer->next = NULL;
        *at = peer;
        peer->listed = 1;
        peer->users += hold != 0;
        ok = 1;
    }
    pthread_mutex_unlock(&inst->lock);
    return ok;
}

/* Takes a peer out of the set of known handles. Returns 1 for the one caller
 * that did it. The peer stays in the table until it is reaped. */
int kelmc_peer_unlist(kelmc_peer_t* peer)
{
    kelmc_instance_t* inst = peer->inst;
    pthread_mutex_lock(&inst->lock);
    /* Reading and clearing under one lock gives 1 to a single caller when several race. After
       kelmc_disconnect or kelmc_term, which clear the field themselves, the result is 0. */
    int was = peer->listed;
    peer->listed = 0;
    pthread_mutex_unlock(&inst->lock);
    return was;
}

/* Removes a listed peer from the table at once (it never ran a receive thread). */
static void peer_remove(kelmc_peer_t* peer)
{
    /* Unlike kelmc_peer_unlist this also unlinks the peer, so that the caller can free it directly
       and no later reap finds it. */
    kelmc_instance_t* inst = peer->inst;
    pthread_mutex_lock(&inst->lock);
    for (kelmc_peer_t** at = &inst->peers; *at; at = &(*at)->next) {
        if (*at == peer) {
            *at = peer->next;
            break;
        }
    }
    peer->listed = 0;
    pthread_mutex_unlock(&inst->lock);
}

/* Frees the unlisted peers that nobody uses and whose receive thread has
 * ended (every unlisted one when `all` is set: termination). */
void kelmc_reap(kelmc_instance_t* inst, int all)
{
    /* Works in two passes: dead peers are moved to a private list under the lock and freed after
       it is released. Freeing joins a thread, and a join under the lock would hold up every call
       that needs the table. */
    kelmc_peer_t* dead = NULL;
    pthread_mutex_lock(&inst->lock);
    kelmc_peer_t** at = &inst->peers;
    while (*at) {
        kelmc_peer_t* p = *at;
        int done = !p->has_thread || atomic_load(&p->thread_done);
        /* `all` waives only the test that the thread has ended, leaving kelmc_peer_free to wait in
           its join. A listed or held peer stays in the table either way. */
        if (!p->listed && p->users == 0 && (done || all)) {
            *at = p->next;
            /* Once unlinked, the peer's `next` is free to chain the private list, so no allocation
               is needed here. */
            p->next = dead;
            dead = p;
        } else {
            at = &p->next;
        }
    }
    pthread_mutex_unlock(&inst->lock);
    while (dead) {
        kelmc_peer_t* next = dead->next;
        kelmc_peer_free(dead);
        dead = next;
    }
}

/* The listed peer with that handle; the caller holds the instance lock. */
static kelmc_peer_t* find_listed(kelmc_instance_t* inst, int handle)
{
    /* Handles are positive, and kelmc_command uses zero and negative values to mean all peers. */
    if (handle <= 0)
        return NULL;
    for (kelmc_peer_t* p = inst->peers; p; p = p->next) {
        /* A disconnected peer can remain in the table until it is reaped, so a matching handle is
           not enough. */
        if (p->listed && p->handle == handle)
            return p;
    }
    return NULL;
}

kelmc_peer_t* kelmc_peer_acquire(kelmc_instance_t* inst, int handle)
{
    /* The lookup and the hold happen under one lock, so no reap can free the peer in between. A
       peer returned here needs one kelmc_peer_release; NULL needs none. */
    pthread_mutex_lock(&inst->lock);
    kelmc_peer_t* found = find_listed(inst, handle);
    if (found)
        ++found->users;
    pthread_mutex_unlock(&inst->lock);
    return found;
}

void kelmc_peer_release(kelmc_peer_t* peer)
{
    kelmc_instance_t* inst = peer->inst;
    pthread_mutex_lock(&inst->lock);
    --peer->users;
    /* The field is copied under the lock because another thread may reap the peer as soon as the
       lock is released; `inst` was saved for the same reason. The reap waits until after the
       unlock since it takes the lock itself. If the receive thread has not ended yet, the peer is
       left for a later reap. */
    int unlisted = !peer->listed;
    pthread_mutex_unlock(&inst->lock);
    if (unlisted)
        kelmc_reap(inst, 0);
}

/* ---- instance ------------------------------------------------------------ */

int kelmc_enter(kelmc_instance_t* inst)
{
    pthread_mutex_lock(&inst->lock);
    /* Testing the flag and counting the call under one lock means that once kelmc_term has cleared
       the flag, its wait covers every call that got in. A successful enter needs one kelmc_leave,
       a refused one none. */
    int ok = atomic_load(&inst->running) != 0;
    if (ok)
        ++inst->calls;
    pthread_mutex_unlock(&inst->lock);
    return ok;
}

void kelmc_leave(kelmc_instance_t* inst)
{
    pthread_mutex_lock(&inst->lock);
    /* The signal is sent under the lock, so it cannot fall between kelmc_term's test of the count
       and its wait. */
    if (--inst->calls == 0)
        pthread_cond_broadcast(&inst->idle);
    pthread_mutex_unlock(&inst->lock);
}

void kelmc_notify(kelmc_instance_t* inst, int peer, int event, int* result)
{
    /* Without a callback the result is 0. No lock is taken around the callback here. */
    int rc = 0;
    if (inst->accept_rcv)
        rc = inst->accept_rcv(inst->user_data, peer, -1, event, 0, 0, 0, 0);
    if (result)
        *result = rc;
}

int kelmc_instance_timeout_ms(kelmc_instance_t* inst)
{
    int seconds = atomic_load(&inst->timeout);
    /* A stored time-out below one second counts as one: both 0 and -5 give the wait for 1 second. */
    return kelmc_timeout_ms(seconds < 1 ? 1 : seconds);
}

kelmc_instance_t* kelmc_create(const kelmc_params_t* params, kelmc_accept_rcv_t notify, void* user_data, int* error)
{
    if (error)
        *error = 0;
    kelmc_instance_t* inst = calloc(1, sizeof *inst);
    if (!inst) {
        if (error)
            *error = KELMC_ENOMEM;
        return NULL;
    }
    if (pthread_mutex_init(&inst->lock, NULL) != 0) {
        free(inst);
        if (error)
            *error = KELMC_ENOMEM;
        return NULL;
    }
    if (pthread_cond_init(&inst->idle, NULL) != 0) {
        pthread_mutex_destroy(&inst->lock);
        free(inst);
        if (error)
            *error = KELMC_ENOMEM;
        return NULL;
    }
    if (params) {
        inst->params = *params;
        /* Cuts off an address that fills the whole array without a terminator, so that it can be
           read as a string. */
        inst->params.localaddr[sizeof inst->params.localaddr - 1] = '\0';
    } else {
        strcpy(inst->params.localaddr, "localhost");
    }
    atomic_store(&inst->timeout, inst->params.timeout);
    /* The process-wide value is copied once; a later change of it reaches this instance only
       through kelmc_set_connect_wait with zero or less. */
    atomic_store(&inst->connect_wait_ms, kelmc_process_connect_wait());
    atomic_store(&inst->running, 1);
    inst->accept_rcv = notify;
    inst->user_data = user_data;
    inst->accept_tcp = -1;
    inst->wake_pipe[0] = inst->wake_pipe[1] = -1;

    /* Accepting needs a callback and any client_only value other than 1. It starts last, because
       the accept thread may use the instance's fields as soon as it runs. */
    if (inst->params.client_only != 1 && notify) {
        int rc = kelmc_accept_start(inst);
        if (rc != 0) {
            pthread_cond_destroy(&inst->idle);
            pthread_mutex_destroy(&inst->lock);
            free(inst);
            if (error)
                *error = rc;
            return NULL;
        }
    }
    return inst;
}

int kelmc_connect_wait_begin(kelmc_instance_t* inst, kelmc_connect_wait_t* wait)
{
    int rc = 0;
    pthread_mutex_lock(&inst->lock);
    if (atomic_load(&inst->running)) {
        /* The entry is linked, not copied, so it must stay valid in the caller until
           kelmc_connect_wait_end. */
        wait->next = inst->connecting;
        inst->connecting = wait;
    } else {
        rc = KELMC_ENOINSTANCE;
    }
    pthread_mutex_unlock(&inst->lock);
    return rc;
}

void kelmc_connect_wait_end(kelmc_instance_t* inst, kelmc_connect_wait_t* wait)
{
    pthread_mutex_lock(&inst->lock);
    /* Finds nothing when the begin was refused, and then changes nothing. Since stop_locked walks
       the list under the same lock, nobody writes to the entry's wake descriptor through the list
       once this returns. */
    for (kelmc_connect_wait_t** at = &inst->connecting; *at; at = &(*at)->next) {
        if (*at == wait) {
            *at = wait->next;
            break;
        }
    }
    pthread_mutex_unlock(&inst->lock);
}

/* Clears the running flag and wakes every connect that waits for its
 * completion; the caller holds the instance lock. A connect that lists its
 * wait later sees the flag cleared (under the same lock). */
static void stop_locked(kelmc_instance_t* inst)
{
    /* The flag goes first, so that a woken connect sees the stop instead of waiting again. */
    atomic_store(&inst->running, 0);
    for (kelmc_connect_wait_t* w = inst->connecting; w; w = w->next) {
        if (w->wake >= 0) {
            uint64_t one = 1;
            ssize_t ignored = write(w->wake, &one, sizeof one);
            (void)ignored;
        }
    }
}

/* Only announces the end: new calls are refused, kelmc_peer_alive turns false and waiting connects
   wake. Sockets are not shut down, nothing is freed and no call is waited for; kelmc_term still
   has to follow. */
void kelmc_stop(kelmc_instance_t* inst)
{
    if (!inst)
        return;
    pthread_mutex_lock(&inst->lock);
    stop_locked(inst);
    pthread_mutex_unlock(&inst->lock);
    /* Waits for a limit unit or for another opening are not in the instance's list, so they need a
       wake of their own. */
    kelmc_wake_waits();
}

/* Must be the last use of the instance. The order matters: refuse new calls and unblock the
   running ones, end the accept thread, wait for the calls to leave, then free the peers and the
   locks they used. A thread that is itself between kelmc_enter and kelmc_leave must not call this,
   as it would wait for its own call to end. */
void kelmc_term(kelmc_instance_t* inst)
{
    if (!inst)
        return;
    pthread_mutex_lock(&inst->lock);
    stop_locked(inst);
    for (kelmc_peer_t* p = inst->peers; p; p = p->next) {
        /* Unlisting makes the peer eligible for the final reap and keeps new calls from finding
           it. A peer already disconnected but not yet reaped is simply stopped again. */
        p->listed = 0;
        kelmc_peer_stop(p);
    }
    pthread_mutex_unlock(&inst->lock);
    kelmc_wake_waits();

    /* the accept thread ends and frees the peers still awaiting their handshake */
    kelmc_accept_stop(inst);

    /* calls in progress end promptly: their sockets are shut down, their
     * connects woken */
    pthread_mutex_lock(&inst->lock);
    /* The wait releases the lock, which kelmc_leave needs to lower the count; the loop tests again
       because a condition wait may return without a signal. */
    while (inst->calls > 0)
        pthread_cond_wait(&inst->idle, &inst->lock);
    pthread_mutex_unlock(&inst->lock);

    /* Receive threads may still be on their way out, so this reap does not require them to have
       ended but joins them. */
    kelmc_reap(inst, 1);

    pthread_cond_destroy(&inst->idle);
    pthread_mutex_destroy(&inst->lock);
    free(inst);
}

/* ---- connecting ---------------------------------------------------------- */

void (*kelmc_connect_started_hook)(kelmc_instance_t* inst, int peer) = NULL;

/* Opens the send connection, then the receive connection, and introduces the peer on the first. On
   failure, whatever was opened stays in the peer for kelmc_peer_free to close. */
static int open_peer(kelmc_instance_t* inst, kelmc_peer_t* peer, uint32_t address, int port)
{
    kelmc_opening_t opening;
    int rc = kelmc_lock_destination(inst, &opening, address, port);
    if (rc != 0)
        return rc;
    rc = kelmc_sock_connect(inst, address, port, &peer->cmd_tcp_s);
    if (rc == 0)
        rc = kelmc_sock_connect(inst, address, port, &peer->cmd_tcp_r);
    /* Released before the result is tested, so a failed connect does not block the next opening to
       this address. Only the order of the two connects needs the lock, not the greeting below. */
    kelmc_unlock_destination(&opening);
    if (rc != 0)
        return rc;
    kelmc_sock_tune(peer->cmd_tcp_s);
    kelmc_sock_tune(peer->cmd_tcp_r);

    /* The greeting is eight bytes: the converted token in bytes 0 to 3 and the converted all-ones
       word in bytes 4 to 7. With the 12-byte header, the frame is 20 bytes. */
    unsigned char hello[KELMC_ACCEPT_ME_SIZE];
    uint32_t token = kelmc_conv(peer->token);
    uint32_t tail = kelmc_conv(0xFFFFFFFFu);
    memcpy(hello, &token, 4);
    memcpy(hello + 4, &tail, 4);
    /* The write has a fixed limit of 1000 ms, whatever the instance's time-out. No answer is read
       here: success means that the greeting was written. */
    if (kelmc_write_frame(peer->cmd_tcp_s, KELMC_MARK, CMD_ACCEPT_ME, hello, sizeof hello, 1000, peer, NULL) != 0)
        return KELMC_EIO;
    return 0;
}

/* Until the peer is handed over, the local `peer` owns it, and each failure after kelmc_enter goes
   through `out`, which frees it and leaves the instance. `host` is both input and output: it may
   be overwritten with the numeric address. */
int kelmc_connect(kelmc_instance_t* inst, char* host, size_t host_size, int port, int* out_peer,
                  kelmc_cmd_rcv_t cmd_rcv, void* user_data)
{
    if (!inst)
        return KELMC_ENOINSTANCE;
    if (!host || !out_peer)
        return KELMC_EARG;
    *out_peer = 0;
    if (!kelmc_enter(inst))
        return KELMC_ENOINSTANCE;
    /* Takes the occasion to free peers that ended since the last reap. */
    kelmc_reap(inst, 0);

    int rc = 0;
    kelmc_peer_t* peer = NULL;
    uint32_t address = 0;
    /* Only a negative port selects the instance's default; 0 is refused below. */
    if (port < 0)
        port = inst->params.port;
    if (port <= 0 || port > 65535) {
        rc = KELMC_ECONNECT;
        goto out;
    }
    rc = kelmc_resolve(inst, host, host_size, &address);
    if (rc == 0 && address == htonl(INADDR_ANY))
        rc = KELMC_ECONNECT;
    if (rc != 0)
        goto out;
    peer = kelmc_peer_new(inst);
    if (!peer) {
        rc = KELMC_ENOMEM;
        goto out;
    }
    /* All of this must be in place before the receive thread starts, and the token before
       open_peer sends it. */
    peer->address = address;
    peer->port = port;
    peer->token = kelmc_make_token(peer->handle);
    peer->cmd_rcv = cmd_rcv;
    peer->user_data = user_data;

    rc = open_peer(inst, peer, address, port);
    if (rc != 0)
        goto out;

    /* Opening can take seconds: waiting for another opening alone may last 2 * (1000 + 1000) +
       1000 = 5000 ms. The times set at creation are renewed so that this delay does not count as
       silence. */
    int64_t now = kelmc_now_ms();
    atomic_store(&peer->last_keepalive_ms, now);
    atomic_store(&peer->last_recv_ms, now);
    /* held by this call until it returns: once the receive thread runs, a loss
     * can unlist the peer, and a reap on another thread would free it here */
    if (!kelmc_peer_list(peer, 1)) {
        rc = KELMC_ENOINSTANCE;
        goto out;
    }
    rc = kelmc_cmd_r_init(peer);
    if (rc != 0) {
        /* The table must drop its pointer before `out` frees the peer. */
        peer_remove(peer);
        goto out;
    }
    if (kelmc_connect_started_hook)
        kelmc_connect_started_hook(inst, peer->handle);

    char dotted[INET_ADDRSTRLEN];
    struct in_addr a = {address};
    if (inet_ntop(AF_INET, &a, dotted, sizeof dotted) && strlen(dotted) < host_size)
        memcpy(host, dotted, strlen(dotted) + 1);
    *out_peer = peer->handle;
    /* The handle was copied out first, because this release may free a peer that was lost
       meanwhile. Clearing the pointer keeps `out` from freeing a peer that now belongs to the
       table. */
    kelmc_peer_release(peer);
    peer = NULL;

out:
    if (peer)
        kelmc_peer_free(peer);
    kelmc_leave(inst);
    return rc;
}

/* ---- commands ------------------------------------------------------------ */

static int command_all(kelmc_instance_t* inst, uint32_t id, const void* send_buf, uint32_t send_size,
                       void* reply_buf, uint32_t* reply_len, int timeout_s)
{
    /* the peers as listed now, each held for the walk */
    int count = 0;
    /* Counting, allocating and holding happen under one lock, so the array fits exactly. The
       commands run without the lock, since each may block on the network; the holds keep the peers
       allocated until their turn. */
    pthread_mutex_lock(&inst->lock);
    for (kelmc_peer_t* p = inst->peers; p; p = p->next)
        count += p->listed;
    kelmc_peer_t** held = count ? malloc((size_t)count * sizeof *held) : NULL;
    int n = 0;
    if (held) {
        for (kelmc_peer_t* p = inst->peers; p; p = p->next) {
            if (p->listed) {
                ++p->users;
                held[n++] = p;
            }
        }
    }
    pthread_mutex_unlock(&inst->lock);
    if (count && !held)
        return KELMC_ENOMEM;
    if (n == 0)
        return KELMC_ENOTFOUND;

    /* The length goes in as the room in reply_buf, so it is restored for each peer. With room for
       1012 bytes, a first reply that set it to 40 would otherwise leave the second peer only 40. */
    uint32_t capacity = reply_len ? *reply_len : 0;
    int rc = KELMC_ENOTFOUND;
    for (int i = 0; i < n; ++i) {
        if (reply_len)
            *reply_len = capacity;
        /* Peers are served one after another, so their waits add up. The result and reply left to
           the caller are those of the last peer. */
        rc = kelmc_peer_command(held[i], id, send_buf, send_size, reply_buf, reply_len, timeout_s);
        kelmc_peer_release(held[i]);
    }
    free(held);
    return rc;
}

int kelmc_command(kelmc_instance_t* inst, int peer, int reserved, uint32_t id, const void* send_buf,
                  uint32_t send_size, void* reply_buf, uint32_t* reply_len, int timeout_s)
{
    (void)reserved;
    if (!inst)
        return KELMC_ENOINSTANCE;
    /* A null buffer is accepted only with a zero size, and a null reply_len means that there is no
       reply area. */
    if ((send_size > 0 && !send_buf) || (reply_len && *reply_len > 0 && !reply_buf))
        return KELMC_EARG;
    if (!kelmc_enter(inst))
        return KELMC_ENOINSTANCE;
    int rc;
    if (peer <= 0) {
        rc = command_all(inst, id, send_buf, send_size, reply_buf, reply_len, timeout_s);
    } else {
        kelmc_peer_t* p = kelmc_peer_acquire(inst, peer);
        if (!p) {
            /* An unknown handle gives the input/output error here, not the KELMC_ENOTFOUND that
               kelmc_disconnect returns. */
            rc = KELMC_EIO;
        } else {
            rc = kelmc_peer_command(p, id, send_buf, send_size, reply_buf, reply_len, timeout_s);
            kelmc_peer_release(p);
        }
    }
    kelmc_leave(inst);
    return rc;
}

int kelmc_send(kelmc_instance_t* inst, int peer, int reserved, uint32_t id, const void* send_buf,
               uint32_t send_size)
{
    /* Going through kelmc_command, a peer of zero or less sends to all listed peers here too. */
    return kelmc_command(inst, peer, reserved, id, send_buf, send_size, NULL, NULL, -1);
}

int kelmc_disconnect(kelmc_instance_t* inst, int peer)
{
    if (!inst)
        return KELMC_ENOINSTANCE;
    if (!kelmc_enter(inst))
        return KELMC_ENOINSTANCE;
    pthread_mutex_lock(&inst->lock);
    kelmc_peer_t* p = find_listed(inst, peer);
    if (p) {
        /* Finding, unlisting and stopping under one lock lets only one of two racing disconnects
           return 0, and keeps the peer from being reaped before its sockets are shut down. Calls
           that hold it fail soon after, and the memory goes with a later reap. */
        p->listed = 0;
        kelmc_peer_stop(p);
    }
    pthread_mutex_unlock(&inst->lock);
    kelmc_reap(inst, 0);
    kelmc_leave(inst);
    /* The reap may have freed the peer, so the pointer is only tested, not followed. */
    return p ? 0 : KELMC_ENOTFOUND;
}

/* ---- queries ------------------------------------------------------------- */

int kelmc_getpeeraddr(kelmc_instance_t* inst, int peer, uint32_t* address)
{
    if (!inst)
        return KELMC_ENOINSTANCE;
    if (!address)
        return KELMC_EARG;
    /* This query and those below do not pass through kelmc_enter: they still answer after
       kelmc_stop, but kelmc_term does not wait for them, so the caller must keep them from
       overlapping with it. */
    pthread_mutex_lock(&inst->lock);
    kelmc_peer_t* p = find_listed(inst, peer);
    if (p)
        *address = p->address;
    pthread_mutex_unlock(&inst->lock);
    return p ? 0 : KELMC_ENOTFOUND;
}

int kelmc_bind_notify(kelmc_instance_t* inst, int peer, int reserved, kelmc_cmd_rcv_t cmd_rcv, void* user_data)
{
    (void)reserved;
    if (!inst)
        return KELMC_ENOINSTANCE;
    pthread_mutex_lock(&inst->lock);
    kelmc_peer_t* p = find_listed(inst, peer);
    if (p) {
        /* Both fields change under one lock, so a reader that takes the lock never pairs the new
           callback with the old user data. */
        p->cmd_rcv = cmd_rcv;
        p->user_data = user_data;
    }
    pthread_mutex_unlock(&inst->lock);
    return p ? 0 : KELMC_ENOPEER;
}

int kelmc_check_peer(kelmc_instance_t* inst, int peer)
{
    if (!inst)
        return KELMC_ENOINSTANCE;
    pthread_mutex_lock(&inst->lock);
    kelmc_peer_t* p = find_listed(inst, peer);
    pthread_mutex_unlock(&inst->lock);
    /* The answer describes the moment of the lookup; the peer may be lost right after. */
    return p ? 0 : KELMC_ENOPEER;
}

int kelmc_set_timeout(kelmc_instance_t* inst, int reserved, int seconds)
{
    (void)reserved;
    if (!inst)
        return KELMC_ENOINSTANCE;
    /* Stored as given; kelmc_instance_timeout_ms applies the minimum of one second when it reads
       the value. */
    atomic_store(&inst->timeout, seconds);
    return 0;
}

int kelmc_set_connect_wait(kelmc_instance_t* inst, int milliseconds)
{
    if (!inst)
        return KELMC_ENOINSTANCE;
    atomic_store(&inst->connect_wait_ms, milliseconds > 0 ? milliseconds : kelmc_process_connect_wait());
    return 0;
}

int kelmc_get_peer_count(kelmc_instance_t* inst, int* count)
{
    if (!inst)
        return KELMC_ENOINSTANCE;
    if (!count)
        return KELMC_EARG;
    int n = 0;
    pthread_mutex_lock(&inst->lock);
    /* `listed` is 0 or 1, so the sum leaves out peers awaiting a reap: five in the table with two
       disconnected give 3. */
    for (kelmc_peer_t* p = inst->peers; p; p = p->next)
        n += p->listed;
    pthread_mutex_unlock(&inst->lock);
    *count = n;
    return 0;
}

int kelmc_get_peer_list(kelmc_instance_t* inst, int capacity, int* peers, int* count)
{
    if (!inst)
        return KELMC_ENOINSTANCE;
    if (!count || (capacity > 0 && !peers))
        return KELMC_EARG;
    int rc = 0;
    int n = 0;
    pthread_mutex_lock(&inst->lock);
    for (kelmc_peer_t* p = inst->peers; p; p = p->next) {
        if (!p->listed)
            continue;
        /* Reached only when a listed peer no longer fits. With room for 2 and three listed, two
           handles are written, but the call fails and reports a count of 0; with room for 3 it
           succeeds. */
        if (n >= capacity) {
            rc = KELMC_ENOTFOUND;
            break;
        }
        peers[n++] = p->handle;
    }
    pthread_mutex_unlock(&inst->lock);
    *count = rc == 0 ? n : 0;
    return rc;
}

int kelmc_get_listen_port(kelmc_instance_t* inst, int* port)
{
    if (!inst)
        return KELMC_ENOINSTANCE;
    if (!port)
        return KELMC_EARG;
    /* Stays negative in an instance that was created without accepting. */
    if (inst->accept_tcp < 0)
        return KELMC_ECONNECT;
    *port = inst->listen_port;
    return 0;
}
