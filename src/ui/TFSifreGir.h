// The password dialog: a caption saying which password is asked for, one hidden entry line,
// OK and Cancel.
#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

class TFSifreGir : public QDialog {
    Q_OBJECT
public:
    TFSifreGir(const QString& caption, const QString& prompt, QWidget* parent = nullptr);

    //! Runs the dialog; the entered text when confirmed, nothing when cancelled.
    std::optional<QString> ask();
    QLineEdit* entry() const { return entry_; }

private:
    QLineEdit* entry_;
};
