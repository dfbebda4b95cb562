/*
 * Returns the picture once it has loaded; until then each call checks the folder and file again,
 * and every load attempt is counted, even one that yields a null picture.
 */
#include "app/ResourcePicture.h"

#include <QDir>
#include <QFileInfo>

QPixmap ResourcePicture::get(const QString &resourcesFolder)
{
    if (!cache_.isNull())
        return cache_;
    if (resourcesFolder.isEmpty() || !QFileInfo(resourcesFolder).isDir())
        return {};
    const QString path = QDir(resourcesFolder).filePath(fileName_);
    if (!QFileInfo(path).isFile())
        return {};
    ++loads_;
    cache_.load(path, "PNG");
    return cache_;
}
