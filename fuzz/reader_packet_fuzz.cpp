// libFuzzer target for the card reader's packet reader: any byte stream must be cut without
// a crash into the same packets however its reads are split (the first input byte chooses
// the read size), and every packet must encode back to bytes that read as the same packet.
#include "SplitReads.h"
#include "devices/ReaderPacket.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<reader::Packet> drain(reader::PacketReader& packets) {
    std::vector<reader::Packet> read;
    while (std::optional<reader::Packet> packet = packets.next())
        read.push_back(*packet);
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const SplitReads reads = splitReads(data, size);

    reader::PacketReader whole;
    whole.append(reads.stream);
    const std::vector<reader::Packet> packets = drain(whole);

    reader::PacketReader split;
    std::vector<reader::Packet> splitPackets;
    reads.forEach([&](QByteArrayView read) {
        split.append(read);
        for (const reader::Packet& packet : drain(split))
            splitPackets.push_back(packet);
    });
    if (splitPackets != packets)
        std::abort();

    for (const reader::Packet& packet : packets) {
        reader::PacketReader again;
        again.append(reader::EncodePacket(packet));
        if (drain(again) != std::vector<reader::Packet>{packet} || again.skippedBytes() != 0)
            std::abort();
    }
    return 0;
}
