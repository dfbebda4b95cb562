/*
 * Provides a non-native Qt open dialog in which a bundle folder is picked as a single item, plus
 * the ChooseMachine entry point. Entering a bundle, or accepting while one is selected, closes the
 * dialog with that folder; ordinary files go through QFileDialog's own accept. chosen_ holds the
 * result.
 */
#include "vmlist/MachineFileDialog.h"

#include "vmlist/MachineItems.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool IsBundleFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && MachineItems::IsBundleName(info.fileName());
}
} // namespace

MachineFileDialog::MachineFileDialog(QWidget *parent, const QString &caption, const QString &folder,
                                     const QString &filter)
    : QFileDialog(parent, caption, folder, filter)
{
    // The platform dialogs outside macOS treat a bundle as any other folder.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString &path) {
        if (IsBundleFolder(path))
            chooseBundle(path);
    });
}

void MachineFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.size() == 1 && IsBundleFolder(files.first())) {
        chooseBundle(files.first());
        return;
    }
    QFileDialog::accept();
    // QFileDialog::accept may only change folder instead of closing, so the result is checked
    // before a path is kept.
    if (result() == QDialog::Accepted)
        chosen_ = selectedFiles().value(0);
}

void MachineFileDialog::chooseBundle(const QString &path)
{
    // Entering a folder and accepting can both lead here; the first pick wins.
    if (!chosen_.isEmpty())
        return;
    chosen_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // QDialog::accept is called instead of QFileDialog::accept, which would browse into the
    // selected folder rather than close.
    QDialog::accept();
}

QString ChooseMachine(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
#ifdef Q_OS_MACOS
    // The native panel shows bundles as single items.
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
#else
    MachineFileDialog dialog(parent, caption, folder, filter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.Chosen();
#endif
}
