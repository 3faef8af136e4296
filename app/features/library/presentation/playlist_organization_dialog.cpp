#include "features/library/presentation/playlist_organization_dialog.h"

#include "core/errors/app_exception.h"
#include "core/widgets/dialog_finished.h"
#include "features/library/domain/services/collection_name_policy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace tarvo {

namespace {

const QString kChoiceNone = QStringLiteral("none");
const QString kChoiceNew = QStringLiteral("new");
const QString kChoiceExisting = QStringLiteral("existing:");

QLabel* organizationHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A refusal the dialog shows in place; its message is shown without a type name.
class OrganizationRefusal : public std::exception {
public:
    explicit OrganizationRefusal(QString message) : m_message(std::move(message)), m_bytes(m_message.toUtf8()) {}
    const char* what() const noexcept override { return m_bytes.constData(); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_bytes;
};

} // namespace

QString libraryCollectionPathLabel(const LibraryCollection& collection, const QList<LibraryCollection>& collections)
{
    QHash<QString, const LibraryCollection*> byId;
    for (const LibraryCollection& c : collections)
        byId.insert(c.id, &c);
    QStringList parts{collection.name};
    const LibraryCollection* current = &collection;
    for (qsizetype steps = 0; steps < collections.size(); ++steps) {
        if (!current->parentId || !byId.contains(*current->parentId))
            break;
        current = byId.value(*current->parentId);
        parts.prepend(current->name);
    }
    return parts.join(QStringLiteral(" / "));
}

PlaylistOrganizationDialog::PlaylistOrganizationDialog(PlaylistOrganizationInputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("playlist_organization_dialog"));
    setWindowTitle(QStringLiteral("Organize downloads"));
    setMaximumWidth(560);
    const QString startName =
        m_inputs.playlistTitle.trimmed().isEmpty() ? QStringLiteral("New playlist") : m_inputs.playlistTitle.trimmed();
    auto* column = new QVBoxLayout(this);
    column->addWidget(organizationHeading(QStringLiteral("Organize downloads"), this));

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("organization-duplicate-summary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setText(duplicateSummary());
    m_summary->setVisible(m_inputs.alreadyDownloaded > 0);
    column->addWidget(m_summary);

    auto section = [this, column, &startName](const QString& title, QComboBox*& choice, QLineEdit*& name,
                                              const QString& noneLabel, const QString& hint) {
        column->addWidget(organizationHeading(title, this));
        const QString key = QStringLiteral("organization-") + title.toLower();
        choice = new QComboBox(this);
        choice->setObjectName(key + QStringLiteral("-choice"));
        choice->addItem(noneLabel, kChoiceNone);
        choice->addItem(QStringLiteral("Create new"), kChoiceNew);
        column->addWidget(choice);
        name = new QLineEdit(startName, this);
        name->setObjectName(key + QStringLiteral("-name"));
        name->setPlaceholderText(hint);
        name->hide();
        column->addWidget(name);
        QLineEdit* field = name;
        connect(choice, &QComboBox::currentIndexChanged, this, [choice, field] {
            const bool creating = choice->currentData().toString() == kChoiceNew;
            field->setVisible(creating);
            if (creating)
                field->setFocus();
        });
    };
    section(QStringLiteral("Collection"), m_collectionChoice, m_collectionName, QStringLiteral("None (Unsorted)"),
            QStringLiteral("Collection name"));
    for (const LibraryCollection& c : m_inputs.collections)
        m_collectionChoice->addItem(libraryCollectionPathLabel(c, m_inputs.collections), kChoiceExisting + c.id);
    section(QStringLiteral("Playlist"), m_playlistChoice, m_playlistName, QStringLiteral("None"),
            QStringLiteral("Playlist name"));
    for (const UserPlaylistSummary& p : m_inputs.playlists)
        m_playlistChoice->addItem(p.title, kChoiceExisting + p.playlistId);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("organization-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: palette(link);"));
    m_error->hide();
    column->addWidget(m_error);
    m_disable = new QCheckBox(QStringLiteral("Do not show organization suggestions"), this);
    m_disable->setObjectName(QStringLiteral("organization-disable-suggestions"));
    column->addWidget(m_disable);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* go = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::ActionRole);
    go->setObjectName(QStringLiteral("organization-continue"));
    go->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(go, &QPushButton::clicked, this, [this] { QCoro::connect(continueWith(), this, [] {}); });
    column->addWidget(buttons);
}

QString PlaylistOrganizationDialog::duplicateSummary() const
{
    const qint64 n = m_inputs.alreadyDownloaded;
    return QString::number(n) + QStringLiteral(" already downloaded item") + (n == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" will stay unchanged.");
}

QString PlaylistOrganizationDialog::errorText() const { return m_error->text(); }

QCoro::Task<> PlaylistOrganizationDialog::continueWith()
{
    QPointer<PlaylistOrganizationDialog> self(this);
    auto scope = std::make_shared<LibraryOrganizationScope>();
    try {
        const QString collection = m_collectionChoice->currentData().toString();
        if (collection == kChoiceNew) {
            NormalizedCollectionName normalized;
            try {
                normalized = CollectionNamePolicy().normalize(m_collectionName->text());
            } catch (const Exception& error) {
                throw OrganizationRefusal(error.message());
            }
            for (const LibraryCollection& c : m_inputs.collections)
                if (!c.parentId && c.nameKey == normalized.key)
                    throw OrganizationRefusal(QStringLiteral("A root Collection already uses this name"));
            scope->m_newCollection = LibraryProvisionalCollection{LibraryProvisionalCollection::newId(), normalized.name,
                                                                  std::nullopt};
        } else if (collection.startsWith(kChoiceExisting)) {
            scope->m_collectionId = collection.mid(kChoiceExisting.size());
        }
        const QString playlist = m_playlistChoice->currentData().toString();
        if (playlist == kChoiceNew) {
            const QString title = m_playlistName->text().trimmed();
            if (title.isEmpty())
                throw OrganizationRefusal(QStringLiteral("Playlist title cannot be empty"));
            scope->m_newUserPlaylistId =
                QStringLiteral("user_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            scope->m_newUserPlaylistTitle = title;
        } else if (playlist.startsWith(kChoiceExisting)) {
            scope->m_userPlaylistId = playlist.mid(kChoiceExisting.size());
        }
    } catch (const OrganizationRefusal& refusal) {
        m_error->setText(refusal.message());
        m_error->show();
        co_return;
    }
    if (m_disable->isChecked() && m_inputs.disableSuggestions) {
        std::optional<QString> failure;
        try {
            QCoro::Task<> disabling = m_inputs.disableSuggestions();
            co_await disabling;
        } catch (const std::exception& error) {
            failure = readableMessage(error);
        }
        if (!self)
            co_return;
        if (failure) {
            m_error->setText(*failure);
            m_error->show();
            co_return;
        }
    }
    if (!self)
        co_return;
    m_scope = scope;
    accept();
}

QCoro::Task<std::shared_ptr<LibraryOrganizationScope>>
showPlaylistOrganizationDialog(QWidget* context, PlaylistOrganizationServices services, qint64 alreadyDownloaded,
                               QString playlistTitle)
{
    QPointer<QWidget> self(context);
    PlaylistOrganizationInputs inputs;
    inputs.playlistTitle = playlistTitle.trimmed().isEmpty() ? QStringLiteral("New playlist") : playlistTitle.trimmed();
    inputs.alreadyDownloaded = alreadyDownloaded;
    inputs.disableSuggestions = services.disableSuggestions;
    QCoro::Task<Result<QList<LibraryCollection>>> readingCollections = services.library->getCollections();
    const Result<QList<LibraryCollection>> collections = co_await readingCollections;
    if (collections.isSuccess())
        inputs.collections = *collections.dataOrNull();
    QCoro::Task<Result<QList<UserPlaylistSummary>>> readingPlaylists = services.downloads->getUserPlaylists();
    const Result<QList<UserPlaylistSummary>> playlists = co_await readingPlaylists;
    if (playlists.isSuccess())
        inputs.playlists = *playlists.dataOrNull();
    if (!self)
        co_return std::shared_ptr<LibraryOrganizationScope>();
    QPointer<PlaylistOrganizationDialog> dialog = new PlaylistOrganizationDialog(std::move(inputs), context->window());
    dialog->open();
    DialogFinished finished{dialog.data()};
    const int result = co_await finished;
    std::shared_ptr<LibraryOrganizationScope> scope;
    if (dialog) {
        if (result == QDialog::Accepted)
            scope = dialog->scope();
        dialog->deleteLater();
    }
    co_return scope;
}

} // namespace tarvo
