/*
 * Reports the engine as unavailable, ends lookups, profile pages and downloads in a
 * GalleryDlException, and lets remembering and cancelling finish without effect. It holds no
 * state, so calls may come in any order.
 */
#pragma once

#include "features/downloads/domain/repositories/gallery_dl_data_source.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"

namespace tarvo::test {

// A gallery-dl engine that is not installed: analyses and downloads fail. Fakes override what
// their test exercises.
class StubGalleryDl : public GalleryDlDataSource {
public:
    QCoro::Task<bool> isAvailable() override { co_return false; }
    QCoro::Task<GalleryDlInfo> extractInfo(QString, std::optional<QString>, std::optional<QString>,
                                           std::optional<QString>) override
    {
        throw GalleryDlException("gallery-dl is not part of this test", GalleryDlErrorType::binaryNotFound);
        // Never reached, but a co_return is what makes this body a coroutine. With it the
        // exception is kept in the returned task and surfaces when the task is awaited; without it
        // the throw would leave the call itself. The other throwing members end the same way.
        co_return {};
    }
    void rememberResolvedInfo(const QString&, const GalleryDlInfo&, const std::optional<QString>&) override {}
    QCoro::Task<GalleryDlInfo> resolveTikTokInfo(QString, std::optional<QString>) override
    {
        throw GalleryDlException("no TikWM in this test", GalleryDlErrorType::unknown);
        co_return {};
    }
    QCoro::Task<InstagramProfilePage> extractInstagramProfilePage(QString, std::optional<QString>, std::optional<QString>,
                                                                  int, int, std::optional<QString>) override
    {
        throw GalleryDlException("not in this test", GalleryDlErrorType::unknown);
        co_return {};
    }
    QCoro::Task<GalleryDlFinalEvent> downloadWithProgress(GalleryDlDownloadRequest, GalleryDlProgressSink) override
    {
        throw GalleryDlException("not in this test", GalleryDlErrorType::unknown);
        co_return {};
    }
    QCoro::Task<void> cancelDownloadForPlan(QString, std::optional<QString>, QString) override { co_return; }
};

} // namespace tarvo::test
