// The download options band: the preset, "Advanced options", a TikTok author's outputs and the
// library folder and player playlist choices, and how it arranges them for its width.
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_options.h"

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_widgets.h"

#include "core/config/brand_config.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/tappable_row.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// A TikTok output: a bordered, rounded tile that a tap anywhere on turns over.
class SourcePickerOutputTile : public TappableRow {
public:
    using TappableRow::TappableRow;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        TappableRow::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

SourcePickerOptions::SourcePickerOptions(std::vector<FormatPresetExtended> presets, const QString& presetId, SourcePickerOptionsActions actions,
                                         QWidget* parent)
    : QFrame(parent), m_actions(std::move(actions)), m_presets(std::move(presets))
{
    setObjectName(QStringLiteral("search-download-options"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    // Bordered and rounded, known by the root it stands on (its name changes with it).
    setStyleSheet(QStringLiteral("QFrame#search-download-options, QFrame#channel-download-options,"
                  " QFrame#author-download-options { border: 1px solid palette(mid); border-radius: 8px; }"));
    auto* options = new QVBoxLayout(this);
    options->setContentsMargins(14, 10, 14, 12);
    options->setSpacing(8);
    const QColor ink = palette().color(QPalette::WindowText);
    m_optionsHeading = new QHBoxLayout;
    auto* heading = new QLabel(pickerText("downloadOptions"), this);
    heading->setObjectName(QStringLiteral("source-download-options-heading"));
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    m_optionsHeading->addWidget(heading, 1);
    options->addLayout(m_optionsHeading);
    buildPresetLine(options, ink, presetId);
    buildTikTokOutputs(options, ink);
    buildLibraryChoices(options, ink);
}

void SourcePickerOptions::buildPresetLine(QVBoxLayout* options, const QColor& ink, const QString& presetId)
{
    m_advanced = new QPushButton(AppIcon::icon(QStringLiteral("tune"), ink, 18), pickerText("advancedOptions"), this);
    m_advanced->setObjectName(QStringLiteral("source-advanced-options"));
    m_advanced->setFlat(true);
    connect(m_advanced, &QPushButton::clicked, this, [this] { m_actions.advanced(); });
    // The preset for the whole choice, beside "Advanced options"; at a TikTok author root its
    // outputs instead, and "Advanced options" moves to the heading.
    m_presetRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_presetRow->setSpacing(8);
    m_presetLine = new QWidget(this);
    auto* presetLine = new QHBoxLayout(m_presetLine);
    presetLine->setContentsMargins(0, 0, 0, 0);
    presetLine->setSpacing(8);
    auto* presetMark = new QLabel(m_presetLine);
    presetMark->setPixmap(AppIcon::icon(QStringLiteral("video_library"), palette().color(QPalette::PlaceholderText), 20).pixmap(20, 20));
    presetLine->addWidget(presetMark);
    m_presetMenu = new QComboBox(m_presetLine);
    m_presetMenu->setObjectName(QStringLiteral("search-preset-menu"));
    // One line each, cut with an ellipsis where the menu is narrower than a summary.
    m_presetMenu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_presetMenu->setMinimumContentsLength(24);
    m_presetMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_presetMenu->view()->setTextElideMode(Qt::ElideRight);
    for (const FormatPresetExtended& preset : m_presets)
        m_presetMenu->addItem(presetSummary(preset), preset.id);
    m_presetMenu->setCurrentIndex(m_presetMenu->findData(presetId));
    connect(m_presetMenu, &QComboBox::activated, this, [this](int index) {
        const QString id = m_presetMenu->itemData(index).toString();
        for (const FormatPresetExtended& preset : m_presets)
            if (preset.id == id) {
                m_actions.presetChosen(preset);
                break;
            }
    });
    presetLine->addWidget(m_presetMenu, 1);
    m_presetRow->addWidget(m_presetLine, 1);
    m_presetRow->addWidget(m_advanced, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    options->addLayout(m_presetRow);
}

void SourcePickerOptions::buildTikTokOutputs(QVBoxLayout* options, const QColor& ink)
{
    m_tiktokOutputs = new QWidget(this);
    m_tiktokGrid = new QGridLayout(m_tiktokOutputs);
    m_tiktokGrid->setContentsMargins(0, 0, 0, 0);
    m_tiktokGrid->setHorizontalSpacing(10);
    m_tiktokGrid->setVerticalSpacing(6);
    const struct {
        const char* key;
        const char* icon;
        const char* title;
        const char* description;
        bool TikTokDownloadOptions::*flag;
    } choices[] = {
        {"tiktok-output-hd-video", "high_quality", "outputHdVideo", "outputHdVideoHint", &TikTokDownloadOptions::hdVideo},
        {"tiktok-output-sd-video", "sd", "outputSdVideo", "outputSdVideoHint", &TikTokDownloadOptions::sdVideo},
        {"tiktok-output-watermarked-video", "branding_watermark", "outputWatermarkedVideo", "outputWatermarkedVideoHint",
         &TikTokDownloadOptions::watermarkedVideo},
        {"tiktok-output-mp3-audio", "audiotrack", "outputMp3Audio", "outputMp3AudioHint", &TikTokDownloadOptions::mp3Audio},
        {"tiktok-output-photos", "photo_library", "outputPhotos", "outputPhotosHint", &TikTokDownloadOptions::photos},
    };
    for (const auto& choice : choices) {
        const auto flag = choice.flag;
        const QString titleText = pickerText(choice.title);
        const QString descriptionText = pickerText(choice.description);
        QPointer<SourcePickerOptions> self(this);
        // The whole tile turns its output over; the check box sets it.
        auto* tile = new SourcePickerOutputTile(
            [self, flag] {
                if (!self)
                    return;
                TikTokDownloadOptions next = self->m_tiktokOptions;
                next.*flag = !(next.*flag);
                self->m_actions.outputsChosen(next);
            },
            m_tiktokOutputs);
        tile->setObjectName(QLatin1String(choice.key) + QStringLiteral("-tile"));
        tile->setMinimumHeight(68);
        // Every tile of a row is as wide as the others.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        auto* line = new QHBoxLayout(tile);
        line->setContentsMargins(8, 8, 12, 8);
        line->setSpacing(10);
        auto* box = new QCheckBox(tile);
        box->setObjectName(QLatin1String(choice.key));
        box->setAccessibleName(titleText);
        box->setAccessibleDescription(descriptionText);
        connect(box, &QCheckBox::clicked, this, [this, flag](bool on) {
            TikTokDownloadOptions next = m_tiktokOptions;
            next.*flag = on;
            m_actions.outputsChosen(next);
        });
        line->addWidget(box);
        auto* mark = new QLabel(tile);
        mark->setPixmap(AppIcon::icon(QLatin1String(choice.icon), ink, 22).pixmap(22, 22));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new OneLineLabel(titleText, tile);
        title->setObjectName(QStringLiteral("tiktok-output-title"));
        QFont semiBold = title->font();
        semiBold.setWeight(QFont::DemiBold);
        title->setFont(semiBold);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* description = new OneLineLabel(descriptionText, tile);
        description->setObjectName(QStringLiteral("tiktok-output-description"));
        description->setForegroundRole(QPalette::PlaceholderText);
        description->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        texts->addWidget(description);
        line->addLayout(texts, 1);
        m_tiktokOutputChoices.append({box, flag});
        m_tiktokTiles.append(tile);
    }
    options->addWidget(m_tiktokOutputs);
}

void SourcePickerOptions::buildLibraryChoices(QVBoxLayout* options, const QColor& ink)
{
    m_createFolder = new QCheckBox(pickerText("createLibraryFolder"), this);
    m_createFolder->setObjectName(QStringLiteral("search-create-folder"));
    m_folderName = new QLineEdit(this);
    m_folderName->setObjectName(QStringLiteral("source-folder-name"));
    // The player playlist is made in this program: the choice names it.
    m_createPlaylist = new QCheckBox(pickerText("createPlaylistInApp", {{QStringLiteral("app"), BrandConfig::current().displayName()}}),
                                     this);
    m_createPlaylist->setObjectName(QStringLiteral("search-create-player-playlist"));
    m_playlistName = new QLineEdit(this);
    m_playlistName->setObjectName(QStringLiteral("source-player-playlist-name"));
    // A choice, and while it is on its name below it: indented, without a frame, marked as editable.
    const auto choiceBlock = [this, ink](QCheckBox* choice, QLabel*& prefix, const char* key, QLineEdit* field) {
        auto* block = new QWidget(this);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(choice);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(28, 0, 0, 0);
        prefix = new QLabel(pickerText(key), block);
        prefix->setBuddy(field);
        prefix->setForegroundRole(QPalette::PlaceholderText);
        field->setFrame(false);
        field->addAction(AppIcon::icon(QStringLiteral("edit"), palette().color(QPalette::PlaceholderText), 16),
                         QLineEdit::TrailingPosition);
        row->addWidget(prefix);
        row->addWidget(field, 1);
        column->addLayout(row);
        return block;
    };
    m_choicesRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_choicesRow->setSpacing(18);
    m_folderChoice = choiceBlock(m_createFolder, m_folderPrefix, "folderPrefix", m_folderName);
    m_playlistChoice = choiceBlock(m_createPlaylist, m_playlistPrefix, "playlistPrefix", m_playlistName);
    m_choicesRow->addWidget(m_folderChoice, 1, Qt::AlignTop);
    m_choicesRow->addWidget(m_playlistChoice, 1, Qt::AlignTop);
    options->addLayout(m_choicesRow);
}

void SourcePickerOptions::showState(const SourcePickerOptionsShown& shown)
{
    if (objectName() != shown.surfaceName + QStringLiteral("-download-options")) {
        setObjectName(shown.surfaceName + QStringLiteral("-download-options"));
        setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid palette(mid); border-radius: 8px; }").arg(objectName()));
    }
    m_createFolder->setObjectName(shown.surfaceName + QStringLiteral("-create-folder"));
    m_createPlaylist->setObjectName(shown.surfaceName + QStringLiteral("-create-player-playlist"));
    setEnabled(!shown.busy);
    m_advanced->setVisible(shown.advancedOffered);
    m_presetLine->setVisible(!shown.tiktokAuthorRoot && !m_presets.empty());
    m_presetMenu->setEnabled(!shown.busy);
    m_presetMenu->setCurrentIndex(m_presetMenu->findData(shown.presetId));
    m_tiktokOutputs->setVisible(shown.tiktokAuthorRoot);
    m_tiktokOutputs->setEnabled(!shown.busy);
    m_tiktokOptions = shown.tiktokOptions;
    for (const auto& [box, flag] : std::as_const(m_tiktokOutputChoices))
        box->setChecked(m_tiktokOptions.*flag);
    m_createFolder->setVisible(shown.library);
    m_createFolder->setText(pickerText(shown.namedBySource ? "createLibraryFolder" : "createLibraryFolderNamedAfterSearch"));
    m_folderName->setVisible(shown.library && m_createFolder->isChecked());
    m_folderPrefix->setVisible(m_folderName->isVisibleTo(this));
    m_createPlaylist->setVisible(shown.offersPlaylist);
    m_playlistName->setVisible(shown.offersPlaylist && m_createPlaylist->isChecked());
    m_playlistPrefix->setVisible(m_playlistName->isVisibleTo(this));
}

int SourcePickerOptions::fit(int width, bool tiktok)
{
    // "Advanced options" closes the heading at a TikTok author root and stands beside the menu
    // elsewhere (under it, at the end, when narrow).
    if (tiktok && m_optionsHeading->indexOf(m_advanced) < 0)
        m_optionsHeading->addWidget(m_advanced);
    else if (!tiktok && m_presetRow->indexOf(m_advanced) < 0)
        m_presetRow->addWidget(m_advanced, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    const bool wide = width >= 540;
    m_presetRow->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_choicesRow->setDirection(wide && !tiktok ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_choicesRow->setSpacing(wide ? 18 : 6);
    // The outputs wrap: three to a row from 720, two from 400, else one.
    const int columns = width >= 720 ? 3 : width >= 400 ? 2 : 1;
    if (columns != m_tiktokColumns) {
        m_tiktokColumns = columns;
        for (QWidget* tile : std::as_const(m_tiktokTiles))
            m_tiktokGrid->removeWidget(tile);
        for (int i = 0; i < m_tiktokTiles.size(); ++i)
            m_tiktokGrid->addWidget(m_tiktokTiles.at(i), i / columns, i % columns);
        for (int c = 0; c < 3; ++c)
            m_tiktokGrid->setColumnStretch(c, c < columns ? 1 : 0);
    }
    return (wide ? 2 : 0) | (tiktok ? 4 : 0) | (columns << 3);
}

void SourcePickerOptions::setInitialChoices(bool createFolder, bool createPlaylist, const std::optional<std::pair<QString, QString>>& names)
{
    if (names) {
        m_folderName->setText(names->first);
        m_playlistName->setText(names->second);
    }
    m_createFolder->setChecked(createFolder);
    m_createPlaylist->setChecked(createPlaylist);
    connect(m_createFolder, &QCheckBox::toggled, this, [this] { m_actions.choiceToggled(); });
    connect(m_createPlaylist, &QCheckBox::toggled, this, [this] { m_actions.choiceToggled(); });
    connect(m_folderName, &QLineEdit::textEdited, this, [this] { m_actions.nameEdited(); });
    connect(m_playlistName, &QLineEdit::textEdited, this, [this] { m_actions.nameEdited(); });
}

SourcePickerOrganisation SourcePickerOptions::organisation() const
{
    return {.createFolder = m_createFolder->isChecked(),
            .createPlayerPlaylist = m_createPlaylist->isChecked(),
            .folderName = m_folderName->text(),
            .playerPlaylistName = m_playlistName->text()};
}

void SourcePickerOptions::nameAfter(const QString& title)
{
    if (m_folderName->text().trimmed().isEmpty())
        m_folderName->setText(title);
    if (m_playlistName->text().trimmed().isEmpty())
        m_playlistName->setText(title);
}

void SourcePickerOptions::takeFolderChoice(bool createFolder)
{
    const QSignalBlocker quiet(m_createFolder);
    m_createFolder->setChecked(createFolder);
}

QString SourcePickerOptions::presetSummary(const FormatPresetExtended& preset)
{
    const QString separator = QStringLiteral("  \u00B7  ");
    return pickerText(preset.audioOnly ? "audio" : "video") + separator + preset.containerFormat.toUpper() + separator
           + (preset.maxResolution > 0 ? QString::number(preset.maxResolution) + QLatin1Char('p') : pickerText("bestQuality"));
}

} // namespace tarvo
