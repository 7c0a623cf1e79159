/*
 * Answers every UiHost call at once, without waiting. record() both keeps an item and prints
 * "[what] text" to stderr, while progress and status only keep theirs. Kept items form a list
 * capped at MaxKept. Progress text is a null string while no wait window is shown.
 */
#include "data/HeadlessUiHost.h"

#include <cstdio>

namespace {
QString kindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QStringLiteral("Information");
    case MessageKind::Warning:
        return QStringLiteral("Warning");
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Question:
        return QStringLiteral("Question");
    }
    return QString();
}
} // namespace

void HeadlessUiHost::keep(const QString& what, const QString& text) {
    // Once 1000 items are kept, the oldest is dropped before each new one, so the list never grows
    // past MaxKept.
    if (shown_.size() >= MaxKept)
        shown_.removeFirst();
    shown_.append({what, text});
}

void HeadlessUiHost::record(const QString& what, const QString& text) {
    keep(what, text);
    std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(what), qUtf8Printable(text));
}

bool HeadlessUiHost::messageBox(MessageKind kind, const QString& text) {
    record(kindName(kind), text);
    // A question is answered false (No). Information, warnings and errors answer true.
    return kind != MessageKind::Question;
}

bool HeadlessUiHost::askYesNoCancel(const QString& text) {
    record(QStringLiteral("YesNoCancel"), text);
    // False stands for Cancel.
    return false;
}

std::optional<QString> HeadlessUiHost::inputBox(const QString& caption, const QString& prompt,
                                                const QString&, bool) {
    record(QStringLiteral("Input"), caption + QStringLiteral(": ") + prompt);
    // exchange uses a prepared answer once: the next prompt gets nullopt unless setNextInput is
    // called again.
    return std::exchange(nextInput_, std::nullopt);
}

void HeadlessUiHost::showProgress(const QString& text) {
    progress_ = text;
    keep(QStringLiteral("Progress"), text);
}

void HeadlessUiHost::updateProgress(const QString& text) {
    // Updates are ignored while no progress is shown, so a late update cannot bring back a hidden
    // wait window.
    if (!progress_.isNull())
        progress_ = text;
}

void HeadlessUiHost::hideProgress() {
    // A null string, not merely an empty one, marks the wait window as hidden, which is what
    // progressText and updateProgress test.
    progress_ = QString();
}

void HeadlessUiHost::showStatus(const QString& text, int panel) {
    // The panel number is put in front of the text, e.g. panel 2 with "Ready" is kept as
    // "2:Ready".
    keep(QStringLiteral("Status"), QString::number(panel) + QLatin1Char(':') + text);
}

void HeadlessUiHost::showException(const std::exception& error) {
    record(QStringLiteral("Exception"), QString::fromUtf8(error.what()));
}
