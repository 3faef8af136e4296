/*
 * Builds two modal dialogs, one to set up a new subtitle track and one to search for a language,
 * and the framed button that links them. The add-track dialog holds the language, source and
 * copied track. Its button shows the language key and opens the search, and a pick travels back
 * through a callback to the dialog, which then updates the button. Both dialogs store their result
 * before they accept, so callers can read it as soon as accepted arrives and find it empty after a
 * cancel. Quality and translate are not in that result: they go out through the input callbacks
 * the moment they change.
 */
#include "features/converter/presentation/widgets/studio_subtitle_dialogs.h"

#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "features/converter/domain/entities/subtitle_languages.h"
#include "features/converter/presentation/kit/studio_panel_kit.h"
#include "features/converter/presentation/widgets/studio_panel_card.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Callers pass just the last part of the key: "addTrack" looks up "subtitles.addTrack". The key is
// read as Latin-1, which suits the plain ASCII literals used here.
QString subDialogText(const char* key, const TrNamedArgs& named = {})
{
    return studioPanelText(QStringLiteral("subtitles.") + QLatin1String(key), named);
}

// The text is never parsed as markup, so a language name or tag holding such characters shows as
// written. With both flags off the style sheet stays empty and the label keeps its inherited look.
// Labels wrap by default; a caller that needs a single line turns that off afterwards, as the
// language field does for its key.
QLabel* subDialogPlain(const QString& text, QWidget* parent, bool muted = false, bool semibold = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const AppSemanticColors roles = AppColors::roles();
    QString css;
    if (muted)
        css += QStringLiteral("color: %1;").arg(AppColors::css(roles.textSecondary));
    if (semibold)
        css += QStringLiteral("font-weight: 600;");
    label->setStyleSheet(css);
    studioAlignLeading(label);
    return label;
}

// A muted hint or note that may take several lines, in the body style.
QLabel* subDialogNote(const QString& text, QWidget* parent)
{
    QLabel* label = wrappedBodyLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::roles().textSecondary)));
    studioAlignLeading(label);
    return label;
}

// A radio choice with its title and, under it, its hint in the muted colour.
QRadioButton* subDialogOption(QVBoxLayout* column, QButtonGroup* group, const QString& title, const QString& hint, QWidget* parent)
{
    auto* button = new QRadioButton(title, parent);
    QFont f = button->font();
    f.setWeight(QFont::DemiBold);
    button->setFont(f);
    button->setCursor(Qt::PointingHandCursor);
    group->addButton(button);
    // The choice takes the width of its title, where a click lands on it.
    column->addWidget(button, 0, Qt::AlignLeading);
    // The copy choices pass an empty hint; no label is made for them, so no empty line opens up
    // under the title.
    if (!hint.isEmpty()) {
        QLabel* note = subDialogNote(hint, parent);
        note->setContentsMargins(26, 0, 0, 4);
        column->addWidget(note);
    }
    return button;
}

// One speech model choice. The strings are read as UTF-8, which matters for the long dash in one
// hint. The order of the table's rows matters too: qualityOption() takes the enum's number as a
// position among the buttons built from them, so the rows must follow the numeric order of
// WhisperQuality, from 0 and without gaps.
struct StudioQualityRow {
    WhisperQuality quality;
    const char* label;
    const char* size;
    const char* hint;
};

// The speech models as the user chooses them: their word, download size and what they are good for.
const StudioQualityRow kStudioQualityRows[] = {
    {WhisperQuality::fast, "Fast", "57 MB", "Quickest. Fine for clear English speech."},
    {WhisperQuality::balanced, "Balanced", "190 MB", "Recommended — clearly better, especially for languages other than English."},
    {WhisperQuality::best, "Best", "539 MB", "Most accurate, and much slower. Worth it for difficult audio."},
};

} // namespace

// The list and the no-match note share the column with equal stretch, and showMatches() keeps one
// of the two visible, so whichever shows fills the middle. The first fill is called by hand, since
// textChanged does not fire for a field that starts empty, and it has to come after both widgets
// exist.
StudioLangPickDialog::StudioLangPickDialog(QString current, QWidget* parent) : QDialog(parent), m_current(std::move(current))
{
    setObjectName(QStringLiteral("studio-language-picker"));
    setWindowTitle(subDialogText("pickLanguage"));
    setModal(true);
    resize(420, 420);
    const AppSemanticColors roles = AppColors::roles();
    auto* column = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("language-search"));
    m_search->setPlaceholderText(subDialogText("searchLanguages"));
    m_search->setAccessibleName(subDialogText("searchLanguages"));
    m_search->addAction(AppIcon::icon(QStringLiteral("search_rounded"), AppColors::qcolor(roles.textSecondary), 16), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("language-list"));
    m_list->setAccessibleName(subDialogText("pickLanguage"));
    // Lets the view measure one row and reuse its size. This holds because showMatches() gives
    // each item the same size hint; rows of differing heights would need it off.
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);
    m_noMatch = subDialogNote(QString(), this);
    m_noMatch->setAlignment(Qt::AlignCenter);
    column->addWidget(m_noMatch, 1);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    column->addLayout(actions);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { showMatches(text); });
    // The key travels in the item's UserRole, so the result does not depend on the row's position,
    // which shifts as the list is filtered.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });
    showMatches(QString());
    m_search->setFocus();
}

// The query and both names are lowered before comparing, while the key and code are compared as
// they stand, so an upper-case letter in either could not be matched. For example, "  GER "
// becomes "ger" and finds a language named "German". A query of spaces alone counts as empty and
// returns the whole table.
QStringList StudioLangPickDialog::matching(const QString& query)
{
    const QString q = query.trimmed().toLower();
    QStringList keys;
    for (const auto& [key, language] : subtitleLanguages())
        if (q.isEmpty() || language.english.toLower().contains(q) || language.native.toLower().contains(q) || key.contains(q)
            || language.code.contains(q))
            keys << key;
    return keys;
}

QStringList StudioLangPickDialog::shownKeys() const
{
    QStringList keys;
    for (int i = 0; i < m_list->count(); ++i)
        keys << m_list->item(i)->data(Qt::UserRole).toString();
    return keys;
}

// The key is stored before accept(), because accept() emits accepted at once and the language
// field reads chosen() in that slot. The key is not checked against the table.
void StudioLangPickDialog::choose(const QString& key)
{
    m_chosen = key;
    accept();
}

// Rebuilds the list on each change of the search text. clear() also removes the old row widgets,
// so nothing from the previous search is kept. Keys come in the order matching() returns them.
void StudioLangPickDialog::showMatches(const QString& query)
{
    const AppSemanticColors roles = AppColors::roles();
    m_list->clear();
    const QStringList keys = matching(query);
    for (const QString& key : keys) {
        const SubtitleLanguage language = subtitleLanguage(key).value_or(SubtitleLanguage{});
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, key);
        // The item has no display text and the view does not measure the widget laid over it, so
        // the row's height has to be given here.
        item->setSizeHint(QSize(0, 46));
        // The row reads as its names for a screen reader, and is drawn by its own widget.
        item->setData(Qt::AccessibleTextRole, language.english);
        auto* row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("language-row"));
        // Mouse events pass through the row and its labels to the list beneath, which turns a
        // click into itemClicked and so into choose().
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        const bool current = key == m_current;
        row->setAttribute(Qt::WA_StyledBackground, true);
        row->setStyleSheet(current ? QStringLiteral("#language-row { background: %1; border-radius: 8px; }")
                                         .arg(AppColors::css(AppColors::withOpacity(roles.brand, 0.1)))
                                   : QString());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 2, 10, 2);
        auto* mark = new QLabel(row);
        // The mark keeps its width in rows without a check, so the names line up down the list.
        mark->setFixedWidth(18);
        if (current)
            mark->setPixmap(AppIcon::icon(QStringLiteral("check"), AppColors::qcolor(roles.accent), 16).pixmap(16, 16));
        line->addWidget(mark);
        auto* names = new QVBoxLayout();
        names->setSpacing(0);
        names->addWidget(subDialogPlain(language.english, row));
        // A missing own name, or one equal to the English name, is left out, so such a row has a
        // single line instead of a repeated one.
        if (!language.native.isEmpty() && language.native != language.english)
            names->addWidget(subDialogPlain(language.native, row, true));
        line->addLayout(names, 1);
        line->addWidget(subDialogPlain(key, row, true));
        m_list->setItemWidget(item, row);
    }
    m_list->setVisible(!keys.isEmpty());
    m_noMatch->setVisible(keys.isEmpty());
    m_noMatch->setText(keys.isEmpty() ? subDialogText("noLanguageMatch", {{QStringLiteral("query"), query}}) : QString());
}

// The button has no text of its own: the labels in its layout show the name and key, and they let
// mouse events through so that a click on them still presses the button. The first setCode() only
// fills the labels and does not call onChanged.
StudioLangField::StudioLangField(QString code, std::function<void(QString)> onChanged, QWidget* parent)
    : QPushButton(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("language-field"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    const AppSemanticColors roles = AppColors::roles();
    // The labels and the picker are children of this button and inherit its style sheet; selecting
    // by object name keeps the frame on the field itself.
    setStyleSheet(QStringLiteral("#language-field { border: 1px solid %1; border-radius: 8px; background: transparent; text-align: left; }")
                      .arg(AppColors::css(AppColors::withOpacity(roles.brand, 0.5))));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 4, 8, 4);
    m_name = new ElidedLabel(QString(), 1, this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    studioAlignLeading(m_name);
    line->addWidget(m_name, 1);
    m_key = subDialogPlain(QString(), this, true);
    m_key->setWordWrap(false);
    m_key->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_key);
    auto* arrow = new QLabel(this);
    arrow->setPixmap(AppIcon::icon(QStringLiteral("arrow_drop_down_rounded"), AppColors::qcolor(roles.textSecondary), 18).pixmap(18, 18));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(arrow);
    setCode(code);
    connect(this, &QPushButton::clicked, this, [this] {
        // Each click makes a new picker that marks the language shown at that moment. open()
        // returns at once, so the pick arrives through accepted. The picker is deleted on close,
        // which clears m_picker, but that deletion is deferred, so the captured pointer still
        // holds while the slot reads it.
        m_picker = new StudioLangPickDialog(m_code, this);
        m_picker->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_picker, &QDialog::accepted, this, [this, picker = m_picker.data()] {
            if (picker->chosen() && m_onChanged)
                m_onChanged(*picker->chosen());
        });
        m_picker->open();
    });
}

// Changes the display only and does not call the callback, so an owner may call it from inside
// onChanged without a loop. A picked key does not appear on the field until the owner does this.
void StudioLangField::setCode(const QString& code)
{
    m_code = code;
    const QString text = languageText(code);
    m_name->setFullText(text);
    m_key->setText(code);
    setAccessibleName(subDialogText("language") + QStringLiteral(": ") + text);
}

QString StudioLangField::languageText(const QString& code)
{
    const std::optional<SubtitleLanguage> language = subtitleLanguage(code);
    if (!language)
        return code;
    // An empty own name is treated like a repeated one, so the dot is never left with nothing
    // after it.
    if (language->native.isEmpty() || language->native == language->english)
        return language->english;
    return language->english + QStringLiteral("  \u00B7  ") + language->native;
}

// m_source is worked out from m_inputs, so m_inputs must stay declared before it in the class:
// members are initialised in declaration order, whatever the order written here. With no tracks
// the copy option is not built, so the dialog has to start on another source.
StudioAddTrackDialog::StudioAddTrackDialog(Inputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs)),
      m_source(m_inputs.tracks.isEmpty() ? StudioAddTrackSource::transcribe : StudioAddTrackSource::copyTimings)
{
    setObjectName(QStringLiteral("studio-add-track"));
    setWindowTitle(subDialogText("addTrack"));
    setModal(true);
    const AppSemanticColors roles = AppColors::roles();
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The choices stand on the dialog itself, not on a box of the scroll area's own tone.
    scroll->setObjectName(QStringLiteral("add-track-scroll"));
    scroll->setStyleSheet(QStringLiteral("#add-track-scroll, #add-track-scroll > QWidget, #add-track-content { background: transparent; }"));
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("add-track-content"));
    content->setFixedWidth(460);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(subDialogPlain(subDialogText("language"), content, false, true));
    // The dialog owns the language, and the field only reports a pick and waits to be told what to
    // show. The callback may use m_field because it runs after a pick, not during the field's
    // construction.
    m_field = new StudioLangField(m_language, [this](QString key) {
        m_language = key;
        m_field->setCode(key);
    }, content);
    column->addWidget(m_field);
    column->addSpacing(10);
    column->addWidget(subDialogPlain(subDialogText("content"), content, false, true));

    auto* sources = new QButtonGroup(this);
    // Adds an indented box at the current end of the column, so it has to be called right after
    // option() for the same source to land beneath it. Widgets added to the returned layout become
    // children of the box, whatever parent they were created with, so hiding the box hides them
    // too.
    auto block = [&](StudioAddTrackSource source) {
        auto* box = new QWidget(content);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(26, 0, 0, 6);
        column->addWidget(box);
        m_blocks.append({source, box});
        return inner;
    };
    // This helper uses the constructor's locals by reference and is only called inside it, whereas
    // the slot outlives the constructor and so copies source. Changing the choice toggles two
    // buttons, one off and one on; only the one turned on sets the source.
    auto option = [&](StudioAddTrackSource source, const char* title, const char* hint) {
        QRadioButton* button = subDialogOption(column, sources, subDialogText(title), subDialogText(hint), content);
        button->setObjectName(QStringLiteral("add-track-source"));
        m_sources.append({source, button});
        connect(button, &QRadioButton::toggled, this, [this, source](bool on) {
            if (on)
                setSource(source);
        });
        return button;
    };

    option(StudioAddTrackSource::transcribe, "sourceTranscribe", "sourceTranscribeHint");
    QVBoxLayout* speech = block(StudioAddTrackSource::transcribe);
    auto* qualities = new QButtonGroup(this);
    for (const StudioQualityRow& row : kStudioQualityRows) {
        QRadioButton* button = subDialogOption(speech, qualities,
                                               subDialogText("qualityOption", {{QStringLiteral("label"), QString::fromUtf8(row.label)},
                                                                               {QStringLiteral("size"), QString::fromUtf8(row.size)}}),
                                               QString::fromUtf8(row.hint), content);
        button->setObjectName(QStringLiteral("add-track-quality"));
        // Checked before the slot is connected, so showing the starting quality does not report it
        // back as a change. The translate box below keeps the same order.
        button->setChecked(row.quality == m_inputs.quality);
        m_qualities << button;
        connect(button, &QRadioButton::toggled, this, [this, quality = row.quality](bool on) {
            if (on && m_inputs.onQualityChanged)
                m_inputs.onQualityChanged(quality);
        });
    }
    m_translate = new QCheckBox(subDialogText("translateToEnglish"), content);
    m_translate->setObjectName(QStringLiteral("add-track-translate"));
    m_translate->setChecked(m_inputs.translate);
    speech->addWidget(m_translate);
    QLabel* translateHint = subDialogNote(subDialogText("translateToEnglishHint"), content);
    translateHint->setContentsMargins(26, 0, 0, 0);
    speech->addWidget(translateHint);
    connect(m_translate, &QCheckBox::toggled, this, [this](bool on) {
        if (m_inputs.onTranslateChanged)
            m_inputs.onTranslateChanged(on);
    });
    // With no estimate the row is not built and m_eta stays null, which is then what etaLabel()
    // returns.
    if (!m_inputs.eta.isEmpty()) {
        auto* etaRow = new QHBoxLayout();
        auto* clock = new QLabel(content);
        clock->setPixmap(AppIcon::icon(QStringLiteral("schedule_rounded"), AppColors::qcolor(roles.textSecondary), 14).pixmap(14, 14));
        etaRow->addWidget(clock);
        m_eta = subDialogNote(subDialogText("transcribeEta", {{QStringLiteral("eta"), m_inputs.eta}}), content);
        m_eta->setObjectName(QStringLiteral("add-track-eta"));
        etaRow->addWidget(m_eta, 1);
        speech->addLayout(etaRow);
    }

    if (!m_inputs.tracks.isEmpty()) {
        option(StudioAddTrackSource::copyTimings, "sourceCopy", "sourceCopyHint");
        QVBoxLayout* copies = block(StudioAddTrackSource::copyTimings);
        auto* tracks = new QButtonGroup(this);
        for (int i = 0; i < m_inputs.tracks.size(); ++i) {
            // A tag outside the table is shown as it stands.
            const QString code = m_inputs.tracks[i].lang;
            const std::optional<SubtitleLanguage> language = subtitleLanguage(code);
            QRadioButton* button = subDialogOption(copies, tracks, language ? language->english : code, QString(), content);
            button->setObjectName(QStringLiteral("add-track-copy"));
            // m_copySource starts at 0, so the first track is preselected. The number is a
            // position in m_inputs.tracks: choosing the second track stores 1.
            button->setChecked(i == m_copySource);
            m_copyOptions << button;
            connect(button, &QRadioButton::toggled, this, [this, i](bool on) {
                if (on)
                    m_copySource = i;
            });
        }
    }
    option(StudioAddTrackSource::blank, "sourceBlank", "sourceBlankHint");
    option(StudioAddTrackSource::importFile, "sourceImport", "sourceImportHint");
    column->addStretch(1);
    scroll->setWidget(content);
    scroll->setMinimumWidth(480);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("add-track-cancel"));
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(m_cancel);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("add-track-confirm"));
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setDefault(true);
    // The text colour follows the brightness of the brand colour. A brand of 0x336699 has a grey
    // value of 92, below 170, and gets white text; 0xFFCC33 comes to 197 and gets near-black.
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 8px 18px; font-weight: 600; }")
                                 .arg(AppColors::css(roles.brand), AppColors::css(qGray(roles.brand) < 170 ? 0xFFFFFFFFu : 0xFF111111u)));
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    actions->addWidget(m_confirm);
    outer->addLayout(actions);
    resize(520, 620);

    // This comes last because setSource() writes the confirm button's text and shows or hides the
    // blocks, so all of them must exist by now. Until it runs, no block has been hidden.
    for (const auto& [source, button] : m_sources)
        if (source == m_source)
            button->setChecked(true);
    setSource(m_source);
}

QRadioButton* StudioAddTrackDialog::sourceOption(StudioAddTrackSource source) const
{
    for (const auto& [s, button] : m_sources)
        if (s == source)
            return button;
    return nullptr;
}

// Gives null for a number outside the list, since value() checks the range where plain indexing
// would not.
QRadioButton* StudioAddTrackDialog::qualityOption(WhisperQuality quality) const
{
    return m_qualities.value(int(quality));
}

// Only transcribe and copyTimings have a block, so for blank and importFile the loop hides them
// both. A hidden block keeps its picks, and they are still there when the user returns to that
// source.
void StudioAddTrackDialog::setSource(StudioAddTrackSource source)
{
    m_source = source;
    for (const auto& [s, box] : m_blocks)
        box->setVisible(s == source);
    m_confirm->setText((source == StudioAddTrackSource::transcribe ? subDialogText("transcribeAction") : StudioPanelKit::studioText(QStringLiteral("add"))));
}

// The copied track is filled in for copyTimings alone: picking the second track and then switching
// to blank hands back no track. The index refers to the list given at construction. m_choice is
// set before accept() so that slots on accepted can already read it.
void StudioAddTrackDialog::confirm()
{
    StudioAddTrackChoice choice{m_language, m_source, std::nullopt};
    if (m_source == StudioAddTrackSource::copyTimings)
        choice.sourceTrack = m_copySource;
    m_choice = choice;
    accept();
}

} // namespace tarvo
