#pragma once
// The playlist sheet over an in-process listing, with what it hands back recorded: shared by the
// sheet's tests and its pictures.

#include "features/youtube_playlist/presentation/youtube_playlist_sheet/youtube_playlist_sheet.h"
#include "youtube_playlist/recording_listing.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <optional>

namespace tarvo::test {

struct SheetHarness {
    RecordingListing listing;
    std::shared_ptr<YouTubePlaylistNotifier> notifier;
    QList<PlaylistExecutionSubmission> submitted;
    bool acceptAnswer = true;
    std::optional<std::pair<QString, FormatPresetExtended>> handedBack;
    PlaylistFolderPicker pickFolder;
    // Set: every failure reads as a sign-in one, and sign-in is offered.
    bool signInOffered = false;

    std::unique_ptr<YouTubePlaylistSheet> open(const QString& url, bool defer = false)
    {
        notifier = std::make_shared<YouTubePlaylistNotifier>(loadersOver(listing));
        YouTubePlaylistSheetServices services;
        services.listing = notifier;
        services.downloadFolder = QStringLiteral("/home/user/Downloads");
        services.deferPlaylistPrimaryAnalysis = defer;
        services.pickFolder = pickFolder;
        if (signInOffered) {
            services.isAuthenticationFailure = [](const QString&) { return true; };
            services.signIn = [](QWidget*, QString) -> QCoro::Task<bool> { co_return false; };
        }
        services.acceptPlaylistExecution = [this](PlaylistExecutionSubmission submission) -> QCoro::Task<bool> {
            submitted << submission;
            co_return acceptAnswer;
        };
        services.downloadVideo = [this](QString url, FormatPresetExtended preset) { handedBack = {url, preset}; };
        auto sheet = std::make_unique<YouTubePlaylistSheet>(url, services);
        sheet->show();
        // The first load starts after the first frame; let it and the listing answer.
        for (int i = 0; i < 20 && (notifier->state().isLoading || notifier->state().url.isEmpty()); ++i)
            QTest::qWait(1);
        QCoreApplication::processEvents();
        return sheet;
    }
};

} // namespace tarvo::test
