/*
 * Builds two side panels of the assistant: a session history with a search field, filter chips and
 * a reading pane, and a context column for one session with its facts, suggestions and an
 * escalation card. Typing, filter clicks and card taps write to value holders in the provider
 * container, and the holders' changed signals then lead back into the rebuild methods, which read
 * the current values afresh. Session data comes from a shared store as remote values with a
 * loading, error or data phase, and each rebuild picks its widgets by that phase. A rebuild
 * replaces a whole content widget and schedules the former one for deletion, so pointers into the
 * content don't outlast it. Opening and escalating a session are left to callbacks given by the
 * owner.
 */
#include "features/assistant/presentation/assistant_panels.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/label_direction.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/turning_ring.h"
#include "features/assistant/domain/assistant_times.h"
#include "features/assistant/presentation/assistant_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// Opaque, with red 0xB4 = 180, green 0x53 = 83 and blue 0x09 = 9. The same colour is written out
// again as rgba(180,83,9,...), #B45309 and QColor(0xB4, 0x53, 0x09) further down, so a change here
// has to be repeated there.
constexpr QRgb kAssistantAmber = 0xFFB45309;
// The text of a suggested chip: the context panel's width less its margins, the chip's padding and
// border, and room for the scroll bar.
constexpr int kAssistantChipTextWidth = 260;

// Read from the installed theme at the moment of the call. The colours end up as text inside style
// sheets, so a widget keeps the brightness it was styled under until it is styled again.
bool assistantPanelDark() { return AppTheme::installed().brightness == Brightness::dark; }

// Returned as #rrggbb text because callers both paste it into style sheets and build a QColor from
// it. name() leaves the alpha out, so a translucent brand colour would come back opaque.
QString assistantPanelMuted(Brand brand)
{
    const BrandColors& colours = BrandColors::forBrand(brand);
    return QColor::fromRgba(assistantPanelDark() ? colours.darkMetaText : colours.lightMetaText).name();
}

// Eight percent of white or black rather than a fixed grey, so the line takes its tone from
// whatever lies behind it.
QString assistantHairline()
{
    return assistantPanelDark() ? QStringLiteral("rgba(255,255,255,0.08)") : QStringLiteral("rgba(0,0,0,0.08)");
}

// It starts where the screen's language starts its lines: a relative time or a title in Latin
// letters in an Arabic panel stands at the right with the rest, not where its letters would put it.
QLabel* assistantPanelLabel(const QString& text, const QString& css, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel would otherwise guess the format, and a session title that contains tags would be
    // rendered as rich text instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!css.isEmpty())
        label->setStyleSheet(css);
    // Runs after the text is set; the chips of the context panel go through here with an empty
    // text and receive their words later.
    followLayoutDirection(label);
    return label;
}

// A wrapping plain text of the panels, its lines as far apart as the body style's line height.
QLabel* assistantPanelText(const QString& text, const QString& css, QWidget* parent)
{
    QLabel* label = wrappedBodyLabel(text, parent);
    if (!css.isEmpty())
        label->setStyleSheet(css);
    followLayoutDirection(label);
    return label;
}

// A plain-text label of at most two lines, the second ending in an ellipsis when the text is longer.
QLabel* assistantPanelTwoLines(const QString& text, const QString& css, QWidget* parent)
{
    // The 2 is the line limit handed to ElidedLabel. Unlike the two helpers above, this one makes
    // no followLayoutDirection call of its own.
    auto* label = new ElidedLabel(text, 2, parent);
    label->setObjectName(QStringLiteral("assistant-two-lines"));
    if (!css.isEmpty())
        label->setStyleSheet(css);
    return label;
}

// An icon of the given name and colour, drawn once at its size; the name stays on it.
QLabel* assistantPanelIcon(const QString& name, const QColor& colour, int size, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("assistant-panel-icon"));
    icon->setProperty("iconName", name);
    icon->setFixedSize(size, size);
    // The pixmap is a fixed picture in the colour given here; a style sheet colour set on the
    // label later doesn't tint it, so a new colour needs a new icon.
    icon->setPixmap(AppIcon::icon(name, colour, size).pixmap(size, size));
    return icon;
}

// A metadata row of the session card: its icon, then its text cut to two lines, both in one colour.
QWidget* assistantMetadataRow(const QString& iconName, const QString& text, const QColor& colour, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("assistant-metadata-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // Aligned to the top so that the 14 pixel icon stays beside the first line when the text takes
    // two.
    line->addWidget(assistantPanelIcon(iconName, colour, 14, row), 0, Qt::AlignTop);
    line->addWidget(assistantPanelTwoLines(text, QStringLiteral("color: %1;").arg(colour.name()), row), 1);
    return row;
}

QLabel* assistantSectionLabel(const QString& text, Brand brand, QWidget* parent)
{
    // Upper case is applied after translation, to the finished text; letters without case, such as
    // Arabic ones, pass through unchanged.
    return assistantPanelText(text.toUpper(), QStringLiteral("color: %1; font-size: 11px; font-weight: 600;").arg(assistantPanelMuted(brand)),
                               parent);
}

QScrollArea* assistantScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    // The inner widget follows the viewport's width, which gives wrapping and eliding labels a
    // width to work with instead of making the area scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The selector reaches two levels down: the first QWidget is the viewport, the second the
    // widget placed in it. Both need it for the panel's own background to show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

// Used wherever a title is shown, in the cards, the reading pane and the context panel, so an
// untitled session carries the same words in all three.
QString assistantTitleOr(const QString& title) { return title.isEmpty() ? l10n(QStringLiteral("assistant.chat")) : title; }

} // namespace

// Qt sends press, release, double click, release for a double click, so tapped comes out both
// before and after doubleTapped. Whatever is connected to tapped must therefore bear running
// twice, and must leave the card in place after the first tap for the second click to reach it.
void AssistantSessionCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the card and let go elsewhere is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QFrame::mouseReleaseEvent(event);
}

void AssistantSessionCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleTapped();
    QFrame::mouseDoubleClickEvent(event);
}

// Builds the fixed frame once: search field and chips above a list host, and the reading pane at
// the side. Only the contents of the host and the pane are replaced later. The lambdas hold the
// container by reference, so it has to outlive the panel. The two rebuild calls at the end are
// needed because the signals report later changes only.
HistoryPanel::HistoryPanel(ProviderContainer& container, Brand brand, std::function<void(QString)> onOpenSession, QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand), m_onOpen(std::move(onOpenSession)),
      m_store(container.readShared(aiSessionsProvider)), m_clock(container.readShared(clockProvider))
{
    setObjectName(QStringLiteral("assistant-history-panel"));
    const BrandColors& colours = BrandColors::forBrand(brand);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* listSide = new QWidget(this);
    auto* listColumn = new QVBoxLayout(listSide);
    listColumn->setContentsMargins(16, 12, 16, 0);
    auto* bar = new QHBoxLayout;
    m_search = new QLineEdit(listSide);
    m_search->setObjectName(QStringLiteral("assistant-history-search"));
    m_search->setPlaceholderText(l10n(QStringLiteral("assistant.searchHistory")));
    m_search->setFixedSize(220, 34);
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), QColor(assistantPanelMuted(m_brand)), 16), QLineEdit::LeadingPosition);
    // The field shows the kept search, so what filters the list is always visible.
    m_search->setText(container.read(assistantSearchQueryProvider).value());
    // Connected after the kept search is put into the field, so filling it doesn't write the same
    // text back to the provider and start a round of changes.
    connect(m_search, &QLineEdit::textChanged, this,
            [&container](const QString& text) { container.read(assistantSearchQueryProvider).set(text); });
    bar->addWidget(m_search);
    // The order here is a contract with rebuildList, which matches chips to filters by position
    // alone. A chip added or moved here needs the same change in that method's list.
    const std::pair<const char*, AssistantHistoryFilter> chips[] = {{"assistant.filterAll", AssistantHistoryFilter::all},
                                                                    {"assistant.filterActive", AssistantHistoryFilter::active},
                                                                    {"assistant.filterEscalated", AssistantHistoryFilter::escalated}};
    for (const auto& [key, value] : chips) {
        auto* chip = new QPushButton(l10n(QString::fromLatin1(key)), listSide);
        chip->setObjectName(QStringLiteral("assistant-filter-chip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        const AssistantHistoryFilter filter = value;
        connect(chip, &QPushButton::clicked, this, [&container, filter] { container.read(assistantHistoryFilterProvider).set(filter); });
        bar->addWidget(chip);
        m_chips << chip;
    }
    bar->addStretch();
    listColumn->addLayout(bar);
    m_listHost = new QWidget(listSide);
    m_listLayout = new QVBoxLayout(m_listHost);
    m_listLayout->setContentsMargins(0, 8, 0, 0);
    listColumn->addWidget(m_listHost, 1);
    row->addWidget(listSide, 1);

    m_pane = new QFrame(this);
    m_pane->setObjectName(QStringLiteral("assistant-reading-pane"));
    m_pane->setFixedWidth(340);
    // The rule names the pane by its object name. A bare declaration would pass the border on to
    // the labels and frames inside it as well.
    m_pane->setStyleSheet(QStringLiteral("#assistant-reading-pane { border-left: 1px solid %1; }").arg(assistantHairline()));
    m_paneLayout = new QVBoxLayout(m_pane);
    m_paneLayout->setContentsMargins(16, 16, 16, 16);
    row->addWidget(m_pane);
    Q_UNUSED(colours);

    // Three sources remake the list in full: the sessions, the search text and the filter. Typing
    // "abc" thus rebuilds it up to three times, once for each change the provider reports. The
    // selection is kept apart from these.
    RemoteValue<QList<SessionListResponse>>& sessions = m_store->sessions(this);
    connect(&sessions, &ValueHolderBase::changed, this, &HistoryPanel::rebuildList);
    connect(&container.read(assistantSearchQueryProvider), &ValueHolderBase::changed, this, &HistoryPanel::rebuildList);
    connect(&container.read(assistantHistoryFilterProvider), &ValueHolderBase::changed, this, &HistoryPanel::rebuildList);
    // A new selection is only marked: a list made again would start at the top, and the second
    // click of a double click would land on another card.
    connect(&container.read(selectedHistorySessionProvider), &ValueHolderBase::changed, this, [this] {
        showSelection();
        rebuildPane();
    });
    rebuildList();
    rebuildPane();
}

namespace {

// A placeholder row shaped like a session card: a mark, the title and a short time line.
QWidget* chatSessionSkeleton(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("assistant-session-skeleton"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(12);
    line->addWidget(new SkeletonCircle(20, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(new SkeletonLine(std::nullopt, 12, row));
    texts->addWidget(new SkeletonLine(80, 10, row), 0, Qt::AlignLeading);
    line->addLayout(texts, 1);
    return row;
}

// Sets the look from two inputs, the selection and the hover progress. The selection is also
// stored as a property on the card, because the hover callback has to restyle it later without
// asking the provider.
void markSessionCard(AssistantSessionCard* card, bool selected)
{
    card->setProperty("selected", selected);
    // The blend is looked up as a direct child, so one belonging to a widget deeper in the card is
    // not picked up. A card without a blend counts as not hovered.
    const HoverBlend* hover = card->findChild<HoverBlend*>(QString(), Qt::FindDirectChildrenOnly);
    const double shade = hover ? hover->progress() : 0.0;
    // The unselected border is transparent rather than absent, so selecting a card doesn't shift
    // its contents by a pixel. Half way through a hover the shade is 0.5, the alpha 0.06 * 0.5 =
    // 0.03, written as 0.0300; the fixed format keeps tiny values out of exponent notation.
    card->setStyleSheet(selected ? QStringLiteral("#assistant-session-card { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                       .arg(assistantPanelDark() ? QStringLiteral("rgba(255,255,255,0.06)") : QStringLiteral("rgba(0,0,0,0.04)"),
                                            assistantHairline())
                                 : QStringLiteral("#assistant-session-card { background: rgba(127,127,127,%1); border: 1px solid transparent; "
                                                  "border-radius: 8px; }")
                                       .arg(0.06 * shade, 0, 'f', 4));
}

} // namespace

// Restyles the existing cards in place and leaves scroll position and widgets alone. With nothing
// selected no id matches, so every card gets its unselected look.
void HistoryPanel::showSelection()
{
    const AssistantSessionId selected = m_container.read(selectedHistorySessionProvider).value();
    for (AssistantSessionCard* card : cards())
        markSessionCard(card, selected == card->sessionId());
}

QList<AssistantSessionCard*> HistoryPanel::cards() const
{
    // The search goes down through the scroll area, as the cards are not direct children. While
    // the skeleton, the error or the empty notice is shown there are no cards, and the result is
    // an empty list.
    return m_listContent ? m_listContent->findChildren<AssistantSessionCard*>() : QList<AssistantSessionCard*>{};
}

// Remakes everything below the search bar from the current session list, search text and filter,
// and records in m_shown which of the four states was built. The chips are restyled first, in
// every phase, so the chosen filter is marked even while sessions are loading.
void HistoryPanel::rebuildList()
{
    using Phase = RemoteValue<QList<SessionListResponse>>::Phase;
    const BrandColors& colours = BrandColors::forBrand(m_brand);
    const AssistantHistoryFilter filter = m_container.read(assistantHistoryFilterProvider).value();
    const QList<AssistantHistoryFilter> order{AssistantHistoryFilter::all, AssistantHistoryFilter::active, AssistantHistoryFilter::escalated};
    // Chip i stands for order[i]: with the active filter set, index 1 matches and the other two
    // are unchecked. More chips than entries in the order would read past its end.
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = order[i] == filter;
        // setChecked doesn't emit clicked, so marking the chip here doesn't set the filter again
        // and loop back into this method.
        m_chips[i]->setChecked(selected);
        m_chips[i]->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: %2; font-weight: 600; border-radius: 14px; padding: 4px 12px; }")
                                                 .arg(QColor::fromRgba(colours.downloadAction).name(),
                                                      QColor::fromRgba(AppColors::readableForeground(colours.downloadAction)).name())
                                           : QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; background: transparent; }")
                                                 .arg(assistantHairline()));
    }
    // Deletion is put off to the event loop because a rebuild can start from a signal of a widget
    // inside this content, such as the retry button, whose click handler would still be running.
    if (m_listContent)
        m_listContent->deleteLater();
    // Until the new content is assigned at the end, cards() answers with an empty list instead of
    // cards that are about to go.
    m_listContent = nullptr;
    m_groupLabels.clear();
    RemoteValue<QList<SessionListResponse>>& sessions = m_store->sessions(this);
    auto* content = new QWidget(m_listHost);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (sessions.phase() == Phase::loading) {
        m_shown = QStringLiteral("skeleton");
        column->addWidget(new SkeletonList(12, [](int) { return chatSessionSkeleton(nullptr); }, {}, 0, content));
        column->addStretch();
    } else if (sessions.phase() == Phase::error) {
        m_shown = QStringLiteral("error");
        column->addStretch();
        auto* icon = assistantPanelLabel(QStringLiteral("\u2601"), QStringLiteral("font-size: 32px;"), content);
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto* retry = new QPushButton(QStringLiteral("\u21BB ") + l10n(QStringLiteral("common.retry")), content);
        retry->setObjectName(QStringLiteral("assistant-history-retry"));
        retry->setFlat(true);
        // The handler holds its own share of the store. It builds nothing itself: the list is
        // redrawn when the sessions value reports a change.
        connect(retry, &QPushButton::clicked, this, [store = m_store] { store->invalidateSessions(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch();
    } else {
        const QList<SessionListResponse> kept = filterAssistantSessions(
            sessions.value().value_or(QList<SessionListResponse>{}), m_container.read(assistantSearchQueryProvider).value(), filter);
        // Covers both a user without sessions and a search or filter that lets none through; the
        // notice is the same.
        if (kept.isEmpty()) {
            m_shown = QStringLiteral("empty");
            column->addStretch();
            // The glyph is told from the sentences by its length of one UTF-16 unit. A mark
            // outside the basic plane, such as most emoji, has two units and would be treated as a
            // sentence.
            for (const auto& [text, css] : {std::pair{QStringLiteral("\u2709"), QStringLiteral("font-size: 32px;")},
                                            std::pair{l10n(QStringLiteral("assistant.noSessions")), QStringLiteral("font-weight: 600;")},
                                            std::pair{l10n(QStringLiteral("assistant.noSessionsSubtitle")),
                                                      QStringLiteral("color: %1;").arg(assistantPanelMuted(m_brand))}}) {
                // The mark above the words stays the toolkit's label: one glyph, no lines to space.
                QLabel* label = text.size() == 1 ? assistantPanelLabel(text, css, content) : assistantPanelText(text, css, content);
                label->setAlignment(Qt::AlignCenter);
                column->addWidget(label);
            }
            column->addStretch();
        } else {
            m_shown = QStringLiteral("rows");
            auto* scroll = assistantScroll(content);
            auto* rows = new QWidget(scroll);
            auto* rowsColumn = new QVBoxLayout(rows);
            rowsColumn->setContentsMargins(0, 0, 0, 0);
            rowsColumn->setSpacing(4);
            const AssistantSessionId selected = m_container.read(selectedHistorySessionProvider).value();
            // Taken once for the whole build, so the grouping and the relative times on the cards
            // refer to the same moment even around midnight.
            const QDateTime now = m_clock->now();
            for (const AssistantSessionGroup& group : groupAssistantSessions(kept, now)) {
                // The untranslated key is kept, not the heading's words, in the order in which the
                // groups are shown.
                m_groupLabels << group.labelKey;
                auto* heading = assistantPanelLabel(l10n(group.labelKey), QStringLiteral("color: %1; font-size: 12px; padding-top: 8px;")
                                                                             .arg(assistantPanelMuted(m_brand)),
                                                    rows);
                rowsColumn->addWidget(heading);
                for (const SessionListResponse& session : group.sessions) {
                    const bool escalated = session.status == QLatin1String("escalated");
                    const bool active = session.status == QLatin1String("active");
                    auto* card = new AssistantSessionCard(session.id, rows);
                    // The hover shade eases in and out; a selected card keeps its own look.
                    new HoverBlend(card, 120, [card](double) {
                        // Passes the stored selection back in, since the hover changes only the
                        // shade. The progress argument goes unused because markSessionCard reads
                        // it from the blend.
                        markSessionCard(card, card->property("selected").toBool());
                    });
                    // The name must match the selector in markSessionCard, or the background and
                    // border rules find nothing to style.
                    card->setObjectName(QStringLiteral("assistant-session-card"));
                    card->setCursor(Qt::PointingHandCursor);
                    markSessionCard(card, selected == session.id);
                    auto* line = new QHBoxLayout(card);
                    line->setContentsMargins(8, 6, 8, 6);
                    auto* statusBar = new QFrame(card);
                    // The bar keeps its 3 by 36 pixels for sessions that are neither active nor
                    // escalated. It merely stays uncoloured, so icons and titles line up across
                    // all cards.
                    statusBar->setFixedSize(3, 36);
                    if (active || escalated)
                        statusBar->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(escalated ? kAssistantAmber : colours.brand).name()));
                    line->addWidget(statusBar);
                    line->addWidget(escalated ? assistantPanelIcon(QStringLiteral("support_agent"), QColor::fromRgb(kAssistantAmber), 18, card)
                                              : assistantPanelIcon(QStringLiteral("chat_bubble_outline"), QColor(assistantPanelMuted(m_brand)), 18, card));
                    auto* texts = new QVBoxLayout;
                    // One line, cut with an ellipsis: a long title never widens the list.
                    auto* title = new ElidedLabel(assistantTitleOr(session.title), 1, card);
                    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
                    title->setMinimumWidth(0);
                    // An ignored width hint lets the layout shrink the title to the room left
                    // over; with its natural width as the hint, a long title would push the row
                    // wider before any cutting took place.
                    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                    texts->addWidget(title);
                    auto* when = assistantPanelText(assistantRelativeTime(session.updatedAt, now),
                                                     QStringLiteral("color: %1; font-size: 11px;").arg(assistantPanelMuted(m_brand)), card);
                    when->setObjectName(QStringLiteral("assistant-session-time"));
                    texts->addWidget(when);
                    line->addLayout(texts, 1);
                    if (escalated)
                        line->addWidget(assistantPanelLabel(l10n(QStringLiteral("assistant.escalated")),
                                                            QStringLiteral("background: rgba(180,83,9,0.12); color: #B45309; border-radius: 6px; padding: 2px 6px;"),
                                                            card));
                    const QString id = session.id;
                    // The id is copied into the handler, as the session it came from belongs to a
                    // list that is gone once this method returns. Setting the provider leads to
                    // showSelection and rebuildPane, not to a new list.
                    connect(card, &AssistantSessionCard::tapped, this,
                            [container = &m_container, id] { container->read(selectedHistorySessionProvider).set(id); });
                    connect(card, &AssistantSessionCard::doubleTapped, this, [this, id] {
                        // An empty std::function throws when called, so the check allows a panel
                        // built without an open callback.
                        if (m_onOpen)
                            m_onOpen(id);
                    });
                    rowsColumn->addWidget(card);
                }
            }
            rowsColumn->addStretch();
            scroll->setWidget(rows);
            column->addWidget(scroll);
        }
    }
    m_listLayout->addWidget(content);
    m_listContent = content;
}

// Shows the selected session in one of four ways: a hint when none is selected, a turning ring
// while it loads, nothing on error, and otherwise title, counts, shortened messages and the
// continue button.
void HistoryPanel::rebuildPane()
{
    using Phase = RemoteValue<SessionResponse>::Phase;
    if (m_paneContent)
        m_paneContent->deleteLater();
    auto* content = new QWidget(m_pane);
    // Stored before any of the early returns, so whichever state is built, the next call finds it
    // and removes it.
    m_paneContent = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_paneLayout->addWidget(content);
    const AssistantSessionId selected = m_container.read(selectedHistorySessionProvider).value();
    if (!selected) {
        column->addStretch();
        auto* hint = assistantPanelText(QStringLiteral("\u261D\n") + l10n(QStringLiteral("assistant.selectSession")),
                                         QStringLiteral("color: %1;").arg(assistantPanelMuted(m_brand)), content);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        column->addStretch();
        return;
    }
    // The content widget, not the panel, is handed to the store and used as the connection's
    // context, so the tie to this session ends when the content is deleted.
    RemoteValue<SessionResponse>& detail = m_store->detail(*selected, content);
    // Single shot because each rebuild connects anew while the former content may still await
    // deletion; lasting connections would add up and rebuild several times for one change. If
    // session A reports late, after B was selected, the call reads the selection afresh and draws
    // B.
    connect(&detail, &ValueHolderBase::changed, content, [this] { rebuildPane(); }, Qt::SingleShotConnection);
    if (detail.phase() == Phase::loading) {
        column->addWidget(centredTurningRing(20, 2, content, QColor::fromRgba(BrandColors::forBrand(m_brand).downloadAction)), 1);
        return;
    }
    // The pane stays blank, but the connection above is already made, so a later change of this
    // session, such as a successful reload, still fills it.
    if (detail.phase() == Phase::error)
        return;
    // Dereferenced only after the loading and error phases have returned. A session without a
    // message list is treated as one with no messages, so the count reads 0 and the scroll area
    // stays empty.
    const SessionResponse& session = *detail.value();
    const QList<ChatMessageResponse> messages = session.messages.value_or(QList<ChatMessageResponse>{});
    auto* title = assistantPanelText(assistantTitleOr(session.title), QStringLiteral("font-weight: 600; font-size: 15px;"), content);
    title->setObjectName(QStringLiteral("assistant-reading-title"));
    column->addWidget(title);
    column->addWidget(assistantPanelText(
        QStringLiteral("\u2709 ") + l10n(QStringLiteral("assistant.messageCount"), {{QStringLiteral("count"), QString::number(messages.size())}}) +
            QStringLiteral("   \u25F7 ") + assistantCreationDate(session.createdAt, m_clock->now()),
        QStringLiteral("color: %1; font-size: 12px;").arg(assistantPanelMuted(m_brand)), content));
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(assistantHairline()));
    column->addWidget(divider);
    auto* scroll = assistantScroll(content);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    for (const ChatMessageResponse& message : messages) {
        const bool user = message.role == QLatin1String("user");
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("assistant-reading-message"));
        auto* rowLine = new QHBoxLayout(row);
        rowLine->setContentsMargins(0, 0, 0, 0);
        rowLine->setSpacing(6);
        // The user's messages under a muted mark, the assistant's under one in the brand's action colour.
        auto* mark = assistantPanelLabel(user ? QStringLiteral("\u263A") : QStringLiteral("\u2726"),
                                         QStringLiteral("color: %1;").arg(user ? assistantPanelMuted(m_brand)
                                                                               : QColor::fromRgba(BrandColors::forBrand(m_brand).downloadAction).name()),
                                         row);
        mark->setWordWrap(false);
        rowLine->addWidget(mark, 0, Qt::AlignTop);
        // At most three shown lines, however the text breaks them.
        auto* text = new ElidedLabel(message.content, 3, row);
        text->setObjectName(QStringLiteral("assistant-reading-text"));
        rowLine->addWidget(text, 1);
        listColumn->addWidget(row);
    }
    listColumn->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto* resume = new QPushButton(l10n(QStringLiteral("assistant.continueConversation")), content);
    resume->setObjectName(QStringLiteral("assistant-continue"));
    resume->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px; }")
                              .arg(QColor::fromRgba(BrandColors::forBrand(m_brand).brand).name()));
    // Copied because the selection read above is a local value, while the button can be pressed
    // long after this method returns.
    const QString id = *selected;
    connect(resume, &QPushButton::clicked, this, [this, id] {
        if (m_onOpen)
            m_onOpen(id);
    });
    column->addWidget(resume);
}

// Bound to one session id for its lifetime, so a single lasting connection is enough; the reading
// pane has to connect again for each selection. The first rebuild is called by hand, since data
// already in the store would bring no signal.
ChatContextPanel::ChatContextPanel(ProviderContainer& container, Brand brand, QString sessionId, std::function<void()> onEscalate,
                                   QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand), m_sessionId(std::move(sessionId)), m_onEscalate(std::move(onEscalate)),
      m_store(container.readShared(aiSessionDetailProvider)), m_clock(container.readShared(clockProvider))
{
    setObjectName(QStringLiteral("assistant-context-panel"));
    setFixedWidth(340);
    // A plain QWidget subclass doesn't paint style sheet backgrounds or borders by itself; without
    // this attribute the hairline on the left would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#assistant-context-panel { border-left: 1px solid %1; }").arg(assistantHairline()));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    connect(&m_store->detail(m_sessionId, this), &ValueHolderBase::changed, this, &ChatContextPanel::rebuild);
    rebuild();
}

// Rebuilds the column for the current phase and notes it in m_shown. With data it stacks the
// session facts, the suggested chips and, unless the session is already escalated, the escalation
// card.
void ChatContextPanel::rebuild()
{
    using Phase = RemoteValue<SessionResponse>::Phase;
    if (m_content)
        m_content->deleteLater();
    // Cleared before the phase is known, because the card it points to goes with the former
    // content. It stays null while loading, on error and for an escalated session.
    m_escalation = nullptr;
    auto* content = new QWidget(this);
    m_content = content;
    m_layout->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    RemoteValue<SessionResponse>& detail = m_store->detail(m_sessionId, this);
    if (detail.phase() == Phase::loading) {
        m_shown = QStringLiteral("loading");
        column->addWidget(centredTurningRing(20, 2, content, QColor::fromRgba(BrandColors::forBrand(m_brand).downloadAction)), 1);
        return;
    }
    if (detail.phase() == Phase::error) {
        m_shown = QStringLiteral("error");
        return;
    }
    m_shown = QStringLiteral("data");
    const SessionResponse& session = *detail.value();
    // The sections scroll as one column when the panel is shorter than they are.
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("assistant-context-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Sideways scrolling is ruled out, so everything inside has to fit the panel's width by
    // wrapping, eliding or being broken into lines beforehand.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#assistant-context-scroll { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    auto* sections = new QWidget(scroll);
    sections->setAutoFillBackground(false);
    // From here on column and content mean the scrolled sections. m_content still points to the
    // outer widget, so the next rebuild removes the scroll area together with all that is in it.
    column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    // Called once the sections have their layout, which QScrollArea needs in order to size the
    // widget; the rows added afterwards are picked up through that layout.
    scroll->setWidget(sections);
    content = sections;
    const bool escalated = session.status == QLatin1String("escalated");
    const QString muted = QStringLiteral("color: %1;").arg(assistantPanelMuted(m_brand));
    column->addWidget(assistantSectionLabel(l10n(QStringLiteral("assistant.sessionInfo")), m_brand, content));
    auto* info = new QFrame(content);
    info->setObjectName(QStringLiteral("assistant-session-info"));
    info->setStyleSheet(QStringLiteral("#assistant-session-info { border: 1px solid %1; border-radius: 8px; }").arg(assistantHairline()));
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->addWidget(assistantPanelTwoLines(assistantTitleOr(session.title), QStringLiteral("font-weight: 600;"), info));
    const QColor mutedColour(assistantPanelMuted(m_brand));
    infoColumn->addWidget(assistantMetadataRow(
        QStringLiteral("chat_bubble_outline"),
        l10n(QStringLiteral("assistant.messageCount"),
             {{QStringLiteral("count"), QString::number(session.messages.value_or(QList<ChatMessageResponse>{}).size())}}),
        mutedColour, info));
    infoColumn->addWidget(assistantMetadataRow(QStringLiteral("schedule"), assistantCreationDate(session.createdAt, m_clock->now()),
                                               mutedColour, info));
    if (escalated)
        infoColumn->addWidget(assistantMetadataRow(QStringLiteral("support_agent"), l10n(QStringLiteral("assistant.escalated")),
                                                   QColor(0xB4, 0x53, 0x09), info));
    column->addWidget(info);
    column->addSpacing(12);
    column->addWidget(assistantSectionLabel(l10n(QStringLiteral("assistant.suggestedActions")), m_brand, content));
    auto* chips = new QWidget(content);
    // The chips wrap onto more lines when the panel is narrow.
    auto* chipFlow = new FlowLayout(chips, 8);
    for (const char* key : {"assistant.quickBestQuality", "assistant.quickTroubleshoot", "assistant.quickSpeedUp"}) {
        auto* chip = assistantPanelLabel(QString(),
                                         QStringLiteral("border: 1px solid %1; border-radius: 8px; padding: 6px 8px; font-size: 12px;").arg(assistantHairline()),
                                         chips);
        chip->setObjectName(QStringLiteral("assistant-suggested-chip"));
        // The line breaks are already part of the text set below. Wrapping by the label as well
        // could split those lines again.
        chip->setWordWrap(false);
        // Applies the style sheet now, so that font() returns the 12 pixel font. Unpolished, the
        // label would report its inherited font and the text would be broken at the wrong places.
        // The limit of 260 fits: 340 less 32 of margins, 16 of padding and 2 of border is 290,
        // which leaves 30 for the scroll bar.
        chip->ensurePolished();
        // As wide as its text, up to two lines of the panel's width; a longer text ends in an ellipsis.
        chip->setText(breakToLines(l10n(QString::fromLatin1(key)), chip->font(), kAssistantChipTextWidth, 2));
        chipFlow->addWidget(chip);
    }
    column->addWidget(chips);
    if (!escalated) {
        column->addSpacing(12);
        column->addWidget(assistantSectionLabel(l10n(QStringLiteral("assistant.escalate")), m_brand, content));
        // The session card type is reused for its tap signal only. Its own object name and style
        // keep it apart from the history cards, and it has no hover blend.
        auto* card = new AssistantSessionCard(m_sessionId, content);
        card->setObjectName(QStringLiteral("assistant-escalation-card"));
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(QStringLiteral("#assistant-escalation-card { border: 1px solid rgba(180,83,9,0.35); border-radius: 8px; }"));
        auto* line = new QHBoxLayout(card);
        line->addWidget(assistantPanelIcon(QStringLiteral("support_agent"), QColor(0xB4, 0x53, 0x09), 20, card));
        auto* texts = new QVBoxLayout;
        texts->addWidget(assistantPanelText(l10n(QStringLiteral("assistant.escalateTitle")), QStringLiteral("font-weight: 600;"), card));
        texts->addWidget(assistantPanelTwoLines(l10n(QStringLiteral("assistant.escalateDescription")), muted + QStringLiteral(" font-size: 12px;"), card));
        line->addLayout(texts, 1);
        auto* chevron = assistantPanelLabel(QString(), muted, card);
        // The label is created empty and gets its arrow here, so its direction is decided by this
        // helper rather than by a fixed glyph.
        showReadingArrow(chevron, ReadingArrow::chevronOn);
        line->addWidget(chevron);
        connect(card, &AssistantSessionCard::tapped, this, [this] {
            if (m_onEscalate)
                m_onEscalate();
        });
        column->addWidget(card);
        // Set last, once the card is complete, and only on this path; users of the pointer have to
        // expect null.
        m_escalation = card;
    }
    column->addStretch();
}

} // namespace tarvo
