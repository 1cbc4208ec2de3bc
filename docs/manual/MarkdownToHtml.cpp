// orbiqa-mkmanual OUTDIR STYLESHEET PAGE.md...: turns the manual's Markdown pages into HTML
// pages in OUTDIR, one page each, in the order given (the first is the contents page), with
// links to the contents and to the previous and next pages. Images are copied into
// OUTDIR/screenshots; links to other pages ("page.md#section") become links to their HTML
// pages. A link to a page or section that does not exist, or an image that is missing, fails
// the build.
//
// The Markdown is the small part of it that the manual uses: headings (#, ##, ###), paragraphs,
// lists ("- ", "1. ") with continuation lines, fenced code blocks, pipe tables, block quotes
// ("> ", shown as notes), and inline code, **strong**, *emphasis*, links and images.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <set>

namespace {

struct Page {
    QString Source;  // the Markdown file
    QString Name;    // its base name: NAME.md becomes NAME.html
    QStringList Lines;
    QString Title;
    std::set<QString> Anchors;
};

struct Context {
    const Page* Current = nullptr;
    std::map<QString, const Page*> Pages;  // by name
    QString OutDir;
    QStringList Errors;
    std::map<QString, QString> Images;  // destination file name -> source path
    int Line = 0;
};

QString Escape(const QString& text) { return text.toHtmlEscaped(); }

// GitHub's way: lower case, letters, digits, blanks as "-", other punctuation dropped.
QString Slug(const QString& heading) {
    QString slug;
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == '-' || c == '_') slug += c;
        else if (c == ' ') slug += '-';
    }
    return slug;
}

// Heading text without its inline markup, for titles and anchors.
QString PlainText(QString text) {
    text.remove('`');
    text.remove("**");
    static const QRegularExpression link(R"(\[([^\]]*)\]\([^)]*\))");
    text.replace(link, "\\1");
    return text.trimmed();
}

void Fail(Context& ctx, const QString& what) {
    ctx.Errors << QString("%1:%2: %3").arg(ctx.Current->Source).arg(ctx.Line).arg(what);
}

QString ResolveLink(Context& ctx, const QString& href) {
    if (href.contains("://") || href.startsWith("mailto:")) return href;
    const int hash = href.indexOf('#');
    const QString file = hash < 0 ? href : href.left(hash);
    const QString anchor = hash < 0 ? QString() : href.mid(hash + 1);
    const Page* target = ctx.Current;
    if (!file.isEmpty()) {
        if (!file.endsWith(".md")) return href;  // something else beside the pages
        const auto it = ctx.Pages.find(QFileInfo(file).completeBaseName());
        if (it == ctx.Pages.end()) {
            Fail(ctx, "link to a page that is not in the manual: " + href);
            return href;
        }
        target = it->second;
    }
    if (!anchor.isEmpty() && !target->Anchors.count(anchor)) Fail(ctx, "link to a missing section: " + href);
    return (file.isEmpty() ? QString() : target->Name + ".html") + (anchor.isEmpty() ? QString() : "#" + anchor);
}

QString ResolveImage(Context& ctx, const QString& src) {
    const QString path = QFileInfo(ctx.Current->Source).dir().filePath(src);
    if (!QFileInfo(path).isFile()) {
        Fail(ctx, "missing image: " + src);
        return src;
    }
    const QString name = QFileInfo(path).fileName();
    ctx.Images[name] = QFileInfo(path).absoluteFilePath();
    return "screenshots/" + name;
}

// Finds the ")" that closes a link's address starting at from; -1 when there is none.
int CloseParen(const QString& text, int from) {
    int depth = 0;
    for (int i = from; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && depth-- == 0) return i;
    }
    return -1;
}

QString Inline(Context& ctx, const QString& text) {
    QString out;
    bool strong = false, em = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\\' && i + 1 < text.size() && QString("\\`*_[]()#+-.!|<>").contains(text[i + 1])) {
            out += Escape(text.mid(++i, 1));
        } else if (c == '`') {
            int run = 1;
            while (i + run < text.size() && text[i + run] == '`') ++run;
            const QString fence(run, '`');
            const int end = text.indexOf(fence, i + run);
            if (end < 0) {
                out += Escape(fence);
                i += run - 1;
                continue;
            }
            out += "<code>" + Escape(text.mid(i + run, end - i - run).trimmed()) + "</code>";
            i = end + run - 1;
        } else if ((c == '!' && i + 1 < text.size() && text[i + 1] == '[') || c == '[') {
            const bool image = c == '!';
            const int open = image ? i + 1 : i;
            const int close = text.indexOf(']', open);
            if (close < 0 || close + 1 >= text.size() || text[close + 1] != '(') {
                out += Escape(QString(c));
                continue;
            }
            const int end = CloseParen(text, close + 2);
            if (end < 0) {
                out += Escape(QString(c));
                continue;
            }
            const QString label = text.mid(open + 1, close - open - 1);
            const QString target = text.mid(close + 2, end - close - 2).trimmed();
            if (image)
                out += "<img src=\"" + Escape(ResolveImage(ctx, target)) + "\" alt=\"" + Escape(label) + "\">";
            else
                out += "<a href=\"" + Escape(ResolveLink(ctx, target)) + "\">" + Inline(ctx, label) + "</a>";
            i = end;
        } else if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            out += strong ? "</strong>" : "<strong>";
            strong = !strong;
            ++i;
        } else if (c == '*' && (em || (i + 1 < text.size() && !text[i + 1].isSpace()))) {
            out += em ? "</em>" : "<em>";
            em = !em;
        } else {
            out += Escape(QString(c));
        }
    }
    if (em) out += "</em>";
    if (strong) out += "</strong>";
    return out;
}

const QRegularExpression HeadingLine(R"(^(#{1,4})\s+(.*)$)");
const QRegularExpression BulletLine(R"(^[-*]\s+(.*)$)");
const QRegularExpression NumberLine(R"(^\d+\.\s+(.*)$)");
const QRegularExpression TableRule(R"(^\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$)");

bool IsTableStart(const QStringList& lines, int i) {
    return lines[i].startsWith('|') && i + 1 < lines.size() && TableRule.match(lines[i + 1]).hasMatch();
}

bool StartsBlock(const QStringList& lines, int i) {
    const QString& l = lines[i];
    return l.startsWith("```") || HeadingLine.match(l).hasMatch() || BulletLine.match(l).hasMatch() ||
           NumberLine.match(l).hasMatch() || l.startsWith('>') || IsTableStart(lines, i);
}

// The cells of a table row: split at "|" outside code spans; "\|" is a bar in a cell.
QStringList Cells(QString row) {
    row = row.trimmed();
    if (row.startsWith('|')) row.remove(0, 1);
    if (row.endsWith('|') && !row.endsWith("\\|")) row.chop(1);
    QStringList cells;
    QString cell;
    bool code = false;
    for (int i = 0; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += code ? "|" : "\\|";
            ++i;
        } else if (row[i] == '`') {
            code = !code;
            cell += row[i];
        } else if (row[i] == '|' && !code) {
            cells << cell.trimmed();
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    cells << cell.trimmed();
    return cells;
}

QString Body(Context& ctx, const Page& page) {
    QString out;
    const QStringList& lines = page.Lines;
    int i = 0;
    while (i < lines.size()) {
        ctx.Line = i + 1;
        const QString& line = lines[i];
        if (line.trimmed().isEmpty()) {
            ++i;
        } else if (line.startsWith("```")) {
            QString code;
            for (++i; i < lines.size() && !lines[i].startsWith("```"); ++i) code += lines[i] + "\n";
            if (i == lines.size()) Fail(ctx, "code block without its closing ```");
            out += "<pre><code>" + Escape(code) + "</code></pre>\n";
            ++i;
        } else if (const auto h = HeadingLine.match(line); h.hasMatch()) {
            const QString level = QString::number(h.captured(1).size());
            const QString text = h.captured(2).trimmed();
            out += "<h" + level + " id=\"" + Slug(PlainText(text)) + "\">" + Inline(ctx, text) + "</h" + level + ">\n";
            ++i;
        } else if (IsTableStart(lines, i)) {
            out += "<table>\n<thead><tr>";
            for (const QString& cell : Cells(line)) out += "<th>" + Inline(ctx, cell) + "</th>";
            out += "</tr></thead>\n<tbody>\n";
            for (i += 2; i < lines.size() && lines[i].startsWith('|'); ++i) {
                ctx.Line = i + 1;
                out += "<tr>";
                for (const QString& cell : Cells(lines[i])) out += "<td>" + Inline(ctx, cell) + "</td>";
                out += "</tr>\n";
            }
            out += "</tbody>\n</table>\n";
        } else if (line.startsWith('>')) {
            QString text;
            for (; i < lines.size() && lines[i].startsWith('>'); ++i) text += lines[i].mid(1).trimmed() + " ";
            out += "<div class=\"note\"><p>" + Inline(ctx, text.trimmed()) + "</p></div>\n";
        } else if (BulletLine.match(line).hasMatch() || NumberLine.match(line).hasMatch()) {
            const bool numbered = NumberLine.match(line).hasMatch();
            const QRegularExpression& item = numbered ? NumberLine : BulletLine;
            // A numbered list broken by a table or a picture goes on with its own numbers.
            const int first = numbered ? line.left(line.indexOf('.')).toInt() : 1;
            out += !numbered ? "<ul>\n" : first == 1 ? "<ol>\n" : QString("<ol start=\"%1\">\n").arg(first);
            while (i < lines.size()) {
                const auto m = item.match(lines[i]);
                if (!m.hasMatch()) break;
                QString text = m.captured(1);
                // Continuation lines are indented; a blank line between items keeps the list.
                for (++i; i < lines.size() && lines[i].startsWith("  ") && !lines[i].trimmed().isEmpty(); ++i)
                    text += " " + lines[i].trimmed();
                out += "<li>" + Inline(ctx, text) + "</li>\n";
                if (i + 1 < lines.size() && lines[i].trimmed().isEmpty() && item.match(lines[i + 1]).hasMatch()) ++i;
                ctx.Line = i + 1;
            }
            out += numbered ? "</ol>\n" : "</ul>\n";
        } else {
            QString text;
            for (; i < lines.size() && !lines[i].trimmed().isEmpty() && (text.isEmpty() || !StartsBlock(lines, i)); ++i)
                text += (text.isEmpty() ? "" : " ") + lines[i].trimmed();
            static const QRegularExpression lone(R"(^!\[([^\]]*)\]\(([^)]*)\)$)");
            if (const auto img = lone.match(text); img.hasMatch())
                out += "<figure>" + Inline(ctx, text) + "<figcaption>" + Escape(img.captured(1)) + "</figcaption></figure>\n";
            else
                out += "<p>" + Inline(ctx, text) + "</p>\n";
        }
    }
    return out;
}

QString Navigation(const std::vector<Page>& pages, size_t index, const char* cls) {
    QString nav = QString("<nav class=\"%1\">").arg(cls);
    nav += index == 0 ? QString("<span>Contents</span>") : QString("<a href=\"%1.html\">Contents</a>").arg(pages[0].Name);
    if (index > 0) nav += QString(" <a rel=\"prev\" href=\"%1.html\">&larr; %2</a>").arg(pages[index - 1].Name, Escape(pages[index - 1].Title));
    if (index + 1 < pages.size()) nav += QString(" <a rel=\"next\" href=\"%1.html\">%2 &rarr;</a>").arg(pages[index + 1].Name, Escape(pages[index + 1].Title));
    return nav + "</nav>\n";
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: orbiqa-mkmanual OUTDIR STYLESHEET PAGE.md...\n");
        return 2;
    }
    const QString outDir = args[0];
    std::vector<Page> pages;
    for (const QString& source : args.mid(2)) {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", qPrintable(source));
            return 1;
        }
        Page page;
        page.Source = source;
        page.Name = QFileInfo(source).completeBaseName();
        page.Lines = QString::fromUtf8(file.readAll()).split('\n');
        for (QString& l : page.Lines)
            if (l.endsWith('\r')) l.chop(1);
        bool inCode = false;
        for (const QString& l : page.Lines) {
            if (l.startsWith("```")) inCode = !inCode;
            const auto h = HeadingLine.match(l);
            if (inCode || !h.hasMatch()) continue;
            const QString text = PlainText(h.captured(2));
            if (page.Title.isEmpty()) page.Title = text;
            page.Anchors.insert(Slug(text));
        }
        if (page.Title.isEmpty()) page.Title = page.Name;
        pages.push_back(page);
    }

    Context ctx;
    ctx.OutDir = outDir;
    for (const Page& page : pages) ctx.Pages[page.Name] = &page;
    QDir().mkpath(outDir + "/screenshots");
    bool ok = true;
    for (size_t i = 0; i < pages.size(); ++i) {
        ctx.Current = &pages[i];
        const QString body = Body(ctx, pages[i]);
        const QString title = i == 0 ? pages[i].Title : pages[i].Title + " - " + pages[0].Title;
        const QString html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                             "<title>" + Escape(title) + "</title>\n"
                             "<link rel=\"stylesheet\" href=\"manual.css\">\n</head>\n<body>\n" +
                             Navigation(pages, i, "top") + "<main>\n" + body + "</main>\n" +
                             Navigation(pages, i, "bottom") + "</body>\n</html>\n";
        ok &= WriteFile(outDir + "/" + pages[i].Name + ".html", html.toUtf8());
    }
    for (const auto& [name, source] : ctx.Images) {
        QFile in(source);
        ok &= in.open(QIODevice::ReadOnly) && WriteFile(outDir + "/screenshots/" + name, in.readAll());
    }
    QFile css(args[1]);
    ok &= css.open(QIODevice::ReadOnly) && WriteFile(outDir + "/manual.css", css.readAll());
    for (const QString& error : ctx.Errors) std::fprintf(stderr, "%s\n", qPrintable(error));
    if (!ok) std::fprintf(stderr, "orbiqa-mkmanual: cannot write into %s\n", qPrintable(outDir));
    return ok && ctx.Errors.isEmpty() ? 0 : 1;
}
