#include "lang/ScreenTranslationFilter.h"

#include "data/Messages.h"
#include "lang/ScreenTranslation.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

bool isLabelEditClick(const QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto* press = static_cast<const QMouseEvent*>(event);
    return press->modifiers().testFlags(Qt::ControlModifier | Qt::ShiftModifier);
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
        RunEvent([widget] { TranslateShownWindow(widget); });
        return false;
    case QEvent::ToolTip:
        return IsTranslatedScreen(widget->window());
    default:
        break;
    }
    if (!isLabelEditClick(event))
        return false;
    bool offered = false;
    RunEvent([&] {
        offered = CanEditLabelTranslation(widget);
        if (offered)
            EditLabelTranslation(widget);
    });
    return offered;
}
