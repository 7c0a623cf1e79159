/*
 * Starts a simulator as a child process for a test, waits for its ready line, remembers the
 * announced ports and connects to its control port. Commands go out one line at a time and are
 * answered by blocking reads under a timeout; records() and the waits on records build on that.
 * stop() and the destructor end the process, first with terminate() and then with kill().
 */
#include "simcommon/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace sim {

namespace {

void fail(const QString& text) {
    throw CommandError(text.toStdString());
}

void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

SimulatorProcess::SimulatorProcess(const QString& program, const QStringList& arguments,
                                   int timeoutMs)
    : timeoutMs_(timeoutMs) {
    // The child's standard error passes straight through to ours; only its standard output is read
    // here.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    // One deadline covers all waits for the ready line, not each wait separately.
    const QDeadlineTimer deadline(timeoutMs);
    while (!process_.canReadLine()) {
        if (process_.state() == QProcess::NotRunning ||
            !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            fail(program + QStringLiteral(" did not start: ") + process_.errorString());
    }
    const QStringList ready = QString::fromUtf8(process_.readLine()).trimmed().split(u' ');
    if (ready.value(0) != QLatin1String("ready"))
        fail(program + QStringLiteral(": no ready line"));
    for (const QString& pair : ready.mid(1))
        ports_.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1).toUShort());
    control_.connectToHost(QHostAddress::LocalHost, port(QStringLiteral("control")));
    if (!control_.waitForConnected(timeoutMs))
        fail(program + QStringLiteral(": control port: ") + control_.errorString());
}

SimulatorProcess::~SimulatorProcess() {
    stop();
}

quint16 SimulatorProcess::port(const QString& name) const {
    // Throws rather than answering 0 for a name the ready line did not contain.
    if (!ports_.contains(name))
        fail(QStringLiteral("the simulator announced no port ") + name);
    return ports_.value(name);
}

QString SimulatorProcess::command(const QString& line) {
    // Reads only the first reply line; for multi-line replies such as "records" the caller must
    // read the rest.
    control_.write((line + QLatin1Char('\n')).toUtf8());
    return readLine();
}

QList<Record> SimulatorProcess::records() {
    const QString head = command(QStringLiteral("records"));
    bool ok = false;
    // "ok 3" gives a count of 3; "error ..." or a missing count fails.
    const int count = head.section(u' ', 1, 1).toInt(&ok);
    if (!head.startsWith(QLatin1String("ok ")) || !ok)
        fail(QStringLiteral("records answered: ") + head);
    QList<Record> records;
    for (int i = 0; i < count; ++i) {
        const QString line = readLine();
        // "1234 door on" gives ms 1234 and text "door on"; section(1) keeps the spaces in the
        // text.
        records.append(Record{line.section(u' ', 0, 0).toLongLong(), line.section(u' ', 1)});
    }
    return records;
}

QStringList SimulatorProcess::recordTexts() {
    QStringList texts;
    for (const Record& record : records())
        texts << record.text;
    return texts;
}

bool SimulatorProcess::waitForRecord(const QString& text, int timeoutMs) {
    return waitForRecords(text, 1, timeoutMs);
}

bool SimulatorProcess::waitForRecords(const QString& text, qsizetype count, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Polls the full record list about every 20 ms, running the event loop between polls so the
    // caller's own objects keep working.
    while (recordTexts().count(text) < count) {
        if (deadline.hasExpired())
            return false;
        runEventLoopFor(20);
    }
    return true;
}

void SimulatorProcess::kill() {
    // Marks the process as killed so that stop() reports success afterwards.
    killed_ = true;
    process_.kill();
    process_.waitForFinished(timeoutMs_);
    control_.abort();
}

bool SimulatorProcess::stop() {
    if (process_.state() != QProcess::NotRunning) {
        // terminate() sends SIGTERM, which the simulator turns into a normal quit; a process that
        // does not end in time is killed and stop() answers false.
        process_.terminate();
        if (!process_.waitForFinished(timeoutMs_)) {
            kill();
            return false;
        }
    }
    // True after a kill() or after a normal exit with code 0.
    return killed_ || (process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0);
}

QString SimulatorProcess::readLine() {
    const QDeadlineTimer deadline(timeoutMs_);
    while (!control_.canReadLine()) {
        if (control_.state() != QAbstractSocket::ConnectedState ||
            !control_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            fail(QStringLiteral("the simulator did not answer: ") + control_.errorString());
    }
    // chopped(1) drops the newline that ended the line.
    return QString::fromUtf8(control_.readLine()).chopped(1);
}

} // namespace sim
