/*
 * Watches every event of the application and acts only on widgets. A Show passes the widget to
 * TranslateShownWindow. A tool tip is swallowed on translated windows. Ctrl+Alt+L queues the
 * dictionary editor for after the key event, then reloads the dictionary. Ctrl+Shift+press offers
 * the in-place label correction. Each of these actions runs inside RunEvent.
 */
#include "lang/ScreenTranslationFilter.h"

#include "data/Messages.h"
#include "lang/LanguageDictionary.h"
#include "lang/ScreenTranslation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

bool isLabelEditClick(const QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto* press = static_cast<const QMouseEvent*>(event);
    // testFlags needs both Ctrl and Shift held; another modifier held as well still matches.
    return press->modifiers().testFlags(Qt::ControlModifier | Qt::ShiftModifier);
}

bool isDictionaryKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_L &&
           (key->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::AltModifier);
}

} // namespace

ScreenTranslationFilter::ScreenTranslationFilter(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool ScreenTranslationFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Returning false lets the show go on as usual.
        RunEvent([widget] { TranslateShownWindow(widget); });
        return false;
    case QEvent::ToolTip:
        // True eats the tool tip, so only windows not yet translated still show hints.
        return IsTranslatedScreen(widget->window());
    default:
        break;
    }
    if (isDictionaryKey(event))
        return openDictionaryEditor(widget);
    if (!isLabelEditClick(event))
        return false;
    bool offered = false;
    RunEvent([&] {
        offered = CanEditLabelTranslation(widget);
        if (offered)
            EditLabelTranslation(widget);
    });
    // The press is consumed only when the correction was offered; otherwise the click reaches the
    // control.
    return offered;
}

// The key event ends first: the editor is a modal window of its own. The translations it
// changed serve the windows shown after it.
bool ScreenTranslationFilter::openDictionaryEditor(QWidget* widget) {
    const QString language = DictionaryLanguage();
    // With no editor set or no dictionary language, false lets the key go on to the widget.
    if (!editor_ || language.isEmpty())
        return false;
    QMetaObject::invokeMethod(
        this,
        [this, window = QPointer<QWidget>(widget->window()), language] {
            // The window may close before the queued call runs; the QPointer is then null and
            // nothing opens.
            if (!window)
                return;
            RunEvent([&] { editor_(window, language); });
            RunEvent([] { LoadDictionary(); });
        },
        Qt::QueuedConnection);
    return true;
}
