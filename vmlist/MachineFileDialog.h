#pragma once

#include <QFileDialog>
#include <QString>

// An open-file dialog for one machine: a .vmx or .vmtm file, or a .vmwarevm bundle folder, which is
// chosen as a whole (opening or entering it picks it) rather than browsed into.
class MachineFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    MachineFileDialog(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);

    // The chosen path; "" until the dialog was accepted.
    QString Chosen() const { return chosen_; }

    void accept() override;

private:
    void chooseBundle(const QString &path);

    QString chosen_;
};

// Runs the dialog modally; "" when cancelled.
QString ChooseMachine(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
