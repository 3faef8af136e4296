#pragma once

#include "features/downloads/domain/repositories/download_repository.h"
#include "features/library/domain/entities/library_collection.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/entities/library_organization_context.h"

#include <QCoroTask>
#include "core/widgets/modal_dialog_shell.h"

#include <QDialog>

class QScrollArea;

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

// "Music / Live": the collection's name after its ancestors' that are in the list.
QString libraryCollectionPathLabel(const LibraryCollection& collection, const QList<LibraryCollection>& collections);

struct PlaylistOrganizationInputs {
    // Trimmed by the caller; the first text of both name fields.
    QString playlistTitle;
    qint64 alreadyDownloaded = 0;
    QList<LibraryCollection> collections;
    QList<UserPlaylistSummary> playlists;
    // Switches the organisation suggestions off.
    std::function<QCoro::Task<>()> disableSuggestions;
};

// Asks where a playlist batch's new downloads are filed: a collection (none, a new root one or an
// existing one) and a user playlist (none, a new one or an existing one). It writes nothing but
// the suggestions switch.
class PlaylistOrganizationDialog : public DismissibleDialog {
    Q_OBJECT
public:
    explicit PlaylistOrganizationDialog(PlaylistOrganizationInputs inputs, QWidget* parent = nullptr);

    // Validates the choices and closes with the scope; a refusal stays open with its message.
    QCoro::Task<> continueWith();
    std::shared_ptr<LibraryOrganizationScope> scope() const { return m_scope; }
    QString errorText() const;
    QString duplicateSummary() const;
    QComboBox* collectionChoice() const { return m_collectionChoice; }
    QComboBox* playlistChoice() const { return m_playlistChoice; }
    QLineEdit* collectionName() const { return m_collectionName; }
    QLineEdit* playlistName() const { return m_playlistName; }
    QCheckBox* disableSuggestionsBox() const { return m_disable; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void restyle();
    void fitContent();
    void showError(std::function<QString()> text);

    PlaylistOrganizationInputs m_inputs;
    std::shared_ptr<LibraryOrganizationScope> m_scope;
    QLabel* m_heading = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_collectionHeading = nullptr;
    QLabel* m_playlistHeading = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_continue = nullptr;
    // The shown refusal, made again in the language on show.
    std::function<QString()> m_errorText;
    QComboBox* m_collectionChoice = nullptr;
    QLineEdit* m_collectionName = nullptr;
    QComboBox* m_playlistChoice = nullptr;
    QLineEdit* m_playlistName = nullptr;
    QLabel* m_error = nullptr;
    QCheckBox* m_disable = nullptr;
    QScrollArea* m_scroll = nullptr;
};

struct PlaylistOrganizationServices {
    std::shared_ptr<LibraryRepository> library;
    std::shared_ptr<UserCollectionRepository> downloads;
    std::function<QCoro::Task<>()> disableSuggestions;
};

// The scope a playlist batch runs in; null when cancelled or the context went away (nothing is to
// be started then). A list that fails to load is offered empty.
QCoro::Task<std::shared_ptr<LibraryOrganizationScope>>
showPlaylistOrganizationDialog(QWidget* context, PlaylistOrganizationServices services, qint64 alreadyDownloaded,
                               QString playlistTitle);

} // namespace tarvo
