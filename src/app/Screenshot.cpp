/*
 * Polls every 100 ms for a window: the active modal one first, else the visible main window. The
 * first found is saved once. From then on, each tick dismisses the active modal window and tells
 * the event loop to exit with the saved status.
 */
#include "app/Screenshot.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {
constexpr int TickMs = 100;
} // namespace

Screenshot::Screenshot(QString file, QObject* parent)
    : QObject(parent), file_(std::move(file)), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &Screenshot::tick);
    timer_->start(TickMs);
}

QWidget* Screenshot::target() const {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (mainWindow_ && mainWindow_->isVisible())
        return mainWindow_;
    return nullptr;
}

void Screenshot::tick() {
    if (!taken_) {
        QWidget* window = target();
        if (!window)
            return;
        taken_ = true;
        // A failed save still counts as taken, so the run ends with status 1 instead of retrying.
        if (!window->grab().save(file_)) {
            std::fprintf(stderr, "Cannot save the screenshot to %s\n", qUtf8Printable(file_));
            exitCode_ = 1;
        }
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    QCoreApplication::exit(exitCode_);
}
