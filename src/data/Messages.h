// The framework's message boxes and wait window, reached from any layer through the
// installed UiHost. Texts pass through Translate when the session language is not Turkish.
#pragma once

#include <QString>
#include <functional>

void ShowInfoMessage(const QString& text);
void ShowWarningMessage(const QString& text);
//! Shows the error box, then abandons the current event: throws Abort.
[[noreturn]] void ShowErrorMessage(const QString& text);
//! True when the operator answers Yes.
bool ConfirmMessage(const QString& text);
//! True only when the operator answers Yes (No and Cancel give false).
bool AskYesNoCancel(const QString& text);

void ShowProgress(const QString& text);
void UpdateProgress(const QString& text);
void HideProgress();

void ShowStatus(const QString& text, int panel);

//! Runs one event (a slot, a timer tick, a device event): the silent abort ends it without
//! a word, any other exception is shown by the application's error display. Nothing
//! escapes into the event loop.
void RunEvent(const std::function<void()>& event);
