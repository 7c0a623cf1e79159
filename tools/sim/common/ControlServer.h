// The line-based control interface every simulator offers: a loopback TCP port (and, on
// request, standard input) taking one command per line. Each command answers one line,
// "ok [text]" or "error <text>"; "records" answers "ok <n>" followed by n lines
// "<ms since epoch> <text>", the simulator's record of what the service sent it.
//
// Built-in commands: help, ping, records, clear, quit. A simulator adds its own with
// addCommand().
//
// Thread affinity: the thread that owns it (the simulator's main thread).
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTcpServer>
#include <functional>
#include <map>
#include <stdexcept>

namespace sim {

//! Thrown by a command handler: the client gets "error <what>".
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Record {
    qint64 ms = 0;
    QString text;
};

//! Makes `server` listen on `address`:`port` (0 = ephemeral); throws CommandError naming
//! `what` when it cannot.
void ListenOn(QTcpServer& server, const QHostAddress& address, quint16 port, const char* what);

class ControlServer : public QObject {
    Q_OBJECT
public:
    //! Answers the text after "ok" (may be empty); throws CommandError for "error".
    using Handler = std::function<QString(const QStringList& arguments)>;

    explicit ControlServer(QObject* parent = nullptr);

    //! Listens on `address`:`port` (0 = an ephemeral port). Throws CommandError on failure.
    void listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    //! Also takes commands from standard input, answering on standard output.
    void readStandardInput();

    //! `usage` is the line "help" shows, e.g. "card <number>: presents a card".
    void addCommand(const QString& name, const QString& usage, Handler handler);
    //! Adds the command "<name> on|off", which sets `flag` and records "<name> on|off".
    void addSwitch(const QString& name, const QString& usage, bool& flag);
    //! Adds one record stamped with the current time.
    void record(const QString& text);
    const QList<Record>& records() const { return records_; }

    //! Runs one command line and answers its reply (without the final newline).
    QString execute(const QString& line);

signals:
    void quitRequested();

private:
    struct Command {
        QString usage;
        Handler handler;
    };
    void acceptConnections();
    QString help() const;
    QString recordsReply() const;

    QTcpServer server_;
    QSocketNotifier* standardInput_ = nullptr;
    QByteArray standardInputBuffer_;
    std::map<QString, Command> commands_;
    QList<Record> records_;
};

} // namespace sim
