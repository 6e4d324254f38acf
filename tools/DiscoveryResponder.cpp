/*
 * Plays the devices' side of a UDP discovery protocol: it answers discover requests with prepared
 * datagrams and passes set-IP records to a callback. A request is recognised by its first word and
 * sorted by its second, and a 72-byte device record follows a 24-byte header. Replies and the
 * callback are set from outside under a lock, and OnDatagram() takes copies of them before it
 * acts. Helpers turn a device description into such a record and a record into readable text.
 */
#include "tools/DiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tools {

namespace {

// Words travel low byte first, so this one is 34 52 34 87 on the wire.
constexpr std::uint32_t kRequestMagic = 0x87345234u;
constexpr std::uint32_t kReplyMagic = 0x10546823u;
constexpr std::uint32_t kReplyCommand = 0x1501;
constexpr std::uint32_t kDiscover = 0x0501;
constexpr std::uint32_t kSetIp = 0x0502;
// Past this limit datagrams are still answered but no longer kept.
constexpr std::size_t kMaxKept = 1024;  // received datagrams kept for Received()

void PutWord(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would run into
// the sign bit.
std::uint32_t GetWord(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// a.b.c.d as the protocol's value: first octet in the most significant byte.
bool AddressValue(const std::string& text, std::uint32_t* out)
{
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    *out = ntohl(a.s_addr);
    return true;
}

std::string DottedValue(std::uint32_t v)
{
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
           "." + std::to_string(v & 255);
}

// Cuts the text at 16 bytes. A shorter one relies on the field being zeroed already, and one of 16
// or more has no closing zero.
void PutText(std::uint8_t* p, const std::string& text)
{
    std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), 16));
}

}  // namespace

bool EncodeDiscoveryRecord(const DiscoveryDevice& d, DiscoveryRecordBytes* out)
{
    std::uint32_t ip = 0, gateway = 0, mask = 0;
    // All three addresses are parsed before the output is touched, so a failure leaves the
    // caller's record unchanged.
    if (!AddressValue(d.ip, &ip) || !AddressValue(d.gateway, &gateway) || !AddressValue(d.mask, &mask))
        return false;
    out->fill(0);
    std::uint8_t* p = out->data();
    std::memcpy(p, d.mac.data(), 6);
    std::memcpy(p + 6, d.reserved1.data(), 2);
    PutWord(p + 8, d.ipMode);
    PutWord(p + 12, ip);
    PutWord(p + 16, gateway);
    PutWord(p + 20, mask);
    PutWord(p + 24, std::uint32_t(d.basePort));
    PutWord(p + 28, std::uint32_t(d.httpPort));
    std::memcpy(p + 32, d.reserved2.data(), 8);
    PutText(p + 40, d.model);
    PutText(p + 56, d.version);
    return true;
}

std::string DescribeDiscoveryRecord(const DiscoveryRecordBytes& r)
{
    // Six pairs of digits, five colons and the closing zero make 18.
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", r[0], r[1], r[2], r[3], r[4], r[5]);
    // The mask is printed before the gateway, although the record holds them the other way round.
    return std::string(mac) + " mode " + std::to_string(GetWord(&r[8])) + " ip " + DottedValue(GetWord(&r[12])) +
           " mask " + DottedValue(GetWord(&r[20])) + " gateway " + DottedValue(GetWord(&r[16])) + " base " +
           std::to_string(std::int32_t(GetWord(&r[24]))) + " http " + std::to_string(std::int32_t(GetWord(&r[28])));
}

std::vector<std::uint8_t> DiscoveryResponder::ReplyFor(const DiscoveryDevice& device)
{
    std::vector<std::uint8_t> datagram(24 + 72, 0);
    PutWord(datagram.data(), kReplyMagic);
    PutWord(datagram.data() + 4, kReplyCommand);
    DiscoveryRecordBytes record{};
    EncodeDiscoveryRecord(device, &record);
    std::copy(record.begin(), record.end(), datagram.begin() + 24);
    return datagram;
}

DiscoveryResponder::DiscoveryResponder() { maxDatagram = 512; }

// Stops the service while the members that OnDatagram() uses still exist; the base destructor
// would run after they are gone.
DiscoveryResponder::~DiscoveryResponder() { Stop(); }

void DiscoveryResponder::SetReplies(std::vector<std::vector<std::uint8_t>> datagrams)
{
    std::lock_guard lock(lock_);
    replies_ = std::move(datagrams);
}

void DiscoveryResponder::OnSetIp(std::function<void(const DiscoveryRecordBytes&)> callback)
{
    std::lock_guard lock(lock_);
    onSetIp_ = std::move(callback);
}

std::vector<std::vector<std::uint8_t>> DiscoveryResponder::Received() const
{
    std::lock_guard lock(lock_);
    return received_;
}

bool DiscoveryResponder::SendTo(int port, const std::vector<std::uint8_t>& bytes)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    // Qualified because this overload hides the one of the base class.
    return UdpService::SendTo(bytes.data(), bytes.size(), to);
}

void DiscoveryResponder::OnDatagram(const std::uint8_t* data, std::size_t size, const sockaddr_in& from,
                                    bool toBroadcast)
{
    // Copied so that sending and the callback run without the lock; the callback can then call
    // SetReplies() or Received() itself.
    std::vector<std::vector<std::uint8_t>> replies;
    std::function<void(const DiscoveryRecordBytes&)> onSetIp;
    {
        std::lock_guard lock(lock_);
        if (received_.size() < kMaxKept)
            received_.emplace_back(data, data + size);
        replies = replies_;
        onSetIp = onSetIp_;
    }
    // The size is tested first, so that both words read from the header lie within the datagram.
    if (size < 24 || GetWord(data) != kRequestMagic)
        return;  // replies (ours too) and anything else
    const std::uint32_t command = GetWord(data + 4);
    if (command == kDiscover) {
        ++discoverRequests_;
        // A broadcast request is answered by broadcast, but still to the port the sender used.
        sockaddr_in to = from;
        if (toBroadcast)
            to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        for (const auto& reply : replies)
            UdpService::SendTo(reply.data(), reply.size(), to);
    } else if (command == kSetIp && size >= 96) {
        // The size test covers the 24 + 72 bytes copied below. A shorter request is dropped, extra
        // bytes are ignored, and no reply is sent.
        ++setIpRequests_;
        DiscoveryRecordBytes record;
        std::copy(data + 24, data + 96, record.begin());
        // Calling an empty std::function would throw.
        if (onSetIp)
            onSetIp(record);
    }
}

}  // namespace tools
