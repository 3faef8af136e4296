#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Media a program test serves from 127.0.0.1, and the files its downloads leave.
namespace tarvo::test {

class TestHttpServer;

// An HLS master playlist ("master.m3u8") made by ffmpeg with one variant of H.264 and AAC per
// height (each in "v<index>/", segments of a second), cached like TestMedia's files; its path, or
// an empty text after recording a test failure.
QString hlsMasterPlaylist(const QList<int>& heights, int seconds = 4);

// Every file of the playlist's folder, on the server under prefix (such as "/hls").
void routeHlsFolder(TestHttpServer& server, const QString& playlist, const QString& prefix);

// The media files of that kind under home that the user would find (not the program's own data
// or cache), oldest first.
QStringList landedMediaFiles(const QString& home, const QStringList& patterns = {QStringLiteral("*.mp4")});

} // namespace tarvo::test
