#pragma once

#include <QString>

// Bounds on texts that come from outside (what vmrun printed, machine files, the settings file)
// before a window shows them: a huge text must neither push a message box's buttons off the screen
// nor slow down every repaint of a list.
namespace TextLimits {
constexpr int ShownLines = 40;
constexpr int ShownCharacters = 4000;
constexpr int ErrorLines = 20;
constexpr int ErrorCharacters = 4000;
constexpr int DisplayNameCharacters = 1024;

// The text up to its first maxLines lines and maxCharacters characters; where it was cut, "…"
// follows on a line of its own, within those characters. A final line end starts no line. A text
// within both bounds stands as it is.
QString KeepFirst(const QString &text, int maxLines, int maxCharacters);
// The text from the start of its last maxLines lines, less whole lines from the front while it
// is longer than maxCharacters; a last line longer than that on its own keeps its end.
QString KeepLast(const QString &text, int maxLines, int maxCharacters);
// At most the first maxCharacters characters, never half of a surrogate pair.
QString KeepCharacters(const QString &text, int maxCharacters);

// What a child process printed, as a message box or a help tag shows it.
QString ShownOutput(const QString &printed);
// A machine's error help tag after a failure that printed text: a text already anywhere in the
// tag is not added again, and an added one leaves the tag its last lines only.
QString WithError(const QString &tag, const QString &printed);
// A machine's display name as the list shows it.
QString DisplayName(const QString &name);
} // namespace TextLimits
