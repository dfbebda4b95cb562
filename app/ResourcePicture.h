#pragma once

#include <QPixmap>
#include <QString>

// One program picture, loaded from the resources folder the first time it is asked for and kept;
// a missing or unreadable file gives a null picture and is looked for again next time.
class ResourcePicture
{
public:
    explicit ResourcePicture(const char *fileName) : fileName_(QString::fromLatin1(fileName)) {}
    QPixmap get(const QString &resourcesFolder);
    const QString &fileName() const { return fileName_; }
    int loads() const { return loads_; } // files opened so far

private:
    QString fileName_;
    QPixmap cache_;
    int loads_ = 0;
};
