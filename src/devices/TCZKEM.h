// The card-reader control: one reader reached over TCP (port 4370 by default) with the
// reader's binary protocol (devices/ReaderPacket.h). Connect_Net opens the link (connect,
// then register for card events); the reader pushes each card read, which is acknowledged
// at once and kept until ReadRTLog takes it into the queue; each GetRTLog fires OnHIDNum
// for one queued card.
//
// Every call that waits for the reader waits at most the reply time-out (3 s by default);
// an unanswered call counts as a lost link. While the link is open and the reader has sent
// nothing for the keep-alive interval (5 s), the reader is asked for its time; no answer
// within the reply time-out means the reader went silent, so a silent reader is noticed
// within keep-alive + reply time-out. A lost link (peer closed, read error, unanswered
// call or keep-alive) is closed and reported once by LinkLost, always from the event loop,
// never inside a call, and only when the link it reports is still the current one.
//
// The roster sets the dynamic property "Tag" (the turnstile number).
//
// Thread affinity: the thread that created it (the UI thread).
#pragma once

#include "devices/ReaderPacket.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <optional>

class TCZKEM : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultReplyTimeoutMs = 3000;
    static constexpr int DefaultKeepAliveMs = 5000;

    explicit TCZKEM(QObject* parent = nullptr);
    ~TCZKEM() override;

    //! Opens the link (closing an open one first); blocks at most about three reply
    //! time-outs (TCP connect, CMD_CONNECT, CMD_REG_EVENT). True = link open.
    bool Connect_Net(const QString& IPAdd, int Port);
    //! Takes the card events the reader pushed into the queue; true = events waiting.
    bool ReadRTLog(int dwMachineNumber);
    //! Fires OnHIDNum synchronously for the oldest queued event; false when none is queued.
    bool GetRTLog(int dwMachineNumber);
    //! The card number of the last event fired, as decimal text; false before any event.
    bool GetHIDEventCardNumAsStr(QString& strHIDEventCardNum);
    //! Asks the reader to release the turnstile for `Delay` (the reader's units); false when
    //! the link is not open, `Delay` is negative or the reader refuses or does not answer.
    bool ACUnlock(int dwMachineNumber, int Delay);
    //! Says goodbye (CMD_EXIT, waiting at most one reply time-out) and closes the link.
    void Disconnect();
    bool IsConnected() const { return connected_; }

    //! For tests: shorter waits than the defaults.
    void setTimeouts(int replyTimeoutMs, int keepAliveMs);

signals:
    //! `ASender` is this control; `CardNumber` is the card, or 0 when it does not fit an int
    //! (GetHIDEventCardNumAsStr then gives it).
    void OnHIDNum(QObject* ASender, int CardNumber);
    void LinkLost(const QString& reason);

private:
    //! Sends a command and waits for its answer; nullopt after the reply time-out (the link
    //! is then lost).
    std::optional<reader::Packet> request(reader::Command command, const QByteArray& data = {});
    bool requestAcknowledged(reader::Command command, const QByteArray& data = {});
    void send(reader::Command command, std::uint16_t reply, const QByteArray& data = {});
    std::uint16_t nextReplyNumber();
    void readPackets();
    void handle(const reader::Packet& packet);
    void checkSilence();
    void loseLink(const QString& reason);
    void closeLink();

    QTcpSocket socket_;
    reader::PacketReader packets_;
    QTimer silenceTimer_;
    QElapsedTimer sinceLastPacket_;
    QElapsedTimer sincePoll_;
    int replyTimeoutMs_ = DefaultReplyTimeoutMs;
    int keepAliveMs_ = DefaultKeepAliveMs;

    bool connected_ = false;
    quint64 link_ = 0; // counts links, so a late loss report of an old link is dropped
    std::uint16_t session_ = 0;
    std::uint16_t lastReply_ = 0;
    std::optional<std::uint16_t> awaitedReply_;
    std::optional<reader::Packet> answer_;
    std::optional<std::uint16_t> pollReply_;

    std::deque<QString> pushed_;
    std::deque<QString> queue_;
    QString lastCard_;
};
