#pragma once

#include <QByteArray>
#include <QString>

// What a test reads of a file as it stands on disk, and makes of one.

// The whole content; empty when the file cannot be read.
QByteArray fileBytes(const QString &path);
// The permission bits (07777), following a link; -1 when there is nothing at path.
int modeOf(const QString &path);
// A lock file in Qt's form whose owner is a process that has ended: it names no process here any
// more. With a host, it names that computer instead of this one.
bool writeLockOfEndedProcess(const QString &path, const QByteArray &host = QByteArray());
// A lock file that names no owner: empty, as a copy leaves it that died before writing itself in.
bool writeLockWithoutOwner(const QString &path);
// Sets a file's modification time (and access time) to this many seconds before now.
bool setAge(const QString &path, int seconds);
