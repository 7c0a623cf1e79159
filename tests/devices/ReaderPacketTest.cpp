// The reader's packet codec: exact bytes, checksum, and a stream cut anywhere.
#include "devices/ReaderPacket.h"

#include <gtest/gtest.h>
#include <vector>

using namespace reader;

namespace {

// Calls next() until it returns nullopt, collecting every complete packet decoded so far.
std::vector<Packet> readAll(PacketReader& packets) {
    std::vector<Packet> read;
    while (std::optional<Packet> packet = packets.next())
        read.push_back(*packet);
    return read;
}

// Sample packets chosen to cover an empty payload, the largest 32-bit number, header fields near
// 0xFFFF and a 3-byte payload of odd length.
const std::vector<Packet> Sample = {
    {CMD_CONNECT, 0, 1, {}},
    {CMD_REG_EVENT, EF_HIDNUM, 0, EncodeNumber(4294967295u)},
    {CMD_UNLOCK, 0x1234, 0xFFFD, EncodeNumber(150)},
    {CMD_ACK_OK, 7, EventAckReply, QByteArray("odd", 3)},
};

// All Sample packets encoded back to back, with no bytes between them.
QByteArray sampleStream() {
    QByteArray bytes;
    for (const Packet& packet : Sample)
        bytes += EncodePacket(packet);
    return bytes;
}

TEST(ReaderPacketTest, EncodesPrefixLengthHeaderAndChecksum) {
    // The layout is the prefix 50 50 82 7d, then a 32-bit little-endian length, then the header
    // and data. The length counts the 8 header bytes plus the data: 8 for connect, and 0x0c = 8 +
    // 4 for unlock.
    const QByteArray connect = EncodePacket({CMD_CONNECT, 0, 1, {}});
    EXPECT_EQ(connect.toHex(' '), QByteArray("50 50 82 7d 08 00 00 00 e8 03 16 fc 00 00 01 00"));

    const QByteArray unlock = EncodePacket({CMD_UNLOCK, 0x0102, 3, EncodeNumber(150)});
    // 0x001f + 0x0102 + 0x0003 + 0x0096 + 0x0000 = 0x01ba, complemented 0xfe45.
    EXPECT_EQ(unlock.toHex(' '),
              QByteArray("50 50 82 7d 0c 00 00 00 1f 00 45 fe 02 01 03 00 96 00 00 00"));
}

TEST(ReaderPacketTest, ChecksumFoldsCarriesAndCountsAnOddByte) {
    // "\x01\x02\x03" is read as the little-endian words 0x0201 and 0x0003. The odd last byte
    // becomes the low byte of its own word. The sum is 0x0204, and its complement is 0xFDFB.
    EXPECT_EQ(Checksum(QByteArrayView("\x01\x02\x03", 3)), 0xFDFB);     // ~(0x0201 + 0x0003)
    EXPECT_EQ(Checksum(QByteArrayView("\xFF\xFF\x02\x00", 4)), 0xFFFD); // 0x10001 -> 0x0002
    // An empty view sums to 0, so its complement is 0xFFFF.
    EXPECT_EQ(Checksum(QByteArrayView()), 0xFFFF);
}

TEST(ReaderPacketTest, NumbersAreLittleEndianAndShortDataHasNone) {
    EXPECT_EQ(EncodeNumber(0x01020304).toHex(), QByteArray("04030201"));
    EXPECT_EQ(DecodeNumber(EncodeNumber(0xDEADBEEF)), 0xDEADBEEF);
    // Fewer than four bytes cannot hold a number, so nullopt comes back rather than a partial
    // value.
    EXPECT_EQ(DecodeNumber(QByteArrayView("\x01\x02\x03", 3)), std::nullopt);
}

TEST(ReaderPacketTest, JoinedAndByteByByteReadsGiveTheSamePackets) {
    PacketReader joined;
    joined.append(sampleStream());
    EXPECT_EQ(readAll(joined), Sample);

    PacketReader split;
    std::vector<Packet> read;
    // Feeding one byte at a time and draining after each byte tests every possible cut point. No
    // bytes may be counted as skipped.
    for (char byte : sampleStream()) {
        split.append(QByteArrayView(&byte, 1));
        for (const Packet& packet : readAll(split))
            read.push_back(packet);
    }
    EXPECT_EQ(read, Sample);
    EXPECT_EQ(split.skippedBytes(), 0u);
}

TEST(ReaderPacketTest, GarbageIsSkippedUpToTheNextPacket) {
    QByteArray corrupted = EncodePacket(Sample[2]);
    corrupted[corrupted.size() - 1] = '\x55'; // checksum no longer matches
    QByteArray tooShort = EncodePacket(Sample[0]);
    // The length field sits at byte 4. Setting it to 4 declares a packet smaller than the 8-byte
    // header.
    tooShort[4] = '\x04'; // a payload shorter than its header
    QByteArray tooLong = EncodePacket(Sample[0]);
    // The length was 08 00 00 00. Setting byte 6 to 1 adds 0x10000, giving 65 544, which is above
    // the reader's bound.
    tooLong[6] = '\x01'; // 65 544 bytes

    struct Case {
        const char* name;
        QByteArray noise;
        std::size_t skipped;
    } cases[] = {
        {"bytes without a prefix", QByteArray("hello\x50\x50", 7), 7},
        {"a wrong checksum", corrupted, static_cast<std::size_t>(corrupted.size())},
        {"a length below the header", tooShort, static_cast<std::size_t>(tooShort.size())},
        {"a length above the bound", tooLong, static_cast<std::size_t>(tooLong.size())},
    };
    // In each case the bad bytes come before a valid Sample[1]. Exactly that one packet must come
    // through, with the noise counted in skippedBytes.
    for (const Case& c : cases) {
        PacketReader packets;
        packets.append(c.noise + EncodePacket(Sample[1]));
        EXPECT_EQ(readAll(packets), std::vector<Packet>{Sample[1]}) << c.name;
        EXPECT_EQ(packets.skippedBytes(), c.skipped) << c.name;
    }
}

TEST(ReaderPacketTest, NoiseIsSkippedAtOnceButABeginningPrefixIsKept) {
    PacketReader packets;
    // "noise" cannot start a prefix, so all 5 bytes are dropped as soon as they arrive, not only
    // when more data comes.
    packets.append(QByteArrayView("noise", 5));
    EXPECT_EQ(packets.next(), std::nullopt);
    EXPECT_EQ(packets.skippedBytes(), 5u);

    const QByteArray packet = EncodePacket(Sample[0]);
    // "more" is dropped (5 + 4 = 9 skipped). The 3 bytes 50 50 82 could begin a prefix, so they
    // are kept until the rest decides.
    packets.append(QByteArray("more") + packet.first(3));
    EXPECT_EQ(packets.next(), std::nullopt);
    EXPECT_EQ(packets.skippedBytes(), 9u);
    packets.append(packet.sliced(3));
    EXPECT_EQ(packets.next(), Sample[0]);
}

TEST(ReaderPacketTest, AnIncompletePacketWaitsForItsRest) {
    const QByteArray bytes = EncodePacket(Sample[1]);
    PacketReader packets;
    // Every byte but the last is present. The reader must wait instead of dropping the partial
    // packet.
    packets.append(bytes.first(bytes.size() - 1));
    EXPECT_EQ(packets.next(), std::nullopt);
    packets.append(bytes.last(1));
    EXPECT_EQ(packets.next(), Sample[1]);
    EXPECT_EQ(packets.next(), std::nullopt);
}

} // namespace
