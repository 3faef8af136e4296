#include "support/playlist_stand_in.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

namespace tarvo::test {

namespace {

const char* kPlaylistStandInScript = R"PY(#!/usr/bin/env python3
import json, os, sys
args = sys.argv[1:]
base = os.environ["PLAYLIST_MEDIA_BASE"]
with open(os.environ["PLAYLIST_YTDLP_LOG"], "a") as log:
    log.write(json.dumps(args) + "\n")
target = args[args.index("--") + 1] if "--" in args else (args[-1] if args else "")
listings = {}
if os.path.exists(os.environ.get("PLAYLIST_LISTINGS", "")):
    with open(os.environ["PLAYLIST_LISTINGS"]) as f:
        listings = json.load(f)
if "list=" in target and "watch?v=" not in target:
    list_id = target.split("list=")[1].split("&")[0]
    if list_id in listings:
        listing = listings[list_id]
        entries = [{"_type": "url", "id": v, "title": "Clip %s" % v[4:].upper(),
                    "url": "https://www.youtube.com/watch?v=%s" % v, "duration": 2,
                    "channel": "Test Channel", "availability": "public"} for v in listing["ids"]]
        print(json.dumps({"_type": "playlist", "id": list_id, "title": listing["title"], "uploader": "Test Channel",
                          "playlist_count": len(entries), "webpage_url": target, "entries": entries}))
        sys.exit(0)
out = []
skip = False
for a in args:
    if skip:
        skip = False
        continue
    if a in ("--cookies-from-browser", "--js-runtimes", "--extractor-args"):
        skip = True
        continue
    if "youtube.com/watch?v=" in a:
        a = base + "/" + a.split("watch?v=")[1].split("&")[0] + ".mp4"
    out.append(a)
os.execv("/usr/bin/yt-dlp", ["/usr/bin/yt-dlp"] + out)
)PY";

} // namespace

bool writePlaylistStandInYtDlp(const QString& binDir)
{
    QDir().mkpath(binDir);
    QFile script(QDir(binDir).filePath(QStringLiteral("yt-dlp")));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(kPlaylistStandInScript);
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void writePlaylistListing(const QString& listingsFile, const QString& listId, const QString& title,
                          const QStringList& videoIds)
{
    QJsonObject all;
    QFile file(listingsFile);
    if (file.open(QIODevice::ReadOnly)) {
        all = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
    }
    all.insert(listId, QJsonObject{{QStringLiteral("title"), title},
                                   {QStringLiteral("ids"), QJsonArray::fromStringList(videoIds)}});
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(all).toJson());
}

int countDatabaseRows(const QString& databasePath, const char* sql)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

} // namespace tarvo::test
