/*
 * Implements UiHost with Qt dialogs parented to the active window. The first showProgress creates
 * the wait window; later calls and updateProgress reuse it, and hideProgress or the destructor
 * destroys it. Since wait_ is a QPointer, it becomes null after each deletion.
 */
#include "ui/QtUiHost.h"

#include "ui/StatusPanels.h"
#include "ui/TFBekle.h"
#include "ui/TFConfirmMsgForm.h"
#include "ui/TFDYSec.h"
#include "ui/TFSifreGir.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStatusBar>

QtUiHost::~QtUiHost() {
    delete wait_;
}

bool QtUiHost::messageBox(MessageKind kind, const QString& text) {
    TFConfirmMsgForm box(kind, text, QApplication::activeWindow());
    return box.ask();
}

bool QtUiHost::askYesNoCancel(const QString& text) {
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QApplication::activeWindow());
    // No and Cancel both answer false.
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtUiHost::inputBox(const QString& caption, const QString& prompt,
                                          const QString& initial, bool secret) {
    if (secret)
        return TFSifreGir(caption, prompt, QApplication::activeWindow()).ask();
    bool accepted = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                               QLineEdit::Normal, initial, &accepted);
    // A cancelled box gives nullopt, so callers can tell it apart from an accepted empty text.
    if (!accepted)
        return std::nullopt;
    return text;
}

void QtUiHost::showProgress(const QString& text) {
    if (!wait_)
        wait_ = new TFBekle;
    wait_->setText(text);
    wait_->show();
    wait_->raise();
    // Lets the window paint before the caller's work blocks the thread, without handling clicks or
    // keys in the meantime.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUiHost::updateProgress(const QString& text) {
    if (wait_)
        wait_->setText(text);
}

void QtUiHost::hideProgress() {
    // The next showProgress then builds a fresh window.
    delete wait_;
}

void QtUiHost::showStatus(const QString& text, int panel) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QString name = window->objectName();
        // Only the first main window found is used; if it has no status bar named SB, nothing is
        // shown.
        if (name != QLatin1String("FMain") && name != QLatin1String("FMainS"))
            continue;
        if (auto* bar = window->findChild<QStatusBar*>(QStringLiteral("SB"))) {
            SetStatusPanelText(bar, panel, text);
            // repaint rather than update, so the text appears even while the caller keeps the
            // event loop busy.
            bar->repaint();
        }
        return;
    }
}

void QtUiHost::showException(const std::exception& error) {
    QMessageBox::critical(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                          QString::fromUtf8(error.what()));
}

void QtUiHost::setBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool QtUiHost::askDatabaseSettings() {
    TFDYSec dialog;
    return dialog.exec() == QDialog::Accepted;
}
