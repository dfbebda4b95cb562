#pragma once

#include <QString>

// Quote and its exact inverses, shared by the sheets (which quote what the user typed and fill
// their fields back from it) and the command builder (which decodes stored option texts).
namespace Quoting {
// Wraps text in double quotes, each inner double quote written as backslash + double quote, when
// always is set or the text holds a blank; otherwise the text stands as it is. Nothing else is escaped.
QString Quote(const QString &text, bool always);
// Inverse of Quote(text, false): the text back unchanged unless Quote could have wrapped it.
QString Unquote(const QString &text);
// Inverse of Quote(text, true): false for a text Quote cannot have written.
bool UnquoteAlways(const QString &text, QString &value);
} // namespace Quoting
