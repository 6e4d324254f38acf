/* Sending side of the kelm library: one command on a peer's send connection
 * and the wait for its reply. */

#define _GNU_SOURCE
#include "link/kelmc_internal.h"


/* A frame read or written only in part leaves the connection out of step:
 * nothing after it can be trusted, so the peer is ended and reported lost by
 * its receive thread. */
static void break_peer(kelmc_peer_t* peer, const char* why)
{
    KELMC_DIAG(why);
    kelmc_sock_shutdown(peer->cmd_tcp_s);
    kelmc_sock_shutdown(peer->cmd_tcp_r);
}

/* Waits for the reply to command `id`. The command's time-out bounds the whole
 * wait, header and payload and any late replies skipped on the way: a reply
 * that arrives a byte at a time ends there like one that never comes. The
 * first receive puts what follows a header straight in the caller's area; the
 * bytes that turn out to belong to no reply there are given back to the
 * stream. */
static int await_reply(kelmc_peer_t* peer, uint32_t id, void* reply_buf, uint32_t* reply_len, int timeout_ms)
{
    const uint32_t capacity = *reply_len;
    const int64_t deadline = kelmc_now_ms() + timeout_ms;
    const int fd = peer->cmd_tcp_s;
    kelmc_rbuf_t* rb = &peer->rbuf_s;
    unsigned char* const area = reply_buf;
    /* the far side takes a while to answer: its first bytes are awaited in
     * the receive itself */
    uint32_t in_area = 0;
    const int got_first = capacity > sizeof rb->data
                              ? kelmc_sock_wait_read_into(fd, rb, &peer->rcvtimeo_s, timeout_ms, area, capacity,
                                                          &in_area)
                              : kelmc_sock_wait_read(fd, rb, &peer->rcvtimeo_s, timeout_ms);
    if (got_first != 1)
        return KELMC_EIO;
    for (;;) {
        kelmc_cmd_t hdr;
        size_t got = 0;
        if (kelmc_read_header_until(fd, rb, &hdr, deadline, &got) != 0) {
            if (got > 0 || in_area > 0)
                break_peer(peer, "reply header torn");
            return KELMC_EIO;
        }
        if (hdr.size > KELMC_MAX_FRAME_PAYLOAD) {
            break_peer(peer, "reply size above the limit");
            return KELMC_EIO;
        }
        if (in_area > 0) {
            const int mine = hdr.id == id && hdr.size <= capacity;
            if (mine && in_area <= hdr.size) {
                /* the start of the reply is in place; the rest follows it */
                if (kelmc_sock_read_until(fd, rb, area + in_area, hdr.size - in_area, deadline, NULL) != 0) {
                    break_peer(peer, "reply torn");
                    return KELMC_EIO;
                }
                *reply_len = hdr.size;
                return 0;
            }
            /* another frame, or more than the reply: what does not belong goes back */
            const uint32_t keep = mine ? hdr.size : 0;
            if (kelmc_rbuf_unread(rb, area + keep, in_area - keep) != 0) {
                break_peer(peer, "bytes read ahead not kept");
                return KELMC_EIO;
            }
            in_area = 0;
            if (mine) {
                *reply_len = hdr.size;
                return 0;
            }
        }
        if (hdr.id != id) {
            /* a late reply to an earlier command */
            if (kelmc_sock_discard_until(fd, rb, hdr.size, deadline) != 0) {
                break_peer(peer, "late reply torn");
                return KELMC_EIO;
            }
            continue;
        }
        if (hdr.size > capacity) {
            /* the start of the reply (its status, for one) is kept; the rest is dropped */
            if ((capacity > 0 && kelmc_sock_read_until(fd, rb, reply_buf, capacity, deadline, NULL) != 0) ||
                kelmc_sock_discard_until(fd, rb, hdr.size - capacity, deadline) != 0) {
                break_peer(peer, "oversize reply torn");
                return KELMC_EIO;
            }
            *reply_len = hdr.size;
            return KELMC_ETOOBIG;
        }
        if (kelmc_sock_read_until(fd, rb, reply_buf, hdr.size, deadline, NULL) != 0) {
            break_peer(peer, "reply torn");
            return KELMC_EIO;
        }
        *reply_len = hdr.size;
        return 0;
    }
}

int kelmc_peer_command(kelmc_peer_t* peer, uint32_t id, const void* send_buf, uint32_t send_size, void* reply_buf,
                       uint32_t* reply_len, int timeout_s)
{
    pthread_mutex_lock(&peer->cmd_lock);
    atomic_store(&peer->cmd_active, 1);

    int rc;
    if (!kelmc_peer_alive(peer)) {
        rc = KELMC_EIO;
        goto out;
    }

    /* each send waits the command's time-out, at least a second; a negative
     * time-out waits in turns for as long as the peer runs */
    int write_ms = timeout_s < 0 ? -1 : kelmc_timeout_ms(timeout_s < 1 ? 1 : timeout_s);
    size_t written = 0;
    pthread_mutex_lock(&peer->send_lock);
    rc = kelmc_write_frame(peer->cmd_tcp_s, KELMC_MARK, id, send_buf, send_size, write_ms, peer, &written);
    pthread_mutex_unlock(&peer->send_lock);
    if (rc != 0) {
        if (written > 0)
            break_peer(peer, "command frame written in part");
        rc = KELMC_EIO;
        goto out;
    }
    if (timeout_s <= 0 || !reply_len || *reply_len == 0) {
        rc = 0;
        goto out;
    }
    rc = await_reply(peer, id, reply_buf, reply_len, kelmc_process_reply_wait_ms(timeout_s));

out:
    atomic_store(&peer->cmd_active, 0);
    pthread_mutex_unlock(&peer->cmd_lock);
    return rc;
}
