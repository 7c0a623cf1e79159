// The socket turnstile's text protocol: the service's three messages, the framing of the
// incoming byte stream into bracketed reports, and the card number of a report.
//
// A read is not a message: the framer keeps what a connection delivered until a report is
// complete, so two reports in one read are two reports and a report split over two reads is
// one. Text outside brackets (line ends between reports) is skipped; a "[" before the "]"
// drops the unfinished report and starts a new one; a report that grows past MaxReportBytes
// without its "]" is dropped whole. Dropped reports are counted for the caller to log.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <utility>

namespace socketprotocol {

//! The status request sent on every tick (no line end).
inline constexpr char StatusRequest[] = "[GETSTA]";
//! The answer to every accepted report.
inline constexpr char Acknowledge[] = "[SETACK]\r\n";
//! The command that opens the turnstile.
inline constexpr char OpenCommand[] = "[SETOUT;1111;1;3;AAAAAAAAAAAAAAA;BBBBBBBBBBBBBBB]\r\n";

//! Whether the report (line ends removed) is not handled at all: it holds "[ACK]" or ";;".
bool IsIgnored(const QString& report);
//! The card number of a report: with its brackets removed and split at ";", the fifth
//! field of exactly five or the sixth of six or more, trimmed; empty when there is none.
QString CardNumber(const QString& report);

} // namespace socketprotocol

class SocketReportFramer {
public:
    static constexpr qsizetype MaxReportBytes = 1024;

    //! Takes the bytes of one read; answers the reports completed by them, oldest first,
    //! each from its "[" to its "]" with every carriage return and line feed removed.
    QList<QByteArray> append(QByteArrayView bytes);
    //! The bytes of unfinished reports dropped since the last call (0 when none).
    qsizetype takeDroppedBytes() { return std::exchange(dropped_, 0); }
    //! The bytes of the report still waiting for its "]".
    qsizetype pendingBytes() const { return pending_.size(); }

private:
    QByteArray pending_; //!< from a "[" on, while its "]" has not come
    bool inReport_ = false;
    qsizetype dropped_ = 0;
};
