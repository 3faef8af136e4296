// The search sheet's TikTok and Instagram author panes and the source dialog's sign-in recovery,
// drawn in every brand, light and dark, after the language was switched to Arabic while running:
// PNGs under the build folder (screenshots/source_analysis) for a person to look at, with the
// texts they show read back in Arabic and mirrored.
#include "core/services/recent_searches_service.h"
#include "core/storage/preferences_store.h"
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/utils/url_classifier_service.h"
#include "features/instagram_search/presentation/instagram_author_search_notifier.h"
#include "features/instagram_search/presentation/instagram_author_search_view.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_dialog.h"
#include "features/tiktok_search/presentation/tiktok_author_search_notifier.h"
#include "features/tiktok_search/presentation/tiktok_author_search_view.h"
#include "features/youtube_search/presentation/explore_autocomplete_panel.h"
#include "features/youtube_search/presentation/search_filters_bar.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "features/youtube_search/presentation/youtube_search_sheet.h"
#include "source_analysis/author_search_fixture.h"
#include "source_analysis/scripted_listing_adapter.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <tuple>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Draws the search sheet, the source dialog and some of the sheet's parts in each look, checks
// their Arabic texts and direction, and saves a picture of every state. SetUp() adds a picture and
// three authors to the base fixture's local server and then switches the language, so the test
// body starts in Arabic. The helpers build dialogs over scripted adapters and stub services, which
// keeps the result independent of accounts, installed browsers and stored presets. Language, theme
// and brand are process-wide, so TearDown() puts them back.
class AuthorPanesLook : public AuthorSearchTest {
protected:
    void SetUp() override
    {
        // The base starts the server and must run first: origin() below needs its port, and the
        // base's own empty answer would otherwise overwrite the one set here.
        AuthorSearchTest::SetUp();
        // The avatars are fetched over https from the test server. source() sets up trust only for
        // its own search requests, so the pictures need it separately.
        trustTestCertificateInProcess();
        QFile picture(TestMedia::png(QSize(96, 96)));
        // A fatal failure in SetUp() makes the test framework skip the test body, while TearDown()
        // still runs.
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
        server.routeBytes(QStringLiteral("/avatar.png"), picture.readAll(), "image/png");
        const QString avatar = origin() + QStringLiteral("/avatar.png");
        // Two authors have a picture and the third has none, so rows of both kinds are drawn. The
        // same answer is given to each search until it is replaced.
        setAnswer(HttpResponse::text(
            200,
            asAnswer({asUser(QStringLiteral("harbour.walks"), {{"avatarMedium", avatar}, {"verified", true},
                                                                {"signature", "Walks by the water"}}),
                      asUser(QStringLiteral("harbour_cafe"), {{"avatarMedium", avatar}}),
                      asUser(QStringLiteral("harbourlights"), {{"nickname", "Harbour lights"}})},
                     3, true),
            "application/json"));
        // English is loaded first so that the next call is a real change of language and not the
        // initial load.
        Localization::instance().load(QStringLiteral("en"));
        // The language changes while the program runs, as the rail's menu does it.
        Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
        folder = buildDir() + QStringLiteral("/screenshots/source_analysis");
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // The reset stands here and not at the end of the test, because a failed ASSERT leaves the
        // test body early but not this step. The base is torn down last, as it was set up first.
        Localization::instance().load(QStringLiteral("en"));
        AppTheme::resetInstalled();
        setThemeBrandOverride(std::nullopt);
        BrandConfig::setCurrentOverride(std::nullopt);
        AuthorSearchTest::TearDown();
    }

    // Builds a dialog for an Instagram author whose adapter leads it to the sign-in recovery. The
    // dialog has no parent, so the caller deletes it.
    SourceSearchDownloadDialog* signedOutAuthor()
    {
        auto adapter = std::make_shared<SignedOutAuthorAdapter>();
        SourcePickerConfig config;
        config.input = QStringLiteral("https://www.instagram.com/harbour.walks/");
        config.surface = SourcePickerSurface::author;
        config.onSubmit = [](SourceBrowseDownloadSubmission) -> QCoro::Task<bool> { co_return true; };
        SourcePickerServices services;
        // The lambda holds its own reference to the adapter, which keeps it alive after this
        // function returns. Nothing is awaited inside, so the factory is ready as soon as it is
        // asked for.
        services.factory = [adapter]() -> QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> {
            co_return std::make_shared<SourceProbeCoordinatorFactory>(&UrlClassifierService::classifySource,
                                                                      QList<std::shared_ptr<SourceBrowseAdapter>>{adapter});
        };
        services.invalidateFactory = [] {};
        // A fixed list of two browsers, so the recovery looks the same whatever is installed on
        // the machine.
        services.detectedBrowsers = [] {
            return QList<std::pair<QString, QString>>{{QStringLiteral("firefox"), QStringLiteral("Firefox")},
                                                      {QStringLiteral("chromium"), QStringLiteral("Chromium")}};
        };
        services.selectBrowser = [](QString) -> QCoro::Task<> { co_return; };
        // Both browser choice and sign-in finish at once without doing anything; the test draws
        // the recovery but does not go through it.
        services.signInAndRetry = [](QWidget*, QStringList, std::function<QCoro::Task<>()>) -> QCoro::Task<> { co_return; };
        return new SourceSearchDownloadDialog(config, services);
    }
    // A listing that opens at once, with its first row picked: a TikTok author or a channel.
    SourceSearchDownloadDialog* listing(SourcePickerSurface surface, const QString& input)
    {
        auto adapter = std::make_shared<ScriptedListingAdapter>();
        // Only the author surface gives an author listing; whatever else is passed in counts as a
        // channel.
        adapter->kind = surface == SourcePickerSurface::author ? SourceKind::author : SourceKind::channel;
        SourcePickerConfig config;
        config.input = input;
        config.surface = surface;
        config.onSubmit = [](SourceBrowseDownloadSubmission) -> QCoro::Task<bool> { co_return true; };
        SourcePickerServices services;
        services.factory = [adapter]() -> QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> {
            co_return std::make_shared<SourceProbeCoordinatorFactory>(&UrlClassifierService::classifySource,
                                                                      QList<std::shared_ptr<SourceBrowseAdapter>>{adapter});
        };
        // One preset serves as the active one and as the whole list on offer, so the pictures do
        // not depend on presets saved elsewhere.
        FormatPresetExtended hd;
        hd.id = QStringLiteral("hd");
        hd.maxResolution = 1080;
        services.activePreset = hd;
        services.availablePresets = [hd] { return std::vector<FormatPresetExtended>{hd}; };
        // Answers with no preset straight away, without opening an options dialog.
        services.advancedOptions = [](QWidget*, FormatPresetExtended) -> QCoro::Task<std::optional<FormatPresetExtended>> {
            co_return std::nullopt;
        };
        // The dialog has no parent here either and belongs to the caller.
        return new SourceSearchDownloadDialog(config, services);
    }
    bool save(QWidget& widget, const QString& name)
    {
        // grab() renders the widget with its children. The result is false when the file cannot be
        // written, and callers expect true.
        return widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QString folder;
};

// Four brands in two brightnesses with eight pictures each make 64 files. Each name starts with
// the look, so no picture overwrites another.
TEST_F(AuthorPanesLook, AuthorPanesAndTheSignInRecoveryInEveryBrandLightAndDarkInArabic)
{
    // The direction comes from the language switch in SetUp(); all that follows relies on it, so
    // the test stops here if it is wrong.
    ASSERT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // Read once, after the switch to Arabic. The loops change the brand and brightness but not the
    // language, so the text holds for every look.
    const QString noAuthorsHint = l10n(QStringLiteral("youtubeSearch.searchInstagramPlaceholder"));
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        BrandConfig::setCurrentOverride(brand);
        // The brand's configuration and the theme's brand are overridden separately. Both are set
        // before the theme is installed, since the theme functions take no brand of their own.
        setThemeBrandOverride(brand);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
            const QString look = brandName(brand) + QLatin1Char('-') +
                                 (brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"));
            SCOPED_TRACE(look.toStdString());

            {
                // Nothing searched yet: the recent and the popular searches.
                QTemporaryDir preferences;
                YouTubeSearchSheet::Inputs inputs = sheetInputs([](QString) {});
                // The history is written to a new temporary folder for each look, so searches do
                // not pile up from one look to the next. The folder is declared before the sheet
                // and therefore outlives it.
                inputs.recentSearches = std::make_shared<RecentSearchesNotifier>(std::make_shared<RecentSearchesService>(
                    std::make_shared<PreferencesStore>(preferences.filePath(QStringLiteral("prefs.json")))));
                inputs.recentSearches->addSearch(QStringLiteral("harbour walks"));
                inputs.recentSearches->addSearch(QStringLiteral("lofi"));
                YouTubeSearchSheet empty(QString(), inputs);
                empty.resize(760, 720);
                // The qualified call names QDialog's own show(), whatever the sheet's class
                // declares under that name.
                empty.QDialog::show();
                QTest::qWait(20);
                EXPECT_TRUE(save(empty, look + QStringLiteral("-youtube-empty")));
            }
            auto* sheet = new YouTubeSearchSheet(QStringLiteral("harbour"), sheetInputs([](QString) {}));
            sheet->resize(760, 720);
            sheet->QDialog::show();
            // The button is found by the object name that sheetInputs() gives the pane. The click
            // has to carry the word "harbour" over, as no new search is typed before the rows are
            // awaited.
            sheet->findChild<QPushButton*>(QStringLiteral("search-platform-tiktok"))->click();
            QWidget* row = nullptr;
            // The rows come only after a round trip to the local server. The condition stores the
            // pointer while it polls, so row is set once the wait succeeds; its name ends in the
            // handle from the answer.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (row = sheet->findChild<QWidget*>(QStringLiteral("tiktok-author-harbour.walks"))) != nullptr; }));
            EXPECT_EQ(row->layoutDirection(), Qt::RightToLeft);
            // The pictures come in over TLS after the rows.
            QTest::qWait(300);
            EXPECT_TRUE(save(*sheet, look + QStringLiteral("-tiktok-authors")));

            // Number 2 is Instagram, the second entry in the platforms list that sheetInputs()
            // fills.
            sheet->setPlatform(2);
            auto* hint = sheet->findChild<QLabel*>(QStringLiteral("instagram-author-search-message"));
            ASSERT_TRUE(hint);
            // The field still holds the plain word "harbour", for which this pane shows its hint
            // and no profile.
            EXPECT_EQ(hint->text(), noAuthorsHint);
            // The hint stands inside the pane's empty state, which carries its own key.
            auto* empty = sheet->findChild<QWidget*>(QStringLiteral("instagram-author-search-empty"));
            ASSERT_TRUE(empty);
            EXPECT_TRUE(empty->isAncestorOf(hint));
            EXPECT_TRUE(save(*sheet, look + QStringLiteral("-instagram-hint")));
            sheet->searchField()->setText(QStringLiteral("@harbour.walks"));
            // Return submits the text. The author row is looked up right afterwards without
            // waiting, so the pane has to build it during the key press, under the handle without
            // its @.
            QTest::keyClick(sheet->searchField(), Qt::Key_Return);
            EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("instagram-author-harbour.walks")));
            QTest::qWait(20);
            EXPECT_TRUE(save(*sheet, look + QStringLiteral("-instagram-profile")));
            // The sheet has no parent and is deleted by hand, before the next look changes the
            // brand and theme.
            delete sheet;

            SourceSearchDownloadDialog* dialog = signedOutAuthor();
            dialog->resize(900, 640);
            dialog->show();
            // Both conditions are needed: the recovery could already be showing while the dialog
            // is still busy, and the picture should show it at rest.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isShowingAuthenticationRecovery() && !dialog->isBusy(); }));
            auto* signIn = dialog->findChild<QPushButton*>(QStringLiteral("author-auth-sign-in"));
            ASSERT_TRUE(signIn);
            // The platform's name is filled into the translated sentence, so the comparison covers
            // the placeholder as well as the language.
            EXPECT_EQ(signIn->text(), l10n(QStringLiteral("source_analysis.signInTo"), {{QStringLiteral("platform"), QStringLiteral("Instagram")}}));
            QTest::qWait(20);
            EXPECT_TRUE(save(*dialog, look + QStringLiteral("-sign-in-recovery")));
            delete dialog;

            {
                // The filters over the results, one of them chosen, and a suggestion list.
                QWidget searchParts;
                searchParts.resize(720, 420);
                auto* column = new QVBoxLayout(&searchParts);
                auto* filters = new SearchFiltersBar([](YouTubeSearchFilters) {}, &searchParts);
                // Only the duration is changed from the defaults, so one filter is drawn as chosen
                // beside others that are not.
                filters->setFilters(kDefaultSearchFilters.copyWith(std::nullopt, SearchDuration::short_));
                column->addWidget(filters);
                auto* suggested = new AutocompleteSuggestions(&searchParts);
                // The suggestions are handed over directly, so no search service is asked.
                suggested->showState({QStringLiteral("harbour walks"), QStringLiteral("harbour lights at night"),
                                      QStringLiteral("harbour seals")},
                                     false, false);
                // The stretch of 1 gives the list the height that the filter bar leaves over.
                column->addWidget(suggested, 1);
                searchParts.show();
                QTest::qWait(20);
                EXPECT_TRUE(save(searchParts, look + QStringLiteral("-filters-and-suggestions")));
            }

            // The listings: a TikTok author's outputs beside its identity, a channel's preset and tabs.
            for (const auto& [surface, input, name] :
                 {std::tuple{SourcePickerSurface::author, QStringLiteral("https://www.tiktok.com/@harbour.walks"), "-tiktok-author-dialog"},
                  std::tuple{SourcePickerSurface::channel, QStringLiteral("https://www.youtube.com/@harbour"), "-channel-dialog"}}) {
                SourceSearchDownloadDialog* shown = listing(surface, input);
                shown->resize(1040, 820);
                shown->show();
                // The snapshot is tested before it is read, since there may be none yet. Its
                // result is set only when the listing has arrived, so the picture is not taken too
                // early.
                ASSERT_TRUE(QTest::qWaitFor([&] { return shown->navigationSnapshot() && shown->navigationSnapshot()->current.result; }));
                QTest::qWait(20);
                EXPECT_TRUE(save(*shown, look + QLatin1String(name)));
                delete shown;
            }
        }
    }
}

} // namespace
