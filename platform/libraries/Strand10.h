/* The ONVIF helper library libStrand10.so ("Strand10.dll"): the functions it
 * exports and the records it fills. Shared by the library (siblings/strand10)
 * and the client's loader (registration/Strand10Library.h).
 *
 * Every text is UTF-16 (char16_t), NUL-terminated; a text longer than its
 * field is cut, never in the middle of a surrogate pair. Results: 0 success;
 * 1 the camera refused the login (SOAP fault "NotAuthorized"); 10 the camera
 * answered HTTP 401 (also after one answer to its Digest challenge); any
 * other value means the camera could not be reached or understood.
 *
 * The device service address is "http://host[:port]/path". Requests go only
 * to that host and port; every call is bounded (5 s to connect, 5 s for each
 * reply, replies of at most 1 MiB). Calls may come from several threads at
 * once; only the open profile list is shared between them.
 */
#ifndef WARDWELL_PLATFORM_LIBRARIES_STRAND10_H
#define WARDWELL_PLATFORM_LIBRARIES_STRAND10_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define STRAND_OK 0
#define STRAND_NOT_AUTHORIZED 1      /* SOAP fault: wrong login or password */
#define STRAND_HTTP_UNAUTHORIZED 10  /* HTTP 401 */
#define STRAND_E_ARGUMENT 2          /* a missing output, an address that is not http://host... */
#define STRAND_E_CONNECT 3           /* the host cannot be found or refuses the connection */
#define STRAND_E_TIMEOUT 4           /* no connection or no whole reply within the bound */
#define STRAND_E_HTTP 5              /* not HTTP, a status other than 200/400/500, a redirect, over 1 MiB */
#define STRAND_E_REPLY 6             /* not a SOAP envelope, or without the expected answer */
#define STRAND_E_FAULT 7             /* any other SOAP fault */
#define STRAND_E_NO_PROFILE 8        /* the profile asked for is not there */
#define STRAND_E_TOO_LONG 9          /* the stream address does not fit its field */

#define STRAND_TEXT_INFO 100         /* characters of each device information text */
#define STRAND_TEXT_PROFILE 256      /* characters of each text of a profile item */
#define STRAND_URL_CHARS 1024        /* characters of the stream address */
#define STRAND_MAX_PROFILES 100      /* profiles kept of one device */

/* Device information: 600 bytes. */
typedef struct StrandDeviceInfo {
    char16_t manufacturer[STRAND_TEXT_INFO];
    char16_t model[STRAND_TEXT_INFO];
    char16_t firmware[STRAND_TEXT_INFO];
} StrandDeviceInfo;

/* One media profile: 2048 bytes. Height is the resolution number at offset
 * 1028, width the one at 1032 (shown first: "width x height"). */
typedef struct StrandProfileItem {
    int32_t reserved0;
    char16_t token[STRAND_TEXT_PROFILE];         /* offset 4 */
    char16_t videoEncoder[STRAND_TEXT_PROFILE];  /* offset 516: encoding, e.g. "H264" */
    int32_t height;                              /* offset 1028 */
    int32_t width;                               /* offset 1032 */
    uint8_t reserved1[16];                       /* offset 1036 */
    char16_t audioEncoder[STRAND_TEXT_PROFILE];  /* offset 1052: empty without audio */
    int32_t sampleRate;                          /* offset 1564: kHz as the device gives it */
    uint8_t reserved2[480];                      /* offset 1568 */
} StrandProfileItem;

/* Manufacturer, model and firmware version of the device. */
typedef int (*strand_get_device_info_fn)(const char16_t* address, const char16_t* login,
                                         const char16_t* password, StrandDeviceInfo* info);
/* Reads the device's media profiles (at most 100) into the open list and
 * gives their number. Call strand_profilelist_close afterwards, whatever the
 * result. */
typedef int (*strand_getprofileslist_fn)(const char16_t* address, const char16_t* login,
                                         const char16_t* password, int* count);
/* Copies item `index` of the open list; an index out of range, or no open
 * list, gives a zeroed item and STRAND_E_NO_PROFILE. */
typedef int (*strand_get_profileitem_fn)(StrandProfileItem* item, int index);
/* Frees the open list. */
typedef void (*strand_profilelist_close_fn)(void);
/* The stream address of a profile: transport 0 asks for RTSP, 2 for UDP;
 * multicast 1 asks for a multicast stream; the profile is the first index of
 * the selector ("0", "0;1": index 0). The address holds "://". */
typedef int (*strand_getRTSPURL_fn)(const char16_t* address, const char16_t* login, const char16_t* password,
                                    int transport, int multicast, const char16_t* profile,
                                    char16_t url[STRAND_URL_CHARS]);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(StrandDeviceInfo) == 600);
static_assert(sizeof(StrandProfileItem) == 2048);
static_assert(offsetof(StrandProfileItem, token) == 4);
static_assert(offsetof(StrandProfileItem, videoEncoder) == 516);
static_assert(offsetof(StrandProfileItem, height) == 1028);
static_assert(offsetof(StrandProfileItem, width) == 1032);
static_assert(offsetof(StrandProfileItem, audioEncoder) == 1052);
static_assert(offsetof(StrandProfileItem, sampleRate) == 1564);
#endif

#endif
