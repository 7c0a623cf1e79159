/*
 * Decides nothing itself: holds the shared steps of the card decisions. record() runs a pass's
 * writes in one transaction, answered() turns an Outcome into the turnstile's yes or no, and
 * outcome() and LogNumber() shape log lines. A decision method calls record() for its writes and
 * then answered() on the Outcome it reaches.
 */
#include "decision/CardDecisions.h"

#include "data/Abort.h"
#include "data/SqlHelpers.h"
#include "data/TFSDM.h"

#include <QLocale>
#include <QLoggingCategory>

// Only messages at info level or above are enabled by default, so the qCDebug trace in answered()
// stays silent until this category is switched to debug.
Q_LOGGING_CATEGORY(lcDecision, "turnike.decision", QtInfoMsg)

CardDecisions::CardDecisions(LogLine log) : log_(std::move(log)) {}

CardDecisions::Outcome CardDecisions::record(int turnstile, const QString& card,
                                             const std::function<void(QString&)>& writes) {
    // The writes may put the statement they are running here; on failure it is appended to the
    // report, and an empty text means there is no statement to show.
    QString statement;
    try {
        // The writes of one pass succeed or fail together.
        FSDM->DB->InOneTransaction([&] { writes(statement); });
        return Outcome::Passed;
    } catch (const Abort&) {
        // Abort is rethrown untouched so that an abandoned event leaves the whole decision rather
        // than becoming a refused card.
        throw;
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        log_(QString::number(turnstile) + QStringLiteral(". Turnike : ") + card +
             QStringLiteral(" GEÇİŞ KAYDEDİLEMEDİ: ") + message);
        // The report holds the error alone, or the error followed by a space and the failing
        // statement.
        ReportSqlError(statement.isEmpty() ? message : message + QLatin1Char(' ') + statement);
        return Outcome::NotRecorded;
    }
}

bool CardDecisions::answered(const char* decision, int turnstile, const QString& card,
                             Outcome result) {
    // Indexed by the Outcome's value, so the order must follow the enum: Refused 0, Passed 1,
    // NotRecorded 2.
    static const char* const names[] = {"refused", "passed", "not recorded"};
    qCDebug(lcDecision).noquote() << decision << "turnstile" << turnstile << "card" << card
                                  << names[int(result)];
    // NotRecorded answers false like Refused, so a pass whose writes failed never opens the
    // turnstile.
    return result == Outcome::Passed;
}

// The parsed value is dropped and only the success flag counts. For example, "42" and "-7" pass,
// while "" and "12 OR 1=1" fail.
bool CardDecisions::isWholeNumber(const QString& text) {
    bool isNumber = false;
    text.toLongLong(&isNumber);
    return isNumber;
}

void CardDecisions::outcome(int turnstile, const QString& card, const QString& suffix) {
    log_(QString::number(turnstile) + QStringLiteral(". Turnike : ") + card + suffix);
}

QString CardDecisions::TestCardMessage(bool passed) {
    const QString head = QStringLiteral("Test kartı ") + TestCard() + QStringLiteral(", ") +
                         QString::number(TestTurnstile) + QStringLiteral(". Turnike: ");
    return head +
           (passed ? QStringLiteral("GEÇİŞ İZNİ VERİLDİ. Geçiş veritabanına kaydedildi.")
                   : QStringLiteral("GEÇİŞ İZNİ VERİLMEDİ.")) +
           QStringLiteral("\nAyrıntılar Bilgi Akışı sayfasındadır.");
}

// Uses the default locale without thousands grouping and with at most 15 significant digits, so
// 1234567.5 is written as "1234567.5" (with the locale's decimal mark) and not as "1,234,567.5".
QString LogNumber(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}
