/*
 * Splits text into fields at each separator; after each separator at most MaxRemainder characters
 * are kept, and splitting ends at the last separator or when nothing is left.
 */
#include "devices/SplitToList.h"

namespace {
constexpr qsizetype MaxRemainder = 1000;
}

QStringList SplitToList(const QString& text, QChar separator) {
    QStringList fields;
    QString rest = text;
    while (true) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) {
            fields << rest;
            break;
        }
        fields << rest.left(at);
        rest = rest.mid(at + 1).left(MaxRemainder);
        if (rest.isEmpty())
            break;
    }
    return fields;
}
