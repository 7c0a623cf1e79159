// GoogleTest printers for Qt's texts, so a failed comparison shows the texts themselves.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{\"" << texts.join(QStringLiteral("\", \"")).toStdString() << "\"}";
}
