// The main window of the turnstile service: the five turnstile pictures, the operator log
// on the tab "Bilgi Akışı", the status bar and the "Sistem" menu.
//
// Thread affinity: UI thread only.
#pragma once

#include "app/TurnstileService.h"

#include <QMainWindow>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QToolButton;

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(TurnstileService& service, QWidget* parent = nullptr);

    void LogaYaz(const QString& Bilgi) { service_.LogaYaz(Bilgi); }

    //! The start-up sequence's first step: signs the operator in, false when nobody did (the
    //! program then ends without touching a turnstile). Without it the sequence does not run.
    void setSignIn(std::function<bool()> signIn) { signIn_ = std::move(signIn); }
    TurnstileService& service() { return service_; }

    //! The picture of turnstile `number` (1..5), "imgT1".."imgT5".
    QLabel* picture(int number) const;

signals:
    //! A turnstile's picture was clicked: bring that turnstile up again.
    void reconnectRequested(int number);
    //! The test button: decide the fixed test card.
    void testCardRequested();
    //! "Konfigurasyon Tablosu": open the configuration editor.
    void configurationRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    //! The first show runs the start-up sequence, once the event loop runs.
    void showEvent(QShowEvent* event) override;

private:
    void buildPanel();
    void buildLogPage();
    void buildStatusBar();
    void buildMenu();
    void imgT1Click(QObject* picture);
    void showLog();

    TurnstileService& service_;
    QPlainTextEdit* mmLog_ = nullptr;
    bool shown_ = false;
    std::function<bool()> signIn_;
};
