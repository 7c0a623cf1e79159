/*
 * Offers a simulator's command line interface over a TCP port and, on request, standard input:
 * each line is split into a name and words, looked up in a name-ordered command table and run by
 * its handler, whose returned text or thrown exception becomes one "ok" or "error" reply. Built-in
 * handlers and those added by the simulator share the record list, which record() appends to and
 * "records" and "clear" read and empty. Switches add handlers that write a caller's bool held by
 * reference.
 */
#include "simcommon/ControlServer.h"

#include <QDateTime>
#include <QTcpSocket>
#include <cstdio>
#include <unistd.h>

namespace sim {

namespace {

// A control line longer than this is not a command: the connection is closed.
constexpr qsizetype MaxLineLength = 4096;

QString recordLine(const Record& record) {
    // One record per line: milliseconds since the epoch, a space, then the text, which may itself
    // contain spaces.
    return QString::number(record.ms) + QLatin1Char(' ') + record.text;
}

} // namespace

ControlServer::ControlServer(QObject* parent) : QObject(parent) {
    // An empty handler answer becomes a bare "ok", as ping shows.
    addCommand(QStringLiteral("help"), QStringLiteral("help: lists the commands"),
               [this](const QStringList&) { return help(); });
    addCommand(QStringLiteral("ping"), QStringLiteral("ping: answers ok"),
               [](const QStringList&) { return QString(); });
    addCommand(QStringLiteral("records"),
               QStringLiteral("records: ok <n>, then n lines \"<ms since epoch> <text>\""),
               [this](const QStringList&) { return recordsReply(); });
    addCommand(QStringLiteral("clear"), QStringLiteral("clear: forgets the records"),
               [this](const QStringList&) {
                   records_.clear();
                   return QString();
               });
    addCommand(QStringLiteral("quit"), QStringLiteral("quit: ends the simulator"),
               [this](const QStringList&) {
                   emit quitRequested();
                   return QString();
               });
    // Connections queued before listen() would be picked up the same way; nothing is accepted
    // until listen() succeeds.
    connect(&server_, &QTcpServer::newConnection, this, &ControlServer::acceptConnections);
}

void ListenOn(QTcpServer& server, const QHostAddress& address, quint16 port, const char* what) {
    if (!server.listen(address, port))
        throw CommandError(std::string(what) + " port " + std::to_string(port) + ": " +
                           server.errorString().toStdString());
}

void ControlServer::listen(const QHostAddress& address, quint16 port) {
    ListenOn(server_, address, port, "control");
}

void ControlServer::readStandardInput() {
    // The notifier is a child of this object and fires when standard input has data.
    standardInput_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(standardInput_, &QSocketNotifier::activated, this, [this] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // End of input or a read error disables the notifier for good; bytes after the last
        // newline are then never executed.
        if (n <= 0) {
            standardInput_->setEnabled(false);
            return;
        }
        standardInputBuffer_.append(chunk, n);
        qsizetype end;
        // Each complete line is executed in arrival order; a trailing partial line stays in the
        // buffer for the next chunk.
        while ((end = standardInputBuffer_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(standardInputBuffer_.left(end));
            standardInputBuffer_.remove(0, end + 1);
            // Flushed after every reply so a process reading through a pipe sees each answer at
            // once.
            std::fputs((execute(line) + QLatin1Char('\n')).toUtf8().constData(), stdout);
            std::fflush(stdout);
        }
    });
}

void ControlServer::addCommand(const QString& name, const QString& usage, Handler handler) {
    // operator[] replaces any command of the same name, built-ins included.
    commands_[name] = Command{usage, std::move(handler)};
}

void ControlServer::addSwitch(const QString& name, const QString& usage, bool& flag) {
    // `flag` is captured by reference and must outlive this server; `name` is captured by value.
    addCommand(name, usage, [this, name, &flag](const QStringList& arguments) {
        const QString mode = arguments.value(0);
        // "door on" sets the flag true and records "door on"; "door", "door maybe" or "door on
        // now" throw and leave the flag unchanged.
        if (arguments.size() != 1 || (mode != QLatin1String("on") && mode != QLatin1String("off")))
            throw CommandError((name + QStringLiteral(" on|off")).toStdString());
        flag = mode == QLatin1String("on");
        record(name + QLatin1Char(' ') + mode);
        return QString();
    });
}

void ControlServer::record(const QString& text) {
    records_.append(Record{QDateTime::currentMSecsSinceEpoch(), text});
}

QString ControlServer::execute(const QString& line) {
    // Split on single spaces with empty parts skipped, so "  card   12 " becomes name "card" and
    // arguments ["12"]; tabs are not separators.
    QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("error empty command");
    const QString name = words.takeFirst();
    const auto command = commands_.find(name);
    if (command == commands_.end())
        return QStringLiteral("error unknown command ") + name;
    try {
        const QString text = command->second.handler(words);
        return text.isEmpty() ? QStringLiteral("ok") : QStringLiteral("ok ") + text;
    } catch (const std::exception& error) {
        return QStringLiteral("error ") + QString::fromUtf8(error.what());
    }
}

void ControlServer::acceptConnections() {
    // Drains every connection pending at this signal, not just one.
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        // Each client socket deletes itself on disconnect; nothing else keeps it.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] {
            // Only complete lines run; a partial line waits in the socket's buffer.
            while (client->canReadLine()) {
                const QString line = QString::fromUtf8(client->readLine()).trimmed();
                client->write((execute(line) + QLatin1Char('\n')).toUtf8());
            }
            // An unfinished line of more than 4096 bytes drops the client.
            if (client->bytesAvailable() > MaxLineLength)
                client->abort();
        });
    }
}

QString ControlServer::help() const {
    QStringList lines;
    // std::map iterates by name, so help lists commands alphabetically.
    for (const auto& [name, command] : commands_)
        lines << command.usage;
    // Count first, so execute replies "ok <n>" followed by n usage lines, e.g. "ok 5" for the five
    // built-ins alone.
    return QString::number(lines.size()) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QString ControlServer::recordsReply() const {
    QStringList lines{QString::number(records_.size())};
    for (const Record& record : records_)
        lines << recordLine(record);
    return lines.join(QLatin1Char('\n'));
}

} // namespace sim
