// The application-wide hooks of screen translation in a session whose language is not
// Turkish: every window of the program is translated the first time it is shown, translated
// windows show no tool tips, and Ctrl+Shift+click on a label, button, check box, radio button
// or group box offers to correct its translation in place.
//
// Thread affinity: UI thread only. Errors end the event that raised them (shown by the
// application's error display); none reaches the event loop.
#pragma once

#include <QObject>

class ScreenTranslationFilter : public QObject {
    Q_OBJECT
public:
    //! Installs itself on the running application; removed when destroyed.
    explicit ScreenTranslationFilter(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
