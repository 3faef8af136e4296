/*
 * Asks where a playlist's downloads should be filed: in no collection, a new one or an existing
 * one, and likewise for a user playlist. The coroutine at the end reads both lists, opens the
 * dialog, waits for it to finish and hands back the chosen scope. Inside the dialog, the continue
 * button starts a second coroutine that checks the choices, builds the scope and accepts, or shows
 * a refusal and stays open. Texts are set apart from the widgets so they can be set again on a
 * language switch, and the scroll area is refitted when a field or refusal appears.
 */
#include "features/library/presentation/playlist_organization_dialog.h"

#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/widgets/dialog_finished.h"
#include "features/library/domain/rules/collection_name_policy.h"
#include "features/library/presentation/library_refusal_text.h"

#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"

#include <QCheckBox>
#include <QEvent>
#include <QScrollArea>
#include <QStyle>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

constexpr int kContentWidth = 520;
constexpr int kMinimumContentWidth = 400;
constexpr int kMaximumContentHeight = 420;

// Item data of both combo boxes, so the choice is read without looking at translated text. An
// existing entry carries the prefix plus its id: id "abc" is stored as "existing:abc". Neither
// fixed word starts with that prefix, so the three cases can't be confused.
const QString kChoiceNone = QStringLiteral("none");
const QString kChoiceNew = QStringLiteral("new");
const QString kChoiceExisting = QStringLiteral("existing:");

QString ox(const QString& key) { return l10n(QStringLiteral("playlistOrganization.") + key); }

QLabel* organizationHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A refusal the dialog shows in place, without a type name, in the language on show also after a
// switch of language while it is shown.
class OrganizationRefusal : public std::exception {
public:
    explicit OrganizationRefusal(std::function<QString()> text) : m_text(std::move(text)) {}
    // A fixed text for the exception interface; the dialog shows what text() yields instead.
    const char* what() const noexcept override { return "organization refused"; }
    const std::function<QString()>& text() const { return m_text; }

private:
    std::function<QString()> m_text;
};

} // namespace

// Builds the path from the root down by walking up the parent ids and prepending names: "Live"
// inside "Rock" gives "Rock / Live".
QString libraryCollectionPathLabel(const LibraryCollection& collection, const QList<LibraryCollection>& collections)
{
    // Holds pointers into the caller's list, so the list must not change while the path is built.
    QHash<QString, const LibraryCollection*> byId;
    for (const LibraryCollection& c : collections)
        byId.insert(c.id, &c);
    QStringList parts{collection.name};
    const LibraryCollection* current = &collection;
    // The step limit ends the walk even if parent ids form a loop. With two collections A and B
    // that are each other's parent, starting at A gives "A / B / A" and stops.
    for (qsizetype steps = 0; steps < collections.size(); ++steps) {
        // A root, or a parent id absent from the list, ends the path at the highest ancestor
        // found.
        if (!current->parentId || !byId.contains(*current->parentId))
            break;
        current = byId.value(*current->parentId);
        parts.prepend(current->name);
    }
    return parts.join(QStringLiteral(" / "));
}

PlaylistOrganizationDialog::PlaylistOrganizationDialog(PlaylistOrganizationInputs inputs, QWidget* parent)
    : DismissibleDialog(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("playlist_organization_dialog"));
    // Prefills both name fields. It is worked out once, so a language switch leaves the text in
    // the fields as it is.
    const QString startName = m_inputs.playlistTitle.trimmed().isEmpty() ? ox(QStringLiteral("newPlaylist"))
                                                                          : m_inputs.playlistTitle.trimmed();
    auto* outer = new QVBoxLayout(this);
    m_heading = organizationHeading(QString(), this);
    outer->addWidget(m_heading);
    // The choices scroll under the title, above the buttons, in a column at most 520 wide.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("organization-content"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column lies on the dialog's own surface.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #organization-column { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("organization-column"));
    content->setAutoFillBackground(false);
    content->setMaximumWidth(kContentWidth);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    m_summary = wrappedBodyLabel(QString(), this);
    m_summary->setObjectName(QStringLiteral("organization-duplicate-summary"));
    m_summary->setVisible(m_inputs.alreadyDownloaded > 0);
    column->addWidget(m_summary);

    // The keys of a section's widgets come from its English title, whatever the language on show.
    auto section = [this, column, &startName](const QString& englishTitle, QLabel*& heading, QComboBox*& choice,
                                              QLineEdit*& name) {
        heading = organizationHeading(QString(), this);
        column->addWidget(heading);
        const QString key = QStringLiteral("organization-") + englishTitle.toLower();
        choice = new QComboBox(this);
        choice->setObjectName(key + QStringLiteral("-choice"));
        // These two entries must stay first, at 0 and 1, because retranslate() fills in their text
        // by index. Existing collections or playlists are appended after them.
        choice->addItem(QString(), kChoiceNone);
        choice->addItem(QString(), kChoiceNew);
        column->addWidget(choice);
        name = new QLineEdit(startName, this);
        name->setObjectName(key + QStringLiteral("-name"));
        name->hide();
        column->addWidget(name);
        QLineEdit* field = name;
        // Connected after the fixed entries are added: the first item moves the index from -1 to
        // 0, and that change should not reach the handler during setup.
        connect(choice, &QComboBox::currentIndexChanged, this, [this, choice, field] {
            const bool creating = choice->currentData().toString() == kChoiceNew;
            // The field is shown before fitting so its height is counted, and focused last, once
            // it can take the focus.
            field->setVisible(creating);
            fitContent();
            if (creating)
                field->setFocus();
        });
    };
    section(QStringLiteral("Collection"), m_collectionHeading, m_collectionChoice, m_collectionName);
    for (const LibraryCollection& c : m_inputs.collections)
        m_collectionChoice->addItem(libraryCollectionPathLabel(c, m_inputs.collections), kChoiceExisting + c.id);
    section(QStringLiteral("Playlist"), m_playlistHeading, m_playlistChoice, m_playlistName);
    for (const UserPlaylistSummary& p : m_inputs.playlists)
        m_playlistChoice->addItem(p.title, kChoiceExisting + p.playlistId);

    m_error = wrappedBodyLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("organization-error"));
    m_error->hide();
    column->addWidget(m_error);
    m_disable = new QCheckBox(this);
    m_disable->setObjectName(QStringLiteral("organization-disable-suggestions"));
    column->addWidget(m_disable);

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_continue = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_continue->setObjectName(QStringLiteral("organization-continue"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_continue->setProperty("variant", QStringLiteral("filled"));
    // The box has already dressed its buttons: they take the look of their variant anew.
    for (QPushButton* button : {m_cancel, m_continue}) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    m_continue->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The button does not accept the dialog directly. continueWith() does so once the choices have
    // passed and any pending work is done.
    connect(m_continue, &QPushButton::clicked, this, [this] { QCoro::connect(continueWith(), this, [] {}); });
    column->addStretch(1);
    outer->addWidget(buttons);
    scroll->setMinimumWidth(kMinimumContentWidth);
    // Until this is set, fitContent() has nothing to fit and returns at once.
    m_scroll = scroll;
    const QMargins around = outer->contentsMargins();
    // The side margins are added so the column itself gets its full 520: with margins of 10 on
    // both sides the dialog is 540 wide.
    resize(kContentWidth + around.left() + around.right(), sizeHint().height());
    fitContent();
    restyle();
    retranslate();
    onLanguageChanged(this, [this] { retranslate(); });
}

void PlaylistOrganizationDialog::restyle()
{
    const AppThemeData theme = AppTheme::installed();
    // The two-string arg() fills %1 and %2 together, and the next one fills %3. HexArgb keeps the
    // alpha: 0xFF112233 becomes "#ff112233".
    m_summary->setStyleSheet(QStringLiteral("#organization-duplicate-summary { background: %1; border: 1px solid %2; "
                                            "border-radius: %3px; padding: 8px 12px; }")
                                 .arg(QColor::fromRgba(theme.scheme.surfaceContainerHigh).name(QColor::HexArgb),
                                      QColor::fromRgba(theme.scheme.outlineVariant).name(QColor::HexArgb))
                                 .arg(theme.inputRadius));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(theme.scheme.error).name(QColor::HexArgb)));
}

// A palette change can arrive while the constructor is still building. The summary is created
// before the error label, so a non-null m_error means restyle() finds both.
void PlaylistOrganizationDialog::changeEvent(QEvent* event)
{
    DismissibleDialog::changeEvent(event);
    // A theme switch while the dialog shows: the note and the refusal take the new colours.
    if (event->type() == QEvent::PaletteChange && m_error)
        restyle();
}

void PlaylistOrganizationDialog::retranslate()
{
    setWindowTitle(ox(QStringLiteral("title")));
    m_heading->setText(ox(QStringLiteral("title")));
    m_summary->setText(duplicateSummary());
    m_collectionHeading->setText(ox(QStringLiteral("collection")));
    m_collectionChoice->setItemText(0, ox(QStringLiteral("collectionNone")));
    m_collectionChoice->setItemText(1, ox(QStringLiteral("createNew")));
    m_collectionName->setPlaceholderText(ox(QStringLiteral("collectionName")));
    m_playlistHeading->setText(ox(QStringLiteral("playlist")));
    m_playlistChoice->setItemText(0, ox(QStringLiteral("playlistNone")));
    m_playlistChoice->setItemText(1, ox(QStringLiteral("createNew")));
    m_playlistName->setPlaceholderText(ox(QStringLiteral("playlistName")));
    m_disable->setText(ox(QStringLiteral("disableSuggestions")));
    m_cancel->setText(l10n(QStringLiteral("common.cancel")));
    m_continue->setText(ox(QStringLiteral("continue")));
    // Asks the stored function again, so a refusal already on show changes language with the rest.
    if (m_errorText)
        m_error->setText(m_errorText());
}

QString PlaylistOrganizationDialog::duplicateSummary() const
{
    // The count both selects the plural form and is put into the text.
    const qint64 n = m_inputs.alreadyDownloaded;
    return l10nPlural(QStringLiteral("playlistOrganization.alreadyDownloaded"), n,
                               {{QStringLiteral("count"), QString::number(n)}});
}

void PlaylistOrganizationDialog::showError(std::function<QString()> text)
{
    // The function is kept rather than its result, because retranslate() needs it later.
    m_errorText = std::move(text);
    m_error->setText(m_errorText());
    m_error->show();
    fitContent();
}

void PlaylistOrganizationDialog::fitContent()
{
    if (!m_scroll)
        return;
    // The column scrolls only once it is taller than the room kept for it; until then the dialog
    // grows with what it shows (a name field, a refusal), so nothing in it is squeezed.
    QWidget* content = m_scroll->widget();
    // Brings the layout up to date now, since a field or label may have just been shown and the
    // height is read right after.
    content->layout()->activate();
    // The viewport may have no width yet; the full column width then stands in for it.
    const int columnWidth = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : kContentWidth;
    // Wrapped labels grow taller as the column gets narrower, so the height is asked for the
    // actual width.
    const int wanted = content->layout()->hasHeightForWidth() ? content->layout()->totalHeightForWidth(columnWidth)
                                                              : content->sizeHint().height();
    // A column needing 300 gets 300 and does not scroll; one needing 600 gets 420 and scrolls.
    m_scroll->setMinimumHeight(std::min(wanted, kMaximumContentHeight));
    // A visible dialog grows but does not shrink: at height 500 with a hint of 460 it stays at
    // 500, which keeps a size the user has dragged it to.
    if (isVisible())
        resize(width(), std::max(height(), sizeHint().height()));
}

// Empty until the first refusal.
QString PlaylistOrganizationDialog::errorText() const { return m_error->text(); }

QCoro::Task<> PlaylistOrganizationDialog::continueWith()
{
    // The dialog can be destroyed while this coroutine is suspended, so this pointer is checked
    // before members are touched again.
    QPointer<PlaylistOrganizationDialog> self(this);
    // Filled locally and handed to m_scope at the very end, so a refusal leaves no half-built
    // scope behind.
    auto scope = std::make_shared<LibraryOrganizationScope>();
    try {
        const QString collection = m_collectionChoice->currentData().toString();
        if (collection == kChoiceNew) {
            NormalizedCollectionName normalized;
            try {
                normalized = CollectionNamePolicy().normalize(m_collectionName->text());
            } catch (const Exception& error) {
                // Keeps the message and translates it when the text is asked for, so it follows
                // the language on show.
                throw OrganizationRefusal([message = error.message()] { return libraryRefusalText(message); });
            }
            // The new collection has no parent, so it is compared with root collections alone. A
            // nested "Rock / Live" does not stop a new root "Live". Keys are compared, not the
            // names as typed.
            for (const LibraryCollection& c : m_inputs.collections)
                if (!c.parentId && c.nameKey == normalized.key)
                    throw OrganizationRefusal([] { return ox(QStringLiteral("rootCollectionExists")); });
            // Nothing is stored here: the scope just describes the collection, under a fresh id.
            scope->m_newCollection = LibraryProvisionalCollection{LibraryProvisionalCollection::newId(), normalized.name,
                                                                  std::nullopt};
        } else if (collection.startsWith(kChoiceExisting)) {
            // Cuts off the prefix: "existing:abc" gives "abc". The "none" choice matches neither
            // branch and leaves the scope's collection fields unset.
            scope->m_collectionId = collection.mid(kChoiceExisting.size());
        }
        const QString playlist = m_playlistChoice->currentData().toString();
        if (playlist == kChoiceNew) {
            const QString title = m_playlistName->text().trimmed();
            // A title of spaces alone is empty after trimming and is refused too.
            if (title.isEmpty())
                throw OrganizationRefusal([] { return ox(QStringLiteral("playlistTitleEmpty")); });
            scope->m_newUserPlaylistId =
                QStringLiteral("user_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            scope->m_newUserPlaylistTitle = title;
        } else if (playlist.startsWith(kChoiceExisting)) {
            scope->m_userPlaylistId = playlist.mid(kChoiceExisting.size());
        }
    } catch (const OrganizationRefusal& refusal) {
        showError(refusal.text());
        co_return;
    }
    // Runs after the names have passed, so a refused name does not turn suggestions off.
    if (m_disable->isChecked() && m_inputs.disableSuggestions) {
        // Carries the error text out of the handler, so that the check for a living dialog comes
        // before anything is shown.
        std::optional<QString> failure;
        try {
            QCoro::Task<> disabling = m_inputs.disableSuggestions();
            co_await disabling;
        } catch (const std::exception& error) {
            failure = readableMessage(error);
        }
        if (!self)
            co_return;
        // A failure keeps the dialog open with its choices intact, and no scope is set.
        if (failure) {
            showError([text = *failure] { return libraryRefusalText(text); });
            co_return;
        }
    }
    if (!self)
        co_return;
    // Must come before accept(), since the waiting caller reads the scope once the dialog has
    // finished.
    m_scope = scope;
    accept();
}

// Yields null when the dialog is cancelled or when the context or dialog is destroyed meanwhile.
// Accepting with "none" chosen twice yields a scope that is not null but names no target, so
// callers must tell the two apart. The services are taken by value because they are used across
// suspensions.
QCoro::Task<std::shared_ptr<LibraryOrganizationScope>>
showPlaylistOrganizationDialog(QWidget* context, PlaylistOrganizationServices services, qint64 alreadyDownloaded,
                               QString playlistTitle)
{
    QPointer<QWidget> self(context);
    PlaylistOrganizationInputs inputs;
    inputs.playlistTitle =
        playlistTitle.trimmed().isEmpty() ? ox(QStringLiteral("newPlaylist")) : playlistTitle.trimmed();
    inputs.alreadyDownloaded = alreadyDownloaded;
    inputs.disableSuggestions = services.disableSuggestions;
    QCoro::Task<Result<QList<LibraryCollection>>> readingCollections = services.library->getCollections();
    const Result<QList<LibraryCollection>> collections = co_await readingCollections;
    // A failed read is not reported; its list stays empty and the dialog still offers "none" and
    // "new".
    if (collections.isSuccess())
        inputs.collections = *collections.dataOrNull();
    QCoro::Task<Result<QList<UserPlaylistSummary>>> readingPlaylists = services.downloads->getUserPlaylists();
    const Result<QList<UserPlaylistSummary>> playlists = co_await readingPlaylists;
    if (playlists.isSuccess())
        inputs.playlists = *playlists.dataOrNull();
    // The context may have gone during the two reads, and its window is needed next.
    if (!self)
        co_return std::shared_ptr<LibraryOrganizationScope>();
    // The window owns the dialog and deletes it when it closes down itself, hence the guarded
    // pointer.
    QPointer<PlaylistOrganizationDialog> dialog = new PlaylistOrganizationDialog(std::move(inputs), context->window());
    // open() returns at once; the wait happens in the co_await below.
    dialog->open();
    DialogFinished finished{dialog.data()};
    const int result = co_await finished;
    std::shared_ptr<LibraryOrganizationScope> scope;
    if (dialog) {
        if (result == QDialog::Accepted)
            scope = dialog->scope();
        // Deleted later rather than at once, because this code may be resumed from within the
        // dialog's own finished signal. The shared scope taken above outlives it.
        dialog->deleteLater();
    }
    co_return scope;
}

} // namespace tarvo
