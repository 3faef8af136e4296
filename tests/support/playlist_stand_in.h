#pragma once
// A stand-in yt-dlp for the playlist roads of the real program: first on PATH, it answers the
// listing of a playlist written with writePlaylistListing and hands every other call to Debian's
// yt-dlp, with a YouTube watch address turned into "<media base>/<video id>.mp4" on 127.0.0.1.
// Environment it reads: PLAYLIST_LISTINGS (the listings file), PLAYLIST_MEDIA_BASE, and
// PLAYLIST_YTDLP_LOG (each call's arguments as one JSON line). A video named in the PLAYLIST_LIVE
// file ({"<id>": ["is_upcoming", "is_live"]}) is answered as a watched stream, each metadata call
// taking the next status (the last one stays); while the PLAYLIST_HOLD file exists, a download
// waits before its first byte (and ends when the program that started it is gone).

#include <QString>
#include <QStringList>

namespace tarvo::test {

// Writes the script as "<binDir>/yt-dlp", executable.
bool writePlaylistStandInYtDlp(const QString& binDir);
// Adds (or replaces) the listing of "list=<listId>" in the listings file: entries titled
// "Clip <ID>" of 2 s each by "Test Channel", answered after delaySeconds; "--playlist-items a:b"
// picks entries a to b.
void writePlaylistListing(const QString& listingsFile, const QString& listId, const QString& title,
                          const QStringList& videoIds, int delaySeconds = 0);
// The first column of the first row of a query on a database file, read-only; -1 when unreadable.
int countDatabaseRows(const QString& databasePath, const char* sql);

} // namespace tarvo::test
