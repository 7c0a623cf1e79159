/*
 * Plays the access controller that the pull library talks to. Each accepted link sends
 * newline-ended request lines; read splits them into words, answer dispatches them to the
 * handlers, and the reply goes back as one line, or as several for rtlog. The test-side control
 * commands share state with the link handlers: swipe and record fill swipes_, which realTimeLog
 * drains, and silent_ is checked on every incoming line. Whatever the library does is also written
 * to the ControlServer's records, so a test can wait for it.
 */
#include "ControllerSimulator.h"

#include <QDateTime>

namespace {

// A library line longer than this is no request: the link is closed.
constexpr qsizetype MaxLineLength = 4096;

// Local time, as the first field of every real-time record, both swipes and the status record.
QString now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Throws CommandError naming `what` for text that is not an integer. Inside read, that exception
// becomes an "error ..." reply.
int integer(const QString& text, const char* what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw sim::CommandError(std::string(what) + ": not an integer: " + text.toStdString());
    return value;
}

} // namespace

ControllerSimulator::ControllerSimulator(sim::ControlServer& control, const QHostAddress& address,
                                         quint16 port, int doors)
    : control_(control), doors_(doors) {
    sim::ListenOn(server_, address, port, "controller");
    connect(&server_, &QTcpServer::newConnection, this, &ControllerSimulator::accept);
    // The swipe, record, silent and drop commands and their help texts are registered on the
    // shared ControlServer, so a test drives them through the control port.
    control.addCommand(QStringLiteral("swipe"),
                       QStringLiteral("swipe <card> [door] [inout] [pin]: a card at a door "
                                      "(default 1, entry 0, pin 0), served by the next poll"),
                       [this](const QStringList& arguments) { return swipe(arguments); });
    control.addCommand(
        QStringLiteral("record"),
        QStringLiteral("record <text>: a real-time log record written as given, "
                       "fields no swipe makes too, served by the next poll"),
        [this](const QStringList& arguments) { return queue(arguments.join(QLatin1Char(' '))); });
    control.addSwitch(QStringLiteral("silent"),
                      QStringLiteral("silent on|off: stops (or resumes) answering the library, "
                                     "keeping the links open"),
                      silent_);
    control.addCommand(QStringLiteral("drop"),
                       QStringLiteral("drop: closes every link of the library; answers how many"),
                       [this](const QStringList&) { return dropLinks(); });
}

void ControllerSimulator::accept() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // deleteLater rather than delete, because the socket is still inside its own signal
        // emission.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            control_.record(QStringLiteral("link closed"));
            socket->deleteLater();
        });
    }
}

// Handles only complete lines; a partial line waits in the socket for the next readyRead.
void ControllerSimulator::read(QTcpSocket* socket) {
    while (socket->canReadLine()) {
        const QString line = QString::fromLatin1(socket->readLine()).trimmed();
        // While silent, lines are still read and dropped, so they do not pile up and are not
        // answered once silence ends.
        if (silent_)
            continue;
        QString reply;
        try {
            reply = answer(socket, line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        } catch (const std::exception& error) {
            reply = QStringLiteral("error ") + QString::fromUtf8(error.what());
        }
        socket->write(reply.toLatin1() + '\n');
    }
    // Whatever remains after the loop holds no newline. A remainder longer than MaxLineLength can
    // no longer become a valid request, so the link is cut.
    if (socket->bytesAvailable() > MaxLineLength)
        socket->abort();
}

QString ControllerSimulator::answer(QTcpSocket* socket, const QStringList& words) {
    // words.value(0) gives an empty request for an empty line, which falls through to "unknown
    // request".
    const QString request = words.value(0);
    if (request == QLatin1String("hello")) {
        control_.record(QStringLiteral("connect"));
        return QStringLiteral("ok");
    }
    if (request == QLatin1String("rtlog"))
        return realTimeLog(words);
    if (request == QLatin1String("control"))
        return control(words);
    if (request == QLatin1String("param")) {
        control_.record(QStringLiteral("param ") + words.mid(1).join(QLatin1Char(' ')));
        return QStringLiteral("ok");
    }
    if (request == QLatin1String("bye")) {
        control_.record(QStringLiteral("disconnect"));
        socket->disconnectFromHost();
        return QStringLiteral("ok");
    }
    throw sim::CommandError("unknown request " + request.toStdString());
}

QString ControllerSimulator::realTimeLog(const QStringList& words) {
    // Records go out while they fit the library's buffer with its final zero byte.
    const int room = integer(words.value(1), "rtlog") - 1;
    QStringList records;
    qsizetype used = 0;
    // Each record costs its length plus 2 for the "\r\n" the library appends. With room 63, a
    // 30-character record uses 32, and a second one would need 64, so it stays queued for the next
    // poll.
    const auto fits = [&](const QString& record) { return used + record.size() + 2 <= room; };
    while (!swipes_.empty() && fits(swipes_.front())) {
        records << swipes_.front();
        used += swipes_.front().size() + 2;
        control_.record(QStringLiteral("rtlog ") + swipes_.front());
        swipes_.pop_front();
    }
    // Event 255 is the status record. It is sent only when no queued record went out and it fits,
    // so a poll always returns either the queued records or the status.
    const QString status = now() + QStringLiteral(",0,0,0,255,0,0");
    if (records.isEmpty() && fits(status))
        records << status;
    // The first line carries the record count, which the library reads to know how many lines
    // follow.
    records.prepend(QStringLiteral("ok %1").arg(records.size()));
    return records.join(QLatin1Char('\n'));
}

QString ControllerSimulator::control(const QStringList& words) {
    // The request word, the operation and four parameters make six words; options are optional.
    // The library's trailing space for empty options is removed by SkipEmptyParts.
    if (words.size() < 6)
        throw sim::CommandError("control <operation> <p1> <p2> <p3> <p4> [options]");
    const int operation = integer(words[1], "operation");
    const int door = integer(words[2], "door");
    const int output = integer(words[3], "output");
    const int seconds = integer(words[4], "time");
    // Operation 1 with output 1 drives a door's lock for a number of seconds.
    if (operation == 1 && output == 1) {
        if (door < 1 || door > doors_)
            throw sim::CommandError("no door " + std::to_string(door));
        control_.record(QStringLiteral("open %1 %2").arg(door).arg(seconds));
    } else {
        control_.record(QStringLiteral("control ") + words.mid(1).join(QLatin1Char(' ')));
    }
    return QStringLiteral("ok");
}

QString ControllerSimulator::swipe(const QStringList& arguments) {
    // A card containing a comma is rejected because it would split the comma-separated record into
    // extra fields.
    if (arguments.isEmpty() || arguments.size() > 4 || arguments[0].contains(QLatin1Char(',')))
        throw sim::CommandError("swipe <card> [door] [inout] [pin]");
    // The door goes into the record as written ("01" too), as a controller may write it.
    const QString door = arguments.size() > 1 ? arguments[1] : QStringLiteral("1");
    // Only validates the door; the text itself goes into the record.
    integer(door, "door");
    const int inout = arguments.size() > 2 ? integer(arguments[2], "inout") : 0;
    const int pin = arguments.size() > 3 ? integer(arguments[3], "pin") : 0;
    // time,pin,cardno,door,event,inout,verify: event 0 a normal card swipe, verify 4 by card.
    control_.record(QStringLiteral("swipe ") + arguments[0]);
    // "swipe 12345" queues "<time>,0,12345,1,0,0,4".
    return queue(QStringLiteral("%1,%2,%3,%4,0,%5,4")
                     .arg(now())
                     .arg(pin)
                     .arg(arguments[0])
                     .arg(door)
                     .arg(inout));
}

QString ControllerSimulator::queue(const QString& record) {
    // Only "record" with no arguments reaches this with an empty text, since swipe always builds a
    // non-empty record.
    if (record.isEmpty())
        throw sim::CommandError("record <text>");
    swipes_.push_back(record);
    return QString::number(swipes_.size());
}

QString ControllerSimulator::dropLinks() {
    int dropped = 0;
    // Accepted sockets are children of server_, so findChildren finds every link. Only those still
    // connected are counted, but all of them are aborted.
    for (QTcpSocket* link : server_.findChildren<QTcpSocket*>()) {
        dropped += link->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        link->abort();
    }
    return QString::number(dropped);
}
