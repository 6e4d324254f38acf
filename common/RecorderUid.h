#pragma once
// The UID of a registered recorder: a 64-bit value derived from its address
// and port that names the recorder between the frame, the view and the hosted
// controls, and that a recorder record keeps as its recorder-id text.
//
// Widget-free; any thread.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

class CCameraInfo;

// Characters of "address:port" that the UID is computed over.
inline constexpr int kRecorderUidTextWidth = 259;

// CRC-64/WE (ECMA-182 polynomial 0x42F0E1EBA9EA3693, most significant bit
// first, register and final XOR all ones) over bytes, table-driven.
std::uint64_t Crc64We(const void* data, std::size_t size);

// The UID of a recorder: CRC-64/WE of the UTF-16LE bytes of "address:port"
// (at most 259 characters; the address exactly as stored).
std::uint64_t ComputeNvrUid(const QString& address, int port);

// The UID as a recorder-id text (signed decimal) and back; no value for a text
// that is not a signed 64-bit decimal number.
QString NvrUidText(std::uint64_t uid);
std::optional<std::uint64_t> ParseNvrUidText(const QString& text);

// The decimal port of a record's port text; 0 when it is not a number in 0..65535.
int RecorderPortOf(const CCameraInfo& record);

// The UID of a recorder record, from its address and port.
std::uint64_t ComputeRecorderUid(const CCameraInfo& record);
