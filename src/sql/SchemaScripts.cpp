#include "sql/SchemaScripts.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace sql {

namespace {

QString resourceText(const QString& name) {
    QFile file(QStringLiteral(":/sql/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("schema script missing from the resources: " + name.toStdString());
    return QString::fromUtf8(file.readAll());
}

//! Where the scanner stands at the end of a line: only a line that starts outside every
//! string, identifier and comment can be a GO line.
class LexicalState {
public:
    bool atTopLevel() const { return closer_ == QChar() && commentDepth_ == 0; }

    //! Moves the state over one line of text (without its line break).
    void scanLine(QStringView line) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
            if (commentDepth_ > 0) {
                i += scanCommentChar(c, next);
            } else if (closer_ != QChar()) {
                if (c == closer_) {
                    if (next == closer_)
                        ++i; // doubled closer: an escaped quote or bracket
                    else
                        closer_ = QChar();
                }
            } else if (c == u'-' && next == u'-') {
                return; // a line comment ends with the line
            } else if (c == u'/' && next == u'*') {
                commentDepth_ = 1;
                ++i;
            } else if (c == u'\'' || c == u'"') {
                closer_ = c;
            } else if (c == u'[') {
                closer_ = u']';
            }
        }
    }

private:
    // T-SQL block comments nest; answers how many extra characters were consumed.
    int scanCommentChar(QChar c, QChar next) {
        if (c == u'/' && next == u'*') {
            ++commentDepth_;
            return 1;
        }
        if (c == u'*' && next == u'/') {
            --commentDepth_;
            return 1;
        }
        return 0;
    }

    QChar closer_; //!< the character that ends the open string or identifier; null outside
    int commentDepth_ = 0;
};

//! The repeat count of a GO line, 0 when the line is not one.
int goLineCount(QStringView line) {
    static const QRegularExpression goLine(QStringLiteral("^\\s*GO(?:\\s+([1-9]\\d{0,5}))?\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = goLine.match(line.toString());
    if (!match.hasMatch())
        return 0;
    return match.hasCaptured(1) ? match.captured(1).toInt() : 1;
}

void appendBatch(QStringList& batches, const QString& batch, int count) {
    if (batch.trimmed().isEmpty())
        return;
    for (int i = 0; i < count; ++i)
        batches.append(batch);
}

} // namespace

QString facilitySchema() {
    return autoLogSchema() + QLatin1Char('\n') + resourceText(QStringLiteral("facility.sql"));
}
QString setupSchema() {
    return resourceText(QStringLiteral("setup.sql")) + QLatin1Char('\n') + autoLogSchema();
}
QString spaSchema() {
    return resourceText(QStringLiteral("spa.sql"));
}
QString autoLogSchema() {
    return resourceText(QStringLiteral("action_log.sql"));
}

QStringList splitBatches(const QString& script) {
    QStringList batches;
    LexicalState state;
    qsizetype batchStart = 0;
    qsizetype lineStart = 0;
    while (lineStart <= script.size()) {
        qsizetype lineEnd = script.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = script.size();
        const QStringView line = QStringView(script).mid(lineStart, lineEnd - lineStart);
        const int count = state.atTopLevel() ? goLineCount(line) : 0;
        if (count > 0) {
            appendBatch(batches, script.mid(batchStart, lineStart - batchStart), count);
            batchStart = lineEnd + 1;
        } else {
            state.scanLine(line);
        }
        lineStart = lineEnd + 1;
    }
    appendBatch(batches, script.mid(batchStart), 1);
    return batches;
}

} // namespace sql
