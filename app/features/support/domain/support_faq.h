#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tarvo {

enum class FaqCategory {
    gettingStarted,
    downloadProblems,
    qualityFormats,
    subtitles,
    playlists,
    browser,
    files,
    studio,
    network,
    appPrivacy,
};
inline constexpr std::array<FaqCategory, 10> kFaqCategories{
    FaqCategory::gettingStarted, FaqCategory::downloadProblems, FaqCategory::qualityFormats, FaqCategory::subtitles,
    FaqCategory::playlists,      FaqCategory::browser,          FaqCategory::files,          FaqCategory::studio,
    FaqCategory::network,        FaqCategory::appPrivacy};

QString faqCategoryName(FaqCategory category);

struct FaqEntry {
    QString id;
    FaqCategory category = FaqCategory::gettingStarted;

    // The translated texts with the brand's name in place of "{app}".
    QString question() const;
    QString answer() const;
    // The question, a space and the answer, lower-cased: what a search looks in.
    QString haystack() const;
};

// The 60 questions, category by category in declaration order.
const QList<FaqEntry>& supportFaqEntries();
QString faqAllLabel();
QString faqCategoryLabel(FaqCategory category);
int faqCategoryCount(FaqCategory category);

// The entries a query and a category choice show: a non-blank query searches every category, else
// the chosen category's entries, else all.
QList<FaqEntry> faqVisibleEntries(const QString& query, std::optional<FaqCategory> category);
bool faqIsSearching(const QString& query);

} // namespace tarvo
