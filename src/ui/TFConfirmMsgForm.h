// The framework's message window: a modal box that stays on top, captioned with the program
// code and " Message", showing the text beside the icon of its kind, with a button that
// copies the text to the clipboard and OK, or Yes and No for a question. It widens to fit a
// long line (up to the screen width less 100 pixels) and grows by one line per line of text,
// scrolling when it would be taller than the screen.
#pragma once

#include "data/UiHost.h"

#include <QDialog>

class QLabel;

class TFConfirmMsgForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int MinimumWidth = 450;
    static constexpr int RightMargin = 50;
    static constexpr int ScreenMargin = 100;

    TFConfirmMsgForm(MessageKind kind, const QString& text, QWidget* parent = nullptr);

    //! Runs the box; true on Yes, or when a box without a question is closed.
    bool ask();

private:
    void addButtons(MessageKind kind);
    void fitToText(const QString& text);

    QLabel* icon_ = nullptr;
    QLabel* label_ = nullptr;
};
