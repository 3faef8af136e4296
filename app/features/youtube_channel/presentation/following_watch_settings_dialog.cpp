#include "features/youtube_channel/presentation/following_watch_settings_dialog.h"

#include "core/config/brand_config.h"
#include "core/l10n/l10n.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QString watchWithin(const char* key, qint64 count)
{
    return l10nPlural(QStringLiteral("following.") + QLatin1String(key), count,
                               {{QStringLiteral("count"), QString::number(count)}});
}

QComboBox* watchSelect(QWidget* parent, const QString& key)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(key);
    return box;
}

QWidget* watchLabelled(QWidget* parent, const QString& label, QWidget* field)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(label, holder));
    column->addWidget(field);
    return holder;
}

} // namespace

FollowingWatchSettingsDialog::FollowingWatchSettingsDialog(Inputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs)),
      m_stored(SubscriptionAutoDownloadConfig::tryParse(m_inputs.source.autoDownloadOptionsJson)),
      m_mode(m_inputs.source.watchMode), m_lookbackHours(m_inputs.source.autoDownloadLookbackHours)
{
    setObjectName(QStringLiteral("watch-settings-dialog"));
    setWindowTitle(l10n(QStringLiteral("followingWorkspace.watchSettings")));
    setMaximumSize(620, 720);
    m_preset = m_inputs.activePreset;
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
    auto* name = new QLabel(subtitle, this);
    name->setTextFormat(Qt::PlainText);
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
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    auto* modeHeading = new QLabel(l10n(QStringLiteral("following.watchMode")), body);
    modeHeading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    bodyColumn->addWidget(modeHeading);
    m_notifyOnly = new QRadioButton(l10n(QStringLiteral("followingWorkspace.notifyOnly")) + QStringLiteral("\n") +
                                        l10n(QStringLiteral("following.notifyOnlyHint")),
                                    body);
    m_notifyOnly->setObjectName(QStringLiteral("watch-mode-notify-only"));
    m_autoDownload = new QRadioButton(l10n(QStringLiteral("followingWorkspace.notifyAndAutoDownload")) + QStringLiteral("\n") +
                                          l10n(QStringLiteral("following.autoDownloadHint")),
                                      body);
    m_autoDownload->setObjectName(QStringLiteral("watch-mode-auto-download"));
    bodyColumn->addWidget(m_notifyOnly);
    bodyColumn->addWidget(m_autoDownload);
    connect(m_notifyOnly, &QRadioButton::clicked, this, [this] { setMode(SubscriptionWatchMode::notifyOnly); });
    connect(m_autoDownload, &QRadioButton::clicked, this, [this] { setMode(SubscriptionWatchMode::notifyAndAutoDownload); });

    m_settings = new QWidget(body);
    auto* settings = new QVBoxLayout(m_settings);
    settings->setContentsMargins(0, 8, 0, 0);
    auto* settingsHeader = new QHBoxLayout;
    auto* settingsHeading = new QLabel(l10n(QStringLiteral("following.downloadSettings")), m_settings);
    settingsHeading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    settingsHeader->addWidget(settingsHeading, 1);
    m_presetName = new QLabel(m_settings);
    m_presetName->setTextFormat(Qt::PlainText);
    settingsHeader->addWidget(m_presetName);
    settings->addLayout(settingsHeader);
    auto* grid = new QGridLayout;
    m_type = watchSelect(m_settings, QStringLiteral("watch-settings-type"));
    m_type->addItem(l10n(QStringLiteral("following.video")), false);
    m_type->addItem(l10n(QStringLiteral("following.audio")), true);
    m_format = watchSelect(m_settings, QStringLiteral("watch-settings-format"));
    m_quality = watchSelect(m_settings, QStringLiteral("watch-settings-quality"));
    m_destination = new QLabel(m_settings);
    m_destination->setObjectName(QStringLiteral("watch-settings-destination"));
    m_destination->setTextFormat(Qt::PlainText);
    grid->addWidget(watchLabelled(m_settings, l10n(QStringLiteral("following.type")), m_type), 0, 0);
    grid->addWidget(watchLabelled(m_settings, l10n(QStringLiteral("home.formatLabel")), m_format), 0, 1);
    grid->addWidget(watchLabelled(m_settings, l10n(QStringLiteral("home.qualityLabel")), m_quality), 1, 0);
    grid->addWidget(watchLabelled(m_settings, l10n(QStringLiteral("tiktokDownload.saveTo")), m_destination), 1, 1);
    settings->addLayout(grid);
    m_lookback = watchSelect(m_settings, QStringLiteral("watch-settings-lookback"));
    settings->addWidget(watchLabelled(m_settings, l10n(QStringLiteral("followingWorkspace.uploadAgeLimit")), m_lookback));
    m_summary = new QLabel(m_settings);
    m_summary->setObjectName(QStringLiteral("watch-settings-summary"));
    settings->addWidget(m_summary);
    m_error = new QLabel(m_settings);
    m_error->setObjectName(QStringLiteral("watch-settings-validation-error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    settings->addWidget(m_error);
    auto* note = new QLabel(l10n(QStringLiteral("following.autoNote")),
                            m_settings);
    note->setWordWrap(true);
    settings->addWidget(note);
    bodyColumn->addWidget(m_settings);
    bodyColumn->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    cancel->setObjectName(QStringLiteral("watch-settings-cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_save = new QPushButton(l10n(QStringLiteral("common.save")), this);
    m_save->setObjectName(QStringLiteral("watch-settings-save"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (errorCode())
            return;
        const bool automatic = m_mode == SubscriptionWatchMode::notifyAndAutoDownload;
        m_choice = Choice{m_mode, m_lookbackHours, automatic ? std::optional(candidate()) : std::nullopt};
        accept();
    });
    footer->addWidget(m_save);
    column->addLayout(footer);

    connect(m_type, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing)
            setAudioOnly(m_type->itemData(index).toBool());
    });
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
    refresh();
}

void FollowingWatchSettingsDialog::setMode(SubscriptionWatchMode mode)
{
    m_mode = mode;
    refresh();
}

void FollowingWatchSettingsDialog::setAudioOnly(bool audio)
{
    FormatPresetPatch patch;
    patch.audioOnly = audio;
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

QString FollowingWatchSettingsDialog::destination() const
{
    if (m_stored && !m_stored->destinationPath.trimmed().isEmpty())
        return m_stored->destinationPath.trimmed();
    if (m_preset.saveLocation && !m_preset.saveLocation->trimmed().isEmpty())
        return m_preset.saveLocation->trimmed();
    return m_inputs.downloadPath.trimmed();
}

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
    if (m_mode != SubscriptionWatchMode::notifyAndAutoDownload)
        return std::nullopt;
    if (m_inputs.useManualMode)
        return QStringLiteral("manual_mode_enabled");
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
    return l10n(QStringLiteral("following.completeSettings"));
}

QStringList FollowingWatchSettingsDialog::formatChoices() const
{
    return m_preset.audioOnly ? QStringList{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus")}
                              : QStringList{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm")};
}

QList<int> FollowingWatchSettingsDialog::qualityChoices() const
{
    return m_preset.audioOnly ? QList<int>{0, 320, 256, 192, 128} : QList<int>{0, 2160, 1440, 1080, 720, 480};
}

QString FollowingWatchSettingsDialog::formatValue() const
{
    const QString own = m_preset.containerFormat.toLower();
    return formatChoices().contains(own) ? own : formatChoices().first();
}

int FollowingWatchSettingsDialog::qualityValue() const
{
    const int own = m_preset.audioOnly ? m_preset.audioBitrate.value_or(0) : m_preset.maxResolution;
    return qualityChoices().contains(own) ? own : 0;
}

void FollowingWatchSettingsDialog::refresh()
{
    m_refreshing = true;
    const bool automatic = m_mode == SubscriptionWatchMode::notifyAndAutoDownload;
    m_notifyOnly->setChecked(!automatic);
    m_autoDownload->setChecked(automatic);
    m_settings->setVisible(automatic);
    m_presetName->setText(m_preset.name.trimmed().isEmpty() ? l10n(QStringLiteral("following.downloadPreset")) : m_preset.name);
    m_type->setCurrentIndex(m_preset.audioOnly ? 1 : 0);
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
    m_destination->setText(BrandConfig::current().keepsLibrary() ? l10n(QStringLiteral("following.brandLibrary"), {{QStringLiteral("brand"), BrandConfig::current().displayName()}}) : destination());
    m_lookback->clear();
    m_lookback->addItem(watchWithin("withinHours", 24), qint64(24));
    m_lookback->addItem(watchWithin("withinDays", 3), qint64(72));
    m_lookback->addItem(watchWithin("withinDays", 7), qint64(168));
    if (m_lookbackHours != 24 && m_lookbackHours != 72 && m_lookbackHours != 168)
        m_lookback->addItem(watchWithin("withinHours", m_lookbackHours), m_lookbackHours);
    m_lookback->setCurrentIndex(m_lookback->findData(m_lookbackHours));
    m_summary->setText((m_inputs.autoStartDownloads ? l10n(QStringLiteral("following.autoStartOn")) : l10n(QStringLiteral("following.autoStartOff"))) + QStringLiteral("    ") +
                       l10n(QStringLiteral("following.maxPerCheck")));
    const std::optional<QString> code = errorCode();
    m_error->setVisible(code.has_value());
    m_error->setText(code ? errorMessage(*code) : QString());
    m_save->setEnabled(!code);
    m_refreshing = false;
}

} // namespace tarvo
