// libFuzzer target for the socket turnstile's report framer: any byte stream must give the
// same reports however its reads are split (the first input byte chooses the read size);
// every report must run from "[" to "]" with no line end and no other bracket inside, be
// no longer than the bound, and yield a card number without a crash.
#include "SplitReads.h"
#include "devices/SocketReport.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(const QByteArray& report) {
    if (report.size() < 2 || report.size() > SocketReportFramer::MaxReportBytes ||
        !report.startsWith('[') || !report.endsWith(']') || report.count('[') != 1 ||
        report.count(']') != 1 || report.contains('\r') || report.contains('\n'))
        std::abort();
    const QString text = QString::fromLocal8Bit(report);
    socketprotocol::IsIgnored(text);
    if (socketprotocol::CardNumber(text) != socketprotocol::CardNumber(text).trimmed())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const SplitReads reads = splitReads(data, size);

    SocketReportFramer whole;
    const QList<QByteArray> reports = whole.append(reads.stream);
    const qsizetype dropped = whole.takeDroppedBytes();

    SocketReportFramer split;
    QList<QByteArray> splitReports;
    reads.forEach([&](QByteArrayView read) { splitReports += split.append(read); });
    if (splitReports != reports || split.takeDroppedBytes() != dropped ||
        split.pendingBytes() != whole.pendingBytes() ||
        whole.pendingBytes() > SocketReportFramer::MaxReportBytes)
        std::abort();
    for (const QByteArray& report : reports)
        check(report);
    return 0;
}
