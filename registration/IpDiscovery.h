#pragma once
// The one UDP discovery listener of the process: a socket bound to the
// discovery port, a receive thread that hands every device reply to one
// callback, and the broadcast of requests. One user holds it at a time (the
// device discovery dialog, or the recorder registration page); a user that
// wants it for itself stops it first.
//
// Start, Send and Stop are called from the GUI thread. The callback runs on
// the receive thread: it must copy what it needs and return without waiting
// for the GUI thread, and it must not call Start or Stop. Stop wakes the
// receive thread and joins it.
//
// Datagrams are outside input: anything that is not a device reply (too
// short for a header, a request such as our own broadcast coming back, a
// foreign or wrong word) is dropped here and counted by reason.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "registration/DiscoveryProtocol.h"

namespace IpDiscovery {

// Where the listener binds and where requests go (addresses as 32-bit values,
// a.b.c.d = a << 24 | ...). The defaults are the protocol's: any address and
// port 64988, requests to 255.255.255.255:64988. Tests set them in code.
struct Options {
    std::uint32_t bindAddress = 0;
    std::uint16_t port = discovery::kPort;  // 0: any free port (see BoundPort)
    std::uint32_t destination = 0xFFFFFFFFu;
    std::uint16_t destinationPort = discovery::kPort;
};
// Takes effect at the next Start.
void SetOptions(const Options& options);
Options GetOptions();

struct Sender {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// Called on the receive thread for every device reply: the datagram (at most
// 256 bytes, in a buffer cleared before the receive) and its sender.
using ReplyCallback = std::function<void(const std::uint8_t* data, std::size_t length, const Sender& sender)>;

// 1: the listener runs with this callback. 0: a listener already runs;
// nothing changed and it keeps its own callback. -1: the socket could not be
// made or bound (LastError says why); nothing runs.
int Start(ReplyCallback callback);

// Ends the running listener, if any, and closes its socket.
void Stop();

// Broadcasts one request: a discover request without a record, a
// set-IP-settings request with one. False when no listener runs (there is no
// socket) or nothing was sent.
bool Send(std::uint32_t command, const discovery::DiscoveryDeviceRecord* record = nullptr);

bool IsRunning();
// Why the last Start failed (empty after a good one).
QString LastError();
// The local port of the running listener; 0 when none runs.
std::uint16_t BoundPort();

// What the running listener received since it started.
struct Counters {
    std::uint64_t received = 0;      // datagrams read from the socket
    std::uint64_t delivered = 0;     // device replies handed to the callback
    std::uint64_t tooShort = 0;      // fewer than 24 bytes
    std::uint64_t requests = 0;      // requests, our own included
    std::uint64_t foreignMagic = 0;  // neither magic
    std::uint64_t wrongCommand = 0;  // reply magic, wrong command word
    std::uint64_t shortRecord = 0;   // device replies of 24 to 95 bytes (read zero-filled)
    std::uint64_t truncated = 0;     // datagrams longer than 256 bytes (cut)
    std::uint64_t receiveErrors = 0;
};
Counters GetCounters();

}  // namespace IpDiscovery
