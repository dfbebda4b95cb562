/*
 * Reads a file's bytes and permission bits, and makes files a test needs: lock files whose owner
 * is gone or was never written, and files aged into the past.
 */
#include "support/Files.h"

#include <QFile>
#include <QProcess>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat info;
    // Masking with 07777 keeps the setuid, setgid and sticky bits with the permissions. For
    // example, st_mode 0100644 gives 0644.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool writeLockOfEndedProcess(const QString &path, const QByteArray &host)
{
    QProcess ended;
    // The process is waited out, so its pid names no running process when it is written.
    ended.start(QStringLiteral("/bin/true"), {});
    if (!ended.waitForStarted())
        return false;
    const qint64 pid = ended.processId();
    if (!ended.waitForFinished())
        return false;
    QFile lock(path);
    // Each line ends in a newline: pid, then "zelquorn", then host. With the default host the
    // third line is empty.
    return lock.open(QIODevice::WriteOnly) && lock.write(QByteArray::number(pid) + "\nzelquorn\n" + host + "\n") > 0;
}

bool writeLockWithoutOwner(const QString &path)
{
    QFile lock(path);
    return lock.open(QIODevice::WriteOnly);
}

bool setAge(const QString &path, int seconds)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    // Access and modification times get the same value. For example, seconds = 60 gives now minus
    // 60 s. Flag 0 follows a link.
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
