#pragma once

// Header lists of a browser hand-off: one laid over another (a later entry wins, names compared
// without case) and the map form the sniff context keeps.

#include "features/downloads/domain/entities/sniff_context.h"
#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"

namespace tarvo {

struct BrowserHeaderEntryLists {
    static void put(BrowserHeaderEntries& into, const QString& name, const QString& value);
    static void overlay(BrowserHeaderEntries& into, const BrowserHeaderEntries& from);
    static HeaderMap mapOf(const BrowserHeaderEntries& entries);
    static QMap<QString, HeaderMap> mapsOf(const BrowserHeaderScopes& scopes);
};

} // namespace tarvo
