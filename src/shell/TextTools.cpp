/*
 * Finds a string in text, optionally only as a whole word, and prints plain text by laying it out
 * in a QTextDocument in the given font.
 */
#include "shell/TextTools.h"

#include <QFont>
#include <QPrinter>
#include <QTextDocument>

namespace orbiqa {

namespace {
bool WordChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }
}  // namespace

int SearchText(const QString& text, const QString& what, int from, bool matchCase, bool wholeWord) {
    if (what.isEmpty()) return -1;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A negative from starts at 0, and a rejected match resumes one character later, so
    // overlapping candidates are tried too. For example, "ab" in "xab ab" as a whole word: the
    // match at 1 has 'x' before it and is skipped, and the one at 4 is returned.
    for (int at = text.indexOf(what, std::max(0, from), cs); at >= 0; at = text.indexOf(what, at + 1, cs)) {
        if (!wholeWord) return at;
        const bool before = at > 0 && WordChar(text[at - 1]);
        const int end = at + int(what.size());
        const bool after = end < text.size() && WordChar(text[end]);
        if (!before && !after) return at;
    }
    return -1;
}

void PrintPlainText(QPrinter& printer, const QString& text, const QFont& font) {
    QTextDocument document;
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.print(&printer);
}

}  // namespace orbiqa
