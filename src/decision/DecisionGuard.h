// The bounds of one card's talk with the main database, so that a busy or lost database never
// holds a lane:
//
// - The card's statements wait "Karar Zaman Asimi sn" seconds at most in all, counted from
//   the start of its decision (TVestaraDB::BeginBoundedWork). Past it the decision's
//   transaction is rolled back, the card is refused and
//   "<turnstile>. Turnike : <card> VERİTABANI <seconds> SN İÇİNDE CEVAP VERMEDİ" is logged.
// - A connection found broken (the server restarted, the network dropped) is closed, opened
//   again once with its connect steps, "<turnstile>. Turnike : <card> VERİTABANI BAĞLANTISI
//   YENİDEN KURULDU" is logged, and the card is decided again. When the reopen fails, the
//   card meets a broken connection a second time, or the break came while committing
//   (whether the pass was recorded is not known, so it is not recorded again), the card is
//   refused, "<turnstile>. Turnike : <card> VERİTABANINA BAĞLANILAMADI: <error>" is logged
//   and the connection is left closed: the next card tries again. The first such refusal of
//   an outage is told to the outage alert (the administrator's mail); the outage ends with
//   the next card the database answers.
//
// Thread affinity: UI thread only. A guard asked while it already guards a card (a guarded
// intake step calling a guarded decision) runs the inner step as part of the outer one: the
// outermost call bounds, retries and refuses.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

class DecisionGuard {
public:
    using LogLine = std::function<void(const QString& line)>;
    //! Told once per outage: the database as "<database> (<server>)" and the error's text.
    using OutageAlert = std::function<void(const QString& database, const QString& error)>;

    explicit DecisionGuard(LogLine log);

    //! Where outages are told; none until set.
    void setOutageAlert(OutageAlert alert) { alert_ = std::move(alert); }

    //! Runs `decide` (whether the card at `turnstile` passes) within the bounds above;
    //! answers its answer, or false when the database did not answer. Other exceptions of
    //! `decide` pass, after the bounded work has ended.
    bool decide(int turnstile, const QString& card, const std::function<bool()>& decide);

    //! Whether the database could not be reached at the last card (an outage is running).
    bool inOutage() const { return outage_; }

private:
    //! Runs `decide` once as bounded work on the main connection; a failure rolls back the
    //! transaction the work opened.
    static bool runBounded(const std::function<bool()>& decide,
                           std::chrono::steady_clock::time_point deadline);
    //! Opens the closed main connection again within the deadline; the error's text when
    //! that fails, else an empty text.
    static QString reopen(std::chrono::steady_clock::time_point deadline);
    void refuseUnreachable(int turnstile, const QString& card, const QString& error);
    void log(int turnstile, const QString& card, const QString& text);

    LogLine log_;
    OutageAlert alert_;
    bool guarding_ = false;
    bool outage_ = false;
};
