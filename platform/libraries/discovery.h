/* The ONVIF discovery library libdiscovery.so ("discovery.dll"): the
 * functions it exports and the record it hands to its callback. Shared by the
 * library (siblings/discovery) and the client's loader
 * (registration/DiscoveryLibrary.h).
 *
 * discovery_prove2 searches the local network for ONVIF video transmitters
 * with a WS-Discovery probe and calls back once per device found, with the
 * device's service addresses at byte 260 of a fixed-size record.
 * discovery_prove2_exit makes a running discovery_prove2 return at once.
 * The other five functions are kept for callers of the library's older
 * interface and do nothing.
 *
 * Texts are UTF-16 (char16_t units), NUL-terminated. */
#ifndef WARDWELL_PLATFORM_LIBRARIES_DISCOVERY_H
#define WARDWELL_PLATFORM_LIBRARIES_DISCOVERY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DISCOVERY_ENDPOINT_CHARS 130  /* endpoint reference, NUL included */
#define DISCOVERY_XADDRS_OFFSET 260   /* byte offset of the service addresses */
#define DISCOVERY_XADDRS_CHARS 1024   /* service addresses, NUL included */

/* One device found. Both texts are NUL-terminated within their fields. */
typedef struct discovery_device {
    uint16_t endpoint[DISCOVERY_ENDPOINT_CHARS]; /* the device's endpoint reference address */
    uint16_t xaddrs[DISCOVERY_XADDRS_CHARS];     /* service addresses separated by blanks */
} discovery_device_t;

#define DISCOVERY_RECORD_SIZE sizeof(discovery_device_t)

#ifdef __cplusplus
static_assert(offsetof(discovery_device_t, xaddrs) == DISCOVERY_XADDRS_OFFSET, "service addresses at byte 260");
#endif

/* Called once per device found, on the thread that runs discovery_prove2.
 * The record is valid during the call only. The result is not used. */
typedef int (*discovery_found_fn)(const discovery_device_t* device);

/* Searches from the local IPv4 address (dotted text) for at most timeout_ms
 * milliseconds or until discovery_prove2_exit. 0 when the probe was sent,
 * -1 when it could not be (bad address, no socket). */
int discovery_prove2(const uint16_t* local_address, int timeout_ms, discovery_found_fn found);
/* Makes every running discovery_prove2 return promptly; does nothing when none runs. */
void discovery_prove2_exit(void);

/* The older interface: no effect. */
int discovery_init(void);
int discovery_prove(const uint16_t* local_address, int timeout_ms);
int discovery_get_count(void);
int discovery_get_item(int index, discovery_device_t* device);
void discovery_term(void);

typedef int (*discovery_prove2_fn)(const uint16_t*, int, discovery_found_fn);
typedef void (*discovery_prove2_exit_fn)(void);
typedef int (*discovery_init_fn)(void);
typedef int (*discovery_prove_fn)(const uint16_t*, int);
typedef int (*discovery_get_count_fn)(void);
typedef int (*discovery_get_item_fn)(int, discovery_device_t*);
typedef void (*discovery_term_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
