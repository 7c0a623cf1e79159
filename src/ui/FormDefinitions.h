// The per-form definitions row of table FORMLAR and the form's column layout files in the
// folder "Tnm": what a list form reads when it is created and writes when the operator saves
// its size, its required fields or its column layout.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

//! A definitions row as the list form uses it (NULL columns read as empty or 0).
struct FormDefinition {
    bool tasarimAktif = true;
    QString caption;
    int wState = 0;
    int width = 0;
    int height = 0;
    int maxKayit = 0;
    QString lBaslik, kBaslik, dBaslik;
    bool lGiris = false;
    bool dGiris = false;
    QString tarihAlani;
    int tarihAraligi = 0;
    bool kayitSayfasiAktif = false;
    QString detayTablo, detayKey, masterKey;
    QString tabAlan;
    int tabGenislik = 0;
    QString tabSql, tabs;
    QString zorunluAlan;
    QString etiketler;
};

//! What a new definitions row is made of.
struct NewFormDefinition {
    QString caption;
    bool maximized = false;
    QString recordTitle, detailTitle;
    bool listEditing = false;
    bool detailEditing = false;
    QString tableName, filter, columns, order;
    int width = 0;
    int height = 0;
    QString dateField;
    int dateRange = 0;
};

//! The row of `formName` (upper-cased), nothing when there is none.
std::optional<FormDefinition> ReadFormDefinition(const QString& formName);
//! Inserts the row of `formName` with "Listelerde Std Kayit Sayisi" as its record limit.
void InsertFormDefinition(const QString& formName, const NewFormDefinition& definition);
//! The row, inserted first when missing; nothing when even the insert failed.
std::optional<FormDefinition> ReadOrCreateFormDefinition(const QString& formName,
                                                         const NewFormDefinition& definition);

//! "UPDATE FORMLAR SET ZORUNLUALAN=..." with each name followed by ",".
void WriteRequiredFields(const QString& formName, const QStringList& fieldNames);
//! Stores the window state (2 maximized, else 0) and size.
void WriteFormSize(const QString& formName, int wState, int width, int height);
//! Deletes the FORMDETAY and FORMLAR rows of the form.
void DeleteFormDefinition(const QString& formName);

//! The required field names of a ZORUNLUALAN text ("A,B," gives A and B).
QStringList RequiredFieldNames(const QString& zorunluAlan);
//! The caption overrides of an ETIKETLER text: pairs of component name and text.
QList<std::pair<QString, QString>> LabelOverrides(const QString& etiketler);

//! The layout files of a form: Tnm/<user>/<form>.tnm and <form>2.tnm when layouts are kept
//! per user ("Formlar" / "Kolon Dizaynlari Kullaniciya Gore Degissin"), else directly in Tnm.
struct LayoutFiles {
    QString tnmFile;
    QString tnmFile2;
};
LayoutFiles LayoutFilesOf(const QString& formName, const QString& userCode);
