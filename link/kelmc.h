#ifndef KELMC_H
#define KELMC_H
/*
 * kelm command library: framed commands and replies between a client and a
 * recorder over a pair of TCP connections (a peer), with a receive thread per
 * peer and keep-alive traffic.
 *
 * Every integer of the protocol travels little-endian. A frame is the 12-byte
 * header kelmc_cmd_t followed by `size` payload bytes.
 *
 * Results are 0 on success, -1 when a read or write on a connection failed or
 * timed out (also for a command to an unknown peer), or one of the KELMC_E*
 * codes below. Peers are named by handles (> 0) that stay unique for the life
 * of the process; a handle of 0 or less names no peer.
 *
 * Callbacks run on library threads (a peer's receive thread, the accept
 * thread). A callback may call any function of the library except kelmc_term
 * for its own instance.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define KELMC_OK 0
#define KELMC_EIO (-1)             /* read or write failed or timed out; unknown peer in a command */
#define KELMC_ENOINSTANCE 0x1000   /* 4096: no instance, instance stopped while waiting */
#define KELMC_ENOPEER 0x1001       /* 4097: peer not known (bind, check) */
#define KELMC_ENOMEM 0x1002        /* 4098: out of memory */
#define KELMC_ESOCKET 0x1003       /* 4099: a socket could not be created or bound */
#define KELMC_ECONNECT 0x1004      /* 4100: connect or listen failed, bad address, peer not running */
#define KELMC_ETHREAD 0x1005       /* 4101: a thread could not be started */
#define KELMC_ENOTFOUND 0x1006     /* 4102: peer not found, no peer at all, caller's array too small */
#define KELMC_EARG 0x1007          /* 4103: a required argument is missing */
#define KELMC_ETOOBIG 0x1008       /* 4104: reply larger than the reply capacity (needed size returned) */

/* Frame header mark and the ids reserved by the protocol. */
#define KELMC_MARK 0x01020304u
#define CMD_ACCEPT_ME 0x00000F00u
#define CMD_KEEP_ALIVE 0xFF00FF00u

/* Events of the notify callback. */
#define LNC_CLIENTJOINED 1
#define LNC_PEER_LOST 2
#define LNC_CLIENT_CAN_ACCEPT 7

/* Largest payload a peer may announce; a larger `size` drops the peer. */
#define KELMC_MAX_FRAME_PAYLOAD (64u * 1024u * 1024u)

typedef struct kelmc_cmd_t {
    uint32_t mark;
    uint32_t id;
    uint32_t size;
} kelmc_cmd_t;

typedef struct kelmc_params_t {
    char localaddr[20];   /* accepting mode: local address text ("localhost" without parameters) */
    int32_t keepalive;    /* keep-alive period in seconds; 0: no keep-alive and no loss detection */
    int32_t port;         /* accepting mode: listening port; connect: port used for a negative port */
    int32_t reserved;
    int32_t client_only;  /* 1: no listening socket and no accept thread */
    int32_t timeout;      /* seconds per receive and send of incoming commands and their replies */
    int32_t accept_stack; /* stack size of the accept thread (0: default) */
    int32_t recv_stack;   /* stack size of each receive thread (0: default) */
} kelmc_params_t;

typedef struct kelmc_instance_t kelmc_instance_t;

/*
 * Command callback: called for every command frame that arrives on the
 * receive connection (response != NULL, *response_size = its capacity) and for
 * every frame other than a keep-alive that arrives on the send connection
 * outside a command (response and response_size NULL; never answered).
 * Returning 0 with *response_size > 0 sends that many bytes of `response` as
 * the reply. Returning KELMC_ETOOBIG with a larger *response_size asks to be
 * called again with an area of that size (up to 2 MiB). Anything else sends
 * nothing.
 */
typedef int (*kelmc_cmd_rcv_t)(void* user_data, int peer, int reserved, uint32_t id, const void* payload,
                               uint32_t payload_size, void* response, uint32_t* response_size);

/*
 * Notify callback: (user data, peer or -1, -1, event, 0, 0, 0, 0). For
 * LNC_CLIENT_CAN_ACCEPT and LNC_CLIENTJOINED a non-zero result refuses the
 * peer; the result of LNC_PEER_LOST is ignored. In client-only mode only
 * LNC_PEER_LOST occurs, once per lost peer, on that peer's receive thread.
 * A peer ended by kelmc_disconnect or kelmc_term is not reported.
 */
typedef int (*kelmc_accept_rcv_t)(void* user_data, int peer, int reserved, int event, int arg1, int arg2,
                                  int arg3, int arg4);

/*
 * Creates an instance. params NULL: localaddr "localhost", every number 0.
 * With client_only other than 1 and a notify callback the instance listens on
 * localaddr:port and pairs incoming connections (accepting mode).
 * *error (optional) gets 0, KELMC_ENOMEM, KELMC_ESOCKET, KELMC_ECONNECT or KELMC_ETHREAD.
 */
kelmc_instance_t* kelmc_create(const kelmc_params_t* params, kelmc_accept_rcv_t notify, void* user_data,
                               int* error);

/* Stops every peer, joins every library thread of the instance and frees it. */
void kelmc_term(kelmc_instance_t* inst);

/*
 * Stops the instance without freeing it, from any thread: a call of the
 * instance that waits for one of the process's limits, for another pair to
 * the same address, for the lookup of its host name or for its own connect
 * to complete ends at once with KELMC_ENOINSTANCE, and so does every later
 * call but kelmc_term, which still frees it. For an owner that must end its
 * own threads, which may be inside such a call, before kelmc_term; it never
 * waits itself, so an owner of many instances stops them all before it joins
 * any thread.
 */
void kelmc_stop(kelmc_instance_t* inst);

/*
 * Opens a peer to host:port (a negative port means the instance's port).
 * `host` is a host name (resolved to its first IPv4 address, on a thread of
 * the library's own that the call stops waiting for at the instance's stop)
 * or a dotted IPv4 address, read up to its NUL or host_size bytes; on success
 * the dotted address that was dialled is written back when it fits in
 * host_size bytes.
 * Results: 0, KELMC_ENOINSTANCE, KELMC_EARG, KELMC_ENOMEM, KELMC_ESOCKET,
 * KELMC_ECONNECT, KELMC_ETHREAD, KELMC_EIO (handshake not written).
 */
int kelmc_connect(kelmc_instance_t* inst, char* host, size_t host_size, int port, int* peer,
                  kelmc_cmd_rcv_t cmd_rcv, void* user_data);

/*
 * Sends one command and waits for the reply with the same id; frames with
 * other ids are skipped. No reply is awaited when timeout_s <= 0, reply_len is
 * NULL or *reply_len is 0. *reply_len is the reply capacity on entry and the
 * reply's size on return; a reply larger than the capacity gives
 * KELMC_ETOOBIG with the needed size in *reply_len, its first `capacity`
 * bytes in reply_buf (so that a status at its start can be read) and the
 * rest dropped.
 * peer <= 0 sends to every peer of the instance (last result; KELMC_ENOTFOUND
 * when there is none). An unknown peer gives -1.
 */
int kelmc_command(kelmc_instance_t* inst, int peer, int reserved, uint32_t id, const void* send_buf,
                  uint32_t send_size, void* reply_buf, uint32_t* reply_len, int timeout_s);

/* kelmc_command without a reply; each send waits in turns of one second while the peer runs. */
int kelmc_send(kelmc_instance_t* inst, int peer, int reserved, uint32_t id, const void* send_buf,
               uint32_t send_size);

/* Stops a peer and removes it from the instance: 0, KELMC_ENOINSTANCE, KELMC_ENOTFOUND. */
int kelmc_disconnect(kelmc_instance_t* inst, int peer);

/* The peer's IPv4 address in network byte order: 0, KELMC_ENOINSTANCE, KELMC_ENOTFOUND, KELMC_EARG. */
int kelmc_getpeeraddr(kelmc_instance_t* inst, int peer, uint32_t* address);

/* Replaces a peer's command callback and its user data: 0, KELMC_ENOINSTANCE, KELMC_ENOPEER. */
int kelmc_bind_notify(kelmc_instance_t* inst, int peer, int reserved, kelmc_cmd_rcv_t cmd_rcv, void* user_data);

/* 0 when the peer is known, KELMC_ENOPEER otherwise; KELMC_ENOINSTANCE. */
int kelmc_check_peer(kelmc_instance_t* inst, int peer);

/* Sets the seconds per receive and send of incoming commands: 0, KELMC_ENOINSTANCE. */
int kelmc_set_timeout(kelmc_instance_t* inst, int reserved, int seconds);

/*
 * Sets how long a started connect of the instance may take to complete, in
 * milliseconds (the process's wait, a second unless set, until set; 0 or
 * less sets that again): 0, KELMC_ENOINSTANCE.
 */
int kelmc_set_connect_wait(kelmc_instance_t* inst, int milliseconds);

/*
 * Sets how long a started connect may take to complete for the instances that
 * every copy of the library in the process makes from now on, in
 * milliseconds (0 or less: a second, as before), until an instance sets its
 * own. For a test that makes the connects of an assembled program last.
 */
void kelmc_set_process_connect_wait(int milliseconds);

/*
 * Makes every command of the process (every copy of the library) wait for its
 * reply `factor` times as long as its caller asked (1 or less: as asked), from
 * the next command on. For a test that makes the request and login time-outs
 * of an assembled program last.
 */
void kelmc_set_process_reply_wait_factor(int factor);

/* Number of peers: 0, KELMC_ENOINSTANCE, KELMC_EARG. */
int kelmc_get_peer_count(kelmc_instance_t* inst, int* count);

/*
 * Copies the peer handles in list order. KELMC_ENOTFOUND and a count of 0 when
 * there are more than `capacity`; KELMC_ENOINSTANCE; KELMC_EARG.
 */
int kelmc_get_peer_list(kelmc_instance_t* inst, int capacity, int* peers, int* count);

/* Accepting mode: the port the instance listens on (useful when it was created with port 0). */
int kelmc_get_listen_port(kelmc_instance_t* inst, int* port);

#ifdef __cplusplus
}
#endif

#endif /* KELMC_H */
