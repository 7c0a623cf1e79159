// How long the service took from a card's arrival to its turnstile's answer (the open
// command, or the decision to stay shut), for one turnstile: the last time and the 95th
// percentile of the most recent cards.
#pragma once

#include <QtGlobal>
#include <deque>

class DecisionTimes {
public:
    static constexpr std::size_t Window = 200;

    void add(double milliseconds);
    bool isEmpty() const { return recent_.empty(); }
    double last() const { return recent_.empty() ? 0 : recent_.back(); }
    //! The smallest time at or above which lie at most 5 % of the recent cards.
    double percentile95() const;

private:
    std::deque<double> recent_;
};
