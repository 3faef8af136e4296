#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_header.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/platform_icon.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_rules.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

const QString kCollectionIconName = QStringLiteral("playlist-execution-detail-collection-icon");

} // namespace

ExecutionDetailHeader::ExecutionDetailHeader(QString executionId, Acts acts)
    : m_executionId(std::move(executionId)), m_acts(std::move(acts))
{
}

QWidget* ExecutionDetailHeader::buildHeader(QWidget* parent)
{
    m_inks = parent;
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("playlist-execution-detail-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 8, 24, 8);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("playlist-execution-detail-icon-") + m_executionId);
    icon->setPixmap(AppIcon::icon(QStringLiteral("playlist_play"), parent->palette().color(QPalette::Highlight), 24).pixmap(24, 24));
    headerRow->addWidget(icon);
    m_collectionIcon = icon;
    m_headerRow = headerRow;
    auto* titles = new QVBoxLayout;
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("playlist-execution-detail-title"));
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    titles->setSpacing(2);
    titles->addWidget(m_title);
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("playlist-execution-detail-subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    // A source's title and uploader are often Latin inside an Arabic screen: they start at the
    // screen's reading start, not where their letters would put them.
    followLayoutDirection(m_title);
    followLayoutDirection(m_subtitle);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    m_retry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), parent->palette().color(QPalette::ButtonText), 18),
                              l10n(QStringLiteral("common.retry")), header);
    m_retry->setObjectName(QStringLiteral("playlist-execution-retry-failed"));
    m_retry->setProperty("variant", QStringLiteral("outlined"));
    QObject::connect(m_retry, &QPushButton::clicked, header, [retry = m_acts.retry] {
        if (retry)
            retry();
    });
    headerRow->addWidget(m_retry);
    PlaylistExecutionActionsMenu::Inputs inputs;
    inputs.session.id = m_executionId;
    m_menu = new PlaylistExecutionActionsMenu(inputs, [act = m_acts.action](PlaylistExecutionAction action) {
        if (act)
            act(action);
    }, header);
    headerRow->addWidget(m_menu);
    QToolButton* close =
        playlistIconButton(QStringLiteral("playlist-execution-detail-close"), QStringLiteral("close_rounded"),
                      l10n(QStringLiteral("common.close")), header);
    QObject::connect(close, &QToolButton::clicked, header, m_acts.close);
    headerRow->addWidget(close);
    return header;
}

QWidget* ExecutionDetailHeader::buildBanner(QWidget* parent)
{
    // The banner: a bordered box 24 in from the sides and 8 from the header and the rule.
    auto* bannerHolder = new QWidget(parent);
    auto* bannerPlace = new QVBoxLayout(bannerHolder);
    bannerPlace->setContentsMargins(24, 8, 24, 8);
    auto* banner = new QFrame(bannerHolder);
    banner->setObjectName(QStringLiteral("playlist-execution-organization-recovery"));
    banner->setFrameShape(QFrame::StyledPanel);
    bannerPlace->addWidget(banner);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    auto* bannerMark = new QLabel(banner);
    bannerMark->setObjectName(QStringLiteral("playlist-execution-organization-icon"));
    bannerMark->setPixmap(AppIcon::icon(QStringLiteral("folder_off"), parent->palette().color(QPalette::WindowText), 24).pixmap(24, 24));
    bannerRow->addWidget(bannerMark, 0, Qt::AlignTop);
    auto* bannerText = new QVBoxLayout;
    QFont bold = m_title->font();
    bold.setBold(true);
    auto* unavailable = new QLabel(l10n(QStringLiteral("playlistExecution.destinationUnavailable")), banner);
    unavailable->setFont(bold);
    bannerText->addWidget(unavailable);
    m_bannerPath = new QLabel(banner);
    m_bannerPath->setObjectName(QStringLiteral("playlist-execution-organization-destination"));
    m_bannerPath->setTextFormat(Qt::PlainText);
    m_bannerPath->setForegroundRole(QPalette::PlaceholderText);
    bannerText->addWidget(m_bannerPath);
    bannerRow->addLayout(bannerText, 1);
    auto* bannerRetry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), parent->palette().color(QPalette::ButtonText), 18),
                                        l10n(QStringLiteral("common.retry")), banner);
    bannerRetry->setObjectName(QStringLiteral("playlist-execution-organization-retry"));
    bannerRetry->setProperty("variant", QStringLiteral("outlined"));
    QObject::connect(bannerRetry, &QPushButton::clicked, bannerHolder, [retry = m_acts.retry] {
        if (retry)
            retry();
    });
    bannerRow->addWidget(bannerRetry);
    auto* change = new QPushButton(AppIcon::icon(QStringLiteral("folder"),
                                                 QColor::fromRgb(AppTheme::installed().scheme.onPrimary), 18),
                                   l10n(QStringLiteral("playlistExecution.changeLocation")), banner);
    change->setObjectName(QStringLiteral("playlist-execution-change-destination"));
    change->setProperty("variant", QStringLiteral("filled"));
    change->setVisible(bool(m_acts.changeDestination));
    QObject::connect(change, &QPushButton::clicked, bannerHolder, [changeDestination = m_acts.changeDestination] {
        if (changeDestination)
            changeDestination();
    });
    bannerRow->addWidget(change);
    m_banner = bannerHolder;
    return bannerHolder;
}

void ExecutionDetailHeader::showSourceIcon(const std::optional<PlaylistExecutionSession>& session)
{
    // A playlist reads as a playlist; a channel, an author or a single media as its platform.
    const bool collection = !session || session->sourceKind == QLatin1String("fixed_collection");
    m_collectionIcon->setVisible(collection);
    // The header icon's name goes with whichever icon the header shows.
    const QString iconName = QStringLiteral("playlist-execution-detail-icon-") + m_executionId;
    m_collectionIcon->setObjectName(collection ? iconName : kCollectionIconName);
    if (collection) {
        if (m_platformIcon) {
            m_platformIcon->hide();
            m_platformIcon->setObjectName(QStringLiteral("playlist-execution-detail-platform-icon"));
        }
        return;
    }
    if (!m_platformIcon || m_platformIcon->property("platform").toString() != session->sourcePlatform) {
        delete m_platformIcon.data();
        m_platformIcon = new PlatformIcon(session->sourcePlatform, 24, m_inks->palette().color(QPalette::Highlight), m_collectionIcon->parentWidget());
        m_platformIcon->setProperty("platform", session->sourcePlatform);
        m_headerRow->insertWidget(m_headerRow->indexOf(m_collectionIcon) + 1, m_platformIcon);
    }
    m_platformIcon->setObjectName(iconName);
    m_platformIcon->show();
}

void ExecutionDetailHeader::refresh(const std::optional<PlaylistExecutionSession>& session, bool organisation, bool retryOffered,
                                    bool canPlay, bool anyGroup)
{
    if (session) {
        m_title->setText(session->title);
        if (organisation)
            m_subtitle->setText(l10n(QStringLiteral("playlistExecution.organizationWaiting"),
                                     {{QStringLiteral("count"),
                                       QString::number(session->resolvedTotal.value_or(session->reportedTotal.value_or(0)))}}));
        else
            m_subtitle->setText(session->uploader.value_or(QString()).trimmed());
        m_subtitle->setVisible(!m_subtitle->text().isEmpty());
        PlaylistExecutionActionsMenu::Inputs inputs;
        inputs.session = *session;
        inputs.canRetry = retryOffered && !organisation;
        inputs.canPlay = canPlay;
        inputs.canOpenFolder = anyGroup || !session->resolvedCollectionPath.value_or(QString()).trimmed().isEmpty();
        m_menu->setInputs(inputs);
        // The path keeps its own left-to-right order inside a right-to-left sentence.
        const QString path = QChar(0x2066) + execution_detail_rules::plannedFolderLabel(*session) + QChar(0x2069);
        m_bannerPath->setText(l10n(QStringLiteral("playlistExecution.plannedFolder"), {{QStringLiteral("path"), path}}));
    }
    m_retry->setVisible(retryOffered && !organisation);
    m_banner->setVisible(organisation);
    // A new place is offered only for an execution that makes a folder of its own.
    if (auto* change = m_banner->findChild<QPushButton*>(QStringLiteral("playlist-execution-change-destination")))
        change->setVisible(bool(m_acts.changeDestination) && session && session->createFolder);
    if (auto* again = m_banner->findChild<QPushButton*>(QStringLiteral("playlist-execution-organization-retry")))
        again->setVisible(retryOffered);
}

} // namespace tarvo
