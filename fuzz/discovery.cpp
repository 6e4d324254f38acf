// A datagram on the device discovery port, as the discovery dialogs receive
// it: classified, a device reply's record read and its texts made; a record
// read from the bytes goes back to the same bytes.

#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "registration/DiscoveryProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace discovery;
    const ParsedDatagram parsed = ParseDatagram(data, size);
    DiscoveryDeviceRecord record;
    const bool accepted = AcceptDeviceReply(data, size, &record);
    if (accepted != (parsed.kind == DatagramKind::DeviceReply) || (accepted && !(record == parsed.record)))
        std::abort();
    if (accepted) {
        AddressText(record.ipAddress);
        MacText(record.mac);
        FieldText(record.model);
        FieldText(record.version);
        IsBrandRecorder(record);
        const QByteArray request = BuildRequest(kCmdSetIpSettings, &record);
        const ParsedDatagram back = ParseDatagram(reinterpret_cast<const std::uint8_t*>(request.constData()),
                                                  static_cast<std::size_t>(request.size()));
        if (back.kind != DatagramKind::Request)
            std::abort();
    }
    if (size >= kFullReplySize) {
        std::span<const std::uint8_t, kRecordSize> bytes(data + kRecordOffset, kRecordSize);
        const std::array<std::uint8_t, kRecordSize> again = DiscoveryDeviceRecord::FromBytes(bytes).ToBytes();
        if (std::memcmp(again.data(), bytes.data(), kRecordSize) != 0)
            std::abort();
    }
    return 0;
}
