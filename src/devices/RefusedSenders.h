// The senders whose datagrams were refused, kept so that each is named in the operator log
// at most once a minute: a flood from one address cannot fill the log.
//
// Thread affinity: UI thread only.
#pragma once

#include <QHash>
#include <QHostAddress>

class RefusedSenders {
public:
    static constexpr qint64 QuietMs = 60 * 1000;
    //! Senders remembered at most; beyond them (a flood from ever new addresses) a refusal
    //! is not logged until older senders have been quiet for QuietMs.
    static constexpr qsizetype MaxSenders = 1024;

    //! A datagram of `sender` was refused at `nowMs` (steady milliseconds): whether to log
    //! it, which is so unless one of its refusals was logged less than QuietMs before.
    bool shouldLog(const QHostAddress& sender, qint64 nowMs);

private:
    void forgetQuietSenders(qint64 nowMs);

    QHash<QHostAddress, qint64> lastLogged_;
};
