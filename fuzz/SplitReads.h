// A fuzz input read as a byte stream that arrives in reads of one size: the first byte
// chooses the read size (1 to 16), the rest is the stream. A framer must cut the stream the
// same way whether it arrives whole or in these reads.
#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <cstdint>

struct SplitReads {
    qsizetype step;
    QByteArrayView stream;

    //! Hands `read` each read of the stream, in order.
    template <typename Read> void forEach(Read read) const {
        for (qsizetype at = 0; at < stream.size(); at += step)
            read(stream.sliced(at, std::min(step, stream.size() - at)));
    }
};

//! The reads of a non-empty input.
inline SplitReads splitReads(const std::uint8_t* data, std::size_t size) {
    return {data[0] % 16 + 1, QByteArrayView(data + 1, qsizetype(size - 1))};
}
