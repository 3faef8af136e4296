/*
 * Lets the user choose how one followed source is watched: with notices alone, or with automatic
 * downloads using a format preset, a folder and an upload age limit. The edits live in m_mode,
 * m_preset and m_lookbackHours. Each control changes one of these and calls refresh(), which
 * rewrites the controls from them. errorCode() judges the settings as they would be saved and so
 * decides whether Save is enabled. Save leaves the result in m_choice and accepts the dialog.
 */
#include "features/youtube_channel/presentation/following_watch_settings_dialog.h"

#include "core/config/brand_config.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// `key` is the part after "following.". The count selects the plural form and also fills the
// placeholder.
QString watchWithin(const char* key, qint64 count)
{
    return l10nPlural(QStringLiteral("following.") + QLatin1String(key), count,
                               {{QStringLiteral("count"), QString::number(count)}});
}

bool watchIsDark(const QWidget* widget)
{
    // Goes by the window colour the widget really has; lightness runs from 0 to 255, so 128 is the
    // middle.
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

const AppColorScheme& watchScheme(const QWidget* widget)
{
    return watchIsDark(widget) ? AppColorScheme::dark(BrandConfig::current().brand()) : AppColorScheme::light(BrandConfig::current().brand());
}

// A drop-down across the width it is given, each choice on one line, cut with an ellipsis.
QComboBox* watchSelect(QWidget* parent, const QString& key)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(key);
    // The preferred width comes from the minimum of 6 characters set below, not from the longest
    // choice, so a long entry cannot widen the dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(6);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

} // namespace

// A watch mode: a bordered card that a tap chooses, with a round mark (a ring holding a dot when
// chosen, the dot growing in or shrinking away over 140 ms), its icon, title and description.
class WatchModeCard : public QAbstractButton {
public:
    WatchModeCard(const QString& icon, const QString& title, const QString& description, QWidget* parent)
        : QAbstractButton(parent), m_change(new QVariantAnimation(this))
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The button has no text of its own, since title and description are child labels;
        // assistive tools get them from these two properties.
        setAccessibleName(title);
        setAccessibleDescription(description);
        auto* line = new QHBoxLayout(this);
        placeMarkRoom(line);
        line->setSpacing(12);
        auto* mark = new QLabel(this);
        mark->setPixmap(AppIcon::icon(icon, palette().color(QPalette::WindowText), 22).pixmap(22, 22));
        line->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* heading = new ElidedLabel(title, 2, this);
        QFont semiBold = heading->font();
        semiBold.setWeight(QFont::DemiBold);
        heading->setFont(semiBold);
        auto* hint = new ElidedLabel(description, 3, this);
        hint->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(heading);
        texts->addWidget(hint);
        line->addLayout(texts, 1);
        // Presses on the icon and the texts go to the card beneath, so its whole area can be
        // clicked.
        for (QWidget* part : {static_cast<QWidget*>(mark), static_cast<QWidget*>(heading), static_cast<QWidget*>(hint)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_change->setDuration(140);
        connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_dot = value.toDouble();
            update();
        });
        // Starts from the dot's present size, not from an end value: a card switched off when the
        // dot is at 0.4 shrinks from 0.4 without a jump.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            m_change->stop();
            m_change->setStartValue(m_dot);
            m_change->setEndValue(on ? 1.0 : 0.0);
            m_change->start();
        });
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    // The texts wrap, so the card's height depends on its width; this and heightForWidth() pass
    // the layout's answer on to the layout around the card.
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // The direction can change after construction. The margins then have to be set again, or the
    // texts would lie under the mark, which paintEvent() moves to the other side.
    void changeEvent(QEvent* event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            placeMarkRoom(layout());
    }
    // Draws the frame, the tint and the round mark; the icon and texts are child widgets that
    // paint themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        const AppColorScheme& scheme = watchScheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = QColor::fromRgb(scheme.primary);
        const QColor edge = isChecked() ? accent : QColor::fromRgb(scheme.outlineVariant);
        painter.setPen(QPen(edge, isChecked() ? 1.5 : 1.0));
        QColor fill = accent;
        // An unchosen card gets a fully transparent fill, a chosen one an 8 percent tint of the
        // accent colour.
        fill.setAlphaF(isChecked() ? 0.08 : 0.0);
        painter.setBrush(fill);
        // The outline is centred on the rectangle's edge, so a 1.5 pixel pen reaches 0.75 pixels
        // outwards. The inset of 1 keeps it from being cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        // The round mark at the card's start, level with the title.
        const qreal x = layoutDirection() == Qt::RightToLeft ? width() - 24 : 24;
        // The ring's radius of 9 and half its 2 pixel pen end 34 pixels from the card's edge,
        // within the 44 that placeMarkRoom() keeps free. A change to one needs a look at the
        // other.
        const QPointF centre(x, 24);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(isChecked() ? accent : QColor::fromRgb(scheme.outline), 2));
        painter.drawEllipse(centre, 9, 9);
        // The radius follows the animation: 2.5 at the halfway point, 5 when fully chosen.
        if (m_dot > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(centre, 5 * m_dot, 5 * m_dot);
        }
    }

private:
    // Room for the round mark at the card's start: a layout's margins do not turn with the direction.
    void placeMarkRoom(QLayout* line)
    {
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        line->setContentsMargins(rightToLeft ? 14 : 44, 12, rightToLeft ? 44 : 14, 12);
    }
    QVariantAnimation* m_change;
    double m_dot = 0.0;
};

namespace {

// A field that shows one line and cannot be changed here, with a folder mark.
QWidget* watchShownField(QWidget* parent, OneLineLabel*& text)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("watch-settings-destination-field"));
    // The rule names this one frame because QLabel is a QFrame too: a rule for every QFrame would
    // also draw a border around the labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#watch-settings-destination-field { border: 1px solid palette(mid); border-radius: 6px; }"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(8);
    // Handed back through the reference so that refresh() can set the text later; the box owns the
    // label.
    text = new OneLineLabel(QString(), box);
    text->setObjectName(QStringLiteral("watch-settings-destination"));
    line->addWidget(text, 1);
    auto* folder = new QLabel(box);
    folder->setPixmap(AppIcon::icon(QStringLiteral("folder_open"), parent->palette().color(QPalette::PlaceholderText), 18).pixmap(18, 18));
    line->addWidget(folder);
    return box;
}

QWidget* watchLabelled(QWidget* parent, const QString& label, QWidget* field)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(label, holder));
    // Adding the field makes `holder` its parent, whatever parent it was created with, so label
    // and field move through the grid as one cell.
    column->addWidget(field);
    return holder;
}

} // namespace

// m_stored, m_mode and m_lookbackHours read m_inputs, not the parameter that was moved from, so
// the class has to declare m_inputs before them. The constructor builds all the widgets first and
// fills them through refresh() at the end.
FollowingWatchSettingsDialog::FollowingWatchSettingsDialog(Inputs inputs, QWidget* parent)
    : DismissibleDialog(parent), m_inputs(std::move(inputs)),
      m_stored(SubscriptionAutoDownloadConfig::tryParse(m_inputs.source.autoDownloadOptionsJson)),
      m_mode(m_inputs.source.watchMode), m_lookbackHours(m_inputs.source.autoDownloadLookbackHours)
{
    setObjectName(QStringLiteral("watch-settings-dialog"));
    setWindowTitle(l10n(QStringLiteral("followingWorkspace.watchSettings")));
    setMaximumSize(620, 720);
    m_preset = m_inputs.activePreset;
    // The preset saved with the source takes precedence over the active one. If its JSON cannot be
    // read, the dialog opens with the active preset.
    if (m_stored) {
        try {
            m_preset = FormatPresetExtended::fromJson(m_stored->preset);
        } catch (const std::exception&) {
            m_preset = m_inputs.activePreset;
        }
    }

    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(l10n(QStringLiteral("followingWorkspace.watchSettings")), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    titles->addWidget(title);
    QString subtitle = m_inputs.source.channelName;
    if (m_inputs.source.channelHandle && !m_inputs.source.channelHandle->trimmed().isEmpty())
        subtitle += QStringLiteral("  ") + *m_inputs.source.channelHandle;
    auto* name = new OneLineLabel(subtitle, this);
    name->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(name);
    header->addLayout(titles, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("watch-settings-close"));
    close->setToolTip(l10n(QStringLiteral("common.close")));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    // Makes the body follow the width of the scroll area; fitFields() relies on this to choose the
    // number of columns.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    auto* modeHeading = new QLabel(l10n(QStringLiteral("following.watchMode")), body);
    modeHeading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    bodyColumn->addWidget(modeHeading);
    m_notifyOnly = new WatchModeCard(QStringLiteral("notifications_none"), l10n(QStringLiteral("followingWorkspace.notifyOnly")),
                                     l10n(QStringLiteral("following.notifyOnlyHint")), body);
    m_notifyOnly->setObjectName(QStringLiteral("watch-mode-notify-only"));
    m_autoDownload = new WatchModeCard(QStringLiteral("download_for_offline"), l10n(QStringLiteral("followingWorkspace.notifyAndAutoDownload")),
                                       l10n(QStringLiteral("following.autoDownloadHint")), body);
    m_autoDownload->setObjectName(QStringLiteral("watch-mode-auto-download"));
    bodyColumn->addWidget(m_notifyOnly);
    bodyColumn->addWidget(m_autoDownload);
    // A click has already toggled the card when this runs, so clicking the chosen card unchecks it
    // for a moment. refresh(), called by setMode(), checks it again, and it also unchecks the
    // other card.
    connect(m_notifyOnly, &QAbstractButton::clicked, this, [this] { setMode(SubscriptionWatchMode::notifyOnly); });
    connect(m_autoDownload, &QAbstractButton::clicked, this, [this] { setMode(SubscriptionWatchMode::notifyAndAutoDownload); });

    m_settings = new QWidget(body);
    auto* settings = new QVBoxLayout(m_settings);
    settings->setContentsMargins(0, 8, 0, 0);
    auto* settingsHeader = new QHBoxLayout;
    auto* settingsHeading = new QLabel(l10n(QStringLiteral("following.downloadSettings")), m_settings);
    settingsHeading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    settingsHeader->addWidget(settingsHeading, 1);
    m_presetName = new QLabel(m_settings);
    // A preset's name is shown literally; by default a label would interpret text that looks like
    // markup.
    m_presetName->setTextFormat(Qt::PlainText);
    settingsHeader->addWidget(m_presetName);
    settings->addLayout(settingsHeader);
    auto* grid = new QGridLayout;
    m_fields = grid;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    m_type = watchSelect(m_settings, QStringLiteral("watch-settings-type"));
    // The order matters: refresh() selects index 0 for video and 1 for audio. The attached value
    // is what the handler passes to setAudioOnly().
    m_type->addItem(l10n(QStringLiteral("following.video")), false);
    m_type->addItem(l10n(QStringLiteral("following.audio")), true);
    // Format and quality start out empty, because their choices depend on the type; refresh()
    // fills them.
    m_format = watchSelect(m_settings, QStringLiteral("watch-settings-format"));
    m_quality = watchSelect(m_settings, QStringLiteral("watch-settings-quality"));
    QWidget* destinationField = watchShownField(m_settings, m_destination);
    // Type beside Format, Quality beside Save to; one under another in a narrow body.
    m_fieldCells = {watchLabelled(m_settings, l10n(QStringLiteral("following.type")), m_type),
                    watchLabelled(m_settings, l10n(QStringLiteral("home.formatLabel")), m_format),
                    watchLabelled(m_settings, l10n(QStringLiteral("home.qualityLabel")), m_quality),
                    watchLabelled(m_settings, l10n(QStringLiteral("tiktokDownload.saveTo")), destinationField)};
    settings->addLayout(grid);
    m_body = body;
    // Installed only once the grid and its cells exist, because a resize of the body leads
    // straight to fitFields(), which uses both.
    m_body->installEventFilter(this);
    m_lookback = watchSelect(m_settings, QStringLiteral("watch-settings-lookback"));
    settings->addWidget(watchLabelled(m_settings, l10n(QStringLiteral("followingWorkspace.uploadAgeLimit")), m_lookback));
    // The summary: Auto Start's dot in its on or off colour and its state, the check's limit at the end.
    auto* summaryBox = new QFrame(m_settings);
    summaryBox->setObjectName(QStringLiteral("watch-settings-summary"));
    summaryBox->setStyleSheet(QStringLiteral("QFrame#watch-settings-summary { border: 1px solid palette(mid); border-radius: 6px; }"));
    auto* summaryLine = new QHBoxLayout(summaryBox);
    summaryLine->setContentsMargins(10, 8, 10, 8);
    m_summary = new QLabel(summaryBox);
    m_summary->setObjectName(QStringLiteral("watch-settings-auto-start"));
    // Needed for the coloured dot, which refresh() writes as markup; the words beside it must
    // therefore be escaped.
    m_summary->setTextFormat(Qt::RichText);
    summaryLine->addWidget(m_summary);
    summaryLine->addStretch(1);
    auto* limit = new OneLineLabel(l10n(QStringLiteral("following.maxPerCheck")), summaryBox);
    limit->setForegroundRole(QPalette::PlaceholderText);
    summaryLine->addWidget(limit);
    settings->addWidget(summaryBox);
    m_error = wrappedBodyLabel(QString(), m_settings);
    m_error->setObjectName(QStringLiteral("watch-settings-validation-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(watchScheme(this).error).name()));
    settings->addWidget(m_error);
    QLabel* note = wrappedBodyLabel(l10n(QStringLiteral("following.autoNote")), m_settings);
    note->setForegroundRole(QPalette::PlaceholderText);
    settings->addWidget(note);
    bodyColumn->addWidget(m_settings);
    // Keeps the two cards at the top when the download settings are hidden.
    bodyColumn->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    cancel->setObjectName(QStringLiteral("watch-settings-cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_save = new QPushButton(l10n(QStringLiteral("common.save")), this);
    m_save->setObjectName(QStringLiteral("watch-settings-save"));
    m_save->setProperty("variant", QStringLiteral("filled"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Repeats the test by which refresh() enables the button, so that settings with an error
        // are not accepted whatever way the click came.
        if (errorCode())
            return;
        const bool automatic = m_mode == SubscriptionWatchMode::notifyAndAutoDownload;
        // With notices alone there is no configuration in the choice, though the age limit is
        // still passed along.
        m_choice = Choice{m_mode, m_lookbackHours, automatic ? std::optional(candidate()) : std::nullopt};
        accept();
    });
    footer->addWidget(m_save);
    column->addLayout(footer);

    // Qt sends activated only when the user picks an entry, not when code sets the index. The flag
    // additionally keeps the handlers quiet while refresh() rebuilds the boxes.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing)
            setAudioOnly(m_type->itemData(index).toBool());
    });
    // The value is taken out of the box before setFormat() runs, because the refresh() that
    // follows clears and refills this same box.
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing)
            setFormat(m_format->itemData(index).toString());
    });
    connect(m_quality, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing)
            setQuality(m_quality->itemData(index).toInt());
    });
    connect(m_lookback, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing)
            setLookbackHours(m_lookback->itemData(index).toLongLong());
    });
    // The cells are in no layout until this call. The body's width is still provisional here, and
    // its later resize corrects the columns.
    fitFields();
    refresh();
}

void FollowingWatchSettingsDialog::fitFields()
{
    // From 480 pixels on there are two columns: the cell at index 2 then goes to row 1, column 0.
    // In a narrower body it goes to row 2 of the only column.
    const int columns = m_body->width() >= 480 ? 2 : 1;
    // Every resize of the body ends up here, so the grid is rebuilt only when the number of
    // columns changes.
    if (columns == m_fieldColumns)
        return;
    m_fieldColumns = columns;
    // Takes the cells out of the grid without deleting them, so that each is in it only once after
    // being added at its new place.
    for (QWidget* cell : std::as_const(m_fieldCells))
        m_fields->removeWidget(cell);
    for (int i = 0; i < m_fieldCells.size(); ++i)
        m_fields->addWidget(m_fieldCells.at(i), i / columns, i % columns);
    // The second column's stretch has to go back to 0 for a single column, because a grid gives
    // stretched columns space even when they are empty.
    for (int c = 0; c < 2; ++c)
        m_fields->setColumnStretch(c, c < columns ? 1 : 0);
}

bool FollowingWatchSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The body takes its width from the scroll area after the dialog has taken its own.
    if (watched == m_body && event->type() == QEvent::Resize)
        fitFields();
    // The resize is only observed here; the base class decides whether an event is held back.
    return DismissibleDialog::eventFilter(watched, event);
}

// The preset and the age limit are kept, so switching to notices alone and back shows the earlier
// edits again.
void FollowingWatchSettingsDialog::setMode(SubscriptionWatchMode mode)
{
    m_mode = mode;
    refresh();
}

void FollowingWatchSettingsDialog::setAudioOnly(bool audio)
{
    FormatPresetPatch patch;
    patch.audioOnly = audio;
    // The container has to change with the type, since the audio and video choices have none in
    // common. Both values are the first entries of formatChoices().
    patch.containerFormat = audio ? QStringLiteral("mp3") : QStringLiteral("mp4");
    m_preset = m_preset.copyWith(patch);
    refresh();
}

void FollowingWatchSettingsDialog::setFormat(const QString& format)
{
    FormatPresetPatch patch;
    patch.containerFormat = format;
    m_preset = m_preset.copyWith(patch);
    refresh();
}

void FollowingWatchSettingsDialog::setQuality(int value)
{
    FormatPresetPatch patch;
    // The choice "best" arrives as 0. For audio it becomes an absent bitrate, for video it stays
    // 0, and qualityValue() reads both back as 0.
    if (m_preset.audioOnly)
        patch.audioBitrate = value > 0 ? std::optional<int>(value) : std::nullopt;
    else
        patch.maxResolution = value;
    m_preset = m_preset.copyWith(patch);
    refresh();
}

void FollowingWatchSettingsDialog::setLookbackHours(qint64 hours)
{
    m_lookbackHours = hours;
    refresh();
}

// The folder saved with the source comes first, then the preset's own, then the general download
// folder. A blank one counts as missing, and the result is blank if all three are. The field is
// for display only, so the user cannot change the folder here.
QString FollowingWatchSettingsDialog::destination() const
{
    if (m_stored && !m_stored->destinationPath.trimmed().isEmpty())
        return m_stored->destinationPath.trimmed();
    if (m_preset.saveLocation && !m_preset.saveLocation->trimmed().isEmpty())
        return m_preset.saveLocation->trimmed();
    return m_inputs.downloadPath.trimmed();
}

// Both errorCode() and the Save handler build the configuration through this function, so what is
// judged is also what is handed over. The preset goes in as JSON with the edits made in the
// dialog.
SubscriptionAutoDownloadConfig FollowingWatchSettingsDialog::candidate() const
{
    SubscriptionAutoDownloadConfig config;
    config.presetId = m_stored ? m_stored->presetId : m_inputs.activePresetId;
    config.preset = m_preset.toJson();
    config.destinationPath = destination();
    return config;
}

std::optional<QString> FollowingWatchSettingsDialog::errorCode() const
{
    // The download settings are judged only when they will be used; with notices alone Save is not
    // blocked by them.
    if (m_mode != SubscriptionWatchMode::notifyAndAutoDownload)
        return std::nullopt;
    // Tested before the policy, so this code is reported even when the configuration has errors of
    // its own.
    if (m_inputs.useManualMode)
        return QStringLiteral("manual_mode_enabled");
    // The policy requires an enable time, and the dialog supplies the one from its inputs for the
    // test.
    return SubscriptionAutoDownloadPolicy::validate(candidate(), m_inputs.now, m_lookbackHours);
}

QString FollowingWatchSettingsDialog::errorMessage(const QString& code)
{
    if (code == QLatin1String("invalid_destination"))
        return l10n(QStringLiteral("following.needFolder"));
    if (code == QLatin1String("interactive_preset_fallback"))
        return l10n(QStringLiteral("following.needAutomaticPreset"));
    if (code == QLatin1String("manual_mode_enabled"))
        return l10n(QStringLiteral("following.turnOffAskFirst"));
    // The remaining codes, such as "missing_preset" or "invalid_lookback", share one general
    // message.
    return l10n(QStringLiteral("following.completeSettings"));
}

// Written in lower case because formatValue() lowers the preset's container before comparing. The
// first entry is also the fallback there.
QStringList FollowingWatchSettingsDialog::formatChoices() const
{
    return m_preset.audioOnly ? QStringList{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus")}
                              : QStringList{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm")};
}

// 0 stands for the best available. The other numbers are kbps for audio and picture heights for
// video, as the labels made in refresh() show.
QList<int> FollowingWatchSettingsDialog::qualityChoices() const
{
    return m_preset.audioOnly ? QList<int>{0, 320, 256, 192, 128} : QList<int>{0, 2160, 1440, 1080, 720, 480};
}

// Gives a value that is certain to be among the choices, so the index looked up in refresh() is
// valid: "MKV" becomes "mkv", and a container that is not offered gives the first choice.
QString FollowingWatchSettingsDialog::formatValue() const
{
    const QString own = m_preset.containerFormat.toLower();
    return formatChoices().contains(own) ? own : formatChoices().first();
}

int FollowingWatchSettingsDialog::qualityValue() const
{
    const int own = m_preset.audioOnly ? m_preset.audioBitrate.value_or(0) : m_preset.maxResolution;
    // Values outside the list give 0, so an audio bitrate of 160 selects the first entry.
    return qualityChoices().contains(own) ? own : 0;
}

// Writes the dialog's whole state into its controls and is called after each change. It has no
// early return, so m_refreshing is set back at the end.
void FollowingWatchSettingsDialog::refresh()
{
    m_refreshing = true;
    const bool automatic = m_mode == SubscriptionWatchMode::notifyAndAutoDownload;
    // setChecked() sends toggled, which moves the dot, but not clicked, so this does not lead back
    // into setMode().
    m_notifyOnly->setChecked(!automatic);
    m_autoDownload->setChecked(automatic);
    m_settings->setVisible(automatic);
    m_presetName->setText(m_preset.name.trimmed().isEmpty() ? l10n(QStringLiteral("following.downloadPreset")) : m_preset.name);
    m_type->setCurrentIndex(m_preset.audioOnly ? 1 : 0);
    // Rebuilt each time because the choices depend on the type. The text is in capitals, while the
    // attached value keeps the lower-case form that setFormat() expects.
    m_format->clear();
    for (const QString& format : formatChoices())
        m_format->addItem(format.toUpper(), format);
    m_format->setCurrentIndex(formatChoices().indexOf(formatValue()));
    m_quality->clear();
    for (int value : qualityChoices())
        m_quality->addItem(value == 0 ? l10n(QStringLiteral("following.best"))
                                      : QString::number(value) + (m_preset.audioOnly ? QStringLiteral(" kbps") : QStringLiteral("p")),
                           value);
    m_quality->setCurrentIndex(qualityChoices().indexOf(qualityValue()));
    // For a brand that keeps a library the field names that library instead of a path; candidate()
    // uses destination() either way.
    m_destination->setFullText(BrandConfig::current().keepsLibrary() ? l10n(QStringLiteral("following.brandLibrary"), {{QStringLiteral("brand"), BrandConfig::current().displayName()}}) : destination());
    m_lookback->clear();
    m_lookback->addItem(watchWithin("withinHours", 24), qint64(24));
    m_lookback->addItem(watchWithin("withinDays", 3), qint64(72));
    m_lookback->addItem(watchWithin("withinDays", 7), qint64(168));
    // A stored limit outside the three fixed ones, say 48 hours, gets an entry of its own. Without
    // it findData() would find nothing and the box would show no selection. The entry disappears
    // once a fixed limit is chosen.
    if (m_lookbackHours != 24 && m_lookbackHours != 72 && m_lookbackHours != 168)
        m_lookback->addItem(watchWithin("withinHours", m_lookbackHours), m_lookbackHours);
    m_lookback->setCurrentIndex(m_lookback->findData(m_lookbackHours));
    {
        // The dot the text leads with takes Auto Start's on or off colour.
        QString words = l10n(m_inputs.autoStartDownloads ? QStringLiteral("following.autoStartOn") : QStringLiteral("following.autoStartOff"));
        // A dot that begins the translated text is dropped, since the markup below adds a coloured
        // one and there would be two.
        if (words.startsWith(QChar(0x25CF)))
            words = words.mid(1).trimmed();
        const Brightness brightness = watchIsDark(this) ? Brightness::dark : Brightness::light;
        const QColor dot = m_inputs.autoStartDownloads ? QColor::fromRgb(AppColors::success(brightness))
                                                       : QColor::fromRgb(watchScheme(this).outline);
        // Both placeholders are filled in one pass, so a percent sign followed by a digit in the
        // translated words is not replaced in turn.
        m_summary->setText(QStringLiteral("<span style=\"color:%1\">\u25CF</span>&nbsp;%2").arg(dot.name(), words.toHtmlEscaped()));
    }
    // Worked out once, after the controls are filled, so that the message and the Save button
    // always agree.
    const std::optional<QString> code = errorCode();
    m_error->setVisible(code.has_value());
    m_error->setText(code ? errorMessage(*code) : QString());
    m_save->setEnabled(!code);
    m_refreshing = false;
}

} // namespace tarvo
