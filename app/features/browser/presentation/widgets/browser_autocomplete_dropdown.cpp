/*
 * Offers matching bookmarks and history entries while the user types an address. Typing in the
 * focused field asks the service for matches; an empty result closes the list, any other result
 * fills a dropdown that is created on demand and placed under the field. An event filter on the
 * field and its ancestors keeps the dropdown in place and handles the keys. A click on a row and
 * Enter on the highlighted row both end in the same selection step, which closes the list, fills
 * the field and submits the address. A highlight of -1 means that no row is chosen.
 */
#include "features/browser/presentation/widgets/browser_autocomplete_dropdown.h"

#include "core/l10n/localization.h"
#include "core/theme/platform_style_helper.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/platform_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarvo {

namespace {

// One suggestion: a click anywhere on it chooses it.
class SuggestionTile : public QWidget {
public:
    // The highlight is fixed when the tile is built, so moving it means building the tiles again;
    // just the hover state changes during a tile's life.
    SuggestionTile(const AutocompleteSuggestion& suggestion, bool highlighted, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_highlighted(highlighted), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(10);
        const QString platform = addressPlatformWord(suggestion.url);
        QWidget* icon = nullptr;
        // A known platform with an SVG shows its own icon. Otherwise a bookmark gets the bookmark
        // glyph in the link colour, and a history entry gets the clock glyph in the platform's
        // colour, or in the placeholder colour when the address has no platform word.
        if (!platform.isEmpty() && PlatformStyleHelper::hasSvgIcon(platform)) {
            icon = new PlatformIcon(platform, 14, std::nullopt, this);
        } else {
            auto* label = new QLabel(this);
            QColor tint = palette().color(QPalette::Link);
            if (!suggestion.isBookmark)
                tint = platform.isEmpty() ? palette().color(QPalette::PlaceholderText)
                                          : QColor::fromRgba(PlatformStyleHelper::getColorForPlatform(platform));
            label->setPixmap(AppIcon::icon(suggestion.isBookmark ? QStringLiteral("bookmark") : QStringLiteral("schedule_rounded"), tint, 16)
                                 .pixmap(16, 16));
            label->setAlignment(Qt::AlignCenter);
            icon = label;
        }
        // Both kinds of icon get the same box, so the text of all rows starts at the same x
        // although the pictures are 14 and 16 px.
        icon->setFixedSize(22, 22);
        row->addWidget(icon);
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        if (!suggestion.title.isEmpty()) {
            auto* title = new QLabel(this);
            // A page's own title: shown as it was written, never read as markup.
            title->setTextFormat(Qt::PlainText);
            // QLabel does not elide by itself, so the text is cut to 360 px beforehand. A long
            // title would otherwise claim more room than the fixed-width dropdown has.
            title->setText(title->fontMetrics().elidedText(suggestion.title, Qt::ElideRight, 360));
            text->addWidget(title);
        }
        auto* address = new QLabel(this);
        address->setTextFormat(Qt::PlainText);
        address->setProperty("role", QStringLiteral("muted"));
        address->setText(address->fontMetrics().elidedText(displayAddress(suggestion.url), Qt::ElideRight, 360));
        text->addWidget(address);
        row->addLayout(text, 1);
        auto* chip = new QLabel(l10n(suggestion.isBookmark ? QStringLiteral("browser.bookmarks") : QStringLiteral("browser.history")), this);
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(QStringLiteral("QLabel { background: palette(midlight); border-radius: 8px; padding: 1px 6px; }"));
        row->addWidget(chip);
        connect(&m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_hoverAmount = value.toDouble();
            update();
        });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_highlighted && m_hoverAmount <= 0)
            return;
        QColor wash = m_highlighted ? palette().color(QPalette::Link) : palette().color(QPalette::WindowText);
        // The highlight has a constant 12 % wash and ignores hover. Without it the wash follows
        // the fade: at a hover amount of 0.5 the alpha is 0.06 * 0.5 = 0.03.
        wash.setAlphaF(m_highlighted ? 0.12f : float(0.06 * m_hoverAmount));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(rect(), 6, 6);
    }

private:
    // The hover wash comes and goes in 100 ms.
    void setHovered(bool hovered)
    {
        if (hovered == m_hovered)
            return;
        m_hovered = hovered;
        m_hoverFade.stop();
        m_hoverFade.setDuration(100);
        // Starts from the amount reached so far, not from 0 or 1. If the pointer leaves when the
        // fade is at 0.4, it runs from 0.4 back to 0 without a jump.
        m_hoverFade.setStartValue(m_hoverAmount);
        m_hoverFade.setEndValue(hovered ? 1.0 : 0.0);
        m_hoverFade.start();
    }

    bool m_highlighted;
    bool m_hovered = false;
    double m_hoverAmount = 0;
    QVariantAnimation m_hoverFade;
    std::function<void()> m_onTap;
};

} // namespace

BrowserAutocompleteDropdown::BrowserAutocompleteDropdown(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("browser_autocomplete_dropdown"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the object name, so the border and background stay off the child tiles
    // and labels. Renaming the object without changing the rule would lose the frame's look.
    setStyleSheet(QStringLiteral("#browser_autocomplete_dropdown { background: palette(window); border: 1px solid palette(mid);"
                                 " border-radius: 8px; }"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(4, 4, 4, 4);
    m_column->setSpacing(0);
}

void BrowserAutocompleteDropdown::setSuggestions(const QList<AutocompleteSuggestion>& suggestions, int highlighted)
{
    // takeAt() hands over the layout item, which must be deleted here, but does not touch its
    // widget. The widget is deleted through the event loop, so a tile that is still handling an
    // event is not destroyed under it.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_suggestions = suggestions;
    for (int i = 0; i < suggestions.size(); ++i) {
        // Each tile's callback holds its own copy of the suggestion, so a click does not depend on
        // the loop variable or on an index into a list that may be replaced.
        const AutocompleteSuggestion suggestion = suggestions[i];
        auto* tile = new SuggestionTile(suggestion, i == highlighted, [this, suggestion] { Q_EMIT selected(suggestion); }, this);
        tile->setObjectName(QStringLiteral("browser_suggestion_%1").arg(i));
        m_column->addWidget(tile);
    }
    adjustSize();
}

QWidget* BrowserAutocompleteDropdown::row(int index) const
{
    // itemAt() returns null for an index out of range, so callers get null instead of a row.
    QLayoutItem* item = m_column->itemAt(index);
    return item ? item->widget() : nullptr;
}

void BrowserAutocompleteDropdown::follow(QWidget* field)
{
    if (!field || !field->isVisible() || !parentWidget()) {
        QFrame::hide();
        return;
    }
    // The offset is measured from the field's top left corner and mapped into the parent: a field
    // at (120, 8) there puts the list at (120, 46). mapTo() needs the field to be a descendant of
    // that parent.
    move(field->mapTo(parentWidget(), QPoint(0, kOffsetY)));
    raise();
    QFrame::show();
}

BrowserAddressAutocomplete::BrowserAddressAutocomplete(QLineEdit* field, QWidget* overlayHost, Sources sources)
    : QObject(field), m_field(field), m_host(overlayHost), m_sources(std::move(sources))
{
    // The list stays anchored under the field: a move or resize of the field or of any widget
    // between it and the host (a window resize re-lays the toolbar) places it again.
    for (QWidget* anchor = field; anchor; anchor = anchor->parentWidget()) {
        // The host itself is watched too, since the loop stops after installing the filter on it.
        anchor->installEventFilter(this);
        if (anchor == overlayHost)
            break;
    }
    // textEdited fires for the user's edits and not for setText(), so filling the field from code
    // does not open the list by this path.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_field && m_field->hasFocus())
            updateSuggestions(text);
    });
    // setText() can also move the cursor, hence the isOpen() test: a cursor move may refresh an
    // open list but does not open a closed one. A refresh also drops the highlight.
    connect(field, &QLineEdit::cursorPositionChanged, this, [this] {
        if (m_field && m_field->hasFocus() && isOpen())
            updateSuggestions(m_field->text());
    });
}

BrowserAddressAutocomplete::~BrowserAddressAutocomplete()
{
    // The dropdown is a child of the host, not of this object, so it would outlive it without
    // this. If the host was destroyed first, the QPointer is already null.
    if (m_dropdown)
        m_dropdown->deleteLater();
}

void BrowserAddressAutocomplete::updateSuggestions(const QString& text)
{
    const QList<BrowserHistoryEntry> history = m_sources.history ? m_sources.history() : QList<BrowserHistoryEntry>{};
    const QList<BrowserBookmark> bookmarks = m_sources.bookmarks ? m_sources.bookmarks() : QList<BrowserBookmark>{};
    const QList<AutocompleteSuggestion> found = m_service.suggest(text, history, bookmarks);
    if (found.isEmpty()) {
        hide();
        return;
    }
    m_suggestions = found;
    // A new ranking starts with no row chosen, so Enter goes to the field as typed text and not to
    // a row picked from the previous list.
    m_highlighted = -1;
    show();
}

void BrowserAddressAutocomplete::show()
{
    if (!m_host)
        return;
    if (!m_dropdown) {
        m_dropdown = new BrowserAutocompleteDropdown(m_host);
        connect(m_dropdown, &BrowserAutocompleteDropdown::selected, this, &BrowserAddressAutocomplete::select);
    }
    // Rebuilds the tiles on each call, which is how a changed highlight becomes visible.
    m_dropdown->setSuggestions(m_suggestions, m_highlighted);
    m_dropdown->follow(m_field);
}

void BrowserAddressAutocomplete::hide()
{
    if (m_dropdown) {
        // Deferred because this can run inside a click on one of the dropdown's own tiles. The
        // pointer is cleared at once, so isOpen() is false from here on and the next show() builds
        // a new dropdown.
        m_dropdown->deleteLater();
        m_dropdown = nullptr;
    }
    m_suggestions.clear();
    m_highlighted = -1;
}

void BrowserAddressAutocomplete::select(const AutocompleteSuggestion& suggestion)
{
    hide();
    if (m_field) {
        m_field->setText(suggestion.url);
        m_field->clearFocus();
    }
    if (m_sources.submit)
        m_sources.submit(suggestion.url);
}

bool BrowserAddressAutocomplete::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Runs for each watched widget, not just the field. When the field is hidden, follow()
        // hides the list without discarding it, so it returns when the field is shown again.
        if (m_dropdown)
            m_dropdown->follow(m_field);
        break;
    default: break;
    }
    if (watched != m_field)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        QPointer<BrowserAddressAutocomplete> self(this);
        QTimer::singleShot(150, this, [self] {
            if (self)
                self->hide();
        });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A held key is left to the field, so one press moves the highlight by one row at most.
    if (key->isAutoRepeat())
        return false;
    if (key->key() == Qt::Key_Escape) {
        // Works with the list closed as well. A tab without an address empties the field.
        const std::optional<QString> committed = m_sources.committedUrl ? m_sources.committedUrl() : std::nullopt;
        m_field->setText(committed.value_or(QString()));
        // Comes after setText(), whose cursor move may refresh the list while it is open; closing
        // last makes sure it ends closed.
        hide();
        m_field->clearFocus();
        return true;
    }
    if (!isOpen() || m_suggestions.isEmpty())
        return false;
    const int n = int(m_suggestions.size());
    switch (key->key()) {
    case Qt::Key_Down:
        // Down stops at the last row and does not wrap: with 3 rows, -1 goes to 0, and 2 stays 2.
        m_highlighted = std::clamp(m_highlighted + 1, 0, n - 1);
        show();
        return true;
    case Qt::Key_Up:
        // Up may go below the first row: from 0 it reaches -1, which clears the highlight and
        // hands Enter back to the field.
        m_highlighted = std::clamp(m_highlighted - 1, -1, n - 1);
        show();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_highlighted < 0)
            return false;
        select(m_suggestions[m_highlighted]);
        return true;
    default: return false;
    }
}

} // namespace tarvo
