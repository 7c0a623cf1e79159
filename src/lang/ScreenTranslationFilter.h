// The application-wide hooks of screen translation in a session whose language is not
// Turkish: every window of the program is translated the first time it is shown, translated
// windows show no tool tips, Ctrl+Shift+click on a label, button, check box, radio button
// or group box offers to correct its translation in place, and Ctrl+Alt+L opens the
// dictionary's editor for the session language.
//
// Thread affinity: UI thread only. Errors end the event that raised them (shown by the
// application's error display); none reaches the event loop.
#pragma once

#include <QObject>
#include <functional>

class ScreenTranslationFilter : public QObject {
    Q_OBJECT
public:
    //! Opens the dictionary's editor of `language` (a column of LANGDICT) over `window`.
    using DictionaryEditor = std::function<void(QWidget* window, const QString& language)>;

    //! Installs itself on the running application; removed when destroyed.
    explicit ScreenTranslationFilter(QObject* parent = nullptr);

    //! What Ctrl+Alt+L opens, once the key event ended, when a dictionary serves the session
    //! (nothing in a Turkish session). The dictionary is read again when the editor closes.
    void setDictionaryEditor(DictionaryEditor editor) { editor_ = std::move(editor); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool openDictionaryEditor(QWidget* widget);

    DictionaryEditor editor_;
};
