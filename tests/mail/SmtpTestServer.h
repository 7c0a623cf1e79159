// The recording SMTP server of smtp_server.py (aiosmtpd under Debian's /usr/bin/python3) for
// one test: started on an ephemeral loopback port, stopped when the object goes. Its record
// is read as JSON objects, one per event ("connect", "disconnect", "auth", "starttls",
// "message").
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

class SmtpTestServer {
public:
    static constexpr int WaitMilliseconds = 10000;

    explicit SmtpTestServer(const QStringList& options = {}) {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments(QStringList{QStringLiteral(SMTP_SERVER_SCRIPT)} + options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        const QList<QJsonObject> listening = waitFor(QStringLiteral("listening"), 1);
        if (listening.isEmpty())
            throw std::runtime_error("the SMTP test server did not start");
        port_ = static_cast<quint16>(listening.first().value(QStringLiteral("port")).toInt());
    }
    ~SmtpTestServer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(WaitMilliseconds)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    quint16 port() const { return port_; }

    //! The events of `kind` once there are at least `count` of them, or those seen when the
    //! wait ran out.
    QList<QJsonObject> waitFor(const QString& kind, int count) {
        QList<QJsonObject> found = events(kind);
        while (found.size() < count && process_.waitForReadyRead(WaitMilliseconds))
            found = events(kind);
        return found;
    }

    //! The events of `kind` the server has reported so far.
    QList<QJsonObject> events(const QString& kind) {
        readLines();
        QList<QJsonObject> found;
        for (const QJsonObject& event : events_) {
            if (event.value(QStringLiteral("event")).toString() == kind)
                found << event;
        }
        return found;
    }

private:
    void readLines() {
        pending_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            events_ << QJsonDocument::fromJson(pending_.left(end)).object();
            pending_.remove(0, end + 1);
        }
    }

    QProcess process_;
    QByteArray pending_;
    QList<QJsonObject> events_;
    quint16 port_ = 0;
};
