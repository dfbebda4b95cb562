/*
 * Trims texts to line and character bounds without splitting a surrogate pair. KeepCharacters cuts
 * the end; KeepFirst keeps the leading lines and marks the cut with a line end and an ellipsis;
 * KeepLast keeps the trailing lines. ShownOutput and WithError apply fixed bounds to printed
 * output and to the error tag it is joined to.
 */
#include "app/TextLimits.h"

namespace TextLimits {

namespace {
const QChar LineFeed(10);
const QString Ellipsis = QStringLiteral("\u2026");
} // namespace

QString KeepCharacters(const QString &text, int maxCharacters)
{
    if (text.size() <= maxCharacters)
        return text;
    qsizetype end = qMax(maxCharacters, 0);
    // A cut between a high and a low surrogate steps back one, dropping the whole character.
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString KeepFirst(const QString &text, int maxLines, int maxCharacters)
{
    qsizetype end = text.size();
    qsizetype lineEnd = -1;
    for (int line = 0; line < maxLines; ++line) {
        lineEnd = text.indexOf(LineFeed, lineEnd + 1);
        if (lineEnd < 0)
            break;
    }
    if (maxLines <= 0)
        end = 0;
    else if (lineEnd >= 0 && lineEnd + 1 < text.size())
        end = lineEnd;
    if (end == text.size() && text.size() <= maxCharacters)
        return text;
    // The line end and the ellipsis count within the bound.
    QString kept = KeepCharacters(text.left(end), maxCharacters - 2);
    if (!kept.isEmpty() && !kept.endsWith(LineFeed))
        kept += LineFeed;
    return kept + Ellipsis;
}

QString KeepLast(const QString &text, int maxLines, int maxCharacters)
{
    qsizetype start = 0;
    qsizetype from = text.size() - 1;
    if (from >= 0 && text.at(from) == LineFeed)
        --from; // a final line end starts no line
    int lines = 0;
    for (qsizetype i = from; i >= 0 && maxLines > 0; --i) {
        if (text.at(i) == LineFeed && ++lines == maxLines) {
            start = i + 1;
            break;
        }
    }
    // Whole leading lines are dropped until the rest fits; only a last line that is too long on
    // its own is cut mid-line from the front.
    while (text.size() - start > maxCharacters) {
        const qsizetype next = text.indexOf(LineFeed, start);
        if (next < 0 || next + 1 >= text.size()) {
            start = text.size() - qMax(maxCharacters, 0);
            if (start < text.size() && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
                ++start;
            break;
        }
        start = next + 1;
    }
    return text.mid(start);
}

QString ShownOutput(const QString &printed)
{
    return KeepFirst(printed, ShownLines, ShownCharacters);
}

QString WithError(const QString &tag, const QString &printed)
{
    const QString shown = ShownOutput(printed);
    if (tag.isEmpty())
        return shown;
    // Failures that take turns, or the same one cycle after cycle, are each kept once.
    if (shown.isEmpty() || tag.contains(shown, Qt::CaseInsensitive))
        return tag;
    // The newest lines of the tag are kept, so the latest output survives the bound.
    return KeepLast(tag + LineFeed + shown, ErrorLines, ErrorCharacters);
}

QString DisplayName(const QString &name)
{
    return KeepCharacters(name, DisplayNameCharacters);
}

} // namespace TextLimits
