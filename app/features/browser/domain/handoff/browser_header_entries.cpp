#include "features/browser/domain/handoff/browser_header_entries.h"

namespace tarvo {

void BrowserHeaderEntryLists::put(BrowserHeaderEntries& into, const QString& name, const QString& value)
{
    for (auto& entry : into)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    into.append({name, value});
}

void BrowserHeaderEntryLists::overlay(BrowserHeaderEntries& into, const BrowserHeaderEntries& from)
{
    for (const auto& [name, value] : from)
        put(into, name, value);
}

HeaderMap BrowserHeaderEntryLists::mapOf(const BrowserHeaderEntries& entries)
{
    HeaderMap map;
    for (const auto& [name, value] : entries)
        map.insert(name, value);
    return map;
}

QMap<QString, HeaderMap> BrowserHeaderEntryLists::mapsOf(const BrowserHeaderScopes& scopes)
{
    QMap<QString, HeaderMap> maps;
    for (const auto& [key, headers] : scopes)
        maps.insert(key, mapOf(headers));
    return maps;
}

} // namespace tarvo
