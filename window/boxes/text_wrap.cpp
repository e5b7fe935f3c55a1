/*
 * Wraps text to a pixel width and shortens it to a number of lines. Each existing line is wrapped
 * on its own, so its breaks survive. KeepLines counts only line breaks, so a limit on displayed
 * lines needs text that is already wrapped.
 */
#include "boxes/text_wrap.h"

#include <QStringList>

#include <algorithm>

namespace tavrel {

namespace {

// Wraps one line greedily; a word too wide for a line of its own is cut where it must be.
QString WrapLine(const QString& line, const QFontMetrics& metrics, int maxWidth)
{
    QStringList wrapped;
    QString current;
    auto flush = [&] {
        wrapped.append(current);
        current.clear();
    };
    const QStringList words = line.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString candidate = i == 0 ? words[i] : current + QLatin1Char(' ') + words[i];
        // The first word is taken unmeasured; the loop below cuts it if it is too wide.
        if (i == 0 || metrics.horizontalAdvance(candidate) <= maxWidth) {
            current = candidate;
        } else {
            flush();
            current = words[i];
        }
        // At least one character goes out per pass, so this ends even when maxWidth is narrower
        // than a character. The rest stays in current, where the next word can still join it.
        while (current.size() > 1 && metrics.horizontalAdvance(current) > maxWidth) {
            qsizetype fit = 1;
            while (fit < current.size() && metrics.horizontalAdvance(current.left(fit + 1)) <= maxWidth)
                ++fit;
            const QString rest = current.mid(fit);
            current.truncate(fit);
            flush();
            current = rest;
        }
    }
    flush();
    return wrapped.join(QLatin1Char('\n'));
}

}  // namespace

QString WrapText(const QString& text, const QFontMetrics& metrics, int maxWidth)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = WrapLine(line, metrics, maxWidth);
    return lines.join(QLatin1Char('\n'));
}

QString KeepLines(const QString& text, int maxLines)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    // One line is set aside for the "...": with maxLines 6, kept is 5 and tail 2, so ten lines
    // become the first three, the dots and the last two.
    const qsizetype kept = std::max(maxLines, 3) - 1;
    if (lines.size() <= kept + 1)
        return text;
    const qsizetype tail = kept / 2;
    QStringList shown = lines.first(kept - tail);
    shown.append(QStringLiteral("..."));
    shown.append(lines.last(tail));
    return shown.join(QLatin1Char('\n'));
}

}  // namespace tavrel
