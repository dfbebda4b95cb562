/*
 * Keeps host and connection pairs in a list in insertion order, with a hash from each case-folded
 * host to its list position, so look-ups ignore letter case while keys keep the spelling first
 * stored.
 */
#include "app/HostTable.h"

QString HostTable::Value(const QString &host) const
{
    auto it = index_.constFind(fold(host));
    return it == index_.constEnd() ? QString() : entries_.at(*it).second;
}

void HostTable::SetValue(const QString &host, const QString &connection)
{
    const QString key = fold(host);
    auto it = index_.constFind(key);
    if (it != index_.constEnd()) {
        // An existing key keeps its first spelling; only its connection is replaced.
        entries_[*it].second = connection;
        return;
    }
    index_.insert(key, entries_.size());
    entries_.append({host, connection});
}

void HostTable::Remove(const QString &host)
{
    auto it = index_.constFind(fold(host));
    if (it == index_.constEnd())
        return;
    entries_.removeAt(*it);
    // removeAt shifts every later pair down by one, so all positions are rebuilt: removing index 1
    // of 3 moves the third pair to 1.
    reindex();
}

void HostTable::Clear()
{
    entries_.clear();
    index_.clear();
}

void HostTable::reindex()
{
    index_.clear();
    for (int i = 0; i < entries_.size(); ++i)
        index_.insert(fold(entries_.at(i).first), i);
}
