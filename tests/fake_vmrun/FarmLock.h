#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The flock(2) lock on "farm.lock" in the fake's state folder: the fake holds it while it reads
// and rewrites farm.json, and the test fixture while it changes the farm.
class FarmLock
{
public:
    explicit FarmLock(const QString &stateFolder)
    {
        fd_ = ::open(QFile::encodeName(stateFolder + QStringLiteral("/farm.lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~FarmLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FarmLock(const FarmLock &) = delete;
    FarmLock &operator=(const FarmLock &) = delete;

private:
    int fd_ = -1;
};
