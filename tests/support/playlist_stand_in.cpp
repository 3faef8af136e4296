/*
 * Provides the fake downloader for playlist tests and the data around it. One function writes a
 * Python script into a folder, another merges listings into a JSON file, and a third reads a
 * single number from an SQLite database. The script and the listings meet only through that file:
 * it is read again at each call, so a listing written while the program runs counts from the next
 * call on. Failures come back as false or -1, except from the listing writer, which reports
 * nothing.
 */
#include "support/playlist_stand_in.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

namespace tarvo::test {

namespace {

// The branches run in a fixed order: a known playlist, a metadata call for a watched video, the
// hold, then the real yt-dlp by its absolute path, so the script cannot find itself through PATH.
// The entry count is taken before the slice: of four ids, "2:3" gives entries[1:3], the second and
// third, with playlist_count still 4. A held download remembers its parent's id, since an orphan
// gets a new parent and can then leave the loop.
const char* kPlaylistStandInScript = R"PY(#!/usr/bin/env python3
import json, os, sys, time
args = sys.argv[1:]
base = os.environ["PLAYLIST_MEDIA_BASE"]
with open(os.environ["PLAYLIST_YTDLP_LOG"], "a") as log:
    log.write(json.dumps(args) + "\n")
target = args[args.index("--") + 1] if "--" in args else (args[-1] if args else "")
listings = {}
if os.path.exists(os.environ.get("PLAYLIST_LISTINGS", "")):
    with open(os.environ["PLAYLIST_LISTINGS"]) as f:
        listings = json.load(f)
if "list=" in target and "--no-playlist" not in args:
    list_id = target.split("list=")[1].split("&")[0]
    if list_id in listings:
        listing = listings[list_id]
        time.sleep(listing.get("delay", 0))
        entries = [{"_type": "url", "id": v, "title": "Clip %s" % v[4:].upper(),
                    "url": "https://www.youtube.com/watch?v=%s" % v, "duration": 2,
                    "channel": "Test Channel", "availability": "public"} for v in listing["ids"]]
        count = len(entries)
        if "--playlist-items" in args:
            first, _, last = args[args.index("--playlist-items") + 1].partition(":")
            entries = entries[max(int(first or 1), 1) - 1:int(last) if last else None]
        print(json.dumps({"_type": "playlist", "id": list_id, "title": listing["title"], "uploader": "Test Channel",
                          "playlist_count": count, "webpage_url": target, "entries": entries}))
        sys.exit(0)
video = target.split("watch?v=")[1].split("&")[0] if "youtube.com/watch?v=" in target else ""
live = {}
if video and os.path.exists(os.environ.get("PLAYLIST_LIVE", "")):
    with open(os.environ["PLAYLIST_LIVE"]) as f:
        live = json.load(f)
metadata = "--dump-json" in args or "--dump-single-json" in args or "-J" in args
if video in live and metadata:
    # Each look at a watched stream takes the next answer; the last one stays.
    answers = live[video]
    status = answers[0]
    if len(answers) > 1:
        live[video] = answers[1:]
        with open(os.environ["PLAYLIST_LIVE"], "w") as f:
            json.dump(live, f)
    clip = base + "/" + video + ".mp4"
    info = {"id": video, "title": "Live %s" % video.upper(), "channel": "Test Channel", "uploader": "Test Channel",
            "live_status": status, "is_live": status == "is_live", "availability": "public",
            "webpage_url": target, "extractor": "youtube", "extractor_key": "Youtube", "ext": "mp4", "url": clip,
            "formats": [{"format_id": "18", "url": clip, "ext": "mp4", "vcodec": "avc1", "acodec": "mp4a"}]}
    if status == "is_upcoming":
        info["release_timestamp"] = int(time.time()) + 60
    print(json.dumps(info))
    sys.exit(0)
hold = os.environ.get("PLAYLIST_HOLD", "")
if video and not metadata and hold:
    # A download held before its first byte, for as long as the hold file is there and the program
    # that started it lives.
    parent = os.getppid()
    while os.path.exists(hold):
        if os.getppid() != parent:
            sys.exit(1)
        time.sleep(0.1)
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
    // Without the execute bit a search of PATH would pass the script over; the rights go to the
    // owner alone.
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void writePlaylistListing(const QString& listingsFile, const QString& listId, const QString& title,
                          const QStringList& videoIds, int delaySeconds)
{
    QJsonObject all;
    QFile file(listingsFile);
    // A missing file is no failure here: the object stays empty and the first listing creates the
    // file.
    if (file.open(QIODevice::ReadOnly)) {
        all = QJsonDocument::fromJson(file.readAll()).object();
        // The same QFile is opened again below, which fails while it is still open.
        file.close();
    }
    all.insert(listId, QJsonObject{{QStringLiteral("title"), title},
                                   {QStringLiteral("ids"), QJsonArray::fromStringList(videoIds)},
                                   {QStringLiteral("delay"), delaySeconds}});
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(all).toJson());
}

int countDatabaseRows(const QString& databasePath, const char* sql)
{
    sqlite3* db = nullptr;
    // Stays -1 unless a row is read, so a failed open, a bad query and an empty result look alike,
    // while 0 comes from a row.
    int count = -1;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths,
    // after the statement that would keep it busy.
    sqlite3_close(db);
    return count;
}

} // namespace tarvo::test
