#pragma once

#include <QFontMetrics>
#include <QString>

namespace tavrel {

// Breaks text into lines no wider than maxWidth: at a space where it can (the space becomes
// the break), inside a word that alone is wider. Existing line breaks stay.
QString WrapText(const QString& text, const QFontMetrics& metrics, int maxWidth);

}  // namespace tavrel
