// The operator log: every event of the service is shown as a line at the top of the log
// view (newest first, at most 200 lines) and appended to the action file of the current
// hour ("Actions/yyyy.mm.dd.hh.ini").
//
// Thread affinity: UI thread only.
#pragma once

#include <QDate>
#include <QObject>
#include <QStringList>

class OperatorLog : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxLines = 200;

    explicit OperatorLog(QObject* parent = nullptr);

    //! Writes `message` to the view and to the hourly file. Never fails: a file that cannot
    //! be written loses that one entry while the view keeps the line; the first such loss of
    //! an hour is warned about, naming the file and why, in the view, on standard output and
    //! in the error log.
    void write(const QString& message);

    //! The view's lines, newest first.
    const QStringList& lines() const { return lines_; }
    //! The lines as the view shows them, one per line, newest first.
    QString text() const { return lines_.join(QLatin1Char('\n')); }

    //! Also prints every line to standard output (runs without windows).
    void setEchoToStdout(bool echo) { echo_ = echo; }

    //! The hourly file's name for a moment: "yyyy.MM.dd.hh.ini".
    static QString hourlyFileName(const QDateTime& moment);

signals:
    //! The lines changed; the view shows text() again.
    void changed();

private:
    //! hourlyFileName(), kept for the hour: every line asks it.
    QString hourlyFile(const QDateTime& moment);
    //! Adds the line of `text` at `moment` to the view (and to standard output when echoing
    //! or when `toStdout`).
    void show(const QDateTime& moment, const QString& text, bool toStdout = false);
    void warnUnwritable(const QDateTime& moment, const QString& file, const QString& reason);

    QStringList lines_;
    bool echo_ = false;
    QDate fileDay_;
    int fileHour_ = -1;
    QString file_;
    //! The hourly file whose loss of an entry was warned about last.
    QString warnedFile_;
};
