#include "app/Quoting.h"

namespace {

const QChar Blank(' ');
const QChar DoubleQuote('"');
const QChar Backslash('\\');

// Quote escapes only double quotes, so no bare double quote can stand inside a wrapped text.
bool isEscaped(const QString &inner)
{
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == DoubleQuote && (i == 0 || inner.at(i - 1) != Backslash))
            return false;
    }
    return true;
}

QString unescape(const QString &inner)
{
    QString value;
    value.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == Backslash && i + 1 < inner.size() && inner.at(i + 1) == DoubleQuote)
            continue;
        value.append(inner.at(i));
    }
    return value;
}

bool isWrapped(const QString &text)
{
    return text.size() >= 2 && text.startsWith(DoubleQuote) && text.endsWith(DoubleQuote);
}

} // namespace

namespace Quoting {

QString Quote(const QString &text, bool always)
{
    if (!always && !text.contains(Blank))
        return text;
    QString escaped = text;
    escaped.replace(DoubleQuote, QLatin1String("\\\""));
    return DoubleQuote + escaped + DoubleQuote;
}

QString Unquote(const QString &text)
{
    if (!isWrapped(text))
        return text;
    const QString inner = text.mid(1, text.size() - 2);
    if (!isEscaped(inner))
        return text;
    const QString value = unescape(inner);
    // Quote(…, false) wraps only a text with a blank; anything else stood as it is.
    return value.contains(Blank) ? value : text;
}

bool UnquoteAlways(const QString &text, QString &value)
{
    if (!isWrapped(text))
        return false;
    const QString inner = text.mid(1, text.size() - 2);
    if (!isEscaped(inner))
        return false;
    value = unescape(inner);
    return true;
}

} // namespace Quoting
