/*
 * Decides and caches what a user or group may do with a form. LoadRights reads the USERD rows of
 * the form and of its " MENU" variant and turns each row's boolean columns into a string of right
 * digits. A missing row falls back to defaults derived from the session's UserLevel. HasRight,
 * EnsureRights and the May* checks read that process-wide cache, whose entries stay until
 * ClearRightsCache empties it. The rest serves the rights editor: filters, INSERT statements that
 * add missing users and groups, and bulk setting of the shown rights.
 */
#include "access/Rights.h"

#include "access/Session.h"
#include "data/Abort.h"
#include "data/FoldTurkish.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "data/Translate.h"

#include <QHash>
#include <memory>

namespace {

// Column of each right code, in code order.
const char* const kRightColumns[] = {"LISTE",  "EKLE",   "YENILE", "SIL",   "SEC",
                                     "COGALT", "YAZDIR", "RAPOR",  "DETAY", "GORUNTULE"};
// The nine rights the editor shows.
const char* const kShownRights[] = {"LISTE",  "EKLE",   "YENILE", "SIL",  "SEC",
                                    "COGALT", "YAZDIR", "DETAY",  "RAPOR"};
// Padded with spaces so it can be concatenated directly between " AND " and " = " in the WHERE
// clauses.
const QString kFormColumnWord = QStringLiteral(" FORM ");
const QString kMenu = QStringLiteral(" MENU");

// One map for the whole process, created on first use. It maps formKey, and formKey plus " MENU",
// to a string of right digits.
QHash<QString, QString>& cache() {
    static QHash<QString, QString> rights;
    return rights;
}

// For example, group ADM and caption Stok give "ADM-Stok", and the menu entry is then "ADM-Stok
// MENU".
QString formKey(const QString& group, const QString& caption) {
    return group + QLatin1Char('-') + caption;
}

// What a rights query answered: the right set of its first row, none when it has no row; not
// `answered` when it failed (the error reported through ReportSqlError).
struct RightSetRead {
    bool answered = false;
    std::optional<QString> rights;
};

RightSetRead readRightSet(const QString& group, const QString& form) {
    const auto owned = std::make_unique<TDDSet>();
    TDDSet* rows = owned.get();
    bool found = false;
    try {
        found =
            HasRowsIn(rows, QStringLiteral("SELECT LISTE,EKLE,YENILE,SIL,SEC,COGALT,YAZDIR,RAPOR,"
                                           "DETAY,GORUNTULE FROM USERD WHERE KODU = ") +
                                SqlQuote(group) + QStringLiteral(" AND ") + kFormColumnWord +
                                QStringLiteral(" = ") + SqlQuote(form));
    } catch (const Abort&) {
        // An Abort from the query counts as not answered, the same as a dataset left inactive.
        return {};
    }
    if (!rows->Active())
        return {};
    // A query that succeeds with no row gives answered with no rights, and LoadRights then
    // substitutes the level defaults.
    RightSetRead read{true, std::nullopt};
    if (found) {
        QString set;
        // Codes run from 1 to 10 in kRightColumns order, and each true column appends its number.
        // For example, LISTE, SIL and DETAY true give "149".
        for (int code = 1; code <= 10; ++code) {
            if (rows->FieldByName(QString::fromLatin1(kRightColumns[code - 1]))->AsBoolean())
                set += QString::number(code);
        }
        read.rights = set;
    }
    return read;
}

// A non-empty "Sistem" / "Ozel Yetkiniz Yok Mesajı" parameter replaces every standard refusal
// text.
QString refusalOr(const QString& standard) {
    const QString custom =
        ReadParam(QStringLiteral("Sistem"), QStringLiteral("Ozel Yetkiniz Yok Mesajı"), QString());
    return custom.isEmpty() ? standard : custom;
}

QString sessionText(const QString& text) {
    return ForeignLanguage ? Translate(text, TextKind::Message) : text;
}

} // namespace

// Rights grow with level. Level 1 gives "1" and level 2 gives "1256789". Level 3 appends "3", and
// level 4 or more appends "4" as well, giving "125678934". Level 0 or below gives an empty string.
QString LevelFormRights(int level) {
    QString rights;
    if (level > 0)
        rights += QLatin1Char('1');
    if (level > 1)
        rights += QStringLiteral("256789");
    if (level > 2)
        rights += QLatin1Char('3');
    if (level > 3)
        rights += QLatin1Char('4');
    return rights;
}

QString LevelMenuRights(int level) {
    return level > 0 ? QStringLiteral("123456789") : QString();
}

// A right is a one-character code searched for in the cached string. When the load fails, the
// result is false.
bool HasRight(const QString& group, const QString& caption, const QString& code) {
    return EnsureRights(group, caption) && cache().value(formKey(group, caption)).contains(code);
}

// A cached entry is reused without rereading USERD; only a miss runs LoadRights.
bool EnsureRights(const QString& group, const QString& caption) {
    return cache().contains(formKey(group, caption)) || LoadRights(group, caption);
}

// Both queries must answer before anything is cached, so a failure leaves neither entry stored and
// the next call tries again.
bool LoadRights(const QString& group, const QString& caption) {
    const RightSetRead form = readRightSet(group, caption);
    if (!form.answered)
        return false;
    const RightSetRead menu = readRightSet(group, caption + kMenu);
    if (!menu.answered)
        return false;
    const int level = Session().UserLevel;
    const QString key = formKey(group, caption);
    // Missing rows take the defaults of the session user's level, whatever the group. For example,
    // level 2 with no form row caches "1256789".
    cache().insert(key, form.rights.value_or(LevelFormRights(level)));
    cache().insert(key + kMenu, menu.rights.value_or(LevelMenuRights(level)));
    return true;
}

void ClearRightsCache() {
    cache().clear();
}

std::optional<QString> CachedRights(const QString& key) {
    const auto found = cache().constFind(key);
    if (found == cache().constEnd())
        return std::nullopt;
    return *found;
}

// Returns {} unless "Sipmle Formlar" / "Yetkilendirme" is "1". Otherwise the first member is true,
// and the second is the EKLE column of the folded caption's row, or UserLevel > 0 when no row
// exists.
SimpleDialogRights SimpleDialogRightsOf(const QString& group, const QString& caption) {
    if (ReadParam(QStringLiteral("Sipmle Formlar"), QStringLiteral("Yetkilendirme"),
                  QStringLiteral("0")) != QLatin1String("1"))
        return {};
    ShowStatus(QStringLiteral("User : ") + group + QStringLiteral("    Form : ") + caption +
                   QStringLiteral("  ve  ") + caption + QStringLiteral(" Menu "),
               0);
    bool found = false;
    try {
        found =
            HasRows(QStringLiteral("SELECT KODU,FORM,LISTE,EKLE,YENILE,SIL,SEC,COGALT,YAZDIR,RAPOR,"
                                   "DETAY FROM USERD WHERE KODU = ") +
                    SqlQuote(group) + QStringLiteral(" AND ") + kFormColumnWord +
                    QStringLiteral(" = ") + SqlQuote(FoldTurkish(caption)));
    } catch (const Abort&) {
        return {true, false};
    }
    // The answer is read from FSDM->qRapor after HasRows, and an inactive query denies.
    if (!FSDM->qRapor->Active())
        return {true, false};
    const bool ok = found ? FSDM->qRapor->FieldByName(QStringLiteral("EKLE"))->AsBoolean()
                          : Session().UserLevel > 0;
    return {true, ok};
}

// Page 0 needs right 1; any other page needs right 3.
bool MayShowModalForm(const QString& group, const QString& caption, int page) {
    return HasRight(group, caption, page == 0 ? QStringLiteral("1") : QStringLiteral("3"));
}

// Mode 0 needs right 1, and other modes accept right 3 or right 5. A failed load returns false
// before any HasRight runs.
bool MayOpenForm(const QString& group, const QString& caption, int mode) {
    if (!EnsureRights(group, caption))
        return false;
    if (mode == 0)
        return HasRight(group, caption, QStringLiteral("1"));
    return HasRight(group, caption, QStringLiteral("3")) ||
           HasRight(group, caption, QStringLiteral("5"));
}

QString ShowModalFormRefusal(const QString& group, const QString& caption) {
    return refusalOr(group + QStringLiteral(" Kodlu Grup veya Kullanicinin ") + caption +
                     QStringLiteral(" Formunu Acma Yetkisi Yok"));
}

QString OpenFormRefusal(const QString& group, const QString& caption) {
    return refusalOr(group + QStringLiteral(" Kodlu Grup veya Kullanıcının ") + caption +
                     QStringLiteral(" Formunu Açma Yetkisi Yok"));
}

// Selects both the form's row and its " Menu" row, e.g. (FORM=<Stok> OR FORM=<Stok Menu>) with
// SqlQuote's literals.
QString RightsEditorFilter(const QString& caption) {
    return QStringLiteral("(FORM=") + SqlQuote(caption) + QStringLiteral(" OR FORM=") +
           SqlQuote(caption + QStringLiteral(" Menu")) + QLatin1Char(')');
}

// Adds a row with all nine rights set for each plain user (YGRUBU 0 or null) that has no row yet.
// An existing row is matched by the folded caption or by the exact form name; for the menu, the
// folded caption is upper-cased.
QString AddUsersStatement(const QString& caption, bool menu) {
    const QString form = menu ? caption + QStringLiteral(" Menu") : caption;
    const QString folded =
        menu ? (FoldTurkish(caption) + QStringLiteral(" Menu")).toUpper() : FoldTurkish(caption);
    return QStringLiteral("INSERT INTO USERD (KODU,FORM,LISTE,EKLE,YENILE,SIL,SEC,COGALT,YAZDIR,"
                          "DETAY,RAPOR)  SELECT KODU,") +
           SqlQuote(form) +
           QStringLiteral(",1,1,1,1,1,1,1,1,1 FROM [USER] WHERE (YGRUBU=0 OR YGRUBU IS NULL ) AND "
                          " KODU NOT IN (SELECT KODU FROM USERD WHERE ") +
           kFormColumnWord + QLatin1Char('=') + SqlQuote(folded) + QStringLiteral(" OR FORM=") +
           SqlQuote(form) + QLatin1Char(')');
}

// For groups (YGRUBU not 0), rights follow YETKISI, with null counting as 0. LISTE needs 1, EKLE
// 2, YENILE and COGALT 3, SIL 4, and SEC, YAZDIR, DETAY and RAPOR are always 1. For example,
// YETKISI 2 gives 1,1,0,0,1,0,1,1,1.
QString AddGroupsStatement(const QString& caption, bool menu) {
    const QString form = menu ? caption + QStringLiteral(" Menu") : caption;
    const auto atLeast = [](int level) {
        return QStringLiteral("CASE WHEN ISNULL(YETKISI,0)>=") + QString::number(level) +
               QStringLiteral(" THEN 1 ELSE 0 END");
    };
    return QStringLiteral("INSERT INTO USERD (KODU,FORM,LISTE,EKLE,YENILE,SIL,SEC,COGALT,YAZDIR,"
                          "DETAY,RAPOR) SELECT KODU,") +
           SqlQuote(form) + QLatin1Char(',') + atLeast(1) + QLatin1Char(',') + atLeast(2) +
           QLatin1Char(',') + atLeast(3) + QLatin1Char(',') + atLeast(4) + QStringLiteral(",1,") +
           atLeast(3) +
           QStringLiteral(",1,1,1 FROM [USER] G WHERE G.YGRUBU<>0 AND NOT EXISTS (SELECT 1 FROM "
                          "USERD D WHERE D.KODU=G.KODU AND D.FORM=") +
           SqlQuote(form) + QLatin1Char(')');
}

// Asks first, and a no runs nothing and returns false. The form statement runs before the menu
// statement.
bool AddUsersToRights(const QString& caption) {
    if (!ConfirmMessage(
            QStringLiteral("Listede Olmayan Kullanıcılar Eklenecektir; Emin misiniz ?")))
        return false;
    RunSql(AddUsersStatement(caption, false));
    RunSql(AddUsersStatement(caption, true));
    return true;
}

bool AddGroupsToRights(const QString& caption) {
    if (!ConfirmMessage(QStringLiteral("Listede Olmayan Gruplar Eklenecektir; Emin misiniz ?")))
        return false;
    RunSql(AddGroupsStatement(caption, false));
    RunSql(AddGroupsStatement(caption, true));
    return true;
}

// An empty list throws a translated hint instead of editing. Otherwise the current row's nine
// shown rights are set, GORUNTULE is left alone, the row is posted and the cursor moves on, so
// repeated calls walk the list.
void SetAllShownRights(TDDSet& list, bool granted) {
    if (list.IsEmpty())
        throw std::runtime_error(
            sessionText(granted ? QStringLiteral("Önce Grup ve Kullanıcıları Ekleyiniz...")
                                : QStringLiteral("Önce Grup ve Kullaıcıları Ekleyiniz..."))
                .toStdString());
    list.Edit();
    for (const char* column : kShownRights)
        list.FieldByName(QString::fromLatin1(column))->SetValue(granted);
    list.Post();
    list.Next();
}
