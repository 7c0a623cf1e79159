// The access controller's real-time log as the poll reads it: a zeroed buffer of
// BufferSize bytes filled by the pull library, read as 8-bit text up to its first zero byte
// and split at every "," (SplitToList). The third field is the card number and the fourth
// the door; only the first record's fields are read when the buffer holds several.
#pragma once

#include <QByteArrayView>
#include <QString>

struct RealTimeLog {
    static constexpr int BufferSize = 256;

    QString text; //!< the buffer's text, without the zero bytes after it
    QString card; //!< field 3; empty when the text has fewer fields
    QString door; //!< field 4, as written; empty when the text has fewer fields

    static RealTimeLog parse(QByteArrayView buffer);

    //! Whether the text holds a "," at all (a buffer without one holds no event).
    bool hasFields() const { return text.contains(QLatin1Char(',')); }
    //! A card worth a look: neither "0" nor 3 characters or fewer.
    bool hasCard() const { return card != QLatin1String("0") && card.size() > 3; }
};
