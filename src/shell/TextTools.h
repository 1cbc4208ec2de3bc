// Searching and printing plain text, for the main window's Find and Print commands.
#pragma once

#include <QString>

#include <string>

class QFont;
class QPrinter;

namespace orbiqa {

// Text from a target or a file is 8-bit: each byte becomes the character of that code.
inline QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// Position of the first match of what in text at or after from; -1 when there is none.
// wholeWord: the match must not touch a letter, digit or underscore on either side.
int SearchText(const QString& text, const QString& what, int from, bool matchCase, bool wholeWord);

// Prints text as it stands, in the given font, page after page.
void PrintPlainText(QPrinter& printer, const QString& text, const QFont& font);

}  // namespace orbiqa
