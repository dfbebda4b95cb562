// Holds the program at its first lstat() of HOLD_AT_LOOK_PATH: it creates HOLD_AT_LOOK_MARK, waits
// until nothing stands at the path any more (at most a minute), and only then looks. A test that
// sees the mark can make the file go (a running copy quits) between a start's first try of the lock
// and its next look at the lock file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using LstatFunction = int (*)(const char *, struct stat *);

bool held = false;

bool isGone(LstatFunction look, const char *path)
{
    struct stat info;
    return look(path, &info) != 0 && errno == ENOENT;
}

void holdAtFirstLook(LstatFunction look, const char *path)
{
    const char *watched = std::getenv("HOLD_AT_LOOK_PATH");
    if (held || !watched || !path || std::strcmp(path, watched) != 0)
        return;
    held = true;
    const int savedErrno = errno;
    if (const char *mark = std::getenv("HOLD_AT_LOOK_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    const timespec pause{0, 10 * 1000 * 1000};
    for (int i = 0; i < 6000 && !isGone(look, watched); ++i)
        ::nanosleep(&pause, nullptr);
    errno = savedErrno;
}

} // namespace

extern "C" int lstat(const char *path, struct stat *info)
{
    static const auto real = reinterpret_cast<LstatFunction>(::dlsym(RTLD_NEXT, "lstat"));
    holdAtFirstLook(real, path);
    return real(path, info);
}
