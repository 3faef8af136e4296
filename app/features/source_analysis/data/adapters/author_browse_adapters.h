/*
 * Declares two browse adapters of the same shape, one per platform: supports decides whether a
 * hint belongs to the adapter, and probe fetches and maps one page. Each gets its fetch function
 * through the constructor and owns a pager typed to the items that function returns.
 */
#pragma once

#include "features/source_analysis/data/adapters/browse_services.h"
#include "features/source_analysis/data/adapters/range_lookahead_pager.h"
#include "features/source_analysis/domain/entities/source_browse_contract.h"

namespace tarvo {

// An Instagram profile's posts through gallery-dl; a login wall becomes a sign-in failure.
class LegacyInstagramAuthorBrowseAdapter : public SourceBrowseAdapter {
public:
    explicit LegacyInstagramAuthorBrowseAdapter(BrowseInstagramProfile fetchProfilePage);

    bool supports(const SourceInputHint& hint) const override;
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override;

    // Static, so it needs no adapter or fetch function; probe applies it to failed fetches only.
    static std::shared_ptr<const Exception> normalizeFailure(std::shared_ptr<const Exception> error);

private:
    BrowseInstagramProfile m_fetchProfilePage;
    RangeLookaheadPager<InstagramProfilePost> m_pager;
};

// A TikTok author's posts through the native playlist listing.
class LegacyTikTokAuthorBrowseAdapter : public SourceBrowseAdapter {
public:
    explicit LegacyTikTokAuthorBrowseAdapter(FetchPlaylist fetchPlaylist);

    bool supports(const SourceInputHint& hint) const override;
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override;

    static std::shared_ptr<const Exception> normalizeFailure(std::shared_ptr<const Exception> error);

private:
    FetchPlaylist m_fetchPlaylist;
    // Lives as long as the adapter, so successive probes go through the same pager; probe is
    // non-const.
    RangeLookaheadPager<PlaylistVideo> m_pager;
};

} // namespace tarvo
