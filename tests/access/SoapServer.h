// A small SOAP service of the tests on loopback: answers every POST with a fixed status and a
// reply whose result element carries a JSON object, and keeps the requests it received.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class SoapServer : public QObject {
public:
    SoapServer() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/QuentaService/loginService.asmx")
            .arg(server_.serverPort());
    }
    //! The reply of every request: `json` inside <element>…</element> of a SOAP envelope.
    void answer(int status, const QString& element, const QString& json) {
        status_ = status;
        body_ = (QStringLiteral("<?xml version=\"1.0\"?><soap:Envelope><soap:Body><") + element +
                 QStringLiteral("Response><") + element + QLatin1Char('>') + json.toHtmlEscaped() +
                 QStringLiteral("</") + element + QStringLiteral("></") + element +
                 QStringLiteral("Response></soap:Body></soap:Envelope>"))
                    .toUtf8();
    }
    //! Bodies and content types of the requests received, oldest first.
    QList<QByteArray> requests;
    QList<QByteArray> contentTypes;

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray headers = buffer.left(headerEnd).toLower();
        const qsizetype length = headerValue(headers, "content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        requests << buffer.mid(headerEnd + 4, length);
        contentTypes << headerValue(headers, "content-type");
        buffers_.remove(socket);
        const QByteArray reason = status_ == 200 ? "OK" : "Error";
        socket->write("HTTP/1.1 " + QByteArray::number(status_) + ' ' + reason +
                      "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
        socket->disconnectFromHost();
    }
    static QByteArray headerValue(const QByteArray& headers, const QByteArray& name) {
        for (const QByteArray& line : headers.split('\n')) {
            if (line.startsWith(name + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return {};
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    int status_ = 200;
    QByteArray body_;
};
