/*
 * Shows the saved bookmarks in a sheet with search, removal, export and import. The bookmark
 * service owns the data; the panel keeps no list of its own and reads the service afresh in one
 * rebuild step, which runs at construction, on each search edit, after a removal and after an
 * import that added something. Files are chosen through replaceable picker functions, where no
 * path means the user cancelled and the action ends silently. Read and write failures are reported
 * in a snack bar.
 */
#include "features/browser/presentation/widgets/browser_bookmarks_panel.h"

#include "core/config/brand_config.h"
#include "core/l10n/l10n.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/domain/browser_bookmark_service.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QScrollArea>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

// Builds the picker from Qt's modal file dialogs. They return an empty string on cancel, which
// becomes an empty optional here so that callers need just one test. For the extension "html" the
// save filter is "*.html".
BookmarkFilePicker BookmarkFilePicker::dialogs()
{
    BookmarkFilePicker picker;
    picker.saveFile = [](QWidget* parent, QString title, QString suggestedName, QString extension) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(parent, title, suggestedName, QStringLiteral("*.") + extension);
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    picker.openFile = [](QWidget* parent, QString title) -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(parent, title, QString(), QStringLiteral("*.html *.json"));
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    return picker;
}

// The service is held by reference and must outlive the panel, because later clicks, exports and
// imports still use it.
BrowserBookmarksPanel::BrowserBookmarksPanel(BrowserBookmarkService& bookmarks, Navigate onNavigate, BookmarkFilePicker files,
                                             QWidget* parent)
    : BrowserSheet(parent), m_bookmarks(bookmarks), m_onNavigate(std::move(onNavigate)), m_files(std::move(files))
{
    setObjectName(QStringLiteral("browser_bookmarks_panel"));
    addHeaderTitle(QStringLiteral("bookmark"), l10n(QStringLiteral("browser.bookmarks")));
    m_count = addCountBadge();
    auto* more = new QToolButton(this);
    more->setObjectName(QStringLiteral("browser_bookmarks_more"));
    more->setAutoRaise(true);
    more->setIcon(AppIcon::icon(QStringLiteral("more_vert"), palette().color(QPalette::WindowText), 20));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setToolTip(l10n(QStringLiteral("common.more")));
    more->setAccessibleName(more->toolTip());
    auto* menu = new QMenu(more);
    menu->addAction(l10n(QStringLiteral("browser.bookmarksExportHtml")), this, &BrowserBookmarksPanel::exportHtml);
    menu->addAction(l10n(QStringLiteral("browser.bookmarksExportJson")), this, &BrowserBookmarksPanel::exportJson);
    menu->addSeparator();
    menu->addAction(l10n(QStringLiteral("browser.bookmarkImport")), this, &BrowserBookmarksPanel::importFile);
    more->setMenu(menu);
    headerRow()->addWidget(more);
    m_search = addSearchField(l10n(QStringLiteral("browser.bookmarksSearchHint")));
    connect(m_search, &QLineEdit::textChanged, this, &BrowserBookmarksPanel::rebuild);
    addScrollingList();
    // Must stay last: it uses the count badge, the search field and the scrolling list, which the
    // lines above create.
    rebuild();
}

BrowserBookmarksPanel* BrowserBookmarksPanel::showOver(QWidget* parent, BrowserBookmarkService& bookmarks, Navigate onNavigate,
                                                   BookmarkFilePicker files)
{
    auto* panel = new BrowserBookmarksPanel(bookmarks, std::move(onNavigate), std::move(files), parent);
    panel->placeInWindow();
    panel->open();
    return panel;
}

void BrowserBookmarksPanel::rebuild()
{
    clearRows();
    const QList<BrowserBookmark> all = m_bookmarks.bookmarks();
    // Counts all bookmarks, not the matches: with 12 saved and 2 matching the search, the badge
    // still says 12. It is hidden at zero.
    m_count->setText(QString::number(all.size()));
    m_count->setVisible(!all.isEmpty());
    // Not trimmed: the text as typed, in any case.
    const QString query = m_search->text().toLower();
    int shown = 0;
    for (const BrowserBookmark& bookmark : all) {
        // Both sides are lowercased, and a match in either the title or the address is enough:
        // "news" finds the title "Morning News". An empty query lets each bookmark through.
        if (!query.isEmpty() && !bookmark.title.toLower().contains(query) && !bookmark.url.toLower().contains(query))
            continue;
        auto* row = new BrowserListRow(bookmark.url, bookmark.title, QString(), QStringLiteral("bookmark"),
                                       l10n(QStringLiteral("browser.removeBookmark")), listWidget());
        row->setObjectName(QStringLiteral("bookmark_") + bookmark.id);
        row->enableSwipeToRemove(QColor(0xD3, 0x2F, 0x2F), Qt::white);
        // Copied for the handlers, because the list they come from is local to this call. Removal
        // goes by id and not by position, so it stays right after the list has changed.
        const QString url = bookmark.url;
        const QString id = bookmark.id;
        // The address is handed over first and the sheet closes afterwards, also when no
        // navigation callback was given.
        connect(row, &BrowserListRow::activated, this, [this, url] {
            if (m_onNavigate)
                m_onNavigate(url);
            close();
        });
        connect(row, &BrowserListRow::removeRequested, this, [this, id] {
            m_bookmarks.remove(id);
            rebuild();
        });
        rows()->addWidget(row);
        ++shown;
    }
    // Tells apart having no bookmarks at all from having some that the search filtered out, so the
    // hint fits the case.
    if (shown == 0) {
        rows()->addWidget(all.isEmpty() ? makeEmptyState(QStringLiteral("bookmark_border"), l10n(QStringLiteral("browser.noBookmarks")),
                                                         l10n(QStringLiteral("browser.noBookmarksHint")), listWidget())
                                        : makeEmptyState(QStringLiteral("search_off_rounded"), l10n(QStringLiteral("browser.noMatchingBookmarks")),
                                                         l10n(QStringLiteral("browser.noMatchingBookmarksHint")), listWidget()));
    }
    // The stretch takes up the spare height below, which keeps a few rows packed at the top
    // instead of spread over the sheet.
    rows()->addStretch(1);
}

void BrowserBookmarksPanel::exportText(const QString& text, const QString& extension)
{
    // A picker without a save function makes export a no-op with no message.
    if (!m_files.saveFile)
        return;
    const QString suggested = BrandConfig::current().brandWord() + QStringLiteral("_bookmarks.") + extension;
    const std::optional<QString> path = m_files.saveFile(this, l10n(QStringLiteral("browser.bookmarkExport")), suggested, extension);
    if (!path)
        return;
    // QSaveFile writes to a temporary file and replaces the target at commit(). If opening,
    // writing or committing fails, a file already at that path keeps its old content. The chain
    // stops at the first failure, so errorString() describes that step.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        AppSnackBar::error(this, l10n(QStringLiteral("browser.bookmarkExportFailed"),
                                      {{QStringLiteral("error"), file.errorString()}}));
        return;
    }
    AppSnackBar::success(this, l10n(QStringLiteral("browser.bookmarkExportSuccess")));
}

void BrowserBookmarksPanel::exportHtml() { exportText(m_bookmarks.exportToNetscapeHtml(), QStringLiteral("html")); }

void BrowserBookmarksPanel::exportJson() { exportText(m_bookmarks.exportToJson(), QStringLiteral("json")); }

void BrowserBookmarksPanel::importFile()
{
    if (!m_files.openFile)
        return;
    const std::optional<QString> path = m_files.openFile(this, l10n(QStringLiteral("browser.bookmarkImport")));
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        AppSnackBar::error(this, l10n(QStringLiteral("browser.bookmarkImportError")));
        return;
    }
    const QByteArray bytes = file.readAll();
    // The decoder is used instead of QString::fromUtf8(), which would silently put replacement
    // characters in place of bad bytes. Here a file with invalid UTF-8 is refused before anything
    // is imported.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // Has meaning just after the decoded data was converted to a QString, since decode() does its
    // work during that conversion. Keep the test below it.
    if (utf8.hasError()) {
        AppSnackBar::error(this, l10n(QStringLiteral("browser.bookmarkImportError")));
        return;
    }
    // The format is chosen by the file name, not the content, and in any case of letters:
    // "Backup.JSON" is read as JSON. Each other name, with or without an extension, is read as
    // Netscape HTML.
    const int added = path->toLower().endsWith(QStringLiteral(".json")) ? m_bookmarks.importFromJson(text)
                                                                         : m_bookmarks.importFromNetscapeHtml(text);
    // The list is built again just when something was added, and the current search text still
    // applies, so imported bookmarks that do not match it raise the count without showing as rows.
    if (added > 0) {
        AppSnackBar::success(this, l10nArgs(QStringLiteral("browser.bookmarkImportSuccess"), {QString::number(added)}));
        rebuild();
    } else {
        AppSnackBar::info(this, l10n(QStringLiteral("browser.bookmarkImportNone")));
    }
}

} // namespace tarvo
