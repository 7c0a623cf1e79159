/*
 * Folds a caption into its lookup key. For example, " &Kayıt " is trimmed to "&Kayıt", ı becomes
 * i, & is dropped, and the result is upper-cased to "KAYIT".
 */
#include "data/FoldTurkish.h"

QString FoldTurkish(const QString& text) {
    static const struct {
        QChar turkish;
        QChar ascii;
    } letters[] = {
        {u'ç', u'c'}, {u'Ç', u'C'}, {u'ş', u's'}, {u'Ş', u'S'}, {u'ı', u'i'}, {u'İ', u'I'},
        {u'ğ', u'g'}, {u'Ğ', u'G'}, {u'ü', u'u'}, {u'Ü', u'U'}, {u'ö', u'o'}, {u'Ö', u'O'},
    };
    QString folded = text.trimmed();
    for (const auto& letter : letters)
        folded.replace(letter.turkish, letter.ascii);
    folded.remove(QLatin1Char('&'));
    return folded.toUpper();
}
