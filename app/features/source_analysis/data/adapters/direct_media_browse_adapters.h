#pragma once

#include "features/source_analysis/data/adapters/browse_services.h"
#include "features/source_analysis/data/adapters/range_lookahead_pager.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"

namespace tarvo {

// One TikTok post through the TikWM catalogue; its id comes from the files' names or the link.
class TikwmDirectMediaBrowseAdapter : public SourceBrowseAdapter {
public:
    explicit TikwmDirectMediaBrowseAdapter(BrowseTikwmExtract extractInfo);

    bool supports(const SourceInputHint& hint) const override;
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override;

    static std::optional<QString> canonicalPostId(const GalleryDlInfo& info, const QString& input);

private:
    BrowseTikwmExtract m_extractInfo;
};

// One media of any other site, a YouTube video, and pages of unknown sites that hold one or more
// media (structured article videos, or what yt-dlp lists there).
class LegacyDirectMediaBrowseAdapter : public SourceBrowseAdapter {
public:
    LegacyDirectMediaBrowseAdapter(FetchPlaylist fetchPlaylist, BrowseExtractSingle extractSingle,
                                   BrowseLoadArticle loadArticleMetadata);

    bool supports(const SourceInputHint& hint) const override;
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override;

    static QString structuredArticleCanonicalId(const QString& url, int position);

private:
    QCoro::Task<Result<SourceBrowseResult>> extractSingleResult(SourceBrowseRequest request);

    FetchPlaylist m_fetchPlaylist;
    BrowseExtractSingle m_extractSingle;
    BrowseLoadArticle m_loadArticleMetadata;
    RangeLookaheadPager<PlaylistVideo> m_pager;
};

} // namespace tarvo
