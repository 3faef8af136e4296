#pragma once

#include "core/utils/clock.h"
#include "features/library/data/services/library_media_metadata_service.h"
#include "features/library/domain/repositories/library_repository.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class LibraryAnnotationsPanel;

// The inspector of one library item: the title, the picture with its facts along the bottom, the
// file's details and, once probed, its media facts, the notes and tags, and the actions. It is
// handed the item to show and what it reads; every act on the item is a signal that the screen
// holding it answers.
class LibraryInspectorPane : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<LibraryRepository> repository;
        std::shared_ptr<Clock> clock;
        // Reads the media facts of the file; none: only the file's own lines show.
        std::shared_ptr<LibraryMediaMetadataService> metadata;
        // A tag typed for the item; none when cancelled.
        std::function<std::optional<QString>(QWidget*)> askTag;
    };

    LibraryInspectorPane(Services services, QWidget* parent);

    // Shows the item, or nothing; its media facts are read once for it.
    void showItem(const std::optional<LibraryMediaItem>& item);
    // The file is another one: its media facts are read again when it is next shown.
    void forgetFacts();
    void retranslate();
    // The preview's ground in the tones of the theme in force.
    void retintPreview();

Q_SIGNALS:
    void openRequested(const QString& mediaId);
    void revealRequested(const QString& mediaId);
    void relinkRequested(const QString& mediaId);
    void addToPlaylistRequested(const QString& mediaId);
    void moveRequested(const QString& mediaId);
    void copyPathRequested(const QString& mediaId);
    void closeRequested();

private:
    QCoro::Task<> readFacts(LibraryMediaItem probed);
    // The detail lines of the item from the file and, once probed, its media facts.
    void showDetails(const std::optional<LibraryMediaItem>& item);
    void showBadges();

    Services m_services;
    std::optional<LibraryMediaItem> m_item;
    QLabel* m_title = nullptr;
    QWidget* m_details = nullptr;
    QProgressBar* m_probing = nullptr;
    // The probe of the shown item, read once for it.
    QString m_factsId;
    std::optional<LibraryMediaMetadata> m_metadata;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_revealButton = nullptr;
    QPushButton* m_locateButton = nullptr;
    QPushButton* m_playlistButton = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_more = nullptr;
    QLabel* m_preview = nullptr;
    QToolButton* m_previewPlay = nullptr;
    QWidget* m_badges = nullptr;
    QVBoxLayout* m_annotationsSlot = nullptr;
    QPointer<LibraryAnnotationsPanel> m_annotations;
};

} // namespace tarvo
