/*
 * Runs two modal dialogs that put items into user playlists: one files given downloads or media
 * items into a new or an existing playlist, the other picks downloads for one known playlist. In
 * both, a static show builds the dialog, starts the first read and a change watch, and awaits the
 * outcome. Writes are coroutines that lock the dialog through m_busy, wait for the repository,
 * then check that the dialog still exists and is visible before touching it. Success stores
 * m_result and accepts; failure unlocks the dialog and shows a message in it. Store changes flow
 * back in through fresh reads that redraw the lists.
 */
#include "features/downloads/presentation/widgets/add_to_playlist_dialog.h"

#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/turning_ring.h"
#include "features/downloads/presentation/widgets/accessible_tap_target.h"
#include "features/downloads/presentation/widgets/widget_texts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

using widget_texts::l10n;
using widget_texts::plainLabel;
using widget_texts::wrappedPlainLabel;

namespace {

// A null failure falls back to the general error text, so callers may pass exceptionOrNull()
// straight through.
QString failureText(const Exception* failure)
{
    return failure ? readableMessage(*failure) : l10n(QStringLiteral("common.error"));
}

// What the list area says instead of rows: an icon in a square tinted with the message's colour,
// beside one paragraph of text in that colour. The text label carries `key` as its name.
QWidget* playlistDialogMessage(const QString& key, const QString& icon, const QString& text, QRgb colour, QWidget* parent)
{
    auto* message = new QWidget(parent);
    auto* row = new QHBoxLayout(message);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    auto* tile = new QLabel(message);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    QColor tint = QColor::fromRgba(colour);
    // An alpha of 36 out of 255 is about 14 percent, so the tile is a faint wash of the same
    // colour its icon is drawn in.
    tint.setAlpha(36);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
    tile->setPixmap(AppIcon::icon(icon, QColor::fromRgba(colour), 22).pixmap(22, 22));
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* label = wrappedPlainLabel(text, message);
    label->setObjectName(key);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(colour)));
    followLayoutDirection(label);
    row->addWidget(label, 1);
    return message;
}

} // namespace

// ---- add to playlist

AddToPlaylistDialog::AddToPlaylistDialog(QList<qint64> downloadIds, QStringList mediaItemIds, AddToPlaylistServices services,
                                         QWidget* parent)
    : QDialog(parent), m_downloadIds(std::move(downloadIds)), m_mediaItemIds(std::move(mediaItemIds)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("add-to-playlist"));
    setModal(true);
    setMaximumWidth(500);
    // The height is capped only when there is a parent window to measure: one 1000 pixels high
    // allows 860. The size is read once, here, so resizing the window later does not move the cap.
    if (parent)
        setMaximumHeight(int(parent->window()->height() * 0.86));
    // Both kinds of id count towards the title: two downloads and three media items give 5.
    const QString title = l10n(QStringLiteral("playlist.addDialog.title"),
                               {{QStringLiteral("count"), QString::number(m_downloadIds.size() + m_mediaItemIds.size())}});
    setWindowTitle(title);
    // The whole content scrolls where the window is too low for it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QScrollArea(this);
    page->setObjectName(QStringLiteral("add-to-playlist-content"));
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(page);
    auto* content = new QWidget(page);
    auto* column = new QVBoxLayout(content);
    // The content already has its layout at this point, which QScrollArea asks for: a layout added
    // after setWidget would leave the content invisible.
    page->setWidget(content);
    auto* header = new QHBoxLayout;
    auto* headerIcon = new QLabel(this);
    headerIcon->setObjectName(QStringLiteral("add-to-playlist-icon"));
    headerIcon->setPixmap(AppIcon::icon(QStringLiteral("playlist_add"), palette().color(QPalette::WindowText), 22).pixmap(22, 22));
    header->addWidget(headerIcon);
    auto* heading = plainLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    header->addWidget(heading, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("add-to-playlist-close"));
    m_close->setIcon(AppIcon::icon(QStringLiteral("close"), palette().color(QPalette::WindowText), 20));
    m_close->setIconSize(QSize(20, 20));
    m_close->setAutoRaise(true);
    m_close->setToolTip(l10n(QStringLiteral("common.cancel")));
    m_close->setAccessibleName(l10n(QStringLiteral("common.cancel")));
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("add-to-playlist-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(260);
    auto* host = new QWidget;
    m_list = new QVBoxLayout(host);
    m_list->setContentsMargins(0, 0, 0, 0);
    // The host was made without a parent because the scroll area takes ownership of it here.
    scroll->setWidget(host);
    column->addWidget(scroll);
    // A small turning ring while the playlists are read; its name tells a screen reader why.
    m_listContent = new QWidget(host);
    m_listContent->setObjectName(QStringLiteral("add-to-playlist-loading"));
    m_listContent->setAccessibleName(l10n(QStringLiteral("common.loading")));
    auto* loading = new QHBoxLayout(m_listContent);
    loading->setContentsMargins(0, 12, 0, 12);
    auto* ring = new TurningRing(2, 2, m_listContent);
    ring->setFixedSize(20, 20);
    loading->addStretch(1);
    loading->addWidget(ring);
    loading->addStretch(1);
    // The ring is merely the first occupant of m_listContent. showPlaylists replaces it with rows
    // or a message, and replaces those in the same way on later reads.
    m_list->addWidget(m_listContent);

    column->addWidget(plainLabel(l10n(QStringLiteral("playlist.addDialog.createNew")), this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("add-to-playlist-name"));
    m_name->setPlaceholderText(l10n(QStringLiteral("playlist.addDialog.nameHint")));
    m_name->addAction(AppIcon::icon(QStringLiteral("edit"), palette().color(QPalette::PlaceholderText), 18),
                      QLineEdit::LeadingPosition);
    // Editing the name clears the last error, so a complaint about an empty name goes away with
    // the first character typed.
    connect(m_name, &QLineEdit::textChanged, this, [this] { setError(std::nullopt); });
    // Enter in the field and the create button start the same coroutine; the m_busy check in
    // createNew keeps a second start from writing twice. The callback is empty because createNew
    // reports its own outcome.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        QCoro::Task<> create = createNew();
        QCoro::connect(std::move(create), this, [] {});
    });
    column->addWidget(m_name);
    m_error = wrappedPlainLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("add-to-playlist-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().roles.danger)));
    m_error->hide();
    column->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("add-to-playlist-cancel"));
    // QDialog lets Enter press an auto-default button. The name field handles Enter itself, and
    // without this the same key press could also trigger Cancel and close the dialog.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_create = new QPushButton(l10n(QStringLiteral("playlist.addDialog.createButton")), this);
    m_create->setObjectName(QStringLiteral("add-to-playlist-create"));
    m_create->setIcon(AppIcon::icon(QStringLiteral("add"), palette().color(QPalette::ButtonText), 18));
    m_create->setIconSize(QSize(18, 18));
    // Stands where the icon is while the playlist is made.
    m_createRing = new TurningRing(2, 2, m_create);
    // The ring is a child of the button but sits in no layout, so setBusy has to place it by hand
    // each time it is shown.
    m_createRing->setFixedSize(16, 16);
    m_createRing->hide();
    m_create->setAutoDefault(false);
    connect(m_create, &QPushButton::clicked, this, [this] {
        QCoro::Task<> create = createNew();
        QCoro::connect(std::move(create), this, [] {});
    });
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    m_name->setFocus(Qt::OtherFocusReason);
}

// isVisibleTo ignores whether the dialog itself is on screen, so the error can be read before the
// dialog is opened as well.
QString AddToPlaylistDialog::errorText() const { return m_error->isVisibleTo(this) ? m_error->text() : QString(); }

// No value hides the label and empties it; a value shows it.
void AddToPlaylistDialog::setError(const std::optional<QString>& error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

// Locks or unlocks everything the user could start or close the dialog with. It may be called
// again with the same value: showPlaylists does so to bring newly built rows into line.
void AddToPlaylistDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_close->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_name->setEnabled(!busy);
    m_create->setEnabled(!busy);
    if (busy) {
        // The icon's place is kept empty and the ring drawn over it: the label does not move.
        QPixmap blank(m_create->iconSize() * m_create->devicePixelRatioF());
        // The pixmap is sized in device pixels and then marked with the ratio. At a ratio of 2 an
        // 18 pixel icon needs 36 by 36 real pixels and still takes up 18 in the layout.
        blank.setDevicePixelRatio(m_create->devicePixelRatioF());
        blank.fill(Qt::transparent);
        m_create->setIcon(QIcon(blank));
        const int iconWidth = m_create->iconSize().width();
        // Icon, a gap of 4 and the text are taken as one centred block. With an 18 pixel icon, 62
        // pixels of text and a button 120 wide, the block is 84 and starts at 18; the 16 pixel
        // ring is centred in the icon's place, which gives x = 19.
        const int content = iconWidth + 4 + m_create->fontMetrics().horizontalAdvance(m_create->text());
        int x = (m_create->width() - content) / 2 + (iconWidth - m_createRing->width()) / 2;
        // In a right-to-left layout the icon is on the other side, so the position is mirrored:
        // 120 - 19 - 16 = 85 for the same button.
        if (m_create->layoutDirection() == Qt::RightToLeft)
            x = m_create->width() - x - m_createRing->width();
        m_createRing->move(x, (m_create->height() - m_createRing->height()) / 2);
        m_createRing->show();
        m_createRing->raise();
    } else {
        m_createRing->hide();
        m_create->setIcon(AppIcon::icon(QStringLiteral("add"), palette().color(QPalette::ButtonText), 18));
    }
    // Rows are found by type among the dialog's children, so this reaches whichever rows are in
    // the list now, and none that showPlaylists has already detached.
    for (auto* row : findChildren<AccessibleTapTarget*>()) {
        row->setEnabled(!busy);
        // A fresh effect is installed on each call; setGraphicsEffect deletes the one the row had
        // before.
        auto* dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(busy ? 0.4 : 1.0);
        row->setGraphicsEffect(dim);
    }
}

// Reads the playlists and hands the outcome, good or bad, to showPlaylists. It runs once when the
// dialog is shown and again for each change the watch reports.
QCoro::Task<> AddToPlaylistDialog::loadPlaylists()
{
    // The dialog can be destroyed while the read is pending. The guarded pointer tells whether it
    // still exists, and the local shared pointer keeps the repository alive until the read is
    // done.
    QPointer<AddToPlaylistDialog> self(this);
    std::shared_ptr<UserCollectionRepository> repository = m_services.repository;
    QCoro::Task<Result<QList<UserPlaylistSummary>>> read = repository->getUserPlaylists();
    const Result<QList<UserPlaylistSummary>> playlists = co_await read;
    if (self)
        showPlaylists(playlists);
}

// Rebuilds the whole list area from one read: a message for a failure, another for no playlists,
// otherwise one clickable row per playlist with dividers between them.
void AddToPlaylistDialog::showPlaylists(const Result<QList<UserPlaylistSummary>>& playlists)
{
    // The host must be taken before the old content is detached, since parentWidget() gives null
    // after that.
    QWidget* host = m_listContent->parentWidget();
    m_listContent->hide();
    // deleteLater leaves the widget alive until control returns to the event loop. Detaching it
    // now takes its rows out of findChildren at once, so setBusy does not work on rows that are
    // about to go.
    m_listContent->setParent(nullptr);
    m_listContent->deleteLater();
    m_listContent = new QWidget(host);
    auto* rows = new QVBoxLayout(m_listContent);
    rows->setContentsMargins(0, 0, 0, 0);
    const AppSemanticColors roles = AppTheme::installed().roles;
    // Failure is tested first because the branches after it dereference dataOrNull() without a
    // check.
    if (const Exception* failure = playlists.exceptionOrNull()) {
        rows->addWidget(playlistDialogMessage(
            QStringLiteral("add-to-playlist-load-error"), QStringLiteral("error_outline"),
            l10n(QStringLiteral("playlist.addDialog.loadError"), {{QStringLiteral("error"), readableMessage(*failure)}}), roles.danger,
            m_listContent));
    } else if (playlists.dataOrNull()->isEmpty()) {
        rows->addWidget(playlistDialogMessage(QStringLiteral("add-to-playlist-empty"), QStringLiteral("playlist_play"),
                                              l10n(QStringLiteral("playlist.addDialog.empty")), roles.accent, m_listContent));
    } else {
        bool first = true;
        for (const UserPlaylistSummary& summary : *playlists.dataOrNull()) {
            if (!first) {
                auto* divider = new QFrame(m_listContent);
                divider->setObjectName(QStringLiteral("add-to-playlist-divider"));
                divider->setFixedHeight(1);
                divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(roles.border)));
                rows->addWidget(divider);
            }
            first = false;
            auto* row = new AccessibleTapTarget(QStringLiteral("add-to-playlist-row-") + summary.playlistId, summary.title, m_listContent);
            row->setValue(QString::number(summary.count));
            auto* mark = new QLabel(row);
            mark->setPixmap(AppIcon::icon(QStringLiteral("playlist_play"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
            row->contentLayout()->addWidget(mark);
            auto* name = new ElidedLabel(summary.title, 1, row);
            name->setWordWrap(false);
            // Ignoring the width the text asks for lets a long title be elided to fit the row
            // instead of widening the list; the stretch given below hands it the space left by the
            // icon and badge.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            name->setMinimumWidth(1);
            row->contentLayout()->addWidget(name, 1);
            auto* badge = plainLabel(QString::number(summary.count), row);
            badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 0 6px;").arg(AppColors::css(roles.surface2)));
            row->contentLayout()->addWidget(badge);
            // The summary is captured by value, since the list it comes from is gone by the time a
            // row is clicked.
            connect(row, &QAbstractButton::clicked, this, [this, summary] {
                QCoro::Task<> add = addToExisting(summary);
                QCoro::connect(std::move(add), this, [] {});
            });
            rows->addWidget(row);
        }
    }
    // The rows keep their own height at the top of the list however few they are.
    rows->addStretch(1);
    m_list->addWidget(m_listContent);
    m_listContent->show();
    // Rows read again while a playlist is being made wait like the others.
    if (m_busy)
        setBusy(true);
}

// Adds the media items and turns the plain count into the result type the repository calls give,
// so settle treats both routes alike: three items added to "Mix" become a count of 3 with that
// playlist's id and title. After the wait only the coroutine's own parameters are used, so it can
// finish even if the dialog is gone.
QCoro::Task<Result<UserPlaylistWriteResult>> AddToPlaylistDialog::addMediaItems(QString playlistId, QString title)
{
    // The callback is optional, and calling an empty std::function would throw. Its absence
    // becomes an ordinary failure that the dialog can show.
    if (!m_services.addMediaItems)
        co_return Result<UserPlaylistWriteResult>::failure(AppException::validation(QStringLiteral("Media items cannot be added here")));
    QCoro::Task<Result<qint64>> add = m_services.addMediaItems(m_mediaItemIds, playlistId);
    const Result<qint64> added = co_await add;
    if (const Exception* failure = added.exceptionOrNull())
        co_return Result<UserPlaylistWriteResult>::failure(*failure);
    co_return Result<UserPlaylistWriteResult>::success(UserPlaylistWriteResult{*added.dataOrNull(), playlistId, title});
}

// Makes a playlist from the typed name and fills it. Everything up to the first co_await runs at
// once, so the name check and the lock take effect before control returns to the event loop.
QCoro::Task<> AddToPlaylistDialog::createNew()
{
    if (m_busy)
        co_return;
    // Spaces around the name are dropped: "  Mix " is stored as "Mix", and a name of spaces alone
    // is refused like an empty one.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(l10n(QStringLiteral("playlist.addDialog.nameRequired")));
        m_name->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    QPointer<AddToPlaylistDialog> self(this);
    // The lock is set before the first wait; a second Enter or click during the write then returns
    // at the m_busy check.
    setBusy(true);
    setError(std::nullopt);
    std::shared_ptr<UserCollectionRepository> repository = m_services.repository;
    Result<UserPlaylistWriteResult> written = Result<UserPlaylistWriteResult>::success();
    if (m_mediaItemIds.isEmpty()) {
        // Downloads need a single call: no playlist id together with a name asks for a new
        // playlist holding them.
        QCoro::Task<Result<UserPlaylistWriteResult>> add = repository->addToUserPlaylist(m_downloadIds, std::nullopt, name);
        written = co_await add;
    } else {
        QCoro::Task<Result<UserPlaylistWriteResult>> create = repository->createUserPlaylist(name);
        written = co_await create;
        // Media items take two steps, and the second needs the id the first returned. It is a
        // member call, so the dialog must still exist. A failed creation stays in written and is
        // what settle reports.
        if (self && written.isSuccess()) {
            const UserPlaylistWriteResult created = *written.dataOrNull();
            QCoro::Task<Result<UserPlaylistWriteResult>> add = addMediaItems(created.playlistId, created.title);
            written = co_await add;
        }
    }
    // The order of the tests matters: isVisible() may be called only once self has shown that the
    // dialog exists. A dialog closed during the write is left as it is.
    if (self && isVisible())
        settle(written);
}

// The summary is taken by value so that the coroutine owns it: a reload during the wait can delete
// the clicked row together with the copy held by its handler.
QCoro::Task<> AddToPlaylistDialog::addToExisting(UserPlaylistSummary summary)
{
    if (m_busy)
        co_return;
    QPointer<AddToPlaylistDialog> self(this);
    setBusy(true);
    std::shared_ptr<UserCollectionRepository> repository = m_services.repository;
    Result<UserPlaylistWriteResult> written = Result<UserPlaylistWriteResult>::success();
    if (m_mediaItemIds.isEmpty()) {
        QCoro::Task<Result<UserPlaylistWriteResult>> add = repository->addToUserPlaylist(m_downloadIds, summary.playlistId);
        written = co_await add;
    } else {
        QCoro::Task<Result<UserPlaylistWriteResult>> add = addMediaItems(summary.playlistId, summary.title);
        written = co_await add;
    }
    if (self && isVisible())
        settle(written);
}

// The common end of both write routes. Success closes the dialog; failure unlocks it with the
// typed name still in place, so the user can try again at once.
void AddToPlaylistDialog::settle(const Result<UserPlaylistWriteResult>& written)
{
    if (const UserPlaylistWriteResult* ok = written.dataOrNull()) {
        finish(*ok);
        return;
    }
    setBusy(false);
    setError(failureText(written.exceptionOrNull()));
}

void AddToPlaylistDialog::finish(const UserPlaylistWriteResult& written)
{
    if (m_services.playlistsChanged)
        m_services.playlistsChanged();
    // The result is stored before accept(), which emits the finished signals: whoever reads result
    // on them must find it filled.
    m_result = AddToPlaylistResult{written.addedCount, written.title};
    accept();
}

QCoro::Task<std::optional<AddToPlaylistResult>> AddToPlaylistDialog::show(QWidget* context, AddToPlaylistServices services,
                                                                          QList<qint64> downloadIds, QStringList mediaItemIds)
{
    // With nothing to add, no dialog is opened and the caller gets nothing back.
    if (downloadIds.isEmpty() && mediaItemIds.isEmpty())
        co_return std::nullopt;
    QPointer<AddToPlaylistDialog> dialog =
        new AddToPlaylistDialog(std::move(downloadIds), std::move(mediaItemIds), std::move(services), context ? context->window() : nullptr);
    // The read starts before the dialog opens, and the ring stays in the list until it answers.
    QCoro::Task<> load = dialog->loadPlaylists();
    QCoro::connect(std::move(load), dialog.data(), [] {});
    // Playlists made, renamed or filled elsewhere show here as soon as the store changes.
    if (std::unique_ptr<UserPlaylistChangesWatch> watch = dialog->m_services.repository->watchUserPlaylistChanges()) {
        // Ownership passes from the unique pointer to the dialog, so the watch lives as long as
        // the dialog does and ends with it. A null watch is skipped, and the list then shows the
        // first read only.
        UserPlaylistChangesWatch* raw = watch.release();
        raw->setParent(dialog.data());
        QPointer<AddToPlaylistDialog> target = dialog;
        connect(raw, &UserPlaylistChangesWatch::changed, dialog.data(), [target] {
            QCoro::Task<> reload = target->loadPlaylists();
            QCoro::connect(std::move(reload), target.data(), [] {});
        });
        // Started after the signal is connected, so a change reported right away is not missed.
        raw->start();
    }
    QCoro::Task<std::optional<AddToPlaylistResult>> added = openAndAwaitResult(dialog.data());
    co_return co_await added;
}

// ---- add downloads to a playlist

AddDownloadsToPlaylistDialog::AddDownloadsToPlaylistDialog(QString playlistId, QString playlistName, AddToPlaylistServices services,
                                                           DownloadList downloads, QWidget* parent)
    : QDialog(parent), m_playlistId(std::move(playlistId)), m_services(std::move(services)), m_downloads(std::move(downloads))
{
    setObjectName(QStringLiteral("add-downloads-to-playlist"));
    setModal(true);
    const QString title = l10n(QStringLiteral("playlist.manage.addItemsTitle"), {{QStringLiteral("name"), playlistName}});
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    auto* heading = new ElidedLabel(title, 2, this);
    heading->setObjectName(QStringLiteral("add-downloads-title"));
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    heading->setMinimumWidth(1);
    column->addWidget(heading);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("add-downloads-search"));
    m_search->setPlaceholderText(l10n(QStringLiteral("playlist.manage.addItemsSearchHint")));
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18),
                        QLineEdit::LeadingPosition);
    // The text is kept as typed; candidates() trims it and lowers its case when it filters.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        rebuild();
    });
    column->addWidget(m_search);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedSize(460, 420);
    auto* host = new QWidget;
    m_rows = new QVBoxLayout(host);
    m_rows->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(host);
    column->addWidget(scroll);
    m_errorLabel = plainLabel(QString(), this);
    m_errorLabel->setObjectName(QStringLiteral("add-downloads-error"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().roles.danger)));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("add-downloads-cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("add-downloads-confirm"));
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        QCoro::Task<> run = confirm();
        QCoro::connect(std::move(run), this, [] {});
    });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // This has to follow the creation of the widgets above: rebuild writes to the row layout, the
    // error label and both buttons.
    rebuild();
    m_search->setFocus(Qt::OtherFocusReason);
}

namespace {

// What a row shows or the search reads of a download: a list that changes only elsewhere (the
// progress of a running download) leaves the rows, and a box being ticked, as they are.
bool sameShownDownloads(const DownloadList& a, const DownloadList& b)
{
    // Equal sizes are settled first so that the loop can index both lists. Rows are compared by
    // position, which makes a changed order count as a change too.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].title != b[i].title || a[i].filename != b[i].filename
            || a[i].uploader != b[i].uploader)
            return false;
    return true;
}

} // namespace

void AddDownloadsToPlaylistDialog::setDownloads(const DownloadList& downloads)
{
    // Compared before the old list is overwritten. The new list is stored in either case, so the
    // data stays current even when the rows are left alone.
    const bool same = sameShownDownloads(m_downloads, downloads);
    m_downloads = downloads;
    if (!same)
        rebuild();
}

void AddDownloadsToPlaylistDialog::setMemberships(const QList<UserPlaylistMembership>& memberships)
{
    // Only members of this dialog's playlist are compared, as sets. A change in another playlist,
    // or the same members in another order, does not rebuild the rows.
    const auto membersOf = [this](const QList<UserPlaylistMembership>& list) {
        QSet<qint64> members;
        for (const UserPlaylistMembership& m : list)
            if (m.playlistId == m_playlistId)
                members.insert(m.downloadId);
        return members;
    };
    const bool same = membersOf(m_memberships) == membersOf(memberships);
    m_memberships = memberships;
    if (!same)
        rebuild();
}

// Gives the downloads that are not yet in the playlist and match the search, in the order of
// m_downloads. An empty search matches all of them; otherwise title, file name or uploader must
// contain the text regardless of case, so " Jazz " finds "jazz.mp4".
QList<DownloadEntity> AddDownloadsToPlaylistDialog::candidates() const
{
    QSet<qint64> members;
    for (const UserPlaylistMembership& m : std::as_const(m_memberships))
        if (m.playlistId == m_playlistId)
            members.insert(m.downloadId);
    const QString key = m_query.trimmed().toLower();
    QList<DownloadEntity> result;
    for (const DownloadEntity& d : std::as_const(m_downloads)) {
        if (members.contains(d.id))
            continue;
        // A download without a title is searched by its file name without the extension, the same
        // text its row shows.
        const QString title = d.title ? d.title->toLower() : d.filenameWithoutExtension().toLower();
        if (key.isEmpty() || title.contains(key) || d.filename.toLower().contains(key) ||
            (d.uploader && d.uploader->toLower().contains(key)))
            result << d;
    }
    return result;
}

// Records a tick and redraws. While a write is running it does nothing, so a toggle that was still
// queued cannot change the selection being added.
void AddDownloadsToPlaylistDialog::setSelected(qint64 downloadId, bool selected)
{
    if (m_busy)
        return;
    // Removing the id first keeps it in the list at most once: ticking 5 twice leaves a single 5.
    // The ids stay in the order they were last ticked.
    m_selection.removeAll(downloadId);
    if (selected)
        m_selection << downloadId;
    rebuild();
}

// Draws rows, error and buttons anew from the current state. Whatever changes the query,
// selection, m_busy or m_error calls this afterwards; nothing is read back from the old widgets.
void AddDownloadsToPlaylistDialog::rebuild()
{
    if (m_rowsContent) {
        // Hidden before it loses its parent, because a widget without a parent is a window of its
        // own. Deletion waits for the event loop, so the old rows are not destroyed in the middle
        // of this call.
        m_rowsContent->hide();
        m_rowsContent->setParent(nullptr);
        m_rowsContent->deleteLater();
    }
    m_rowsContent = new QWidget;
    auto* rows = new QVBoxLayout(m_rowsContent);
    rows->setContentsMargins(0, 0, 0, 0);
    const QList<DownloadEntity> shown = candidates();
    if (shown.isEmpty()) {
        // Two different situations leave the list empty: with a blank search there is nothing left
        // to add, otherwise nothing matches the text.
        auto* empty = plainLabel(l10n(m_query.trimmed().isEmpty() ? QStringLiteral("playlist.manage.addItemsEmpty")
                                                                  : QStringLiteral("playlist.manage.addItemsNoMatch")),
                                 m_rowsContent);
        empty->setObjectName(QStringLiteral("add-downloads-empty"));
        empty->setAlignment(Qt::AlignCenter);
        rows->addWidget(empty);
    }
    for (const DownloadEntity& d : shown) {
        auto* row = new QWidget(m_rowsContent);
        auto* line = new QHBoxLayout(row);
        auto* box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("add-downloads-check-%1").arg(d.id));
        // The state is set before toggled is connected. The other way round, each ticked box would
        // report itself while being built and cause another rebuild, without end. Selection goes
        // by id, so a tick survives rows being filtered out and shown again.
        box->setChecked(m_selection.contains(d.id));
        box->setEnabled(!m_busy);
        const QString title = d.title.value_or(d.filenameWithoutExtension());
        box->setAccessibleName(title);
        const qint64 id = d.id;
        // The change is queued because setSelected rebuilds the list and so removes the very box
        // that is sending the signal; this lets the box finish handling its click first. Only the
        // id is captured, as the download belongs to a list local to rebuild.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { QMetaObject::invokeMethod(this, [this, id, on] { setSelected(id, on); }, Qt::QueuedConnection); });
        line->addWidget(box);
        auto* texts = new QVBoxLayout;
        auto* name = new ElidedLabel(title, 1, row);
        name->setObjectName(QStringLiteral("add-downloads-title-%1").arg(d.id));
        name->setWordWrap(false);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setMinimumWidth(1);
        texts->addWidget(name);
        auto* file = new ElidedLabel(d.filename, 1, row);
        file->setObjectName(QStringLiteral("add-downloads-file-%1").arg(d.id));
        file->setWordWrap(false);
        file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        file->setMinimumWidth(1);
        file->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().roles.textMuted)));
        texts->addWidget(file);
        line->addLayout(texts, 1);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    m_rows->addWidget(m_rowsContent);
    m_rowsContent->show();
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_cancel->setEnabled(!m_busy);
    // The count covers the whole selection, including ticked downloads that the search is hiding.
    m_confirm->setText(l10n(QStringLiteral("playlist.manage.addItemsConfirm"), {{QStringLiteral("count"), QString::number(m_selection.size())}}));
    // The same condition guards confirm(), which returns at once when busy or when nothing is
    // selected.
    m_confirm->setEnabled(!m_busy && !m_selection.isEmpty());
}

// Writes the selected downloads to the playlist. The state is changed first and rebuild then shows
// it, so boxes and buttons are disabled before the wait begins.
QCoro::Task<> AddDownloadsToPlaylistDialog::confirm()
{
    if (m_busy || m_selection.isEmpty())
        co_return;
    QPointer<AddDownloadsToPlaylistDialog> self(this);
    m_busy = true;
    m_error.reset();
    rebuild();
    std::shared_ptr<UserCollectionRepository> repository = m_services.repository;
    QCoro::Task<Result<UserPlaylistWriteResult>> add = repository->addToUserPlaylist(m_selection, m_playlistId);
    const Result<UserPlaylistWriteResult> written = co_await add;
    // If the dialog was destroyed or closed during the write, no member may be touched or there is
    // nobody to tell, so the coroutine ends here.
    if (!self || !isVisible())
        co_return;
    if (const UserPlaylistWriteResult* ok = written.dataOrNull()) {
        if (m_services.playlistsChanged)
            m_services.playlistsChanged();
        m_result = ok->addedCount;
        accept();
        co_return;
    }
    // The selection is left as it was, so after a failure the same downloads are still ticked for
    // another try.
    m_busy = false;
    m_error = failureText(written.exceptionOrNull());
    rebuild();
}

QCoro::Task<std::optional<qint64>> AddDownloadsToPlaylistDialog::show(QWidget* context, AddToPlaylistServices services,
                                                                      QString playlistId, QString playlistName,
                                                                      DownloadList downloads)
{
    // The services are copied into the dialog, not moved, because the repository and
    // followDownloads are still used from them below.
    QPointer<AddDownloadsToPlaylistDialog> dialog = new AddDownloadsToPlaylistDialog(
        std::move(playlistId), std::move(playlistName), services, std::move(downloads), context ? context->window() : nullptr);
    std::shared_ptr<UserCollectionRepository> repository = services.repository;
    QPointer<AddDownloadsToPlaylistDialog> target = dialog;
    // Used for the first read and again as the handler of the change signal, so it captures by
    // value and does not depend on this coroutine's locals.
    const auto readMemberships = [repository, target] {
        QCoro::Task<Result<QList<UserPlaylistMembership>>> read = repository->getUserPlaylistMemberships();
        QCoro::connect(std::move(read), target.data(), [target](const Result<QList<UserPlaylistMembership>>& memberships) {
            // A failed read hides nothing.
            if (target && memberships.isSuccess())
                target->setMemberships(*memberships.dataOrNull());
        });
    };
    // Until this answers, the dialog lists downloads that are already in the playlist too;
    // setMemberships then takes them out.
    readMemberships();
    // Following is optional. Without it the dialog keeps the downloads it was given at the start.
    if (services.followDownloads)
        services.followDownloads(dialog.data(), [target](const DownloadList& downloads) {
            if (target)
                target->setDownloads(downloads);
        });
    // Downloads added to the playlist elsewhere leave the list as soon as the memberships change.
    if (std::unique_ptr<UserPlaylistChangesWatch> watch = repository->watchUserPlaylistChanges()) {
        UserPlaylistChangesWatch* raw = watch.release();
        raw->setParent(dialog.data());
        connect(raw, &UserPlaylistChangesWatch::changed, dialog.data(), readMemberships);
        // As in the other dialog, the watch starts only once its signal is connected.
        raw->start();
    }
    QCoro::Task<std::optional<qint64>> added = openAndAwaitResult(dialog.data());
    co_return co_await added;
}

} // namespace tarvo
