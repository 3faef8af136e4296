// Which context-menu entries a download offers, per status.
#include "features/downloads/domain/rules/download_context_menu_service.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using A = DownloadContextMenuAction;

// Builds one table row's download: the status is always given, while the file name and method
// default to an mp4 fetched with ytdlp and are named only by rows that depend on them. The test
// passes each download with its two flags to enabledActions and compares the result with the
// entries written beside it.
DownloadEntity download(DownloadStatus status, const QString& filename = QStringLiteral("clip.mp4"),
                        const QString& method = download_method::ytdlp)
{
    DownloadEntity d = DownloadEntity::create(1, QStringLiteral("https://media.test/1"), filename, QStringLiteral("/save"), status,
                                              QStringLiteral("youtube"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
    d.downloadMethod = method;
    return d;
}

TEST(DownloadContextMenu, EntriesPerStatus)
{
    // The two flags go to the service as they are: canSend says whether a device can receive the
    // file, missing that the file is gone.
    struct Case {
        const char* name;
        DownloadEntity download;
        bool canSend;
        bool missing;
        QList<A> expected;
    };
    // Neighbouring rows show what a single condition changes. The one-shot POST download loses
    // pause while it runs; the opus file loses convert, and without a device also sendToDevice. A
    // missing file removes the entries that need it and puts redownload first, even though canSend
    // is true in that row.
    const std::vector<Case> cases = {
        {"queued", download(DownloadStatus::queued), false, false,
         {A::startNow, A::scheduleFor, A::cancel, A::copyUrl, A::openInBrowser, A::editNote}},
        {"downloading", download(DownloadStatus::downloading), false, false,
         {A::pause, A::cancel, A::copyUrl, A::openInBrowser, A::editNote}},
        {"downloading one-shot POST", download(DownloadStatus::downloading, QStringLiteral("a.mp4"), download_method::nativePostOnce),
         false, false, {A::cancel, A::copyUrl, A::openInBrowser, A::editNote}},
        {"merging", download(DownloadStatus::merging), false, false, {A::cancel, A::copyUrl, A::openInBrowser, A::editNote}},
        {"paused", download(DownloadStatus::paused), false, false,
         {A::resume, A::cancel, A::copyUrl, A::openInBrowser, A::editNote}},
        {"completed video", download(DownloadStatus::completed), true, false,
         {A::openFile, A::showInFolder, A::sendToDevice, A::playNext, A::addToQueue, A::convert, A::copyUrl, A::openInBrowser,
          A::copyFilePath, A::editNote, A::addToPlaylist, A::delete_}},
        {"completed opus (no convert), no device", download(DownloadStatus::completed, QStringLiteral("a.opus")), false, false,
         {A::openFile, A::showInFolder, A::playNext, A::addToQueue, A::copyUrl, A::openInBrowser, A::copyFilePath, A::editNote,
          A::addToPlaylist, A::delete_}},
        {"completed, file missing", download(DownloadStatus::completed), true, true,
         {A::redownload, A::copyUrl, A::openInBrowser, A::editNote, A::addToPlaylist, A::delete_}},
        {"failed", download(DownloadStatus::failed), false, false,
         {A::retry, A::reportError, A::copyUrl, A::openInBrowser, A::editNote, A::delete_}},
        {"cancelled", download(DownloadStatus::cancelled), false, false,
         {A::retry, A::copyUrl, A::openInBrowser, A::editNote, A::delete_}},
        {"waiting for network", download(DownloadStatus::waitingForNetwork), false, false,
         {A::retry, A::reportError, A::cancel, A::copyUrl, A::openInBrowser, A::editNote, A::delete_}},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports each row
    // that differs, by its name and with the entries it really got.
    for (const Case& c : cases) {
        const QList<A> actual = DownloadContextMenuService::enabledActions(c.download, c.canSend, c.missing);
        QStringList names;
        for (A a : actual)
            names << name(a);
        // Lists are equal only with the same entries in the same order, so an extra, absent or
        // moved entry fails as well.
        EXPECT_EQ(actual, c.expected) << c.name << ": " << names.join(QLatin1Char(' ')).toStdString();
    }
    // A key can't be derived from the entry's name alone: delete_ loses its underscore, and
    // addToPlaylist and redownload use keys outside the contextMenu group.
    EXPECT_EQ(titleKey(A::openFile), QStringLiteral("contextMenu.openFile"));
    EXPECT_EQ(titleKey(A::delete_), QStringLiteral("contextMenu.delete"));
    EXPECT_EQ(titleKey(A::addToPlaylist), QStringLiteral("playlist.rowMenu.addTo"));
    EXPECT_EQ(titleKey(A::redownload), QStringLiteral("downloads.redownload"));
}

} // namespace
} // namespace tarvo::test
