#pragma once
// The recorder's network settings (read 2627, written 2628) as a write sees
// them. Widget-free.

#include "common/EditMerge.h"
#include "view/ClientSettings.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

// The recorder's network settings (read 2627, written 2628): the port
// attributes (entry "port": control, relay, http, rtsp, enable_rtsp), DNS
// (entry "dns": automatic, prim_dns, sec_dns) and the address (entry
// "ip_address": ip_mode, local_ip, local_gat, local_sub). Ports read in their
// kept form, flags as "0" or "1". The write is the recorder's document as read
// with the merged values in it: what it holds besides stays as it is.
WriteDocument Network();
// The same fields of the network values a copy of the client settings holds.
editmerge::Fields NetworkFields(const CClientSettings& settings);

}  // namespace writedocs
