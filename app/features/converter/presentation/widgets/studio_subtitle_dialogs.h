#pragma once

#include "features/converter/domain/entities/whisper_progress.h"
#include "features/converter/presentation/state/studio_workspace.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace tarvo {

class ElidedLabel;

enum class StudioAddTrackSource { copyTimings, blank, transcribe, importFile };

// What the add-track dialog hands back; the copied track only for copyTimings.
struct StudioAddTrackChoice {
    QString language;
    StudioAddTrackSource source = StudioAddTrackSource::blank;
    std::optional<int> sourceTrack;
    bool operator==(const StudioAddTrackChoice&) const = default;
};

// The searchable list of subtitle languages; it closes with the key clicked.
class StudioLangPickDialog : public QDialog {
    Q_OBJECT
public:
    explicit StudioLangPickDialog(QString current, QWidget* parent = nullptr);
    // The keys whose English or own name, key or short code hold the search, trimmed and in lower
    // case, in table order; all of them for an empty search.
    static QStringList matching(const QString& query);
    std::optional<QString> chosen() const { return m_chosen; }
    QLineEdit* search() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QLabel* noMatch() const { return m_noMatch; }
    // The listed keys, in order.
    QStringList shownKeys() const;
    void choose(const QString& key);

private:
    void showMatches(const QString& query);

    QString m_current;
    std::optional<QString> m_chosen;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_noMatch = nullptr;
};

// The new track's language as one framed line; a click opens the picker on it.
class StudioLangField : public QPushButton {
    Q_OBJECT
public:
    StudioLangField(QString code, std::function<void(QString)> onChanged, QWidget* parent = nullptr);
    void setCode(const QString& code);
    // The English name, with the own name after a middle dot where it differs; the key outside the table.
    static QString languageText(const QString& code);
    // The picker the last click opened, while it is open.
    StudioLangPickDialog* picker() const { return m_picker; }

private:
    QString m_code;
    std::function<void(QString)> m_onChanged;
    ElidedLabel* m_name = nullptr;
    QLabel* m_key = nullptr;
    QPointer<StudioLangPickDialog> m_picker;
};

// Asks for a new track's language and where its lines come from, with the speech model's options;
// it makes nothing itself. Quality and translate reach the studio as they are chosen.
class StudioAddTrackDialog : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        QList<StudioSubTrack> tracks;
        WhisperQuality quality = WhisperQuality::balanced;
        bool translate = false;
        QString eta;
        std::function<void(WhisperQuality)> onQualityChanged;
        std::function<void(bool)> onTranslateChanged;
    };
    explicit StudioAddTrackDialog(Inputs inputs, QWidget* parent = nullptr);

    std::optional<StudioAddTrackChoice> choice() const { return m_choice; }
    QString language() const { return m_language; }
    StudioAddTrackSource source() const { return m_source; }
    StudioLangField* languageField() const { return m_field; }
    // None for the copy option while there is no track.
    QRadioButton* sourceOption(StudioAddTrackSource source) const;
    QRadioButton* qualityOption(WhisperQuality quality) const;
    QList<QRadioButton*> copyOptions() const { return m_copyOptions; }
    QCheckBox* translateBox() const { return m_translate; }
    QLabel* etaLabel() const { return m_eta; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void setSource(StudioAddTrackSource source);
    void confirm();

    Inputs m_inputs;
    QString m_language = QStringLiteral("vie");
    StudioAddTrackSource m_source;
    int m_copySource = 0;
    std::optional<StudioAddTrackChoice> m_choice;
    StudioLangField* m_field = nullptr;
    QList<QPair<StudioAddTrackSource, QRadioButton*>> m_sources;
    QList<QPair<StudioAddTrackSource, QWidget*>> m_blocks;
    QList<QRadioButton*> m_qualities;
    QList<QRadioButton*> m_copyOptions;
    QCheckBox* m_translate = nullptr;
    QLabel* m_eta = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tarvo
