#include "data/Clock.h"

#include <QLocale>
#include <QRegularExpression>

#include <chrono>

namespace {
std::function<QDateTime()>& clockSetting() {
    static std::function<QDateTime()> clock;
    return clock;
}

std::function<qint64()>& steadyClockSetting() {
    static std::function<qint64()> clock;
    return clock;
}

// QLocale's long time format names the time zone ("t"); the regional long-time text of a
// log line carries hours, minutes and seconds only.
QString longTimeFormatWithoutZone(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    return format.remove(zone).trimmed();
}

// The regional texts of the current locale, with the last date and time text kept: every
// line of the operator log asks it, several times a second. The formats are worked out again
// when the program's locale changes.
class RegionalTexts {
public:
    QString dateText(const QDate& date) {
        follow(QLocale());
        return locale_.toString(date, dateFormat_);
    }

    QString timeText(const QTime& time) {
        follow(QLocale());
        return locale_.toString(time, timeFormat_);
    }

    QString dateTimeText(const QDateTime& moment) {
        follow(QLocale());
        const QDate date = moment.date();
        const int shownTime = shownPart(moment.time());
        if (date != lastDate_ || shownTime != lastTime_ || lastText_.isNull()) {
            lastText_ = locale_.toString(date, dateFormat_) + QLatin1Char(' ') +
                        locale_.toString(moment.time(), timeFormat_);
            lastDate_ = date;
            lastTime_ = shownTime;
        }
        return lastText_;
    }

private:
    void follow(const QLocale& current) {
        if (timeFormat_.isNull() || current != locale_) {
            locale_ = current;
            dateFormat_ = current.dateFormat(QLocale::ShortFormat);
            timeFormat_ = longTimeFormatWithoutZone(current);
            showsMilliseconds_ = timeFormat_.contains(QLatin1Char('z'));
            lastText_.clear();
        }
    }

    // What of the time of day the text shows, in milliseconds: without milliseconds in the
    // format, two moments of one second read the same.
    int shownPart(const QTime& time) const {
        const int milliseconds = time.msecsSinceStartOfDay();
        return showsMilliseconds_ ? milliseconds : milliseconds - milliseconds % 1000;
    }

    QLocale locale_;
    QString dateFormat_;
    QString timeFormat_;
    bool showsMilliseconds_ = false;
    QDate lastDate_;
    int lastTime_ = -1;
    QString lastText_;
};

RegionalTexts& regionalTexts() {
    thread_local RegionalTexts texts;
    return texts;
}
} // namespace

QDateTime Now() {
    const auto& clock = clockSetting();
    return clock ? clock() : QDateTime::currentDateTime();
}

void SetClock(std::function<QDateTime()> clock) {
    clockSetting() = std::move(clock);
}

qint64 SteadyMilliseconds() {
    const auto& clock = steadyClockSetting();
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetSteadyClock(std::function<qint64()> clock) {
    steadyClockSetting() = std::move(clock);
}

QString RegionalDateText(const QDate& date) {
    return regionalTexts().dateText(date);
}

QString RegionalTimeText(const QTime& time) {
    return regionalTexts().timeText(time);
}

QString RegionalDateTimeText(const QDateTime& moment) {
    return regionalTexts().dateTimeText(moment);
}
