#ifndef KELMC_INTERNAL_H
#define KELMC_INTERNAL_H
/* Internals of the kelm library, shared by its sources (and its tests). */

#include "link/kelmc.h"

#include <pthread.h>
#include <stdint.h>
#include <sys/uio.h>
#ifndef __cplusplus
#include <stdatomic.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KELMC_HEADER_SIZE 12u
#define KELMC_SMALL_FRAME 1024u                                   /* frames kept in a peer's own buffers */
#define KELMC_SMALL_PAYLOAD (KELMC_SMALL_FRAME - KELMC_HEADER_SIZE) /* 1012: the default response area */
#define KELMC_POOL_BUFFER 0x200000u                               /* 2 MiB response area */
#define KELMC_POOL_SLOTS 5000
#define KELMC_SOCKET_BUFFER 0x20000
#define KELMC_CONNECT_LIMIT 64
#define KELMC_LOOKUP_LIMIT 32 /* name lookups under way in the process at once */
#define KELMC_ACCEPT_ME_SIZE 8u
#define KELMC_MAX_PENDING 64   /* accepting mode: unpaired or unjoined connections at once */
#define KELMC_PAIR_WAIT_MS 5000 /* accepting mode: how long a first connection waits for its second */
#define KELMC_CONNECT_WAIT_MS 1000      /* how long a started connect may take to complete (unless set) */
#define KELMC_CONNECT_UNIT_WAIT_MS 1000 /* how long a connect waits for a unit of the limit at most */
/* How long a pair waits for one opening to the same address and port at most:
 * that opening's two connects (with the default connect wait), each with its
 * wait for a unit, and a margin. */
#define KELMC_OPENING_WAIT_MS (2 * (KELMC_CONNECT_UNIT_WAIT_MS + KELMC_CONNECT_WAIT_MS) + 1000)
/* The name under which a program publishes its copy's process-wide state. */
#define KELMC_STATE_SYMBOL "kelmc_process_state_v1"

/* Faults recorded by the library's diagnostic log (silent unless built with KELMC_DIAGNOSTICS). */
void kelmc_diag(const char* file, int line, const char* expr);
#define KELMC_DIAG(expr) kelmc_diag(__FILE__, __LINE__, expr)

typedef struct kelmc_peer_t kelmc_peer_t;

/* A connect of an instance that waits for its completion (or for its host
 * name's lookup), listed in the instance for that time: the instance's stop
 * wakes it through `wake`, a descriptor of its own (-1 when none could be
 * made: the wait then looks at the running flag in short slices). */
typedef struct kelmc_connect_wait {
    struct kelmc_connect_wait* next;
    int wake;
} kelmc_connect_wait_t;

/* Bytes read from a connection ahead of the frame being read: a small frame
 * comes in one receive with whatever follows it, which the next read takes
 * first. Bytes that a receive put where they do not belong (a reply received
 * straight into the caller's area that turned out to be another frame) are
 * given back in `spill`, read before `data`; `data` is filled only when both
 * are empty. */
typedef struct kelmc_rbuf_t {
    uint32_t start;
    uint32_t end;
    unsigned char* spill;
    uint32_t spill_pos;
    uint32_t spill_len;
    unsigned char data[KELMC_SMALL_FRAME];
} kelmc_rbuf_t;

#ifndef __cplusplus /* C++ code (tests) sees the types as opaque */
struct kelmc_peer_t {
    kelmc_peer_t* next;          /* in the instance's table or the accept thread's waiting list */
    int handle;                  /* > 0, unique in the process */
    int listed;                  /* named by its handle; guarded by the instance lock */
    int users;                   /* calls holding it; guarded by the instance lock */
    atomic_int running;          /* cleared by a disconnect, a loss or termination */
    kelmc_instance_t* inst;
    uint32_t address;            /* IPv4 address of the far side, network order */
    int port;
    uint32_t token;
    _Atomic int64_t last_keepalive_ms; /* last keep-alive sent */
    _Atomic int64_t last_recv_ms;      /* last frame received on the receive connection */
    int cmd_tcp_s;               /* send connection: our commands and keep-alives, their replies */
    int cmd_tcp_r;               /* receive connection: their commands and keep-alives, our replies */
    kelmc_cmd_rcv_t cmd_rcv;     /* guarded by the instance lock */
    void* user_data;
    pthread_t thread;
    int has_thread;
    atomic_int thread_done;
    pthread_mutex_t cmd_lock;    /* one command at a time reads the send connection */
    pthread_mutex_t send_lock;   /* one frame at a time is written on the send connection */
    atomic_int cmd_active;       /* a command holds cmd_lock */
    kelmc_rbuf_t rbuf_s;         /* read ahead on the send connection; guarded by cmd_lock */
    kelmc_rbuf_t rbuf_r;         /* read ahead on the receive connection; its receive thread's */
    int rcvtimeo_s;              /* receive time-out set on cmd_tcp_s (ms, 0: none yet); under cmd_lock */
    int rcvtimeo_r;              /* the same on cmd_tcp_r; its receive thread's */
    int64_t await_deadline_ms;   /* accepting mode: end of the wait for CMD_ACCEPT_ME */
    uint32_t handshake_got;      /* accepting mode: bytes of the first frame read so far (into inbuf) */
    unsigned char inbuf[KELMC_SMALL_PAYLOAD];
    unsigned char outbuf[KELMC_SMALL_FRAME];
};

struct kelmc_instance_t {
    pthread_mutex_t lock;        /* guards peers, calls, peer fields marked so */
    pthread_cond_t idle;         /* calls fell to 0 */
    atomic_int running;
    atomic_int timeout;          /* params.timeout, changeable at run time */
    atomic_int connect_wait_ms;  /* how long a started connect may take to complete */
    kelmc_params_t params;
    kelmc_peer_t* peers;         /* listed peers and unlisted ones not yet freed */
    int calls;                   /* API calls in progress */
    kelmc_connect_wait_t* connecting; /* connects waiting for completion or a lookup */
    kelmc_accept_rcv_t accept_rcv;
    void* user_data;
    int accept_tcp;
    int listen_port;
    int wake_pipe[2];
    pthread_t accept_thread;
    int has_accept_thread;
};
#endif

/* kelmc_misc.c */
int64_t kelmc_now_ms(void);
uint32_t kelmc_conv(uint32_t v);
int kelmc_new_handle(void);
uint32_t kelmc_make_token(int handle);
void* kelmc_buf_malloc(void);
void kelmc_buf_free(void* buf);
int kelmc_buf_isuse(void);
int kelmc_start_thread(pthread_t* thread, int stack_size, void* (*fn)(void*), void* arg);

/* kelmc_shared.c: state shared by every copy of this library in the process */
/* The connect limit: at most KELMC_CONNECT_LIMIT connects of this process are
 * being started at once, across all instances and all copies of the library.
 * 0; KELMC_ENOINSTANCE when the instance stopped while waiting; KELMC_ECONNECT
 * when no unit came free within KELMC_CONNECT_UNIT_WAIT_MS. */
int kelmc_lock_connect_mutex(kelmc_instance_t* inst);
void kelmc_unlock_connect_mutex(void);
/* The name lookup limit: at most KELMC_LOOKUP_LIMIT lookups of host names
 * of this process are under way at once, across all instances and copies of
 * the library, counting those that a stopped connect stopped waiting for
 * (each runs on a thread of its own until the system's lookup ends). The
 * same results as kelmc_lock_connect_mutex. */
int kelmc_lock_lookup(kelmc_instance_t* inst);
void kelmc_unlock_lookup(void);
int kelmc_lookups_in_use(void);
/* Wakes every wait for a limit or for an opening, so that the waits of an
 * instance that stopped end at once. */
void kelmc_wake_waits(void);
/* How many copies of the library in the process use this copy's state. */
int kelmc_process_copies(void);
/* The connect wait of a new instance (kelmc_set_process_connect_wait). */
int kelmc_process_connect_wait(void);
/* How long a command waits for its reply, asked `seconds` by its caller
 * (kelmc_set_process_reply_wait_factor). */
int kelmc_process_reply_wait_ms(int seconds);
typedef struct kelmc_process_state kelmc_process_state_t;
kelmc_process_state_t* kelmc_process_state_v1(void);
/* The two connections of a peer are opened one after the other, and the
 * accepting side pairs them by the address they come from, in the order they
 * arrive: two peers opened to one address and port at once would cross their
 * connections. So the pairs of the process to one address and port are opened
 * one at a time, across all copies of the library; `entry` marks the opening
 * until the unlock. 0; KELMC_ENOINSTANCE when the instance stopped while
 * waiting; KELMC_ECONNECT when the opening under way lasted past
 * KELMC_OPENING_WAIT_MS. */
typedef struct kelmc_opening {
    int slot;
} kelmc_opening_t;
int kelmc_lock_destination(kelmc_instance_t* inst, kelmc_opening_t* entry, uint32_t address, int port);
void kelmc_unlock_destination(kelmc_opening_t* entry);

/* kelmc_socket.c */
/* The IPv4 address of a host name or a dotted address (0.0.0.0 for an empty
 * text): 0, or KELMC_ECONNECT (no address, or no unit of the lookup limit in
 * time). A host name is looked up on a thread of its own, which the call
 * stops waiting for when `inst` stops (KELMC_ENOINSTANCE; KELMC_ENOMEM,
 * KELMC_ESOCKET or KELMC_ETHREAD when it cannot be started); without an
 * instance, on the caller's thread. A dotted address is read at once. */
int kelmc_resolve(kelmc_instance_t* inst, const char* host, size_t host_len, uint32_t* address);
int kelmc_sock_connect(kelmc_instance_t* inst, uint32_t address, int port, int* fd);
void kelmc_sock_tune(int fd);
void kelmc_sock_shutdown(int fd);
void kelmc_sock_close(int* fd);
int kelmc_sock_ready(int fd, short events, int timeout_ms);
int kelmc_sock_write(int fd, struct iovec* iov, int iovcnt, int timeout_ms, const kelmc_peer_t* peer,
                     size_t* written);
int kelmc_sock_read_until(int fd, kelmc_rbuf_t* rb, void* buf, size_t n, int64_t deadline_ms, size_t* got);
int kelmc_sock_discard_until(int fd, kelmc_rbuf_t* rb, uint32_t n, int64_t deadline_ms);
int kelmc_rbuf_pending(const kelmc_rbuf_t* rb);
int kelmc_sock_wait_read(int fd, kelmc_rbuf_t* rb, int* rcvtimeo_ms, int timeout_ms);
int kelmc_sock_wait_read_into(int fd, kelmc_rbuf_t* rb, int* rcvtimeo_ms, int timeout_ms, void* area,
                              uint32_t capacity, uint32_t* in_area);
int kelmc_rbuf_unread(kelmc_rbuf_t* rb, const void* bytes, uint32_t n);
void kelmc_rbuf_free(kelmc_rbuf_t* rb);
void kelmc_encode_header(unsigned char out[KELMC_HEADER_SIZE], uint32_t mark, uint32_t id, uint32_t size);
int kelmc_read_header_until(int fd, kelmc_rbuf_t* rb, kelmc_cmd_t* hdr, int64_t deadline_ms, size_t* got);
int kelmc_write_frame(int fd, uint32_t mark, uint32_t id, const void* payload, uint32_t size, int timeout_ms,
                      const kelmc_peer_t* peer, size_t* written);
int kelmc_timeout_ms(int seconds);

/* kelmc_main.c */
kelmc_peer_t* kelmc_peer_new(kelmc_instance_t* inst);
void kelmc_peer_free(kelmc_peer_t* peer);
int kelmc_peer_alive(const kelmc_peer_t* peer);
void kelmc_peer_stop(kelmc_peer_t* peer);
int kelmc_peer_list(kelmc_peer_t* peer, int hold);
int kelmc_peer_unlist(kelmc_peer_t* peer);
kelmc_peer_t* kelmc_peer_acquire(kelmc_instance_t* inst, int handle);
void kelmc_peer_release(kelmc_peer_t* peer);
void kelmc_reap(kelmc_instance_t* inst, int all);
int kelmc_enter(kelmc_instance_t* inst);
void kelmc_leave(kelmc_instance_t* inst);
void kelmc_notify(kelmc_instance_t* inst, int peer, int event, int* result);
int kelmc_instance_timeout_ms(kelmc_instance_t* inst);
/* Lists a connect's wait in its instance: 0, or KELMC_ENOINSTANCE (not
 * listed) when the instance has stopped. */
int kelmc_connect_wait_begin(kelmc_instance_t* inst, kelmc_connect_wait_t* wait);
void kelmc_connect_wait_end(kelmc_instance_t* inst, kelmc_connect_wait_t* wait);

/* Tests only: called by kelmc_connect on the caller's thread once the new
 * peer's receive thread runs, before the call returns. */
extern void (*kelmc_connect_started_hook)(kelmc_instance_t* inst, int peer);

/* kelmc_cmd_s.c */
int kelmc_peer_command(kelmc_peer_t* peer, uint32_t id, const void* send_buf, uint32_t send_size, void* reply_buf,
                       uint32_t* reply_len, int timeout_s);

/* kelmc_cmd_r.c */
int kelmc_cmd_r_init(kelmc_peer_t* peer);
/* What the receive thread does with its connections, one step each: a frame on
 * the receive connection (read, handed to the owner, answered), and the frames
 * that came on the send connection outside a command. -1: the peer must end. */
int kelmc_process_incoming(kelmc_peer_t* peer);
int kelmc_process_stray(kelmc_peer_t* peer);
int kelmc_accept_start(kelmc_instance_t* inst);
void kelmc_accept_stop(kelmc_instance_t* inst);

#ifdef __cplusplus
}
#endif

#endif /* KELMC_INTERNAL_H */
