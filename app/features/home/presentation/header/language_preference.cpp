/*
 * Turns language codes into readable names and lets the user pick one, through a cached catalogue,
 * a search dialog and a box that opens it. A name comes from the names table first, then from the
 * application's own translations, then from the language's name in itself. Callers hand the box
 * its codes, texts and naming function through setInputs(); a click runs open(), which awaits the
 * dialog and passes on the answer through the change callback only when it matters. Throughout, a
 * code means that language, an empty text means the source's default, and no value means the
 * dialog was dismissed.
 */
#include "features/home/presentation/header/language_preference.h"
#include "core/theme/app_typography.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/fade_slide.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <unicode/uloc.h>

namespace tarvo {

namespace {


// The language a code names, when Qt knows it ("pt_BR" names Portuguese).
std::optional<QLocale> localeFor(const QString& code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QLocale locale(trimmed);
    // Names Qt does not know end up as the C locale, so C is read here as "unknown" and not as a
    // language.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return std::nullopt;
    // QLocale falls back to C for unknown names; a code whose language part does not match is not known.
    const QString part = trimmed.section(QRegularExpression(QStringLiteral("[_-]")), 0, 0).toLower();
    // For "pt_BR" the part is "pt", which maps to Portuguese and matches the locale Qt built, so
    // the code is accepted.
    if (QLocale::codeToLanguage(part) != locale.language())
        return std::nullopt;
    return locale;
}

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

// The name of the language of `code` written in the language `uiLanguage`, from the system's
// locale data; none where it has no name of its own (it would answer the code back).
std::optional<QString> displayLanguageName(const QString& code, const QString& uiLanguage)
{
    const QByteArray language = code.toLatin1();
    // An empty interface language is read as English, so the lookup never gets an empty display
    // locale.
    const QByteArray display = (uiLanguage.isEmpty() ? QStringLiteral("en") : uiLanguage).toLatin1();
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(language.constData(), display.constData(), buffer, 128, &status);
    // ICU reports a name it had to take from its fallback data as a warning, not a failure, so
    // that status is tested by itself. A name longer than the buffer arrives as a failure status.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 || length > 128)
        return std::nullopt;
    // The name is read by its length, not up to a terminator: one that fills all 128 units has
    // none, and ICU only warns about that.
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
    // The echo is compared with the language part alone, because ICU names only the language: for
    // "pt_BR" an unnamed language would come back as "pt", which the whole code would not match.
    const QString part = code.section(QRegularExpression(QStringLiteral("[_-]")), 0, 0).toLower();
    if (blank(name) || name.compare(part, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return name;
}

// The application's own translated names of its interface languages, for the exact codes.
std::optional<QString> ownLanguageName(const QString& code)
{
    // Maps a code to the last part of its translation key: "de" leads to
    // "home.advancedDefaults.languageGerman". A code with a region, such as "pt_BR", is not found
    // here and goes on to the next source. A language added here needs a text under the matching
    // key to take effect.
    static const QHash<QString, QString> suffixes{
        {"ar", "Arabic"},  {"de", "German"},     {"en", "English"}, {"es", "Spanish"}, {"fr", "French"},
        {"hi", "Hindi"},   {"id", "Indonesian"}, {"ja", "Japanese"}, {"ko", "Korean"}, {"pt", "Portuguese"},
        {"ru", "Russian"}, {"th", "Thai"},       {"tr", "Turkish"}, {"vi", "Vietnamese"}, {"zh", "Chinese"},
    };
    const auto it = suffixes.constFind(code);
    if (it == suffixes.constEnd())
        return std::nullopt;
    const QString key = QStringLiteral("home.advancedDefaults.language") + *it;
    // Asked before the text is fetched, so that a key without a text counts as "no name" and
    // resolveLabel() can go on to the language's name in itself.
    if (!l10nHasText(key))
        return std::nullopt;
    const QString name = l10n(key);
    if (blank(name))
        return std::nullopt;
    return name;
}

// Lists the languages' names one per row, as tall as its rows and no taller, so a short list
// leaves the search dialog short; the dialog's own limit cuts a long one, which then scrolls.
class LanguageResultsList : public QListWidget {
public:
    using QListWidget::QListWidget;
    QSize sizeHint() const override
    {
        // Only the height is replaced; the width stays the base class's hint.
        QSize size = QListWidget::sizeHint();
        int rows = 0;
        // Adds up the real row heights, with the spacing above and below each row. Three rows of
        // 20 pixels with no spacing and a frame of 1 give 3 * 20 + 2 = 62.
        for (int i = 0; i < count(); ++i)
            rows += sizeHintForRow(i) + 2 * spacing();
        size.setHeight(rows + 2 * frameWidth());
        return size;
    }
};

} // namespace

// ---- the catalogue

LanguageCatalogue::LanguageCatalogue() : m_names(systemNames()) {}

// With an empty function resolveLabel() skips the table and starts at the application's own
// translations.
LanguageCatalogue::LanguageCatalogue(LanguageNamesTable names) : m_names(std::move(names)) {}

LanguageNamesTable LanguageCatalogue::systemNames()
{
    return [](const QString& code, const QString& uiLanguage) { return displayLanguageName(code, uiLanguage); };
}

const QStringList& LanguageCatalogue::allCodes()
{
    // The pieces join into one text that is split at each space, and the split keeps empty parts.
    // Codes must therefore stand exactly one space apart, with a space at the end of each piece
    // but the last; a doubled space would add an empty code.
    static const QStringList codes = QStringLiteral(
        "aa ab ae af ak am an ar as av ay az ba be bg bh bi bm bn bo br bs ca ce ch co cr cs cu cv cy da de dv dz ee "
        "el en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha he hi ho hr ht hu hy hz ia id ie ig ii ik io is it "
        "iu ja jv ka kg ki kj kk kl km kn ko kr ks ku kv kw ky la lb lg li ln lo lt lu lv mg mh mi mk ml mn mr ms mt my "
        "na nb nd ne ng nl nn no nr nv ny oc oj om or os pa pi pl ps pt qu rm rn ro ru rw sa sc sd se sg si sk sl sm sn "
        "so sq sr ss st su sv sw ta te tg th ti tk tl tn to tr ts tt tw ty ug uk ur uz ve vi vo wa wo xh yi yo za zh zu")
                                         .split(QLatin1Char(' '));
    return codes;
}

const QStringList& LanguageCatalogue::featuredCodes()
{
    static const QStringList codes{"en", "vi", "es", "pt", "ja", "ar", "de", "fr", "hi", "id", "ko", "ru", "th", "tr", "zh"};
    return codes;
}

// Tries the sources in turn and returns the first name that is not blank. The interface language
// is read at the time of the call, so the same code can get another name after a language switch;
// ensure() is what keeps cached names in step.
std::optional<QString> LanguageCatalogue::resolveLabel(const QString& code, const LanguageNamesTable& names)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The names table of the interface language: each language named in the language the user
    // reads ("en" is "Englisch" in a German interface).
    if (names) {
        if (const std::optional<QString> name = names(trimmed, currentLanguage()); name && !blank(*name))
            return name;
    }
    // Reached when there is no table or it has no name for the code. Without a table, "de" gets
    // its translated name here, while "pt_BR" falls through and gets the name Portuguese has for
    // itself.
    if (const std::optional<QString> own = ownLanguageName(trimmed))
        return own;
    // Else each language named in itself.
    const std::optional<QLocale> locale = localeFor(trimmed);
    if (!locale)
        return std::nullopt;
    const QString native = locale->nativeLanguageName();
    if (!blank(native))
        return native;
    return std::nullopt;
}

// Builds the names and the sorted codes on first use and again once the interface language differs
// from the one they were built for. The public readers call this first, so no one has to announce
// a language change.
void LanguageCatalogue::ensure()
{
    const QString locale = currentLanguage();
    if (m_locale && *m_locale == locale)
        return;
    m_locale = locale;
    // Both are emptied together: a code is in m_sorted exactly when it has an entry in m_labels,
    // and the sort below relies on that.
    m_labels.clear();
    m_sorted.clear();
    for (const QString& code : allCodes()) {
        // A code that no source can name is left out of both, so it is never offered in the sorted
        // list.
        if (const std::optional<QString> name = resolveLabel(code, m_names)) {
            m_labels.insert(code, *name);
            m_sorted << code;
        }
    }
    // Plain character order, as the names are compared nowhere else.
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [this](const QString& a, const QString& b) { return m_labels.value(a) < m_labels.value(b); });
}

QString LanguageCatalogue::label(const QString& code)
{
    ensure();
    // Matches the code exactly as given. A code outside the catalogue's list, such as "pt_BR",
    // misses the cache and is resolved anew on each call.
    const auto it = m_labels.constFind(code);
    if (it != m_labels.constEnd())
        return *it;
    if (const std::optional<QString> name = resolveLabel(code, m_names))
        return *name;
    return l10n(QStringLiteral("home.advancedDefaults.preferredLanguage"));
}

// The returned list is the cache itself. Its content is replaced by the first call after a
// language switch, so copy it to keep it longer.
const QStringList& LanguageCatalogue::sortedCodes()
{
    ensure();
    return m_sorted;
}

QStringList LanguageCatalogue::featured()
{
    ensure();
    QStringList codes;
    // Walks the fixed list and not the cache, which keeps the order in which the languages are
    // offered.
    for (const QString& code : featuredCodes())
        if (m_labels.contains(code))
            codes << code;
    return codes;
}

// The result keeps the order of the list it was drawn from, so matches are sorted only if
// `allCodes` is. A query that is not blank calls `label` for the codes it does not match by
// prefix, so `label` must hold a function.
QStringList filterLanguageCodes(const QString& query, const QStringList& allCodes, const QStringList& featuredCodes,
                                const QString& selectedCode, const std::function<QString(const QString&)>& label)
{
    const QString q = query.trimmed().toLower();
    QStringList codes;
    if (!q.isEmpty()) {
        // The code must begin with the query, while the name may hold it anywhere, both without
        // regard to case. In English "en" finds the code "en" and also "French" and "Slovenian" by
        // their names.
        for (const QString& code : allCodes)
            if (code.toLower().startsWith(q) || label(code).toLower().contains(q))
                codes << code;
        return codes;
    }
    // The selected code leads even when it is not featured, and the check below keeps it from
    // appearing twice: "es" selected with "en", "vi", "es" featured gives "es", "en", "vi".
    if (!selectedCode.isEmpty())
        codes << selectedCode;
    for (const QString& code : featuredCodes)
        if (!codes.contains(code))
            codes << code;
    return codes;
}

// ---- the search dialog

LanguageSearchDialog::LanguageSearchDialog(const QString& title, QStringList allCodes, QStringList featuredCodes,
                                           QString selectedCode, std::function<QString(const QString&)> label,
                                           const QString& defaultText, QWidget* parent)
    : DismissibleDialog(parent), m_all(std::move(allCodes)), m_featured(std::move(featuredCodes)),
      m_selected(std::move(selectedCode)), m_label(std::move(label))
{
    setObjectName(QStringLiteral("language-search-dialog"));
    setWindowTitle(title);
    setModal(true);
    // The height set here is also the cap that fitHeight() reads, and the width from the resize
    // below is the one it keeps.
    setMaximumSize(400, 560);
    resize(400, 560);
    auto* column = new QVBoxLayout(this);

    auto* header = new QHBoxLayout();
    auto* titleLabel = new QLabel(this);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    // Measured after the bold font is set, as bold text runs wider. The cut at 320 leaves room for
    // the close button within the dialog's 400.
    titleLabel->setText(titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, 320));
    header->addWidget(titleLabel, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("language-search-close"));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::Text), 18));
    close->setToolTip(QDialog::tr("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("language-search-field"));
    m_search->setPlaceholderText(l10n(QStringLiteral("navigation.search")));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(AppIcon::icon(QStringLiteral("search_rounded"), palette().color(QPalette::PlaceholderText), 18),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, &LanguageSearchDialog::rebuild);
    // Enter takes the first row. With a blank query that is the selected code, if there is one, or
    // else the first featured language.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!m_listed.isEmpty())
            choose(m_listed.front());
    });
    column->addWidget(m_search);

    m_empty = new QLabel(l10n(QStringLiteral("home.noResultsSubtitle")), this);
    m_empty->setObjectName(QStringLiteral("language-search-empty"));
    m_empty->setTextFormat(Qt::PlainText);
    column->addWidget(m_empty);

    m_default = new QPushButton(this);
    m_default->setObjectName(QStringLiteral("language-option-source-default"));
    m_default->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_default->setText(defaultText);
    m_default->setAccessibleName(defaultText);
    m_default->setCheckable(true);
    m_default->setChecked(m_selected.isEmpty());
    m_default->setFlat(true);
    m_default->setMinimumHeight(40);
    m_default->setIconSize(QSize(18, 18));
    m_default->setIcon(AppIcon::icon(QStringLiteral("language_rounded"), palette().color(QPalette::Text), 18));
    {
        // The option carries a tint of the accent when the default is the current choice, and is
        // otherwise clear until hovered. Colours are written with their alpha, since the plain
        // form would drop it and turn the clear background solid.
        const QColor accent = QColor::fromRgba(AppTheme::installed().roles.accent);
        const QColor ink = palette().color(QPalette::Text);
        QColor clear = accent;
        clear.setAlpha(0);
        const QColor rest = m_selected.isEmpty() ? HoverBlend::mix(clear, accent, 0.14) : clear;
        const QColor hover = m_selected.isEmpty() ? HoverBlend::mix(clear, accent, 0.2) : HoverBlend::mix(clear, ink, 0.06);
        m_default->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %3; border: none; border-radius: 8px;"
                                                " padding: 0 10px; text-align: left; }"
                                                "QPushButton:hover { background: %2; }")
                                     .arg(rest.name(QColor::HexArgb), hover.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    }
    QFont defaultFont = m_default->font();
    defaultFont.setBold(m_selected.isEmpty());
    m_default->setFont(defaultFont);
    if (m_selected.isEmpty()) {
        // The check mark stands at the option's end, after its text.
        auto* row = new QHBoxLayout(m_default);
        row->setContentsMargins(0, 0, 10, 0);
        row->addStretch(1);
        auto* check = new QLabel(m_default);
        check->setObjectName(QStringLiteral("language-option-source-default-check"));
        // Lets a click on the mark through to the option beneath it.
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        check->setPixmap(AppIcon::icon(QStringLiteral("check"), QColor::fromRgba(AppTheme::installed().roles.accent), 18).pixmap(18, 18));
        row->addWidget(check);
    }
    connect(m_default, &QPushButton::clicked, this, [this] { choose(QString()); });
    column->addWidget(m_default);

    m_list = new LanguageResultsList(this);
    m_list->setObjectName(QStringLiteral("language-search-results"));
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_list->setTextElideMode(Qt::ElideRight);
    // The code travels in the item's data because the row shows only the name, from which the code
    // could not be told.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });
    column->addWidget(m_list);
    column->addStretch(0);

    // Fills the list for the blank query. It must come after all widgets and the layout are made,
    // since it touches each of them.
    rebuild();
    m_search->setFocus();
}

// Runs on every change of the search text. The selected code is the one the dialog was opened with
// and does not change as rows are listed.
void LanguageSearchDialog::rebuild()
{
    m_listed = filterLanguageCodes(m_search->text(), m_all, m_featured, m_selected, m_label);
    m_list->clear();
    for (const QString& code : std::as_const(m_listed)) {
        // Giving the list as parent also appends the item and makes the list its owner; the
        // clear() above deletes the items of the previous query.
        auto* item = new QListWidgetItem(m_label(code), m_list);
        item->setData(Qt::UserRole, code);
        item->setData(Qt::AccessibleTextRole, m_label(code));
        if (code == m_selected) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setIcon(AppIcon::icon(QStringLiteral("check"), QColor::fromRgba(AppTheme::installed().roles.accent), 18));
            item->setSelected(true);
        }
    }
    // Visibility is settled before the height is measured, because a layout leaves hidden widgets
    // out of its size hint.
    m_empty->setVisible(m_listed.isEmpty());
    m_list->setVisible(!m_listed.isEmpty());
    // The default is no language and cannot match a query, so it shows only for a blank one.
    // Spaces alone count as blank, as they do in filterLanguageCodes().
    m_default->setVisible(m_search->text().trimmed().isEmpty());
    fitHeight();
}

void LanguageSearchDialog::fitHeight()
{
    // Only the height follows the list; the width stays as the dialog was laid out.
    m_list->updateGeometry();
    // Drops the sizes the layout has cached, so that the hint read next counts the rows just
    // listed.
    layout()->invalidate();
    // Content that needs 300 gives a dialog 300 high; content that needs 900 is held at 560 and
    // the list scrolls.
    const int wanted = std::min(layout()->sizeHint().height(), maximumHeight());
    resize(width(), wanted);
}

void LanguageSearchDialog::choose(const QString& code)
{
    // Stored before accept(), which emits the finished signal that the waiting caller answers by
    // reading the result. An empty code is still a value here; closing with reject() leaves the
    // result without one.
    m_result = code;
    accept();
}

// Shows the dialog without blocking and suspends until it finishes. The texts, lists and naming
// function are taken by value, so they do not hang on the caller's variables while the coroutine
// is suspended.
QCoro::Task<std::optional<QString>> showLanguageSearchDialog(QWidget* parent, QString title, QStringList allCodes,
                                                             QStringList featuredCodes, QString selectedCode,
                                                             std::function<QString(const QString&)> label,
                                                             QString defaultText)
{
    // The parent owns the dialog and may be destroyed during the wait; the guarded pointer then
    // turns null and the answer counts as dismissed.
    QPointer<LanguageSearchDialog> dialog = new LanguageSearchDialog(title, std::move(allCodes), std::move(featuredCodes),
                                                                     std::move(selectedCode), std::move(label),
                                                                     defaultText, parent);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    co_await finished;
    if (!dialog)
        co_return std::nullopt;
    // This is the dialog's own result(), which hides the integer one of QDialog. Through a QDialog
    // pointer the same call would give the close code instead.
    const std::optional<QString> result = dialog->result();
    // Deletion waits for the event loop, as this code can resume while the dialog is still
    // emitting its finished signal.
    dialog->deleteLater();
    co_return result;
}

// ---- the field

LanguagePreferenceField::LanguagePreferenceField(const QString& key, std::function<void(std::optional<QString>)> onChange,
                                                 QWidget* parent)
    : QWidget(parent), m_onChange(std::move(onChange)), m_search(&showLanguageSearchDialog)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The application's sheet colours every label alike; a field that is off dims its texts.
    setStyleSheet(QStringLiteral("QLabel:disabled { color: %1; }")
                      .arg(QColor::fromRgba(AppTheme::installed().roles.textMuted).name(QColor::HexArgb)));
    // At most two lines, the second cut with an ellipsis, as the other fields' labels.
    m_label = new ElidedLabel(QString(), 2, this);
    QFont small = m_label->font();
    small.setWeight(QFont::DemiBold);
    small = scaledFont(small, 0.9);
    m_label->setFont(small);
    // Worked out from the final, scaled font: a line spacing of 14 allows 2 * 14 + 2 = 30 pixels.
    m_label->setMaximumHeight(QFontMetrics(small).lineSpacing() * 2 + 2);
    column->addWidget(m_label);
    m_box = new QToolButton(this);
    // The key is also the selector in the style sheet below, so it has to be a plain identifier of
    // letters, digits, hyphens or underscores; a space or a dot would change what the selector
    // matches.
    m_box->setObjectName(key);
    m_box->setFixedHeight(40);
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_box->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_box->setCursor(Qt::PointingHandCursor);
    {
        // Drawn as the selects beside it: the inputs' fill, edge and corners.
        const AppThemeData& theme = AppTheme::installed();
        const QColor fill = QColor::fromRgba(theme.inputFill);
        const QColor hover = HoverBlend::mix(fill, palette().color(QPalette::Text), 0.05);
        const QString edge = theme.inputBorder.width > 0
                                 ? QStringLiteral("%1px solid %2")
                                       .arg(QString::number(theme.inputBorder.width),
                                            QColor::fromRgba(theme.inputBorder.color).name(QColor::HexArgb))
                                 : QStringLiteral("none");
        m_box->setStyleSheet(QStringLiteral("QToolButton#%1 { background: %2; border: %5; border-radius: %3px; }"
                                            "QToolButton#%1:hover { background: %4; }")
                                 .arg(key, fill.name(QColor::HexArgb), QString::number(int(theme.inputRadius)),
                                      hover.name(QColor::HexArgb), edge));
    }
    // The value on one line, cut with an ellipsis, and the search mark at the box's end.
    auto* inside = new QHBoxLayout(m_box);
    inside->setContentsMargins(12, 0, 10, 0);
    inside->setSpacing(8);
    m_value = new OneLineLabel(QString(), m_box);
    m_value->setObjectName(key + QStringLiteral("-value"));
    // The value and the search mark cover the box, so both let the mouse through; otherwise clicks
    // on them would not reach it.
    m_value->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_value, 1);
    auto* mark = new QLabel(m_box);
    mark->setObjectName(key + QStringLiteral("-search-icon"));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setPixmap(AppIcon::icon(QStringLiteral("search_rounded"), palette().color(QPalette::PlaceholderText), 18).pixmap(18, 18));
    inside->addWidget(mark);
    // A click handler cannot await, so the task is tied to this widget instead. The callback is
    // empty because open() reports its answer itself.
    connect(m_box, &QToolButton::clicked, this, [this] { QCoro::connect(open(), this, [] {}); });
    column->addWidget(m_box);
}

QString LanguagePreferenceField::shownValue() const
{
    // A language "Spanish" with the suffix "preferred" reads "Spanish · preferred". Without a
    // naming function the bare code stands in for the name; under any other policy the default
    // text is shown.
    if (m_inputs.policy == LanguagePreferencePolicy::preferredIfAvailable)
        return (m_inputs.languageLabel ? m_inputs.languageLabel(m_inputs.language) : m_inputs.language) +
               QStringLiteral(" · ") + m_inputs.suffixText;
    return m_inputs.defaultText;
}

// The one way the shown value changes. An answer from the search is only reported, so the owner
// has to call this again with the new policy and language for the box to show them.
void LanguagePreferenceField::setInputs(Inputs inputs)
{
    // Stored first, because shownValue() reads the stored inputs.
    m_inputs = std::move(inputs);
    m_label->setFullText(m_inputs.label);
    m_label->setEnabled(m_inputs.enabled);
    const QString value = shownValue();
    m_value->setFullText(value);
    // The box may cut the value short, so the tooltip carries it whole.
    m_box->setToolTip(value);
    m_box->setAccessibleName(m_inputs.label);
    m_box->setAccessibleDescription(value);
    m_box->setEnabled(m_inputs.enabled);
    m_box->setCursor(m_inputs.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Defined here and not in the header, where ElidedLabel is only declared and its conversion to
// QLabel is not yet known.
QLabel* LanguagePreferenceField::labelText() const { return m_label; }

QCoro::Task<> LanguagePreferenceField::open()
{
    if (!m_inputs.enabled)
        co_return;
    QPointer<LanguagePreferenceField> self(this);
    // The inputs may be replaced while the dialog is open. The answer is judged against this copy,
    // which is what the user was shown.
    const Inputs asked = m_inputs;
    const bool preferred = asked.policy == LanguagePreferencePolicy::preferredIfAvailable;
    // The language is passed as selected only when it is in force; otherwise the empty text makes
    // the dialog mark the default as the current choice.
    QCoro::Task<std::optional<QString>> search =
        m_search(this, asked.label, asked.allCodes, asked.featuredCodes, preferred ? asked.language : QString(),
                 asked.languageLabel, asked.defaultText);
    const std::optional<QString> answer = co_await search;
    // The field may be gone after the wait, so this comes before any member is touched. A
    // dismissed dialog changes nothing.
    if (!self || !answer)
        co_return;
    if (!answer->isEmpty()) {
        // With "es" preferred, picking "es" again reports nothing and picking "fr" reports "fr".
        // Under another policy even the stored language is reported, since choosing it changes the
        // policy.
        if (preferred && *answer == asked.language)
            co_return;
        m_onChange(*answer);
    } else if (asked.policy != LanguagePreferencePolicy::sourceDefault) {
        // Choosing the default is reported only when another policy was in force.
        m_onChange(std::nullopt);
    }
}

} // namespace tarvo
