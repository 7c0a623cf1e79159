/*
 * Turns a QTableView's visible contents into a GridContents snapshot and writes it out as
 * tab-separated text, HTML, XML, an xlsx workbook through libxlsxwriter, or a PDF printed from
 * HTML. GridContentsOf is the only function that reads the view, and every writer works on the
 * snapshot alone, so a grid read once can be written in several formats. The file writers report
 * failures by throwing std::runtime_error through failWriting. The name helpers build export file
 * names from a form caption, and UserExportFolder gives the per-user folder for them.
 */
#include "ui/GridExport.h"

#include "data/Globals.h"
#include "data/TFSDM.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPageLayout>
#include <QPrinter>
#include <QTableView>
#include <QTextDocument>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <stdexcept>

namespace {

QList<int> visibleColumnsInOrder(const QTableView& view) {
    QList<int> columns;
    const QHeaderView* header = view.horizontalHeader();
    // Walks the visual positions so columns come out in the order the operator dragged them into,
    // but collects the logical indexes that the model understands.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!view.isColumnHidden(logical))
            columns << logical;
    }
    return columns;
}

QString cellText(const QString& text) {
    QString flat = text;
    // Tabs and line breaks inside a cell would split it into extra columns or lines of the text
    // export, so they become spaces.
    flat.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat;
}

[[noreturn]] void failWriting(const QString& path, const QString& reason) {
    throw std::runtime_error(
        (QStringLiteral("Dosya yazılamadı: ") + path + QStringLiteral(" (") + reason + ')')
            .toStdString());
}

lxw_datetime excelDateTime(const QDateTime& value) {
    const QDate date = value.date();
    const QTime time = value.time();
    // Milliseconds become the fraction of the seconds field; for example, 12 s 500 ms gives 12.5.
    return lxw_datetime{date.year(), date.month(),  date.day(),
                        time.hour(), time.minute(), time.second() + time.msec() / 1000.0};
}

void writeTypedCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QVariant& value,
                    const QString& text, lxw_format* dateFormat) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Every numeric type is written as an unformatted double number cell.
        worksheet_write_number(sheet, row, column, value.toDouble(), nullptr);
        return;
    case QMetaType::Bool:
        worksheet_write_boolean(sheet, row, column, value.toBool(), nullptr);
        return;
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        lxw_datetime when = excelDateTime(value.toDateTime());
        worksheet_write_datetime(sheet, row, column, &when, dateFormat);
        return;
    }
    default:
        // Null values leave the cell blank; other types fall back to the displayed text.
        if (!value.isNull())
            worksheet_write_string(sheet, row, column, text.toUtf8().constData(), nullptr);
    }
}

} // namespace

GridContents GridContentsOf(const QTableView& view, const QString& title) {
    GridContents grid;
    grid.title = title;
    const QAbstractItemModel* model = view.model();
    // Without a model the result holds only the title, with no captions and no rows.
    if (!model)
        return grid;
    const QList<int> columns = visibleColumnsInOrder(view);
    for (int column : columns)
        grid.captions << model->headerData(column, Qt::Horizontal).toString();
    for (int row = 0; row < model->rowCount(); ++row) {
        QVariantList values;
        QStringList texts;
        for (int column : columns) {
            const QModelIndex index = model->index(row, column);
            // EditRole keeps the raw typed value for xlsx typed cells, and DisplayRole keeps the
            // formatted text the operator sees; both lists share one column order.
            values << model->data(index, Qt::EditRole);
            texts << model->data(index, Qt::DisplayRole).toString();
        }
        grid.values << values;
        grid.texts << texts;
    }
    return grid;
}

QString GridAsText(const GridContents& grid) {
    QStringList lines;
    QStringList captions;
    for (const QString& caption : grid.captions)
        captions << cellText(caption);
    lines << captions.join(QLatin1Char('\t'));
    for (const QStringList& row : grid.texts) {
        QStringList cells;
        for (const QString& text : row)
            cells << cellText(text);
        lines << cells.join(QLatin1Char('\t'));
    }
    // CRLF line ends, with one after the last row as well, so an empty grid still gives one
    // caption line.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString GridAsHtml(const GridContents& grid) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                   grid.title.toHtmlEscaped() +
                   QStringLiteral("</title></head>\n<body>\n<table border=\"1\" "
                                  "cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const QString& caption : grid.captions)
        html += QStringLiteral("<th>") + caption.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (const QStringList& row : grid.texts) {
        html += QStringLiteral("<tr>");
        for (const QString& text : row)
            html += QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n</body></html>\n");
}

QString GridAsXml(const GridContents& grid) {
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("LIST"));
    writer.writeAttribute(QStringLiteral("caption"), grid.title);
    for (const QStringList& row : grid.texts) {
        writer.writeStartElement(QStringLiteral("ROW"));
        for (qsizetype column = 0; column < row.size(); ++column) {
            writer.writeStartElement(QStringLiteral("COLUMN"));
            // value() gives an empty name when a row has more cells than there are captions.
            writer.writeAttribute(QStringLiteral("name"), grid.captions.value(column));
            writer.writeCharacters(row.at(column));
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

void WriteExportFile(const QString& path, const QString& text) {
    QFile file(path);
    // Truncate replaces an existing file of the same name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failWriting(path, file.errorString());
    const QByteArray bytes = text.toUtf8();
    // A short write also counts as a failure.
    if (file.write(bytes) != bytes.size())
        failWriting(path, file.errorString());
}

void WriteGridXlsx(const GridContents& grid, const QString& path, bool typedValues) {
    // encodeName gives the path in the file system's 8-bit encoding, which the C library takes.
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        failWriting(path, QStringLiteral("xlsx"));
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd.mm.yyyy hh:mm");
    // Captions fill sheet row 0 in bold, and grid row n goes to sheet row n+1.
    for (qsizetype column = 0; column < grid.captions.size(); ++column)
        worksheet_write_string(sheet, 0, lxw_col_t(column),
                               grid.captions.at(column).toUtf8().constData(), bold);
    for (qsizetype row = 0; row < grid.texts.size(); ++row) {
        const auto sheetRow = lxw_row_t(row + 1);
        for (qsizetype column = 0; column < grid.texts.at(row).size(); ++column) {
            const QString& text = grid.texts.at(row).at(column);
            // Typed mode chooses the cell kind from each stored value; text mode writes only
            // non-empty texts, as strings.
            if (typedValues)
                writeTypedCell(sheet, sheetRow, lxw_col_t(column), grid.values.at(row).at(column),
                               text, dateFormat);
            else if (!text.isEmpty())
                worksheet_write_string(sheet, sheetRow, lxw_col_t(column),
                                       text.toUtf8().constData(), nullptr);
        }
    }
    // The file is written when the workbook is closed, so this result tells whether the export
    // reached the disk.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR)
        failWriting(path, QString::fromUtf8(lxw_strerror(result)));
}

void PrintGridToPdf(const GridContents& grid, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(grid.title);
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Arial"), 9));
    QString html = QStringLiteral("<p style=\"font-family:Arial; font-size:14pt\">") +
                   grid.title.toHtmlEscaped() + QStringLiteral("</p>");
    const QString table = GridAsHtml(grid);
    const qsizetype start = table.indexOf(QStringLiteral("<table"));
    const qsizetype end = table.indexOf(QStringLiteral("</table>"));
    // Only the table element of the HTML page is kept, under the title paragraph; 8 is the length
    // of "</table>", so the cut ends just after it.
    html += table.mid(start, end + 8 - start);
    document.setHtml(html);
    document.print(&printer);
    // QTextDocument::print returns nothing, so a missing output file is the only failure this
    // checks for.
    if (!QFile::exists(path))
        failWriting(path, QStringLiteral("PDF"));
}

QString ExcelExportFileName(const QString& caption, const QDate& day, int random,
                            const QString& extension) {
    // Example: month 3, day 5 and random 42 end the name in _3_542 before the extension, since
    // random follows the day with no separator.
    QString name = caption.left(25);
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name + QLatin1Char('_') + QString::number(day.year()) + QLatin1Char('_') +
           QString::number(day.month()) + QLatin1Char('_') + QString::number(day.day()) +
           QString::number(random) + extension;
}

QString ExportFileName(const QString& caption, const QString& extension) {
    QString name = caption;
    for (QChar& character : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(character))
            character = QLatin1Char('_');
    }
    return name + extension;
}

QString UserExportFolder() {
    // With no data module the user code is empty, and the argument is just "Users/".
    const QString user = FSDM ? FSDM->User : QString();
    const QString folder = ProgramPath(QStringLiteral("Users/") + user);
    // mkpath creates missing parent folders too and leaves an existing folder as it is.
    QDir().mkpath(folder);
    return folder;
}
