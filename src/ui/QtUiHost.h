// The UiHost of the windowed program: the framework's message window, the system's
// Yes / No / Cancel box, an input box, the wait window FBekle and the status line of a main
// window named "FMain" or "FMainS" whose status bar is named "SB".
//
// Thread affinity: UI thread only.
#pragma once

#include "data/UiHost.h"

#include <QPointer>

#include "ui/TFBekle.h"

class QtUiHost : public UiHost {
public:
    ~QtUiHost() override;

    bool messageBox(MessageKind kind, const QString& text) override;
    bool askYesNoCancel(const QString& text) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                    const QString& initial, bool secret) override;
    void showProgress(const QString& text) override;
    void updateProgress(const QString& text) override;
    void hideProgress() override;
    void showStatus(const QString& text, int panel) override;
    void setBusy(bool busy) override;
    void showException(const std::exception& error) override;
    //! The database dialog TFDYSec.
    bool askDatabaseSettings() override;

    //! The wait window while it is shown, else null.
    TFBekle* waitWindow() const { return wait_; }

private:
    QPointer<TFBekle> wait_;
};
