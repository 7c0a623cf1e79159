// Translation of whole windows into the session language, and the in-place correction of a
// label's translation.
//
// Thread affinity: UI thread only. Database errors of the registrations travel to the caller.
#pragma once

#include <QObject>

class QWidget;

//! Translates, in the session language, the texts of `screen` (a window or a data module) and
//! of everything it owns except the separate windows it owns (they translate themselves when
//! shown): window titles, the texts of labels, buttons and actions, the titles of group boxes
//! and menus, column headers one by one, and, looked up joined with "," as one text, the items
//! of combo boxes, the buttons of a button group (radio and check groups) and the tabs of a tab
//! bar. Every hint (tool tip, status tip) is cleared, and the window is marked as translated.
//! Nothing without a dictionary.
void TranslateScreen(QObject* screen);

//! TranslateScreen for `widget` when it is a window of its own (popups such as menus belong to
//! their owner) that is not translated yet: the hook of a window being shown.
void TranslateShownWindow(QWidget* widget);

//! True when `window` was translated for the session's language.
bool IsTranslatedScreen(const QWidget* window);

//! True when `control` is of a kind whose text can be corrected in place (labels, buttons,
//! check boxes, radio buttons, group boxes, button groups) and the session allows it: a
//! language other than Turkish with a dictionary, and "Language" / "Etikete DblClick Ile
//! Translation Gir" is "1".
bool CanEditLabelTranslation(QWidget* control);

//! Asks for the control's new text in an input box captioned "Yeni Etiket" (translated), with
//! the source text as prompt; a new text different from the source is stored as its
//! translation and shown. On the framework's message window the message is corrected.
void EditLabelTranslation(QWidget* control);
