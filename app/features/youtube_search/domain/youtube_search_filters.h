#pragma once

#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <QString>

#include <optional>

namespace tarvo {

enum class SearchSortBy { relevance, uploadDate, viewCount, rating };
enum class SearchDuration { any, short_, medium, long_ };
enum class SearchUploadDate { anytime, today, thisWeek, thisMonth, thisYear };

// "SearchSortBy.relevance" and the like.
QString toString(SearchSortBy value);
QString toString(SearchDuration value);
QString toString(SearchUploadDate value);
// The value's text in the current language.
QString label(SearchSortBy value);
QString label(SearchDuration value);
QString label(SearchUploadDate value);

struct YouTubeSearchFilters {
    SearchSortBy sortBy = SearchSortBy::relevance;
    SearchDuration duration = SearchDuration::any;
    SearchUploadDate uploadDate = SearchUploadDate::anytime;

    bool operator==(const YouTubeSearchFilters&) const = default;
    YouTubeSearchFilters copyWith(std::optional<SearchSortBy> sortBy = std::nullopt,
                                  std::optional<SearchDuration> duration = std::nullopt,
                                  std::optional<SearchUploadDate> uploadDate = std::nullopt) const;

    // Whether a result passes the duration and upload-date filters as of `now`.
    bool matches(const YouTubeSearchResult& result, const QDateTime& now) const;
};

// The filters of a fresh search and of the filter bar's clear action.
inline const YouTubeSearchFilters kDefaultSearchFilters{};

size_t qHash(const YouTubeSearchFilters& filters, size_t seed = 0);

} // namespace tarvo
