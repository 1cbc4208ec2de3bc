// orbiqa-mkmanual OUTDIR STYLESHEET PAGE.md...: turns the manual's Markdown pages into HTML
// pages in OUTDIR, one page each, in the order given (the first is the contents page), with
// links to the contents and to the previous and next pages. Images are copied into
// OUTDIR/screenshots; links to other pages ("page.md#section") become links to their HTML
// pages. A link to a page or section that does not exist, or an image that is missing, fails
// the build.
//
// The pages are GitHub-flavoured Markdown (CommonMark with pipe tables), read and written by
// cmark-gfm. In between this tool edits the document: links and images point where they lie in
// OUTDIR, block quotes become notes and a picture on its own becomes a figure with its caption.
// The written headings then get the ids that links to sections use.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Without CMARK_OPT_UNSAFE: no HTML gets through from a page (see ShowAsText).
constexpr int Options = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;

struct FreeNode {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct FreeParser {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

struct Page {
    QString Source;  // the Markdown file
    QString Name;    // its base name: NAME.md becomes NAME.html
    QString Title;
    std::set<QString> Anchors;
    std::vector<QString> Ids;  // the headings' ids, in the order of the headings
    std::unique_ptr<cmark_parser, FreeParser> Parser;  // it holds the extensions the renderer needs
    std::unique_ptr<cmark_node, FreeNode> Document;
};

struct Context {
    const Page* Current = nullptr;
    std::map<QString, const Page*> Pages;  // by name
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

// A node's text without its markup, for titles, anchors and captions.
QString PlainText(cmark_node* node) {
    QString text;
    cmark_iter* iter = cmark_iter_new(node);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* n = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER) continue;
        const cmark_node_type type = cmark_node_get_type(n);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE)
            text += QString::fromUtf8(cmark_node_get_literal(n));
        else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
            text += ' ';
    }
    cmark_iter_free(iter);
    return text.trimmed();
}

// Inline nodes may have no position of their own; the block around them has.
int LineOf(cmark_node* node) {
    for (; node; node = cmark_node_parent(node))
        if (const int line = cmark_node_get_start_line(node); line > 0) return line;
    return 0;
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

void SetUrl(cmark_node* node, const QString& url) { cmark_node_set_url(node, url.toUtf8().constData()); }

// Puts a block's children into a block written as enter, the children, exit, in its place.
void Wrap(cmark_node* block, const QString& enter, const QString& exit) {
    cmark_node* wrapper = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
    cmark_node_set_on_enter(wrapper, enter.toUtf8().constData());
    cmark_node_set_on_exit(wrapper, exit.toUtf8().constData());
    while (cmark_node* child = cmark_node_first_child(block)) cmark_node_append_child(wrapper, child);
    cmark_node_replace(block, wrapper);
    cmark_node_free(block);
}

// The pages hold no HTML: what looks like a tag, such as <port>, is text to show as written,
// where the renderer would leave it out.
void ShowAsText(cmark_node* html) {
    const QString literal = QString::fromUtf8(cmark_node_get_literal(html));
    cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(text, literal.trimmed().toUtf8().constData());
    cmark_node* replacement = text;
    if (cmark_node_get_type(html) == CMARK_NODE_HTML_BLOCK) {
        replacement = cmark_node_new(CMARK_NODE_PARAGRAPH);
        cmark_node_append_child(replacement, text);
    }
    cmark_node_replace(html, replacement);
    cmark_node_free(html);
}

// A paragraph of nothing but a picture.
bool IsFigure(cmark_node* paragraph) {
    cmark_node* child = cmark_node_first_child(paragraph);
    return child && !cmark_node_next(child) && cmark_node_get_type(child) == CMARK_NODE_IMAGE;
}

// Points links and images at the built pages and pictures and dresses notes and figures. The
// blocks change once the walk is over, as it must not lose its place.
void Edit(Context& ctx, Page& page) {
    std::vector<cmark_node*> notes, figures, html;
    cmark_iter* iter = cmark_iter_new(page.Document.get());
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER) continue;
        cmark_node* node = cmark_iter_get_node(iter);
        ctx.Line = LineOf(node);
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_LINK) SetUrl(node, ResolveLink(ctx, QString::fromUtf8(cmark_node_get_url(node))));
        else if (type == CMARK_NODE_IMAGE) SetUrl(node, ResolveImage(ctx, QString::fromUtf8(cmark_node_get_url(node))));
        else if (type == CMARK_NODE_BLOCK_QUOTE) notes.push_back(node);
        else if (type == CMARK_NODE_PARAGRAPH && IsFigure(node)) figures.push_back(node);
        else if (type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_HTML_BLOCK) html.push_back(node);
    }
    cmark_iter_free(iter);
    for (cmark_node* node : html) ShowAsText(node);
    for (cmark_node* node : notes) Wrap(node, "<div class=\"note\">", "</div>");
    for (cmark_node* node : figures) {
        const QString caption = PlainText(cmark_node_first_child(node));
        Wrap(node, "<figure>", "<figcaption>" + Escape(caption) + "</figcaption></figure>");
    }
}

// cmark writes headings without ids; they get theirs in the order the headings were read.
QString AddIds(const QString& html, const std::vector<QString>& ids) {
    static const QRegularExpression opening(R"(<h([1-6])>)");
    QString out;
    qsizetype from = 0;
    size_t next = 0;
    for (auto it = opening.globalMatch(html); it.hasNext() && next < ids.size();) {
        const auto m = it.next();
        out += html.mid(from, m.capturedStart() - from);
        out += QString("<h%1 id=\"%2\">").arg(m.captured(1), ids[next++]);
        from = m.capturedEnd();
    }
    return out + html.mid(from);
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
    cmark_gfm_core_extensions_ensure_registered();
    cmark_syntax_extension* table = cmark_find_syntax_extension("table");
    if (!table) {
        std::fprintf(stderr, "orbiqa-mkmanual: cmark-gfm has no table extension\n");
        return 1;
    }
    // All pages are read first: a link may go to a section of any of them.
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
        page.Parser.reset(cmark_parser_new(Options));
        cmark_parser_attach_syntax_extension(page.Parser.get(), table);
        const QByteArray text = file.readAll();
        cmark_parser_feed(page.Parser.get(), text.constData(), text.size());
        page.Document.reset(cmark_parser_finish(page.Parser.get()));
        cmark_iter* iter = cmark_iter_new(page.Document.get());
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node* node = cmark_iter_get_node(iter);
            if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_HEADING) continue;
            const QString heading = PlainText(node);
            if (page.Title.isEmpty()) page.Title = heading;
            page.Ids.push_back(Slug(heading));
            page.Anchors.insert(page.Ids.back());
        }
        cmark_iter_free(iter);
        if (page.Title.isEmpty()) page.Title = page.Name;
        pages.push_back(std::move(page));
    }

    Context ctx;
    for (const Page& page : pages) ctx.Pages[page.Name] = &page;
    QDir().mkpath(outDir + "/screenshots");
    bool ok = true;
    for (size_t i = 0; i < pages.size(); ++i) {
        Page& page = pages[i];
        ctx.Current = &page;
        Edit(ctx, page);
        char* rendered = cmark_render_html(page.Document.get(), Options, cmark_parser_get_syntax_extensions(page.Parser.get()));
        const QString body = AddIds(QString::fromUtf8(rendered), page.Ids);
        std::free(rendered);
        const QString title = i == 0 ? page.Title : page.Title + " - " + pages[0].Title;
        const QString html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                             "<title>" + Escape(title) + "</title>\n"
                             "<link rel=\"stylesheet\" href=\"manual.css\">\n</head>\n<body>\n" +
                             Navigation(pages, i, "top") + "<main>\n" + body + "</main>\n" +
                             Navigation(pages, i, "bottom") + "</body>\n</html>\n";
        ok &= WriteFile(outDir + "/" + page.Name + ".html", html.toUtf8());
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
