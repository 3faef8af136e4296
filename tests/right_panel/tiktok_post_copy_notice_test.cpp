// A TikTok post's "copy address" when the clipboard refuses: the notice reads in the user's
// language, its reason included.

#include "core/l10n/localization.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"
#include "support/shown_english_words.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

// Drives the post view's copyUrl menu action with a callback that reports failure, then reads the
// labels of the snack bar card it leaves and compares them with the Arabic catalogue's text.
TEST(TikTokPostCopyNotice, ARefusedCopyIsToldWithoutEnglish)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    // Localization is shared by the whole process, and a failed ASSERT returns early; the guard
    // unloads Arabic on that path too.
    const auto unloaded = qScopeGuard([] { Localization::instance().unload(); });
    DownloadEntity d;
    d.id = 7;
    d.url = QStringLiteral("https://www.tiktok.com/@someone/video/7");
    d.title = QStringLiteral("Morning walk");
    d.filename = QStringLiteral("Morning walk.mp4");
    d.status = DownloadStatus::completed;
    QStringList copied;
    TikTokPostDetailView::Callbacks callbacks;
    callbacks.copyUrl = [&](QString url) -> QCoro::Task<bool> {
        copied << url;
        co_return false;
    };
    TikTokPostDetailView view(QStringLiteral("post7"), QStringLiteral("Morning walk"), {d}, callbacks);
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    view.runMenuAction(QStringLiteral("copyUrl"));
    ASSERT_EQ(copied, QStringList{d.url});
    QWidget* card = AppSnackBar::currentCard(&view);
    ASSERT_NE(card, nullptr);
    QString shown;
    // Labels are joined without a separator, so extra text on the card breaks the comparison
    // below.
    for (QLabel* label : card->findChildren<QLabel*>())
        shown += label->text();
    EXPECT_EQ(shown, l10n(QStringLiteral("downloads.failedToCopyUrl"),
                          {{QStringLiteral("error"), l10n(QStringLiteral("trdmUi.dynamic.clipboardUnavailable"))}}));
    // Equality alone would pass if both lookups gave the same English wording; this check catches
    // that.
    EXPECT_EQ(englishWordsIn(shown), QStringList());
}
