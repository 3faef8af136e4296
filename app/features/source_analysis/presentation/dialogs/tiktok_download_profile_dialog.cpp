/*
 * Builds a modal dialog that edits a draft of TikTok output options beside a summary of what one
 * post offers, and ends with the chosen options or none. Edits pass through setDraft(), which may
 * refuse them, and refresh() then redraws the controls from the draft, the post's catalogue and
 * the busy flags. The catalogue loads in a coroutine started by the constructor, while apply()
 * runs another that may save the draft before accepting. Both can outlast the dialog, so they
 * check a guarded pointer after waiting. The two functions at the end open the same dialog, once
 * for saved defaults and once for a single post.
 */
#include "features/source_analysis/presentation/dialogs/tiktok_download_profile_dialog.h"

#include "core/widgets/app_snack_bar.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

QString tiktokText(const char* key, const TrNamedArgs& named = {})
{
    return l10n(QStringLiteral("tiktokDownload.") + QLatin1String(key), named);
}

// Ties a tile to its draft flag through a member pointer, so building, counting and redrawing the
// tiles can share one table. refresh() pairs tiles with rows by index, so both must keep the same
// order.
struct TikTokOutputRow {
    const char* key;
    bool TikTokDownloadOptions::*flag;
    const char* title;
    const char* subtitle;
};

// The editor's output tiles, in their order.
constexpr TikTokOutputRow kTikTokOutputRows[] = {
    {"hd-video", &TikTokDownloadOptions::hdVideo, "hdVideo", "hdVideoDescription"},
    {"sd-video", &TikTokDownloadOptions::sdVideo, "sdVideo", "sdVideoDescription"},
    {"watermarked-video", &TikTokDownloadOptions::watermarkedVideo, "watermarkedVideo", "watermarkedVideoDescription"},
    {"mp3-audio", &TikTokDownloadOptions::mp3Audio, "mp3Audio", "originalAudio"},
    {"photos", &TikTokDownloadOptions::photos, "photos", "photosDescription"},
};

// Fills in just the field that belongs to the flag. The last branch takes whatever is left as
// photos, so a new output needs its own branch here or its tile would switch photos.
TikTokDownloadOptions::Changes tiktokFlagChange(bool TikTokDownloadOptions::*flag, bool value)
{
    TikTokDownloadOptions::Changes changes;
    if (flag == &TikTokDownloadOptions::hdVideo)
        changes.hdVideo = value;
    else if (flag == &TikTokDownloadOptions::sdVideo)
        changes.sdVideo = value;
    else if (flag == &TikTokDownloadOptions::watermarkedVideo)
        changes.watermarkedVideo = value;
    else if (flag == &TikTokDownloadOptions::mp3Audio)
        changes.mp3Audio = value;
    else
        changes.photos = value;
    return changes;
}

QString tiktokSelectorIcon(TikTokMediaSelector selector)
{
    switch (selector) {
    case TikTokMediaSelector::originalAudio:
        return QStringLiteral("music_note");
    case TikTokMediaSelector::photo:
        return QStringLiteral("photo_library_outlined");
    // The video selectors, with or without watermark, share this icon.
    default:
        return QStringLiteral("play_circle_outline");
    }
}

// The names serve twice in refresh(): as text keys and as the ending of each offered row's object
// name. They are literals, so the returned pointer stays valid.
const char* tiktokSelectorText(TikTokMediaSelector selector)
{
    switch (selector) {
    case TikTokMediaSelector::hdVideoNoWatermark:
        return "hdNoWatermark";
    case TikTokMediaSelector::sdVideoNoWatermark:
        return "sdNoWatermark";
    case TikTokMediaSelector::videoWithWatermark:
        return "videoWithWatermark";
    case TikTokMediaSelector::originalAudio:
        return "originalAudio";
    case TikTokMediaSelector::photo:
        return "photos";
    }
    return "photos";
}

QWidget* tiktokDivider(QWidget* parent, bool vertical = false)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* tiktokHeading(const QString& text, QWidget* parent)
{
    QLabel* label = wrappedBodyLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* tiktokIcon(const QString& name, const QColor& color, QWidget* parent, int size = 20)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(AppIcon::icon(name, color, size).pixmap(size, size));
    // The fixed size stops a layout from stretching the label around its picture.
    icon->setFixedSize(size, size);
    return icon;
}

// One summary row: an icon, a caption and its value, cut on one line.
QLabel* tiktokSummaryRow(QVBoxLayout* rows, QWidget* parent, const QString& icon, const QString& caption,
                         QWidget** rowOut = nullptr)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(tiktokIcon(icon, parent->palette().color(QPalette::WindowText), row));
    line->addWidget(new QLabel(caption, row));
    line->addStretch(1);
    auto* value = new QLabel(row);
    // Folder names are shown here, and plain text keeps one that looks like markup from being
    // rendered as such.
    value->setTextFormat(Qt::PlainText);
    // The same 200 pixels that refresh() cuts the save location to.
    value->setMaximumWidth(200);
    line->addWidget(value);
    rows->addWidget(row);
    // Handed out so that a caller can hide the icon and caption together with the value, as the
    // library row needs.
    if (rowOut)
        *rowOut = row;
    return value;
}

// The scroll area takes ownership of the content, so a widget meant to outlive it has to be taken
// back with takeWidget() first, as relayout() does.
QScrollArea* tiktokScroll(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

QString tiktokElided(const QWidget* label, const QString& text, int width)
{
    return label->fontMetrics().elidedText(text, Qt::ElideRight, width);
}

} // namespace

// The order matters: the widgets are all made first, relayout() places them, refresh() fills them,
// and the post's catalogue is requested last because its end calls refresh() again.
TikTokDownloadProfileDialog::TikTokDownloadProfileDialog(TikTokDownloadOptions initialOptions, QString url,
                                                         bool savesAsDefault, TikTokProfileDialogServices services,
                                                         QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_savesAsDefault(savesAsDefault), m_draft(initialOptions)
{
    setObjectName(QStringLiteral("tiktok-download-profile-dialog"));
    setModal(true);
    setWindowTitle(tiktokText(savesAsDefault ? "advancedTitle" : "postTitle"));
    setMaximumSize(980, 720);
    // A hidden widget gets its resize event when it is first shown, so resizeEvent() doesn't run
    // before the body layout exists.
    resize(900, 640);
    const QColor primary = palette().color(QPalette::Highlight);
    const QColor text = palette().color(QPalette::WindowText);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(72);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 0, 16, 0);
    headerRow->addWidget(tiktokIcon(QStringLiteral("tune"), primary, header, 24));
    auto* title = tiktokHeading(windowTitle(), header);
    title->setObjectName(QStringLiteral("tiktok-profile-title"));
    headerRow->addWidget(title, 1);
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("tiktok-profile-close"));
    m_close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), text, 20));
    m_close->setToolTip(l10n(QStringLiteral("common.close")));
    m_close->setAccessibleName(l10n(QStringLiteral("common.close")));
    connect(m_close, &QToolButton::clicked, this, [this] { requestClose(); });
    headerRow->addWidget(m_close);
    frame->addWidget(header);
    frame->addWidget(tiktokDivider(this));

    // The editor.
    m_editor = new QWidget(this);
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(24, 16, 24, 16);
    auto* platform = new QHBoxLayout;
    platform->addWidget(tiktokIcon(QStringLiteral("music_note"), text, m_editor));
    platform->addWidget(tiktokHeading(QStringLiteral("TikTok"), m_editor), 1);
    editor->addLayout(platform);
    editor->addWidget(tiktokHeading(tiktokText("downloadOutputs"), m_editor));
    QLabel* hint = wrappedBodyLabel(tiktokText("appliedWhenAvailable"), m_editor);
    editor->addWidget(hint);
    m_tiles = new QGridLayout;
    m_tiles->setHorizontalSpacing(12);
    // The tiles are collected here without a grid cell; relayout() assigns the cells, since the
    // number of columns depends on the width.
    for (const TikTokOutputRow& row : kTikTokOutputRows) {
        auto* tile = new QCheckBox(tiktokText(row.title) + QLatin1Char('\n') + tiktokText(row.subtitle), m_editor);
        tile->setObjectName(QStringLiteral("tiktok-profile-") + QLatin1String(row.key));
        tile->setAccessibleName(tiktokText(row.title));
        // Copied so that the lambda holds the member pointer itself and not the loop's reference.
        const auto flag = row.flag;
        // Listens to clicked and not toggled, because refresh() calls setChecked(), which emits
        // toggled and would lead back here.
        connect(tile, &QCheckBox::clicked, this, [this, flag](bool value) {
            setDraft(m_draft.copyWith(tiktokFlagChange(flag, value)));
            // A refused change (the last output switched off) leaves the tile as the draft is.
            refresh();
        });
        m_outputTiles << tile;
    }
    editor->addLayout(m_tiles);
    editor->addWidget(tiktokDivider(m_editor));
    editor->addWidget(tiktokHeading(tiktokText("saveLocation"), m_editor));
    m_saveLocation = new QPushButton(m_editor);
    m_saveLocation->setObjectName(QStringLiteral("tiktok-profile-save-location"));
    m_saveLocation->setIcon(AppIcon::icon(QStringLiteral("folder_outlined"), text, 18));
    m_saveLocation->setAccessibleName(tiktokText("saveLocation"));
    connect(m_saveLocation, &QPushButton::clicked, this, [this] { chooseSaveLocation(); });
    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(m_saveLocation);
    locationRow->addStretch(1);
    editor->addLayout(locationRow);
    m_libraryFolder = new QCheckBox(
        tiktokText("createLibraryFolder") + QLatin1Char('\n') + tiktokText("createLibraryFolderDescription"), m_editor);
    m_libraryFolder->setObjectName(QStringLiteral("tiktok-profile-create-library-folder"));
    m_libraryFolder->setAccessibleName(tiktokText("createLibraryFolder"));
    // Without a library the choice is hidden, but the draft keeps whatever value it came with.
    m_libraryFolder->setVisible(m_services.libraryAvailable);
    connect(m_libraryFolder, &QCheckBox::clicked, this, [this](bool value) {
        TikTokDownloadOptions::Changes changes;
        changes.createLibraryFolder = value;
        setDraft(m_draft.copyWith(changes));
    });
    editor->addWidget(m_libraryFolder);
    editor->addStretch(1);

    // The summary.
    m_summary = new QWidget(this);
    auto* summary = new QVBoxLayout(m_summary);
    summary->setContentsMargins(24, 16, 24, 16);
    summary->addWidget(tiktokHeading(tiktokText("thisPost"), m_summary));
    m_progress = new QProgressBar(m_summary);
    m_progress->setObjectName(QStringLiteral("tiktok-profile-post-progress"));
    // An empty range turns the bar into a moving busy sign, as the load reports no progress of its
    // own.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(4);
    summary->addWidget(m_progress);
    m_postStatus = wrappedBodyLabel(QString(), m_summary);
    m_postStatus->setObjectName(QStringLiteral("tiktok-profile-post-status"));
    summary->addWidget(m_postStatus);
    // Left empty here; refresh() fills it with one row for each kind of file the post offers.
    m_selectorRows = new QVBoxLayout;
    summary->addLayout(m_selectorRows);
    summary->addWidget(tiktokDivider(m_summary));
    summary->addWidget(tiktokHeading(tiktokText(savesAsDefault ? "defaultsAfterApply" : "currentSelection"), m_summary));
    m_selectedOutputs = tiktokSummaryRow(summary, m_summary, QStringLiteral("download_rounded"), tiktokText("selectedOutputs"));
    m_selectedOutputs->setObjectName(QStringLiteral("tiktok-profile-selected-outputs"));
    m_saveTo = tiktokSummaryRow(summary, m_summary, QStringLiteral("folder_outlined"), tiktokText("saveTo"));
    m_saveTo->setObjectName(QStringLiteral("tiktok-profile-save-to"));
    m_libraryState = tiktokSummaryRow(summary, m_summary, QStringLiteral("create_new_folder_outlined"),
                                      tiktokText("libraryFolder"), &m_libraryRow);
    m_libraryRow->setVisible(m_services.libraryAvailable);
    summary->addStretch(1);

    auto* bodyHolder = new QWidget(this);
    // Starts without items, which relayout() takes as the sign of its first run.
    m_body = new QBoxLayout(QBoxLayout::LeftToRight, bodyHolder);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_bodyDivider = tiktokDivider(bodyHolder, true);
    frame->addWidget(bodyHolder, 1);
    frame->addWidget(tiktokDivider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 12, 24, 12);
    footer->addStretch(1);
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("tiktok-profile-cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { requestClose(); });
    footer->addWidget(m_cancel);
    m_primary = new QPushButton(tiktokText(savesAsDefault ? "apply" : "download"), this);
    m_primary->setObjectName(QStringLiteral("tiktok-profile-primary-action"));
    m_primary->setAccessibleName(m_primary->text());
    // Enter in the dialog triggers this button and so starts apply().
    m_primary->setDefault(true);
    // A layout inside the button keeps the ring centred at whatever width the button has.
    auto* busyLayout = new QHBoxLayout(m_primary);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    m_primaryBusy = new TurningRing(2, 2, m_primary);
    m_primaryBusy->setFixedSize(16, 16);
    m_primaryBusy->hide();
    busyLayout->addWidget(m_primaryBusy, 0, Qt::AlignCenter);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        // The task starts running at the call, up to its first wait, so the busy state is set
        // before control returns to the event loop. Nothing is left to do when it ends, hence the
        // empty callback.
        QCoro::Task<> applying = apply();
        QCoro::connect(std::move(applying), this, [] {});
    });
    footer->addWidget(m_primary);
    frame->addLayout(footer);

    relayout();
    refresh();

    const QString trimmed = url.trimmed();
    m_hasUrl = !trimmed.isEmpty();
    // Three cases: an address with an extractor starts a load, an address without one shows the
    // failure text at once, and a blank address, even one of spaces alone, leaves the hint to
    // paste a post.
    if (m_hasUrl && m_services.extractCatalog) {
        // Must be set before the call: loadCatalog() runs at once and clears the flag when done,
        // so setting it afterwards could leave the bar moving for good.
        m_loadingCatalog = true;
        refresh();
        QCoro::Task<> loading = loadCatalog(trimmed);
        QCoro::connect(std::move(loading), this, [] {});
    } else if (m_hasUrl) {
        m_catalogFailed = true;
        refresh();
    }
}

TikTokDownloadProfileDialog::~TikTokDownloadProfileDialog() = default;

// The address is taken by value because the coroutine may resume after the constructor's local
// string is gone.
QCoro::Task<> TikTokDownloadProfileDialog::loadCatalog(QString url)
{
    // Becomes null if the dialog is destroyed during the wait; from then on no member may be
    // touched.
    QPointer<TikTokDownloadProfileDialog> self(this);
    try {
        QCoro::Task<TikTokPostCatalog> extracting = m_services.extractCatalog(url);
        TikTokPostCatalog catalog = co_await std::move(extracting);
        if (!self)
            co_return;
        m_catalog = std::move(catalog);
        m_catalogFailed = false;
    } catch (...) {
        // Whatever the extractor throws ends here, whether at the call or while waited for. It
        // shows as a status text, and the options can still be edited and applied.
        if (!self)
            co_return;
        m_catalogFailed = true;
    }
    // Success and failure both come through here, so the busy bar stops either way.
    m_loadingCatalog = false;
    refresh();
}

void TikTokDownloadProfileDialog::setDraft(const TikTokDownloadOptions& options)
{
    // Keeps two rules: a draft that has an output can't lose its last one, and nothing changes
    // while a save is running. With photos alone switched on, unticking photos is dropped and the
    // old draft stays.
    if (!options.hasAnyOutput() || m_applying)
        return;
    m_draft = options;
    refresh();
}

void TikTokDownloadProfileDialog::chooseSaveLocation()
{
    // setDraft() would refuse the result anyway; leaving here spares the user a folder picker
    // whose answer is thrown away.
    if (m_applying)
        return;
    // The folder picker runs its own event loop, in which this dialog may be destroyed.
    QPointer<TikTokDownloadProfileDialog> self(this);
    const QString title = tiktokText("chooseFolder");
    const QString start = effectiveSaveLocation();
    const QString picked = m_services.chooseFolder ? m_services.chooseFolder(this, title, start)
                                                   : QFileDialog::getExistingDirectory(this, title, start);
    // A cancelled picker returns an empty path, which leaves the earlier location as it was.
    if (!self || picked.trimmed().isEmpty())
        return;
    TikTokDownloadOptions::Changes changes;
    changes.saveLocation = std::optional<QString>(picked.trimmed());
    setDraft(m_draft.copyWith(changes));
}

// Counts the switched-on outputs whatever the post has: HD and photos on gives 2 even for a post
// without photos.
int TikTokDownloadProfileDialog::defaultSelectionCount() const
{
    int count = 0;
    for (const TikTokOutputRow& row : kTikTokOutputRows)
        count += m_draft.*row.flag ? 1 : 0;
    return count;
}

// Lists each kind once, in the order the catalogue first names it, so a post with six photos gives
// one photo entry. Empty until a catalogue has loaded.
QList<TikTokMediaSelector> TikTokDownloadProfileDialog::availableSelectors() const
{
    QList<TikTokMediaSelector> selectors;
    if (!m_catalog)
        return selectors;
    for (const TikTokMediaVariant& variant : m_catalog->variants)
        if (!selectors.contains(variant.identity.selector))
            selectors << variant.identity.selector;
    return selectors;
}

// Video and audio outputs count one file each if the post offers them, however many variants there
// are, while photos count one file per variant. With HD, MP3 and photos on, a post with sound and
// six photos but no HD video gives 0 + 1 + 6 = 7.
int TikTokDownloadProfileDialog::selectedFileCount() const
{
    const QList<TikTokMediaSelector> offered = availableSelectors();
    const auto counted = [&](bool on, TikTokMediaSelector selector) { return on && offered.contains(selector) ? 1 : 0; };
    int count = counted(m_draft.hdVideo, TikTokMediaSelector::hdVideoNoWatermark)
                + counted(m_draft.sdVideo, TikTokMediaSelector::sdVideoNoWatermark)
                + counted(m_draft.watermarkedVideo, TikTokMediaSelector::videoWithWatermark)
                + counted(m_draft.mp3Audio, TikTokMediaSelector::originalAudio);
    if (m_draft.photos && m_catalog)
        for (const TikTokMediaVariant& variant : m_catalog->variants)
            count += variant.identity.selector == TikTokMediaSelector::photo ? 1 : 0;
    return count;
}

QString TikTokDownloadProfileDialog::effectiveSaveLocation() const
{
    // A location of spaces alone counts as unset and falls back to the service's download path, or
    // to an empty string without that service.
    if (m_draft.saveLocation && !m_draft.saveLocation->trimmed().isEmpty())
        return *m_draft.saveLocation;
    return m_services.downloadPath ? m_services.downloadPath() : QString();
}

QString TikTokDownloadProfileDialog::saveLocationLabel() const
{
    const QString location = effectiveSaveLocation();
    if (location.trimmed().isEmpty())
        return l10n(QStringLiteral("home.advancedDefaults.folderDownloads"));
    // Cleaning drops a trailing slash and turns native separators into slashes, so "/data/clips/"
    // gives "clips". A bare "/" leaves no last part, and the whole location is shown instead.
    const QString last = QDir::cleanPath(location).section(QLatin1Char('/'), -1);
    return last.trimmed().isEmpty() ? location : last;
}

QCoro::Task<> TikTokDownloadProfileDialog::apply()
{
    // A second press during a save ends here, so one save runs at a time.
    if (m_applying)
        co_return;
    QPointer<TikTokDownloadProfileDialog> self(this);
    // Set before refresh(), which reads it to disable the controls and show the ring.
    m_applying = true;
    m_saveError.clear();
    refresh();
    // Copied before the wait, so the options saved and the options returned are the same ones.
    const TikTokDownloadOptions chosen = m_draft;
    // For a single post nothing is saved; the choice goes straight to the result.
    if (m_savesAsDefault && m_services.saveDefault) {
        try {
            QCoro::Task<> saving = m_services.saveDefault(chosen);
            co_await std::move(saving);
        } catch (const std::exception& error) {
            if (self) {
                m_saveError = QString::fromUtf8(error.what());
                // Cleared before refresh() so that the controls come back for another try.
                m_applying = false;
                refresh();
                // The dialog stays open with the draft; the user is told why nothing was kept.
                AppSnackBar::error(this, m_saveError);
            }
            co_return;
        }
    }
    // The save may have finished after the dialog was destroyed, in which case there is no one
    // left to accept.
    if (!self)
        co_return;
    // Stored before accept(), because that call ends the dialog and the result has to be in place
    // by then.
    m_result = chosen;
    m_applying = false;
    accept();
}

void TikTokDownloadProfileDialog::requestClose()
{
    // A save in flight decides how the dialog ends.
    if (m_applying)
        return;
    // A closed or cancelled dialog has to end with no options.
    m_result.reset();
    // Calls the base class by name, since this class's own reject() leads back here and would
    // recurse without end.
    QDialog::reject();
}

// QDialog calls this for its own ways of closing, so they too meet the check for a running save.
void TikTokDownloadProfileDialog::reject() { requestClose(); }

void TikTokDownloadProfileDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        requestClose();
        // Accepted even when a save blocks the closing, so the key doesn't travel on to the
        // parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TikTokDownloadProfileDialog::closeEvent(QCloseEvent* event)
{
    if (m_applying) {
        // Keeps the window open during a save. At other times QDialog's handler calls reject() on
        // a visible dialog, which brings it to requestClose().
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TikTokDownloadProfileDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Cheap to call on every resize: the panels and tiles are moved only when a width limit is
    // crossed.
    relayout();
}

void TikTokDownloadProfileDialog::relayout()
{
    // Wide: the editor (two thirds) beside the summary; narrow: one scroll with both.
    const bool wide = width() >= 760;
    const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The box is built left to right, so at the starting width of 900 the direction already
    // matches, and only this check gets the panels placed the first time.
    const bool first = m_body->count() == 0;
    if (first || m_body->direction() != direction) {
        QWidget* holder = m_body->parentWidget();
        // The editor and the summary outlive the scroll areas that held them.
        QList<QWidget*> emptied;
        // takeAt() hands over the layout item but not its widget, so the item is deleted here
        // while the divider lives on as the holder's child.
        while (QLayoutItem* item = m_body->takeAt(0)) {
            if (auto* scroll = qobject_cast<QScrollArea*>(item->widget())) {
                // The content is taken out first; otherwise deleting the scroll area would delete
                // the editor or summary along with it.
                if (QWidget* content = scroll->takeWidget())
                    emptied << content;
                scroll->deleteLater();
            }
            delete item;
        }
        // In the narrow form both panels are children of a shared column. They must move out
        // before that column is deleted below.
        m_editor->setParent(holder);
        m_summary->setParent(holder);
        // What remains to delete is the narrow form's column; in the wide form the contents are
        // the two panels themselves.
        for (QWidget* content : emptied)
            if (content != m_editor && content != m_summary)
                content->deleteLater();
        if (wide) {
            m_body->setDirection(QBoxLayout::LeftToRight);
            m_body->addWidget(tiktokScroll(m_editor, holder), 2);
            m_bodyDivider->show();
            m_body->addWidget(m_bodyDivider);
            m_body->addWidget(tiktokScroll(m_summary, holder), 1);
        } else {
            m_body->setDirection(QBoxLayout::TopToBottom);
            // Outside the layout the divider would stay visible at its old place, so it is hidden
            // by hand.
            m_bodyDivider->hide();
            auto* column = new QWidget;
            auto* both = new QVBoxLayout(column);
            both->setContentsMargins(0, 0, 0, 0);
            both->addWidget(m_editor);
            both->addWidget(m_summary);
            m_body->addWidget(tiktokScroll(column, holder), 1);
        }
        // setParent() hides a widget, so both panels have to be shown again after the move.
        m_editor->show();
        m_summary->show();
    }
    // Two tiles a row where the editor has 560 or more.
    const int editorWidth = wide ? width() * 2 / 3 : width();
    const int columns = editorWidth - 48 >= 560 ? 2 : 1;
    if (columns != m_tileColumns) {
        m_tileColumns = columns;
        // All tiles leave the grid before any is placed again, so none is held in two cells. With
        // two columns, tile 3 lands in row 1, column 1.
        for (QCheckBox* tile : m_outputTiles)
            m_tiles->removeWidget(tile);
        for (int i = 0; i < m_outputTiles.size(); ++i)
            m_tiles->addWidget(m_outputTiles[i], i / columns, i % columns);
    }
}

// Redraws everything from the members and keeps no state of its own, so it can be called after any
// change and as often as needed.
void TikTokDownloadProfileDialog::refresh()
{
    for (int i = 0; i < m_outputTiles.size(); ++i) {
        m_outputTiles[i]->setChecked(m_draft.*kTikTokOutputRows[i].flag);
        m_outputTiles[i]->setEnabled(!m_applying);
    }
    m_libraryFolder->setChecked(m_draft.createLibraryFolder);
    m_libraryFolder->setEnabled(!m_applying);
    const QString label = saveLocationLabel();
    m_saveLocation->setText(tiktokElided(m_saveLocation, label, 240));
    // The label is only the last folder and may be cut, so the tooltip gives the whole path.
    m_saveLocation->setToolTip(effectiveSaveLocation());
    m_saveLocation->setEnabled(!m_applying);

    m_progress->setVisible(m_loadingCatalog);
    // The rows are built anew each time. Deleting a layout item doesn't delete its widget, so each
    // row widget is released separately.
    QLayoutItem* old = nullptr;
    while ((old = m_selectorRows->takeAt(0))) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    if (m_loadingCatalog) {
        m_postStatus->hide();
    } else {
        m_postStatus->show();
        // Failure is tested first because a failed load also leaves no catalogue, and the user
        // would otherwise be asked to paste a post already given.
        if (m_catalogFailed)
            m_postStatus->setText(tiktokText("postResolveFailed"));
        else if (!m_catalog)
            m_postStatus->setText(tiktokText("pastePostToPreview"));
        else {
            m_postStatus->setText(AppLocalizations::tiktokFilesFromSelection(selectedFileCount()));
            const QColor color = palette().color(QPalette::WindowText);
            // Lists what the post offers whether or not it is switched on; the count above is the
            // part that follows the draft.
            for (TikTokMediaSelector selector : availableSelectors()) {
                auto* row = new QWidget(m_summary);
                row->setObjectName(QStringLiteral("tiktok-profile-offered-") + QLatin1String(tiktokSelectorText(selector)));
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                line->addWidget(tiktokIcon(tiktokSelectorIcon(selector), color, row));
                line->addWidget(new QLabel(tiktokText(tiktokSelectorText(selector)), row), 1);
                m_selectorRows->addWidget(row);
            }
        }
    }
    m_selectedOutputs->setText(QString::number(defaultSelectionCount()));
    m_saveTo->setText(tiktokElided(m_saveTo, label, 200));
    m_libraryState->setText(tiktokText(m_draft.createLibraryFolder ? "on" : "off"));

    m_close->setEnabled(!m_applying);
    m_cancel->setEnabled(!m_applying);
    m_primary->setEnabled(!m_applying);
    const QString primaryText = tiktokText(m_savesAsDefault ? "apply" : "download");
    m_primary->setText(m_applying ? QString() : primaryText);
    // Measured from the full text, so the button doesn't shrink when the label gives way to the
    // ring.
    m_primary->setMinimumWidth(m_primary->fontMetrics().horizontalAdvance(primaryText) + 32);
    m_primaryBusy->setVisible(m_applying);
}

namespace {

QCoro::Task<std::optional<TikTokDownloadOptions>> tiktokShowProfile(QWidget* context, TikTokProfileDialogServices services,
                                                                    QString url,
                                                                    std::optional<TikTokDownloadOptions> initialOptions,
                                                                    bool savesAsDefault)
{
    // Given options win over the stored default profile, and that over plain defaults. This has to
    // be read before the services are moved into the dialog below.
    const TikTokDownloadOptions start =
        initialOptions ? *initialOptions : (services.defaultProfile ? services.defaultProfile() : TikTokDownloadOptions{});
    auto* dialog = new TikTokDownloadProfileDialog(start, std::move(url), savesAsDefault, std::move(services), context);
    // At most 980 by 720, kept 28 from the window's sides and 24 from its top and bottom.
    if (QWidget* window = context ? context->window() : nullptr) {
        const QRect area = window->geometry();
        // A window of 1000 by 700 gives 944 by 652. One under 57 wide or 49 high would give
        // nothing usable, so the dialog is then left as it is.
        const QSize size(std::min(980, area.width() - 56), std::min(720, area.height() - 48));
        if (size.width() > 0 && size.height() > 0) {
            dialog->resize(size);
            dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    QCoro::Task<std::optional<TikTokDownloadOptions>> showing = openAndAwaitResult(dialog);
    co_return co_await std::move(showing);
}

} // namespace

QCoro::Task<std::optional<TikTokDownloadOptions>>
showTikTokDownloadProfileDialog(QWidget* context, TikTokProfileDialogServices services, QString url,
                                std::optional<TikTokDownloadOptions> initialOptions)
{
    // True makes apply() write the choice through the save service before returning it, and labels
    // the button as applying.
    return tiktokShowProfile(context, std::move(services), std::move(url), std::move(initialOptions), true);
}

QCoro::Task<std::optional<TikTokDownloadOptions>>
showTikTokPostDownloadDialog(QWidget* context, TikTokProfileDialogServices services, QString url,
                             std::optional<TikTokDownloadOptions> initialOptions)
{
    // False returns the choice to the caller without saving it, and labels the button as a
    // download.
    return tiktokShowProfile(context, std::move(services), std::move(url), std::move(initialOptions), false);
}

} // namespace tarvo
