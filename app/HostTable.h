#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The host table: remote host name to host option string. Keys keep the spelling first stored,
// look-ups ignore letter case, and enumeration follows insertion order.
class HostTable
{
public:
    int Count() const { return entries_.size(); }
    QString Key(int index) const { return entries_.at(index).first; }
    bool HasKey(const QString &host) const { return index_.contains(fold(host)); }
    // "" for a host that is not a key; callers test HasKey where the difference matters.
    QString Value(const QString &host) const;
    void SetValue(const QString &host, const QString &connection);
    void Remove(const QString &host);
    void Clear();

private:
    static QString fold(const QString &host) { return host.toCaseFolded(); }
    void reindex();

    QList<QPair<QString, QString>> entries_;
    QHash<QString, int> index_;
};
