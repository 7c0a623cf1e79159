/*
 * Drives one reader link with blocking calls. request sends a command under a fresh reply number,
 * then pumps the socket until the answer with that number comes, the socket closes or the reply
 * time-out passes. Every packet received, during a call or from readyRead, goes through handle: a
 * pushed card event is acknowledged and kept in pushed_, the awaited answer goes to answer_, and a
 * keep-alive answer clears pollReply_. ReadRTLog moves pushed cards into queue_, and GetRTLog
 * fires them one at a time. link_ numbers each link, so a queued loss report of an older link is
 * dropped.
 */
#include "devices/TCZKEM.h"

#include <QDeadlineTimer>
#include <climits>
#include <utility>

using namespace reader;

TCZKEM::TCZKEM(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::readyRead, this, &TCZKEM::readPackets);
    // Only an open link can be lost; a failing connect answers false instead.
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (connected_)
            loseLink(QStringLiteral("the reader closed the link"));
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The time-out of a waitFor call is not a loss in itself, because request and checkSilence
        // judge silence by their own deadlines.
        if (connected_ && error != QAbstractSocket::SocketTimeoutError)
            loseLink(socket_.errorString());
    });
    connect(&silenceTimer_, &QTimer::timeout, this, &TCZKEM::checkSilence);
    setTimeouts(DefaultReplyTimeoutMs, DefaultKeepAliveMs);
}

TCZKEM::~TCZKEM() {
    // The socket's signals are cut first, so closing the socket here cannot call loseLink on an
    // object being destroyed.
    socket_.disconnect(this);
    if (connected_)
        send(CMD_EXIT, nextReplyNumber());
    closeLink();
}

void TCZKEM::setTimeouts(int replyTimeoutMs, int keepAliveMs) {
    replyTimeoutMs_ = replyTimeoutMs;
    keepAliveMs_ = keepAliveMs;
    // The check runs every quarter of the shorter wait, and never more often than every 10 ms. The
    // defaults 3000 and 5000 give 750 ms, so an expiry is noticed at most about 750 ms late.
    silenceTimer_.setInterval(std::max(10, std::min(replyTimeoutMs, keepAliveMs) / 4));
}

bool TCZKEM::Connect_Net(const QString& IPAdd, int Port) {
    Disconnect();
    if (Port <= 0 || Port > 65535)
        return false;
    // A new link number means that a LinkLost still queued for an earlier link is dropped.
    ++link_;
    pushed_.clear();
    queue_.clear();
    // Session 0 is used until CMD_CONNECT answers with the reader's session.
    session_ = 0;
    socket_.connectToHost(IPAdd, static_cast<quint16>(Port));
    if (!socket_.waitForConnected(replyTimeoutMs_)) {
        closeLink();
        return false;
    }
    // connected_ is still false here, so a step that gets no answer closes the link without a
    // LinkLost, and the caller only sees false.
    const std::optional<Packet> answer = request(CMD_CONNECT);
    if (!answer || answer->command != CMD_ACK_OK) {
        closeLink();
        return false;
    }
    session_ = answer->session;
    if (!requestAcknowledged(CMD_REG_EVENT, EncodeNumber(EF_HIDNUM))) {
        closeLink();
        return false;
    }
    // connected_ is set only after both steps succeed, so the keep-alive and the loss reports
    // cover only a link that is fully open.
    connected_ = true;
    sinceLastPacket_.start();
    silenceTimer_.start();
    return true;
}

bool TCZKEM::ReadRTLog(int) {
    // A zero wait polls the socket once without blocking, so bytes that arrived while no event
    // loop ran are still read.
    if (socket_.state() == QAbstractSocket::ConnectedState && socket_.bytesAvailable() == 0)
        socket_.waitForReadyRead(0);
    readPackets();
    queue_.insert(queue_.end(), pushed_.begin(), pushed_.end());
    pushed_.clear();
    return !queue_.empty();
}

bool TCZKEM::GetRTLog(int) {
    if (queue_.empty())
        return false;
    lastCard_ = queue_.front();
    queue_.pop_front();
    // toUInt gives 0 for text that is no number. A card such as 3000000000 is above INT_MAX and is
    // fired as 0, while GetHIDEventCardNumAsStr still gives its text.
    const uint card = lastCard_.toUInt();
    emit OnHIDNum(this, card <= INT_MAX ? static_cast<int>(card) : 0);
    return true;
}

bool TCZKEM::GetHIDEventCardNumAsStr(QString& strHIDEventCardNum) {
    strHIDEventCardNum = lastCard_;
    return !lastCard_.isEmpty();
}

bool TCZKEM::ACUnlock(int, int Delay) {
    if (!connected_ || Delay < 0)
        return false;
    return requestAcknowledged(CMD_UNLOCK, EncodeNumber(static_cast<std::uint32_t>(Delay)));
}

void TCZKEM::Disconnect() {
    // The link number changes before the goodbye. connected_ is cleared first, so a failed goodbye
    // emits no LinkLost either.
    ++link_;
    if (connected_) {
        connected_ = false;
        request(CMD_EXIT);
    }
    closeLink();
}

std::optional<Packet> TCZKEM::request(Command command, const QByteArray& data) {
    const std::uint16_t reply = nextReplyNumber();
    awaitedReply_ = reply;
    // answer_ is cleared so that an answer left over from an earlier call cannot end this one;
    // awaitedReply_ tells handle which reply to keep.
    answer_.reset();
    send(command, reply, data);
    const QDeadlineTimer deadline(replyTimeoutMs_);
    // Packets already in the socket are handled before the wait, so an answer that is already
    // there ends the loop at once.
    readPackets();
    while (!answer_ && socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
        socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    awaitedReply_.reset();
    std::optional<Packet> answer = std::exchange(answer_, std::nullopt);
    // No answer in time, or a closed socket, counts as a lost link; a LinkLost is queued only
    // while the link counts as open.
    if (!answer)
        loseLink(QStringLiteral("the reader did not answer within %1 ms").arg(replyTimeoutMs_));
    return answer;
}

bool TCZKEM::requestAcknowledged(Command command, const QByteArray& data) {
    const std::optional<Packet> answer = request(command, data);
    return answer && answer->command == CMD_ACK_OK;
}

void TCZKEM::send(Command command, std::uint16_t reply, const QByteArray& data) {
    socket_.write(EncodePacket(Packet{command, session_, reply, data}));
    socket_.flush();
}

std::uint16_t TCZKEM::nextReplyNumber() {
    // 1 .. 0xFFFD: 0 marks pushed events and 0xFFFE their acknowledgements.
    lastReply_ = static_cast<std::uint16_t>(lastReply_ % 0xFFFD + 1);
    // For example, after 0xFFFD comes 0xFFFD % 0xFFFD + 1 = 1, and the very first number is 0 %
    // 0xFFFD + 1 = 1.
    return lastReply_;
}

void TCZKEM::readPackets() {
    // Every packet that next() yields from what has been read so far is handled, in order, before
    // the method returns.
    packets_.append(socket_.readAll());
    while (const std::optional<Packet> packet = packets_.next())
        handle(*packet);
}

void TCZKEM::handle(const Packet& packet) {
    // Any packet counts as a sign of life and restarts the keep-alive interval.
    sinceLastPacket_.restart();
    if (packet.command == CMD_REG_EVENT) {
        // A pushed event is acknowledged under the reserved EventAckReply before it is decoded, so
        // even an event whose number cannot be decoded is acknowledged.
        send(CMD_ACK_OK, EventAckReply);
        const std::optional<std::uint32_t> card = DecodeNumber(packet.data);
        // For pushed events the session field carries the event kind. Only card events whose
        // number can be decoded are kept.
        if (packet.session == EF_HIDNUM && card)
            pushed_.push_back(QString::number(*card));
    } else if (awaitedReply_ == packet.reply) {
        answer_ = packet;
    } else if (pollReply_ == packet.reply) {
        pollReply_.reset();
    }
}

void TCZKEM::checkSilence() {
    if (!connected_)
        return;
    // While a poll is out, only its own deadline counts. With the defaults, a reader silent since
    // 0 s is polled at about 5 s and lost at about 8 s, plus up to one 750 ms tick.
    if (pollReply_) {
        if (sincePoll_.hasExpired(replyTimeoutMs_))
            loseLink(QStringLiteral("the reader is silent"));
    } else if (sinceLastPacket_.hasExpired(keepAliveMs_)) {
        pollReply_ = nextReplyNumber();
        send(CMD_GET_TIME, *pollReply_);
        sincePoll_.start();
    }
}

void TCZKEM::loseLink(const QString& reason) {
    // Only the loss of an open link is reported. The signal is queued with the current link
    // number, so it never fires inside a call, and it is dropped if a new link has been opened by
    // then.
    const bool wasConnected = connected_;
    closeLink();
    if (!wasConnected)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, link = link_, reason] {
            if (link == link_)
                emit LinkLost(reason);
        },
        Qt::QueuedConnection);
}

void TCZKEM::closeLink() {
    connected_ = false;
    silenceTimer_.stop();
    awaitedReply_.reset();
    pollReply_.reset();
    // abort closes at once and discards unsent bytes; packets_.clear then drops partial data, so a
    // new link starts clean.
    socket_.abort();
    packets_.clear();
}
