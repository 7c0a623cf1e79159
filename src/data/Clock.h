// The program's time source. Everything that stamps or names by the clock (operator log,
// hourly files, error log, working date) asks Now(), so tests can pin the time.
#pragma once

#include <QDateTime>
#include <functional>

//! The current local date and time.
QDateTime Now();
//! Replaces the time source; an empty function restores the system clock.
void SetClock(std::function<QDateTime()> clock);

//! Milliseconds on a clock that only moves forward, for measuring how long something ran.
qint64 SteadyMilliseconds();
//! Replaces the steady time source; an empty function restores the system's steady clock.
void SetSteadyClock(std::function<qint64()> clock);

//! A date and time as the system's regional short-date and long-time text
//! ("14.03.2024 13:59:07" in Turkish), the form used in log lines and log keys.
QString RegionalDateTimeText(const QDateTime& moment);
//! A date as the system's regional short-date text.
QString RegionalDateText(const QDate& date);
//! A time as the system's regional long-time text (without a time-zone name).
QString RegionalTimeText(const QTime& time);
