/*
 * Bounds each card's database work by one deadline and recovers once from a broken connection.
 * decide() computes the deadline, then loops at most twice through runBounded(), closing and
 * reopening the connection between the two attempts. A timeout or a second failure ends in a
 * refusal, and refuseUnreachable() keeps outage_ so only the first refusal of an outage reaches
 * the alert. guarding_ makes nested calls run straight through inside the outer call's bounds.
 */
#include "decision/DecisionGuard.h"
#include "decision/TurnstileSettings.h"

#include "data/DatabaseUnavailable.h"
#include "data/TFSDM.h"

#include <QScopeGuard>

using Deadline = std::chrono::steady_clock::time_point;

DecisionGuard::DecisionGuard(LogLine log) : log_(std::move(log)) {}

bool DecisionGuard::decide(int turnstile, const QString& card,
                           const std::function<bool()>& decide) {
    // A nested call gets no deadline or retry of its own; its DatabaseUnavailable reaches the
    // outer call's handler.
    if (guarding_)
        return decide();
    guarding_ = true;
    // Resets guarding_ on every exit, including exceptions that pass through.
    const auto done = qScopeGuard([this] { guarding_ = false; });
    const int seconds = Settings().DecisionTimeoutSeconds;
    // One deadline covers both attempts and the reopen. For example, with 5 s, a break after 3 s
    // leaves 2 s for the reopen and the second try.
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (bool reopened = false;; reopened = true) {
        try {
            const bool passed = runBounded(decide, deadline);
            // Any answer, yes or no, ends a running outage.
            outage_ = false;
            return passed;
        } catch (const DatabaseUnavailable& failure) {
            // A timeout does no reopen. runBounded() has already rolled back, and outage_ stays as
            // it was.
            if (failure.reason() == DatabaseUnavailable::Reason::TimedOut) {
                log(turnstile, card,
                    QStringLiteral("VERİTABANI %1 SN İÇİNDE CEVAP VERMEDİ").arg(seconds));
                return false;
            }
            FSDM->DB->Close();
            // A break during commit is not retried, because the pass may already be recorded; the
            // same applies to a second break after reopening.
            if (reopened || failure.atCommit()) {
                refuseUnreachable(turnstile, card, failure.message());
                return false;
            }
            if (const QString error = reopen(deadline); !error.isEmpty()) {
                refuseUnreachable(turnstile, card, error);
                return false;
            }
            log(turnstile, card, QStringLiteral("VERİTABANI BAĞLANTISI YENİDEN KURULDU"));
        }
    }
}

bool DecisionGuard::runBounded(const std::function<bool()>& decide, Deadline deadline) {
    TVestaraDB& db = *FSDM->DB;
    // Remembers whether a transaction was already open, so only a transaction the decision itself
    // opened is rolled back and an enclosing caller's is left alone.
    const bool callersTransaction = db.InTransaction();
    db.BeginBoundedWork(deadline);
    // Bounded work ends on every exit, including exceptions that are not DatabaseUnavailable.
    const auto unbound = qScopeGuard([&db] { db.EndBoundedWork(); });
    try {
        return decide();
    } catch (const DatabaseUnavailable&) {
        if (!callersTransaction && db.InTransaction()) {
            try {
                db.RollbackTrans();
            } catch (const std::exception&) {
                db.Close(); // closing rolls back as well
            }
        }
        throw;
    }
}

// An empty result means the open succeeded; decide() treats any non-empty text as the reason to
// refuse.
QString DecisionGuard::reopen(Deadline deadline) {
    TVestaraDB& db = *FSDM->DB;
    db.BeginBoundedWork(deadline);
    const auto unbound = qScopeGuard([&db] { db.EndBoundedWork(); });
    try {
        db.Open();
        return QString();
    } catch (const DatabaseUnavailable& failure) {
        return failure.message();
    } catch (const std::exception& error) {
        // Closes again after an unexpected error, so the connection is left closed for the next
        // card to retry.
        db.Close();
        return QString::fromUtf8(error.what());
    }
}

void DecisionGuard::refuseUnreachable(int turnstile, const QString& card, const QString& error) {
    log(turnstile, card, QStringLiteral("VERİTABANINA BAĞLANILAMADI: ") + error);
    // The exchange both marks the outage and tells whether one was already running. If no alert is
    // set at the first refusal, outage_ is still set, so that outage is never told later.
    if (std::exchange(outage_, true) || !alert_)
        return;
    alert_(FSDM->DB->TargetForMessages(), error);
}

// The line format is "3. Turnike : 1234 <text>", with one space before the text.
void DecisionGuard::log(int turnstile, const QString& card, const QString& text) {
    log_(QString::number(turnstile) + QStringLiteral(". Turnike : ") + card + QLatin1Char(' ') +
         text);
}
