// One turnstile service without windows over a fresh facility (the decisions' fixture: rooms,
// products, a rate, a pinned clock), with its real card intake: tests store the settings of
// a connection type, start the service as the start-up sequence does, drive the simulators
// on loopback and check the operator log, the wire and the database.
#pragma once

#include "DecisionFixture.h"
#include "app/TFDM.h"
#include "app/TurnstileService.h"
#include "simcommon/SimulatorProcess.h"

#include <QTest>

class IntakeWorld : public DecisionFixture {
protected:
    IntakeWorld() { ProgramCode = QStringLiteral("TURNIKE"); }

    void useConnectionType(const QString& type) {
        setParam(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"), type);
    }
    //! Turnstile `i` in use at `address`:`port`.
    void useTurnstile(int i, const QString& address, quint16 port) {
        const QString number = QString::number(i);
        setParam(number + QStringLiteral(". Turnike Ip Adresi"), address);
        setParam(number + QStringLiteral(". Turnike Port Numarasi"), QString::number(port));
        setParam(number + QStringLiteral(". Turnike Aktif"), QStringLiteral("1"));
    }

    //! The operator log's messages, oldest first, without their time stamps.
    QStringList messages() {
        QStringList messages;
        for (const QString& line : service.log().lines())
            messages.prepend(line.section(QStringLiteral(": "), 1));
        return messages;
    }
    //! Marks the log: messagesSince() then answers what was written after this call.
    void markLog() { mark_ = messages().size(); }
    QStringList messagesSince() { return messages().mid(mark_); }
    //! Runs the event loop until the log holds `count` messages after the mark.
    bool waitForMessages(qsizetype count, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return messagesSince().size() >= count; }, timeoutMs);
    }
    //! Lets events run for `ms` (to show that nothing more happens).
    static void settle(int ms = 300) { QTest::qWait(ms); }

    TFDM dm;
    TurnstileService service{dm.mail()};

private:
    qsizetype mark_ = 0;
};
