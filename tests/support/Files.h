#pragma once

#include <QByteArray>
#include <QString>

// What a test reads of a file as it stands on disk.

// The whole content; empty when the file cannot be read.
QByteArray fileBytes(const QString &path);
// The permission bits (07777), following a link; -1 when there is nothing at path.
int modeOf(const QString &path);
