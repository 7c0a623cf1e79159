// --screenshot FILE: saves a picture of what the operator sees first, then ends the program.
// That is the modal dialog or message box when one is up (the database dialog of a first
// start, the login), else the main window once shown. After saving, every modal window that
// still opens is closed and the event loops are told to end, so the run never hangs.
//
// Thread affinity: UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

class Screenshot : public QObject {
    Q_OBJECT
public:
    explicit Screenshot(QString file, QObject* parent = nullptr);

    //! The main window, captured when no modal window is up.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    //! True once the picture was saved (or could not be).
    bool taken() const { return taken_; }
    //! The exit status: 0 when the picture was saved.
    int exitCode() const { return exitCode_; }

private:
    void tick();
    QWidget* target() const;

    QString file_;
    QPointer<QWidget> mainWindow_;
    QTimer* timer_;
    bool taken_ = false;
    int exitCode_ = 0;
};
