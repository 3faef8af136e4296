#pragma once

#include "core/widgets/modal_dialog_shell.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tarvo {

class ElidedLabel;
class OneLineLabel;

// Names of languages written in an interface language: (code, interface language) to a name, or
// none where the table has no name for the code.
using LanguageNamesTable = std::function<std::optional<QString>(const QString& code, const QString& uiLanguage)>;

// The languages an audio track or subtitles can be preferred in: two-letter codes with a readable
// name, kept per UI language and rebuilt when it changes.
class LanguageCatalogue {
public:
    // Named from the system's locale data first.
    LanguageCatalogue();
    // Named from `names` first; an empty function stands for no table at all.
    explicit LanguageCatalogue(LanguageNamesTable names);

    // The system's locale data: each language named in the interface language.
    static LanguageNamesTable systemNames();
    // The 184 two-letter codes, in code order.
    static const QStringList& allCodes();
    // The application's own 15 UI languages, in the order they are offered first.
    static const QStringList& featuredCodes();
    // The name of a code: the names table of the interface language, else for the application's
    // own interface languages their translated names, else the language's name in itself; none
    // when no source knows it.
    static std::optional<QString> resolveLabel(const QString& code, const LanguageNamesTable& names = systemNames());

    // The cached name, or "preferredLanguage" for a code no source knows.
    QString label(const QString& code);
    // The codes with a name, sorted by name (plain character order).
    const QStringList& sortedCodes();
    // The featured codes that have a name.
    QStringList featured();

private:
    void ensure();

    LanguageNamesTable m_names;
    std::optional<QString> m_locale;
    QHash<QString, QString> m_labels;
    QStringList m_sorted;
};

// The codes the search lists for a query: matches by code prefix or name (in sorted order), or
// for a blank query the selected code followed by the featured ones.
QStringList filterLanguageCodes(const QString& query, const QStringList& allCodes, const QStringList& featuredCodes,
                                const QString& selectedCode, const std::function<QString(const QString&)>& label);

// A small search over the languages. Result: a code, the empty text for the source's default, or
// none when dismissed.
class LanguageSearchDialog : public DismissibleDialog {
    Q_OBJECT
public:
    LanguageSearchDialog(const QString& title, QStringList allCodes, QStringList featuredCodes, QString selectedCode,
                         std::function<QString(const QString&)> label, const QString& defaultText,
                         QWidget* parent = nullptr);

    std::optional<QString> result() const { return m_result; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* results() const { return m_list; }
    QPushButton* defaultOption() const { return m_default; }
    QLabel* emptyText() const { return m_empty; }
    QStringList listedCodes() const { return m_listed; }
    // Closes with the code (or the empty text for the default).
    void choose(const QString& code);

private:
    void rebuild();
    void fitHeight();

    QStringList m_all, m_featured, m_listed;
    QString m_selected;
    std::function<QString(const QString&)> m_label;
    QLineEdit* m_search = nullptr;
    QPushButton* m_default = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    std::optional<QString> m_result;
};

QCoro::Task<std::optional<QString>> showLanguageSearchDialog(QWidget* parent, QString title, QStringList allCodes,
                                                             QStringList featuredCodes, QString selectedCode,
                                                             std::function<QString(const QString&)> label,
                                                             QString defaultText);

// A labelled box showing a language preference; a click opens the search and reports a code, or
// none for the source's default, when the answer changes something.
class LanguagePreferenceField : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString label;
        LanguagePreferencePolicy policy = LanguagePreferencePolicy::sourceDefault;
        QString language;
        QStringList allCodes, featuredCodes;
        std::function<QString(const QString&)> languageLabel;
        QString defaultText, suffixText;
        bool enabled = true;
    };
    using Search = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QStringList all,
                                                                     QStringList featured, QString selected,
                                                                     std::function<QString(const QString&)> label,
                                                                     QString defaultText)>;

    LanguagePreferenceField(const QString& key, std::function<void(std::optional<QString>)> onChange,
                            QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    QString shownValue() const;
    QToolButton* box() const { return m_box; }
    QLabel* labelText() const;
    // The search dialog; by default showLanguageSearchDialog.
    void setSearch(Search search) { m_search = std::move(search); }
    QCoro::Task<> open();

private:
    Inputs m_inputs;
    std::function<void(std::optional<QString>)> m_onChange;
    Search m_search;
    ElidedLabel* m_label = nullptr;
    QToolButton* m_box = nullptr;
    OneLineLabel* m_value = nullptr;
};

} // namespace tarvo
