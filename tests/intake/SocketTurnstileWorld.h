// The service of IntakeWorld with one socket turnstile simulator on loopback as turnstile 2,
// and what the service sent it. The service is started by the test (after its settings).
#pragma once

#include "IntakeWorld.h"

inline const QString Ack = QStringLiteral("[SETACK]\\r\\n");
inline const QString Open =
    QStringLiteral("[SETOUT;1111;1;3;AAAAAAAAAAAAAAA;BBBBBBBBBBBBBBB]\\r\\n");

class SocketTurnstileWorld : public IntakeWorld {
protected:
    SocketTurnstileWorld() {
        useConnectionType(QStringLiteral("2"));
        useTurnstile(2, QStringLiteral("127.0.0.1"), turnstile.port());
    }
    //! Starts the service; its link to the turnstile is taken, the wire and the log are clear.
    void start() {
        service.StartUp();
        EXPECT_TRUE(turnstile.waitForRecord(QStringLiteral("connected")));
        turnstile.command(QStringLiteral("clear"));
        markLog();
    }
    //! What the service sent, without the connection records.
    QStringList wire() {
        QStringList sent = turnstile.recordTexts();
        sent.removeAll(QStringLiteral("connected"));
        return sent;
    }
    bool waitForWire(qsizetype count) {
        return QTest::qWaitFor([&] { return wire().size() >= count; }, 5000);
    }

    sim::SimulatorProcess turnstile{QStringLiteral(SIM_SOCKET)};
};
