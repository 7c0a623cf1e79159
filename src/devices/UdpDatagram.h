// The UDP turnstile's datagram: 22 characters taken from the bytes one to one, counted
// from 1: the kind (1-2: "##" ignored, "#D" a pass report, anything else a card read), the
// direction (4: "1" entry, "2" exit) and the card (6-21), whose last 8 characters are the
// number of the holder's reservation. A datagram holding "=" or ":" is unreadable; only one
// of exactly 22 characters carries a card.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct UdpDatagram {
    static constexpr qsizetype CardLength = 22;

    QString text;            //!< the bytes as characters, one to one
    bool unreadable = false; //!< holds "=" or ":"
    bool ignored = false;    //!< starts with "##"
    bool passReport = false; //!< starts with "#D"
    QString direction;       //!< character 4 of a card datagram; empty otherwise
    QString card;            //!< characters 6 to 21 of a card datagram; empty otherwise

    static UdpDatagram parse(const QByteArray& bytes);

    //! "GIRIS" for "1", "CIKIS" for "2", empty otherwise.
    QString directionWord() const;
    //! The card's last 8 characters when they are a whole number (digits, an optional sign
    //! first), as written; nothing otherwise.
    std::optional<QString> reservationNumber() const;
};
