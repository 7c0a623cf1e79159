// The port through which code below the user interface reaches the operator: message
// boxes, the input box, the wait window, the status line and the application's error
// display. The Qt windows implement it in the ui layer; HeadlessUiHost serves runs without
// windows and tests.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>
#include <exception>
#include <optional>

enum class MessageKind { Information, Warning, Error, Question };

class UiHost {
public:
    virtual ~UiHost() = default;

    //! The framework's message box: shows `text` with the icon of `kind` and answers true for
    //! Yes (Question) or when the box was acknowledged (the other kinds).
    virtual bool messageBox(MessageKind kind, const QString& text) = 0;
    //! The system's Yes / No / Cancel question; true only on Yes.
    virtual bool askYesNoCancel(const QString& text) = 0;
    //! Asks for one line of text; nothing when cancelled. `secret` hides what is typed.
    virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                            const QString& initial, bool secret) = 0;

    virtual void showProgress(const QString& text) = 0;
    virtual void updateProgress(const QString& text) = 0;
    virtual void hideProgress() = 0;

    //! Puts `text` into panel `panel` of the main status line, when the window has one.
    virtual void showStatus(const QString& text, int panel) = 0;

    //! The SQL-wait cursor while the program works on a statement; false restores the arrow.
    virtual void setBusy(bool busy) = 0;

    //! The application's general error display for an exception that ended an event.
    virtual void showException(const std::exception& error) = 0;

    //! Asks the operator for the database settings the main connection lacks (the database
    //! dialog); true when settings were stored. Without windows nobody can answer: false.
    virtual bool askDatabaseSettings() { return false; }

    //! The host the program runs with. Never null: a headless host until one is installed.
    static UiHost& current();
    //! Installs `host` (not owned; it must outlive its use). Null restores the default.
    static void install(UiHost* host);
};

//! The SQL-wait cursor while the object lives; the arrow again afterwards (also after an error).
class BusyCursor {
public:
    BusyCursor() { UiHost::current().setBusy(true); }
    ~BusyCursor() { UiHost::current().setBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
