// The UiHost of runs without windows and of tests: every box is written to stderr and
// answered with its safe default (No, Cancel, nothing typed), nothing waits, and the newest
// of what was shown are kept for inspection (a service without windows runs for months, and
// what it showed is on standard error already).
#pragma once

#include "data/UiHost.h"

#include <QList>
#include <QString>

class HeadlessUiHost : public UiHost {
public:
    struct Shown {
        QString what; //!< "Information", "Warning", "Error", "Question", "YesNoCancel",
                      //!< "Input", "Progress", "Status", "Exception"
        QString text;
    };

    bool messageBox(MessageKind kind, const QString& text) override;
    bool askYesNoCancel(const QString& text) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                    const QString& initial, bool secret) override;
    void showProgress(const QString& text) override;
    void updateProgress(const QString& text) override;
    void hideProgress() override;
    void showStatus(const QString& text, int panel) override;
    void setBusy(bool) override {}
    void showException(const std::exception& error) override;

    //! How many of the items shown are kept.
    static constexpr qsizetype MaxKept = 1000;

    //! The newest MaxKept items shown, oldest first.
    const QList<Shown>& shown() const { return shown_; }
    void clear() { shown_.clear(); }
    //! The wait window's text while it is shown, else a null string.
    const QString& progressText() const { return progress_; }
    //! When set, inputBox answers with this text (for tests of prompts).
    void setNextInput(std::optional<QString> answer) { nextInput_ = std::move(answer); }

private:
    //! Keeps and writes to stderr.
    void record(const QString& what, const QString& text);
    void keep(const QString& what, const QString& text);

    QList<Shown> shown_;
    QString progress_;
    std::optional<QString> nextInput_;
};
