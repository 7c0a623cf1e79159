// The wait window: a small window captioned "Lütfen Bekleyiniz..." with one line of text,
// shown while the program works on something the operator waits for.
#pragma once

#include <QDialog>

class QLabel;

class TFBekle : public QDialog {
    Q_OBJECT
public:
    explicit TFBekle(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* label_;
};
