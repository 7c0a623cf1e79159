/*
 * Wraps the installed UiHost's message boxes, wait window and status line, and runs event handlers
 * so that no exception reaches the event loop. Message boxes take their text through sessionText,
 * while progress texts always pass through Translate. ShowErrorMessage throws Abort after its box,
 * and RunEvent then ends that event silently.
 */
#include "data/Messages.h"

#include "data/Abort.h"
#include "data/Globals.h"
#include "data/Translate.h"
#include "data/UiHost.h"

namespace {

// Only message-box texts are translated, as messages, and only in a foreign-language session;
// Turkish sessions show them unchanged.
QString sessionText(const QString& text) {
    return ForeignLanguage ? Translate(text, TextKind::Message) : text;
}

// The wait window and the status line are conveniences: a failure there must not end the
// work that called them.
template <typename Action> void dropErrors(Action action) {
    try {
        action();
    } catch (...) {
    }
}

} // namespace

void ShowInfoMessage(const QString& text) {
    UiHost::current().messageBox(MessageKind::Information, sessionText(text));
}

void ShowWarningMessage(const QString& text) {
    UiHost::current().messageBox(MessageKind::Warning, sessionText(text));
}

void ShowErrorMessage(const QString& text) {
    UiHost::current().messageBox(MessageKind::Error, sessionText(text));
    // Thrown after the box closes, so code after an error box never runs within the current event.
    throw Abort();
}

bool ConfirmMessage(const QString& text) {
    return UiHost::current().messageBox(MessageKind::Question, sessionText(text));
}

bool AskYesNoCancel(const QString& text) {
    return UiHost::current().askYesNoCancel(sessionText(text));
}

void ShowProgress(const QString& text) {
    dropErrors([&] { UiHost::current().showProgress(Translate(text)); });
}

void UpdateProgress(const QString& text) {
    dropErrors([&] { UiHost::current().updateProgress(Translate(text)); });
}

void HideProgress() {
    dropErrors([] { UiHost::current().hideProgress(); });
}

void ShowStatus(const QString& text, int panel) {
    // In a foreign-language session panel 0 is blanked, while other panels still get the text.
    const QString shown = ForeignLanguage && panel == 0 ? QString() : text;
    dropErrors([&] { UiHost::current().showStatus(shown, panel); });
}

void RunEvent(const std::function<void()>& event) {
    try {
        event();
    } catch (const Abort&) {
    } catch (const std::exception& error) {
        UiHost::current().showException(error);
    } catch (...) {
        UiHost::current().showException(std::runtime_error("Unknown error"));
    }
}
