// The card reader's TCP packets, as pure functions over bytes (shared by TCZKEM, the reader
// simulator and the fuzz target).
//
// A packet on the wire: the prefix 50 50 82 7D, the payload's length (32 bits), then the
// payload: command, checksum, session id and reply number (16 bits each), then the command's
// data. Every number is little-endian. The checksum is the one's complement of the one's
// complement sum of the payload's 16-bit words (an odd last byte counts as a word of its
// own), taken with the checksum field zero.
//
// The client numbers its commands (the reply number) and the reader answers with the same
// number; the session id is the one the reader gave in its answer to CMD_CONNECT. An event
// the reader pushes has command CMD_REG_EVENT, the event's flag where the session id
// stands, reply number 0, and for a card (EF_HIDNUM) the card number as 32 bits; the client
// acknowledges it with CMD_ACK_OK, its session id and reply number EventAckReply.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace reader {

enum Command : std::uint16_t {
    CMD_UNLOCK = 31,
    CMD_GET_TIME = 201,
    CMD_REG_EVENT = 500,
    CMD_CONNECT = 1000,
    CMD_EXIT = 1001,
    CMD_ACK_OK = 2000,
    CMD_ACK_ERROR = 2001,
    CMD_ACK_UNAUTH = 2005,
};

//! The event flag of a card read (also the mask CMD_REG_EVENT registers for).
constexpr std::uint32_t EF_HIDNUM = 1u << 11;
//! The reply number of an event's acknowledgement.
constexpr std::uint16_t EventAckReply = 0xFFFE;
//! Payloads longer than this are not packets of this protocol.
constexpr std::uint32_t MaxPayload = 0xFFFF;

struct Packet {
    std::uint16_t command = 0;
    std::uint16_t session = 0;
    std::uint16_t reply = 0;
    QByteArray data;

    bool operator==(const Packet&) const = default;
};

//! The checksum of a payload whose checksum field (bytes 2 and 3) is zero.
std::uint16_t Checksum(QByteArrayView payload);
QByteArray EncodePacket(const Packet& packet);

//! A 32-bit number as command data, and back (nullopt when `data` is shorter).
QByteArray EncodeNumber(std::uint32_t value);
std::optional<std::uint32_t> DecodeNumber(QByteArrayView data);

//! Cuts a byte stream into packets, however its reads are split or joined. Bytes that are
//! no packet (no prefix, a length out of bounds, a wrong checksum) are skipped up to the next
//! prefix and counted. It holds at most one incomplete packet.
class PacketReader {
public:
    void append(QByteArrayView bytes) { buffer_.append(bytes); }
    //! The next whole packet, or nullopt when more bytes are needed.
    std::optional<Packet> next();
    std::size_t skippedBytes() const { return skipped_; }
    void clear() { buffer_.clear(); }

private:
    void skip(qsizetype count);

    QByteArray buffer_;
    std::size_t skipped_ = 0;
};

} // namespace reader
