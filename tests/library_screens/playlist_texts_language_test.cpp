// The playlist workspace, the organisation dialog and the library's refusals as a reader of another
// language meets them: a switch of language while they are shown leaves no English behind, and a
// refusal reads in the language shown, naming the brand by its display name.
#include <gtest/gtest.h>

#include "library/library_test_support.h"

#include "core/config/brand_config.h"
#include "core/database/queries/user_playlist_queries.h"
#include "core/l10n/localization.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/library/presentation/library_refusal_text.h"
#include "features/library/presentation/playlist_workspace/playlist_library_workspace.h"
#include "features/library/presentation/playlist_organization_dialog.h"

#include "support/fake_clock.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace tarvo;
using tarvo::test::awaitFuture;
using tarvo::test::awaitTask;
using tarvo::test::FakeClock;
using tarvo::test::LibraryTest;

namespace {

// The English texts of the given sections as the shipped English file writes them, each a pattern
// in which a placeholder stands for any words.
QList<QRegularExpression> englishTexts(const QStringList& sections)
{
    QFile file(Localization::translationPath(QStringLiteral("en")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject english = QJsonDocument::fromJson(file.readAll()).object();
    static const QRegularExpression placeholder(QStringLiteral(R"(\{\w*\})"));
    QList<QRegularExpression> patterns;
    auto add = [&](const QString& text) {
        QStringList parts;
        for (const QString& part : text.split(placeholder))
            parts << QRegularExpression::escape(part);
        patterns << QRegularExpression(QStringLiteral("^") + parts.join(QStringLiteral(".+")) + QStringLiteral("$"));
    };
    for (const QString& section : sections) {
        QJsonObject node = english;
        for (const QString& step : section.split(QLatin1Char('.')))
            node = node.value(step).toObject();
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (it->isString())
                add(it->toString());
            else
                for (const QJsonValue& form : it->toObject())
                    add(form.toString());
        }
    }
    return patterns;
}

// Every text a widget and its children carry: labels, buttons, tool tips, hints, accessible names,
// menu entries, list entries, column titles; shown or not.
QStringList textsUnder(QWidget* root)
{
    QStringList texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        texts << w->toolTip() << w->accessibleName() << w->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        if (auto* field = qobject_cast<QLineEdit*>(w))
            texts << field->placeholderText();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        if (auto* table = qobject_cast<QTableWidget*>(w))
            for (int c = 0; c < table->columnCount(); ++c)
                if (QTableWidgetItem* header = table->horizontalHeaderItem(c))
                    texts << header->text();
        for (QAction* action : w->actions())
            texts << action->text();
    }
    for (QAction* action : root->findChildren<QAction*>())
        texts << action->text();
    QStringList plain;
    // Glyphs that lead a button's words ("+  New playlist", "▶  Play all") are no words.
    static const QRegularExpression glyphs(QStringLiteral(R"(^[+▶‹⚠]\s+)"));
    for (QString text : texts) {
        text.remove(glyphs);
        if (!text.trimmed().isEmpty())
            plain << text;
    }
    return plain;
}

QStringList englishAmong(const QStringList& texts, const QList<QRegularExpression>& english)
{
    QStringList found;
    for (const QString& text : texts)
        for (const QRegularExpression& pattern : english)
            if (pattern.match(text).hasMatch()) {
                found << text;
                break;
            }
    return found;
}

class PlaylistTextsLanguageTest : public LibraryTest {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<DownloadLocalDataSource> local = std::make_shared<DownloadLocalDataSource>(*database);
    std::shared_ptr<DownloadRepositoryImpl> downloads;

    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        DownloadRepositoryDependencies deps;
        deps.localDataSource = local;
        downloads = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
        QDir().mkpath(root);
    }
    void TearDown() override
    {
        BrandConfig::setCurrentOverride(std::nullopt);
        Localization::instance().load(QStringLiteral("en"));
        LibraryTest::TearDown();
    }
};

} // namespace

TEST_F(PlaylistTextsLanguageTest, ASwitchToArabicLeavesNoEnglishInTheWorkspaceOrTheOrganisationDialog)
{
    const QList<QRegularExpression> english =
        englishTexts({QStringLiteral("playlistWorkspace"), QStringLiteral("playlistOrganization"),
                      QStringLiteral("libraryErrors"), QStringLiteral("common")});
    // Two playlists: the overview shows rows and the detail of one shows its items, one ticked.
    QList<qint64> ids;
    for (int i = 0; i < 3; ++i)
        ids << completedDownload(root, QStringLiteral("trip-%1.mp4").arg(i));
    awaitFuture(db::createUserPlaylistWithDownloads(*database, ids, QStringLiteral("user_trip"), QStringLiteral("Trip")));
    awaitFuture(db::upsertUserPlaylist(*database, QStringLiteral("user_empty"), QStringLiteral("Mix")));
    PlaylistWorkspaceServices s;
    s.database = database;
    s.downloads = downloads;
    s.playlists = downloads;
    s.clock = clock;
    s.setQueue = [](QList<DownloadEntity>, int) {};
    s.openPlayer = [](DownloadEntity) -> QCoro::Task<> { co_return; };
    PlaylistLibraryWorkspace overview(s);
    overview.resize(1200, 800);
    overview.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overview.overview()->state().loading; }, 10000));
    ASSERT_EQ(overview.overview()->state().items.size(), 2);
    PlaylistLibraryWorkspace detail(s);
    detail.resize(1200, 800);
    detail.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.overview()->state().loading; }, 10000));
    for (const PlaylistOverviewItem& item : detail.overview()->state().items)
        if (item.playlistId == QLatin1String("user_trip"))
            detail.openPlaylistItem(item);
    ASSERT_TRUE(detail.detail());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.detail()->state().loading; }, 10000));
    ASSERT_EQ(detail.detail()->state().items.size(), 3);
    detail.toggleDetailSelection(detail.detail()->state().items.first());
    QTest::qWait(0);

    // The dialog with a new collection and a new playlist chosen and a refusal shown.
    PlaylistOrganizationInputs inputs;
    inputs.playlistTitle = QStringLiteral("Trip");
    inputs.alreadyDownloaded = 3;
    PlaylistOrganizationDialog dialog(inputs);
    dialog.collectionChoice()->setCurrentIndex(1);
    dialog.collectionName()->setText(QStringLiteral("   "));
    awaitTask(dialog.continueWith());
    ASSERT_EQ(dialog.errorText(), QStringLiteral("Collection name cannot be empty"));

    // In English the walk meets the English texts, so it would see any left over.
    EXPECT_GE(englishAmong(textsUnder(&overview), english).size(), 20);
    EXPECT_GE(englishAmong(textsUnder(&detail), english).size(), 20);
    EXPECT_GE(englishAmong(textsUnder(&dialog), english).size(), 10);

    Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
    QTest::qWait(0);
    for (QWidget* shown : {static_cast<QWidget*>(&overview), static_cast<QWidget*>(&detail), static_cast<QWidget*>(&dialog)}) {
        SCOPED_TRACE(shown->objectName().toStdString());
        EXPECT_EQ(englishAmong(textsUnder(shown), english), QStringList());
    }
    EXPECT_EQ(dialog.errorText(), l10n(QStringLiteral("libraryErrors.collectionNameEmpty")));
    EXPECT_EQ(dialog.duplicateSummary(), QStringLiteral("ستبقى 3 من العناصر التي سبق تنزيلها دون تغيير."));
    // The widgets keep their English keys, which tests and assistive tools find them by.
    EXPECT_NE(dialog.findChild<QComboBox*>(QStringLiteral("organization-collection-choice")), nullptr);
    EXPECT_NE(dialog.findChild<QComboBox*>(QStringLiteral("organization-playlist-choice")), nullptr);
    // A typed name survives the switch.
    EXPECT_EQ(dialog.collectionName()->text(), QStringLiteral("   "));
}

// Deleting a collection whose folder holds a stray file is refused in English (callers compare
// the words); the screens show it in the language shown, naming the brand by its display name.
TEST_F(PlaylistTextsLanguageTest, ARefusalReadsInTheLanguageShownAndNamesTheBrand)
{
    for (const auto& [brand, name] :
         {std::pair{Brand::pelkin, QStringLiteral("Pelkin")}, std::pair{Brand::corvanta, QStringLiteral("Corvanta")}}) {
        SCOPED_TRACE(name.toStdString());
        BrandConfig::setCurrentOverride(brand);
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        const LibraryCollection stray = create(QStringLiteral("Stray ") + name);
        writeFile(root + QStringLiteral("/Stray ") + name + QStringLiteral("/readme.txt"));
        const Result<void> refused = awaitTask(repository->deleteEmptyCollection(stray.id, root));
        ASSERT_TRUE(refused.isFailure());
        const Exception& error = *refused.exceptionOrNull();
        EXPECT_EQ(error.message(), QStringLiteral("Collection contains files that are not managed by ") + name);
        EXPECT_EQ(libraryFailureText(error), error.toString()) << "English reads as it was";

        ASSERT_TRUE(Localization::instance().load(QStringLiteral("de")));
        const QString german = QStringLiteral("Die Sammlung enthält Dateien, die nicht von ") + name +
                               QStringLiteral(" verwaltet werden");
        EXPECT_EQ(libraryRefusalText(error.message()), german);
        EXPECT_EQ(libraryFailureText(error), QStringLiteral("AppException.validation(message: ") + german +
                                                 QStringLiteral(", errors: null)"));
        EXPECT_EQ(libraryReadableMessage(error), german);
    }
    // A refusal without a placeholder, one with the words of the request in it, and what the
    // system said about a file, which is shown as it is.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ja")));
    EXPECT_EQ(libraryRefusalText(QStringLiteral("Collection no longer exists")),
              QStringLiteral("コレクションはもう存在しません"));
    EXPECT_EQ(libraryRefusalText(QStringLiteral("A file or folder named \"Live\" already exists in the parent folder")),
              QStringLiteral("親フォルダーに「Live」という名前のファイルまたはフォルダーが既にあります"));
    EXPECT_EQ(libraryRefusalText(QStringLiteral("Creation failed: Permission denied")),
              QStringLiteral("Creation failed: Permission denied"));
}
