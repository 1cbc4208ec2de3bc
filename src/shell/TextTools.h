// Searching and printing plain text, for the main window's Find and Print commands.
#pragma once

#include <QString>
#include <QStringDecoder>

#include <string>

class QFont;
class QPrinter;

namespace orbiqa {

// Text from a target or a file is 8-bit: each byte becomes the character of that code.
inline QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// A message mixes the target's 8-bit text with the host's names, which are UTF-8: a text that
// is valid UTF-8 reads as UTF-8 ("café.txt"), any other as 8-bit text.
inline QString MessageText(const std::string& s) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(s.data(), qsizetype(s.size())));
    return utf8.hasError() ? Latin1(s) : decoded;
}

// Position of the first match of what in text at or after from; -1 when there is none.
// wholeWord: the match must not touch a letter, digit or underscore on either side.
int SearchText(const QString& text, const QString& what, int from, bool matchCase, bool wholeWord);

// Prints text as it stands, in the given font, page after page.
void PrintPlainText(QPrinter& printer, const QString& text, const QFont& font);

}  // namespace orbiqa
