// How long the service took from a card's arrival to its turnstile's answer (the open
// command, or the decision to stay shut), for one turnstile: the last time and the 95th
// percentile of the most recent cards.
#pragma once

#include <QString>
#include <deque>

class DecisionTimes {
public:
    static constexpr std::size_t Window = 200;

    void add(double milliseconds);
    bool isEmpty() const { return recent_.empty(); }
    double last() const { return recent_.empty() ? 0 : recent_.back(); }
    //! The 95th percentile of the recent cards by nearest rank.
    double percentile95() const;
    //! The two figures for the operator: "son 1,4 ms" and "%95 2,1 ms" on two lines, in the
    //! system's number format; empty before the first card.
    QString text() const;

private:
    std::deque<double> recent_;
};
