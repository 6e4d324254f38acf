#pragma once
// Feeds bytes to a kelm peer as a recorder would send them and lets the
// receive thread's own steps read them, on the calling thread.

#include <stddef.h>

#include "link/kelmc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Puts `incoming` on a fresh peer's receive connection and `stray` on its send
 * connection (each then ends), and runs the receive steps until the peer must
 * end or `max_frames` frames were read. Replies the callback gives are read
 * away. Returns the number of frames read, -1 when the peer could not be made. */
int kelm_feed(kelmc_instance_t* inst, const unsigned char* incoming, size_t incoming_size,
              const unsigned char* stray, size_t stray_size, kelmc_cmd_rcv_t callback, void* user,
              int max_frames);

#ifdef __cplusplus
}
#endif
