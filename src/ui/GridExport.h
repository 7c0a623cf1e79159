// Export of a list grid as the operator sees it: the visible columns in their on-screen
// order with their captions, every row of the grid, written to a text, HTML, XML or xlsx file
// or printed to a PDF. The files go into the signed-in user's folder (Users/<code> in the
// program folder) under names made from the form's caption.
//
// Thread affinity: UI thread only (reads a view's model).
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QTableView;

//! What a grid shows: one caption per visible column, and per row the stored values (for typed
//! cells) and the texts the grid displays.
struct GridContents {
    QString title;
    QStringList captions;
    QList<QVariantList> values;
    QList<QStringList> texts;
};

//! The visible columns and rows of `view`, in the order shown.
GridContents GridContentsOf(const QTableView& view, const QString& title);

//! Tab-separated lines, captions first, UTF-8.
QString GridAsText(const GridContents& grid);
//! A complete HTML page with one table, captions as header cells, texts escaped.
QString GridAsHtml(const GridContents& grid);
//! An XML document: one <ROW> element per row holding one <COLUMN name="caption"> per cell.
QString GridAsXml(const GridContents& grid);

//! Writes `text` (UTF-8) to `path`; throws std::runtime_error naming the file on failure.
void WriteExportFile(const QString& path, const QString& text);
//! Writes an xlsx workbook with one sheet: the captions in bold, then the rows, numbers,
//! booleans and dates as typed cells when `typedValues`, else every cell as displayed.
//! Throws std::runtime_error on failure.
void WriteGridXlsx(const GridContents& grid, const QString& path, bool typedValues);
//! Prints the grid to a PDF: the title in Arial 14, then the table. Throws
//! std::runtime_error on failure.
void PrintGridToPdf(const GridContents& grid, const QString& path);

//! The file name of an Excel export: the first 25 characters of the caption (slashes and
//! backslashes as "_"), "_", year, "_", month, "_", day, the number `random` (below 100)
//! written straight after the day, and the extension.
QString ExcelExportFileName(const QString& caption, const QDate& day, int random,
                            const QString& extension);
//! The caption with characters a file name cannot hold replaced by "_", and `extension`.
QString ExportFileName(const QString& caption, const QString& extension);
//! The signed-in user's export folder (created when missing).
QString UserExportFolder();
