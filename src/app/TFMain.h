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
class QTcpSocket;
class QStatusBar;
class QTabWidget;
class QToolButton;

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(TurnstileService& service, QWidget* parent = nullptr);

    void LogaYaz(const QString& Bilgi) { service_.LogaYaz(Bilgi); }
    bool KartNoKontrol(int TurnikeId, const QString& KartNo) {
        return service_.decisions().KartNoKontrol(TurnikeId, KartNo);
    }
    bool BakiyeKontrol(int TurnikeId, const QString& TurnikeTip, const QString& KartNo) {
        return service_.decisions().BakiyeKontrol(TurnikeId, TurnikeTip, KartNo);
    }
    bool BakiyeKontrol2(int TurnikeId, const QString& TurnikeTip, const QString& KartNo) {
        return service_.decisions().BakiyeKontrol2(TurnikeId, TurnikeTip, KartNo);
    }
    bool BakiyeKontrol3(int TurnikeId, const QString& TurnikeTip, const QString& KartNo) {
        return service_.decisions().BakiyeKontrol3(TurnikeId, TurnikeTip, KartNo);
    }

    //! The start-up sequence's first step: signs the operator in, false when nobody did (the
    //! program then ends without touching a turnstile). Without it the sequence does not run.
    void setSignIn(std::function<bool()> signIn) { signIn_ = std::move(signIn); }
    TurnstileService& service() { return service_; }

    // The device links of the turnstiles (they live in the service, which owns the
    // per-turnstile components).
    void AktifTurnikeBaglan(int i) { service_.links().AktifTurnikeBaglan(i); }
    bool TurnikeBaglan(int TurnikeId) { return service_.links().TurnikeBaglan(TurnikeId); }
    bool CihazBaglan(QObject* Cihaz, QTcpSocket* Sck, const QString& IP, const QString& Port,
                     int TurnikeId) {
        return service_.links().CihazBaglan(Cihaz, Sck, IP, Port, TurnikeId);
    }
    void ZKTEcoBaglan(int TurnikeId, const QString& IP, const QString& Port) {
        service_.links().ZKTEcoBaglan(TurnikeId, IP, Port);
    }
    //! The click handler of the five pictures: brings the clicked picture's turnstile
    //! (its "Tag") up again.
    void imgT1Click(QObject* Sender);

    //! The picture of turnstile `number` (1..5), "imgT1".."imgT5".
    QLabel* picture(int number) const;

signals:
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
    QLabel* buildTimeLabel(QWidget* panel, int number);
    //! The test button: decides the test card at turnstile 1, recording the pass as a real
    //! card would, and tells the operator the answer.
    void SpeedButton1Click();
    void showLog();

    TurnstileService& service_;
    QPlainTextEdit* mmLog_ = nullptr;
    bool shown_ = false;
    std::function<bool()> signIn_;
};
