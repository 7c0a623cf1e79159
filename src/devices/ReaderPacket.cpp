/*
 * Builds and parses the card reader's packets. EncodePacket lays out the payload header, fills in
 * its checksum and puts the prefix and length in front. PacketReader buffers the stream, searches
 * for a prefix, checks the length and the checksum, and removes each packet it returns from the
 * buffer. Bytes it throws away are added to a running count.
 */
#include "devices/ReaderPacket.h"

#include <QtEndian>

namespace reader {

namespace {

constexpr char Prefix[] = {'\x50', '\x50', '\x82', '\x7D'};
constexpr qsizetype PrefixSize = sizeof Prefix;
// The prefix followed by the 32-bit payload length.
constexpr qsizetype HeaderSize = PrefixSize + 4;
// Command, checksum, session and reply: four 16-bit words.
constexpr qsizetype PayloadHeaderSize = 8;

std::uint16_t word(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<std::uint16_t>(bytes.data() + at);
}

void appendWord(QByteArray& bytes, std::uint16_t value) {
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

// The length of the longest tail of `bytes` that begins a prefix (the rest of the prefix may
// come with the next read).
qsizetype partialPrefixAtEnd(QByteArrayView bytes) {
    // For example, a buffer ending in the prefix's first two bytes returns 2, so those bytes are
    // kept for the next read.
    for (qsizetype length = std::min(bytes.size(), PrefixSize - 1); length > 0; --length) {
        if (bytes.last(length) == QByteArrayView(Prefix, length))
            return length;
    }
    return 0;
}

} // namespace

std::uint16_t Checksum(QByteArrayView payload) {
    std::uint32_t sum = 0;
    qsizetype i = 0;
    for (; i + 1 < payload.size(); i += 2) {
        sum += word(payload, i);
        // Folds the carry back into the low 16 bits, which gives the one's complement sum.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    if (i < payload.size()) {
        sum += static_cast<std::uint8_t>(payload[i]);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

QByteArray EncodePacket(const Packet& packet) {
    QByteArray payload;
    payload.reserve(PayloadHeaderSize + packet.data.size());
    appendWord(payload, packet.command);
    // The checksum field stays zero until the whole payload is built, because the checksum is
    // defined over a zero field.
    appendWord(payload, 0);
    appendWord(payload, packet.session);
    appendWord(payload, packet.reply);
    payload.append(packet.data);
    qToLittleEndian(Checksum(payload), payload.data() + 2);

    QByteArray bytes(Prefix, PrefixSize);
    bytes.append(EncodeNumber(static_cast<std::uint32_t>(payload.size())));
    return bytes + payload;
}

QByteArray EncodeNumber(std::uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

std::optional<std::uint32_t> DecodeNumber(QByteArrayView data) {
    if (data.size() < 4)
        return std::nullopt;
    return qFromLittleEndian<std::uint32_t>(data.data());
}

std::optional<Packet> PacketReader::next() {
    for (;;) {
        const qsizetype start = buffer_.indexOf(QByteArrayView(Prefix, PrefixSize));
        if (start < 0) {
            // Drops everything except a tail that might begin a prefix.
            skip(buffer_.size() - partialPrefixAtEnd(buffer_));
            return std::nullopt;
        }
        skip(start);
        if (buffer_.size() < HeaderSize)
            return std::nullopt;
        // Safe to dereference, because at least HeaderSize bytes are present here.
        const std::uint32_t length = *DecodeNumber(QByteArrayView(buffer_).sliced(PrefixSize));
        if (length < PayloadHeaderSize || length > MaxPayload) {
            // Only the prefix is skipped, so a genuine prefix inside the rejected bytes is still
            // found on the next pass.
            skip(PrefixSize);
            continue;
        }
        if (buffer_.size() < HeaderSize + static_cast<qsizetype>(length))
            return std::nullopt;
        QByteArray payload = buffer_.sliced(HeaderSize, length);
        const std::uint16_t checksum = word(payload, 2);
        // Zeroes the checksum field of the copy before recomputing, to match how the sender
        // computed it.
        payload[2] = payload[3] = '\0';
        if (Checksum(payload) != checksum) {
            skip(PrefixSize);
            continue;
        }
        // Consumes the packet only once it has been accepted.
        buffer_.remove(0, HeaderSize + length);
        return Packet{word(payload, 0), word(payload, 4), word(payload, 6),
                      payload.sliced(PayloadHeaderSize)};
    }
}

void PacketReader::skip(qsizetype count) {
    buffer_.remove(0, count);
    skipped_ += static_cast<std::size_t>(count);
}

} // namespace reader
