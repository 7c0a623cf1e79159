/*
 * Keeps each turnstile's most recent service times, at most Window (200) of them, and turns them
 * into the operator's two figures: the last time and the nearest-rank 95th percentile.
 */
#include "devices/DecisionTimes.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

void DecisionTimes::add(double milliseconds) {
    recent_.push_back(milliseconds);
    if (recent_.size() > Window)
        recent_.pop_front();
}

double DecisionTimes::percentile95() const {
    if (recent_.empty())
        return 0;
    std::vector<double> sorted(recent_.begin(), recent_.end());
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank over a sorted copy: with 10 times the rank is ceil(9.5) = 10, the largest; with
    // one time it is ceil(0.95) = 1, that time itself.
    const auto rank = std::size_t(std::ceil(0.95 * double(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

QString DecisionTimes::text() const {
    if (isEmpty())
        return {};
    const QLocale locale;
    return QStringLiteral("son %1 ms\n%95 %2 ms")
        .arg(locale.toString(last(), 'f', 1), locale.toString(percentile95(), 'f', 1));
}
