#include "data/FoldTurkish.h"

QString FoldTurkish(const QString& text) {
    static const QString turkish = QStringLiteral("çÇşŞıİğĞüÜöÖ");
    static const QString plain = QStringLiteral("cCsSiIgGuUoO");
    QString folded = text.trimmed();
    for (qsizetype i = 0; i < turkish.size(); ++i)
        folded.replace(turkish.at(i), plain.at(i));
    folded.remove(QLatin1Char('&'));
    return folded.toUpper();
}
