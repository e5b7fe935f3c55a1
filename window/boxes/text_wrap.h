#pragma once

#include <QFontMetrics>
#include <QString>

namespace tavrel {

// Breaks text into lines no wider than maxWidth: at a space where it can (the space becomes
// the break), inside a word that alone is wider. Existing line breaks stay.
QString WrapText(const QString& text, const QFontMetrics& metrics, int maxWidth);

// Returns the text's lines, at most maxLines of them (three at the least): where there are
// more, the first and the last ones are kept with a line "..." for those left out between them.
QString KeepLines(const QString& text, int maxLines);

}  // namespace tavrel
