/*
 * Plays the recorder's side of two socket pairs: ends 0 go to the peer, ends 1 stay here. One
 * thread both writes and reads, so the whole input is queued before the peer's first step, and
 * sends and drains on ends 1 do not wait.
 */
#define _GNU_SOURCE
#include "fuzz/KelmFeed.h"

#include "link/kelmc_internal.h"

#include <sys/socket.h>
#include <unistd.h>

static void put_all(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0)
            break; /* a full buffer: the rest is cut, as a torn frame */
        data += n;
        size -= (size_t)n;
    }
    /* Ends the stream, so a read past the last byte returns instead of waiting for data nobody
       will send. */
    shutdown(fd, SHUT_WR);
}

static void drain(int fd)
{
    unsigned char sink[4096];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

static void enlarge(int fd)
{
    /* Asks for 1048576 bytes; done before put_all, which cuts whatever does not fit. */
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

int kelm_feed(kelmc_instance_t* inst, const unsigned char* incoming, size_t incoming_size,
              const unsigned char* stray, size_t stray_size, kelmc_cmd_rcv_t callback, void* user,
              int max_frames)
{
    int r[2], s[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, r) != 0)
        return -1;
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) {
        close(r[0]);
        close(r[1]);
        return -1;
    }
    for (int i = 0; i < 2; ++i) {
        enlarge(r[i]);
        enlarge(s[i]);
    }
    put_all(r[1], incoming, incoming_size);
    put_all(s[1], stray, stray_size);

    kelmc_peer_t* peer = kelmc_peer_new(inst);
    if (!peer) {
        close(r[0]);
        close(r[1]);
        close(s[0]);
        close(s[1]);
        return -1;
    }
    peer->cmd_tcp_r = r[0];
    peer->cmd_tcp_s = s[0];
    peer->cmd_rcv = callback;
    peer->user_data = user;

    int frames = 0;
    while (frames < max_frames && kelmc_process_incoming(peer) == 0) {
        /* Emptied after each frame so that replies do not pile up in the socket buffer. */
        drain(r[1]);
        ++frames;
    }
    /* Has its own limit of max_frames, and its steps are not counted in the result. */
    for (int i = 0; i < max_frames && kelmc_process_stray(peer) == 0; ++i) {
    }
    kelmc_peer_free(peer); /* closes r[0] and s[0] */
    close(r[1]);
    close(s[1]);
    return frames;
}
