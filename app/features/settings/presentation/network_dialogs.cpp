#include "features/settings/presentation/network_dialogs.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/utils/proxy_arguments.h"
#include "core/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {


QLabel* errorLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().scheme.error)));
    label->setVisible(false);
    return label;
}

// The dialog's title at the head of its body: a desktop without window frames shows no title bar.
QLabel* dialogTitle(const QString& text, QWidget* parent)
{
    // A title that wraps keeps its lines a title's line height apart.
    auto* title = new SpacedLabel(text, AppTypography::textTheme().titleLarge.lineHeight, parent);
    title->setObjectName(QStringLiteral("settings_dialog_title"));
    QFont bold = title->font();
    bold.setBold(true);
    if (bold.pointSizeF() > 0)
        bold.setPointSizeF(bold.pointSizeF() * 1.2);
    else
        bold.setPixelSize(qRound(bold.pixelSize() * 1.2));
    title->setFont(bold);
    return title;
}

// The explanation under a field, small and in the muted text colour, like any field's helper.
void styleAsFieldHelper(QLabel* label)
{
    label->setFont(AppTypography::textTheme().bodySmall.font(label->font()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().scheme.onSurfaceVariant)));
}

// Cancel, then the dialog's own action, in this order along the reading direction whatever the
// desktop's button order.
QHBoxLayout* cancelThenAction(QPushButton* cancel, QPushButton* action)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(action);
    return buttons;
}

} // namespace

QString formatMinuteOfDay(int minute)
{
    const int h = minute / 60;
    const int mm = minute % 60;
    const int shown = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(shown)
        .arg(mm, 2, 10, QLatin1Char('0'))
        .arg(h <= 11 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString maskProxyPassword(const QString& url)
{
    // scheme://user:password@host -> scheme://user:••••••••@host
    static const QRegularExpression userPart(QStringLiteral("^([^/]*//)?([^@/:]*):([^@/]*)@"));
    const QRegularExpressionMatch match = userPart.match(url);
    if (!match.hasMatch())
        return url;
    return match.captured(1) + match.captured(2) + QStringLiteral(":••••••••@") + url.mid(match.capturedEnd(0));
}

ProxyListDialog::ProxyListDialog(const QStringList& proxies, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("proxy_rotation_dialog"));
    setWindowTitle(l10n("settingsNetwork.proxyRotation"));
    setFixedWidth(520);
    if (parent && parent->window())
        setMaximumHeight(parent->window()->height() * 68 / 100);
    // Every stored entry that is a proxy stays, as stored; only what is added here is kept unique.
    for (const QString& proxy : proxies)
        if (const auto normalised = normalizeProxyUrl(proxy))
            m_list.append(*normalised);
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogTitle(windowTitle(), this));
    auto* formats = new SpacedLabel(l10n("settingsNetworkAdvanced.proxyFormats"), AppTypography::textTheme().bodySmall.lineHeight, this);
    formats->setObjectName(QStringLiteral("single_proxy_formats"));
    formats->setWordWrap(true);
    formats->setFont(AppTypography::textTheme().bodySmall.font(formats->font()));
    formats->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().scheme.onSurfaceVariant)));
    column->addWidget(formats);
    auto* fieldLabel = new QLabel(l10n("settingsNetwork.addProxy"), this);
    fieldLabel->setObjectName(QStringLiteral("rotation_proxy_url_label"));
    column->addWidget(fieldLabel);
    auto* entry = new QHBoxLayout;
    m_field = new QLineEdit(this);
    fieldLabel->setBuddy(m_field);
    m_field->setObjectName(QStringLiteral("rotation_proxy_url_field"));
    m_field->setPlaceholderText(l10n("settingsNetworkAdvanced.proxyPlaceholder"));
    m_field->setAccessibleName(l10n("settingsNetwork.addProxy"));
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("rotation_proxy_add"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(l10n("settingsNetwork.addProxy"));
    entry->addWidget(m_field, 1);
    entry->addWidget(add);
    column->addLayout(entry);
    m_error = errorLabel(this);
    column->addWidget(m_error);
    m_empty = new QLabel(l10n("settingsNetwork.proxyRotationNone"), this);
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);
    m_view = new QListWidget(this);
    m_view->setObjectName(QStringLiteral("rotation_proxy_list"));
    m_view->setFont(QFont(QStringLiteral("monospace")));
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid %1; }")
                              .arg(AppColors::css(AppTheme::installed().scheme.outlineVariant)));
    column->addWidget(m_view);
    auto* cancel = new QPushButton(l10n("common.cancel"), this);
    cancel->setObjectName(QStringLiteral("rotation_proxy_cancel"));
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(l10n("common.save"), this);
    save->setObjectName(QStringLiteral("rotation_proxy_save"));
    save->setDefault(true);
    column->addLayout(cancelThenAction(cancel, save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(add, &QToolButton::clicked, this, &ProxyListDialog::addFromField);
    // Enter in the field adds, as the add button does; it must not reach the dialog, whose default
    // button would save and close.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this] { m_error->setVisible(false); });
    refreshList();
}

bool ProxyListDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addFromField();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString ProxyListDialog::errorText() const { return m_error->isVisibleTo(this) ? m_error->text() : QString(); }

void ProxyListDialog::addFromField()
{
    const auto normalised = normalizeProxyUrl(m_field->text());
    if (!normalised) {
        m_error->setText(l10n("home.urlInvalid"));
        m_error->setVisible(true);
        return;
    }
    m_error->setVisible(false);
    if (!m_list.contains(*normalised))
        m_list.append(*normalised);
    m_field->clear();
    refreshList();
}

void ProxyListDialog::removeAt(int index)
{
    if (index < 0 || index >= m_list.size())
        return;
    m_list.removeAt(index);
    refreshList();
}

int ProxyListDialog::listHeight(int entries) { return std::clamp(entries * 49, 49, 250); }

int ProxyListDialog::shownListHeight() const { return m_view->isVisibleTo(this) ? m_view->height() : 0; }

void ProxyListDialog::refreshList()
{
    m_view->clear();
    for (int i = 0; i < m_list.size(); ++i) {
        auto* item = new QListWidgetItem(m_view);
        auto* row = new QWidget(m_view);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 0, 4, 0);
        const QString shown = maskProxyPassword(m_list[i]);
        auto* text = new ElidedLabel(shown, 1, row);
        text->setObjectName(QStringLiteral("rotation_proxy_text"));
        // A typed user or host name in Arabic keeps the dialog's face: a fixed-pitch face gives
        // each of its joined letters a cell of its own.
        text->setFont(AppTypography::monospace(font(), shown));
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(text, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("rotation_proxy_delete"));
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(l10n("common.delete"));
        line->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeAt(i); });
        item->setSizeHint(QSize(0, 49));
        m_view->setItemWidget(item, row);
    }
    m_empty->setVisible(m_list.isEmpty());
    m_view->setVisible(!m_list.isEmpty());
    m_view->setFixedHeight(listHeight(int(m_list.size())));
}

ProxyDialog::ProxyDialog(const std::optional<QString>& stored, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("single_proxy_dialog"));
    setWindowTitle(l10n("settingsNetworkAdvanced.proxyConfiguration"));
    setMaximumWidth(520);
    m_hasClear = stored.has_value();
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogTitle(windowTitle(), this));
    column->addWidget(new QLabel(l10n("settingsNetwork.proxyUrl"), this));
    m_field = new QLineEdit(stored.value_or(QString()), this);
    m_field->setObjectName(QStringLiteral("single_proxy_url_field"));
    m_field->setPlaceholderText(l10n("settingsNetworkAdvanced.proxyPlaceholder"));
    column->addWidget(m_field);
    auto* helper = new QLabel(l10n("settingsNetworkAdvanced.proxyHelper"), this);
    helper->setObjectName(QStringLiteral("single_proxy_helper"));
    styleAsFieldHelper(helper);
    column->addWidget(helper);
    m_error = errorLabel(this);
    column->addWidget(m_error);
    column->addSpacing(16);
    auto* formats = new SpacedLabel(l10n("settingsNetworkAdvanced.proxyFormats"), AppTypography::textTheme().bodySmall.lineHeight, this);
    formats->setObjectName(QStringLiteral("single_proxy_formats"));
    formats->setWordWrap(true);
    formats->setFont(AppTypography::textTheme().bodySmall.font(formats->font()));
    formats->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppTheme::installed().scheme.onSurfaceVariant)));
    column->addWidget(formats);
    // Cancel, Clear, Save in this order whatever the desktop's button order; Save answers Enter.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = new QPushButton(l10n("common.cancel"), this);
    cancelButton->setObjectName(QStringLiteral("single_proxy_cancel"));
    cancelButton->setAutoDefault(false);
    buttons->addWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    if (m_hasClear) {
        auto* clearButton = new QPushButton(l10n("settingsNetworkAdvanced.clear"), this);
        clearButton->setObjectName(QStringLiteral("single_proxy_clear"));
        clearButton->setAutoDefault(false);
        buttons->addWidget(clearButton);
        connect(clearButton, &QPushButton::clicked, this, &ProxyDialog::clear);
    }
    auto* saveButton = new QPushButton(l10n("settingsNetworkAdvanced.save"), this);
    saveButton->setObjectName(QStringLiteral("single_proxy_save"));
    saveButton->setDefault(true);
    buttons->addWidget(saveButton);
    connect(saveButton, &QPushButton::clicked, this, &ProxyDialog::save);
    column->addLayout(buttons);
    connect(m_field, &QLineEdit::textEdited, this, [this] { m_error->setVisible(false); });
    m_field->setFocus();
}

QString ProxyDialog::errorText() const { return m_error->isVisibleTo(this) ? m_error->text() : QString(); }

bool ProxyDialog::save()
{
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) {
        m_result = std::nullopt;
        accept();
        return true;
    }
    const auto normalised = normalizeProxyUrl(text);
    if (!normalised) {
        m_error->setText(l10n("home.urlInvalid"));
        m_error->setVisible(true);
        return false;
    }
    m_result = normalised;
    accept();
    return true;
}

void ProxyDialog::clear()
{
    m_result = std::nullopt;
    accept();
}

QuietHoursBandwidthDialog::QuietHoursBandwidthDialog(int current, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("quiet_hours_bandwidth_dialog"));
    setWindowTitle(l10n("settingsNetwork.quietHoursBandwidth"));
    setMaximumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogTitle(windowTitle(), this));
    column->addWidget(new QLabel(l10n("settingsNetwork.limitLabel"), this));
    m_field = new QLineEdit(QString::number(current), this);
    m_field->setObjectName(QStringLiteral("quiet_hours_bandwidth_field"));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_field);
    m_helper = new QLabel(l10n("settingsNetwork.limitHelper"), this);
    m_helper->setObjectName(QStringLiteral("quiet_hours_bandwidth_helper"));
    styleAsFieldHelper(m_helper);
    column->addWidget(m_helper);
    auto* cancel = new QPushButton(l10n("common.cancel"), this);
    cancel->setObjectName(QStringLiteral("quiet_hours_bandwidth_cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* save = new QPushButton(l10n("common.save"), this);
    save->setObjectName(QStringLiteral("quiet_hours_bandwidth_save"));
    save->setProperty("variant", QStringLiteral("filled"));
    save->setDefault(true);
    column->addLayout(cancelThenAction(cancel, save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QuietHoursBandwidthDialog::save);
    connect(m_field, &QLineEdit::returnPressed, this, &QuietHoursBandwidthDialog::save);
    connect(m_field, &QLineEdit::textEdited, this, [this] { showError(false); });
}

std::optional<int> QuietHoursBandwidthDialog::parseLimit(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch() || trimmed.size() > 9)
        return std::nullopt;
    const int n = trimmed.toInt();
    // 0 lifts the limit for the window, as the helper line under the field says.
    if (n != 0 && (n < 64 || n > 102400))
        return std::nullopt;
    return n;
}

bool QuietHoursBandwidthDialog::save()
{
    m_value = parseLimit(m_field->text());
    if (!m_value) {
        showError(true);
        return false;
    }
    accept();
    return true;
}

void QuietHoursBandwidthDialog::showError(bool error)
{
    m_showsError = error;
    m_helper->setText(l10n(error ? "settingsNetwork.limitError" : "settingsNetwork.limitHelper"));
    const QRgb colour = error ? AppTheme::installed().scheme.error : AppTheme::installed().scheme.onSurfaceVariant;
    m_helper->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(colour)));
}

namespace {

QString countryEntryName(const std::optional<QString>& code)
{
    return QStringLiteral("geo_bypass_country_") + code.value_or(QStringLiteral("auto"));
}

} // namespace

QList<GeoBypassCountryDialog::Option> GeoBypassCountryDialog::options()
{
    static const std::pair<const char*, const char*> countries[] = {
        {"US", "settingsNetwork.countryUs"}, {"GB", "settingsNetwork.countryGb"}, {"DE", "settingsNetwork.countryDe"},
        {"JP", "settingsNetwork.countryJp"}, {"KR", "settingsNetwork.countryKr"}, {"FR", "settingsNetwork.countryFr"},
        {"CA", "settingsNetwork.countryCa"}, {"AU", "settingsNetwork.countryAu"}, {"IN", "settingsNetwork.countryIn"},
        {"BR", "settingsNetwork.countryBr"},
    };
    QList<Option> list{{std::nullopt, l10n("settingsNetworkAdvanced.autoDetect"), l10n("settingsNetworkAdvanced.autoDetectDesc")}};
    for (const auto& [code, key] : countries)
        list.append({QString::fromLatin1(code),
                     l10n(key) + QStringLiteral(" (") + QLatin1String(code) + QLatin1Char(')'), QString()});
    return list;
}

GeoBypassCountryDialog::GeoBypassCountryDialog(const std::optional<QString>& stored, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("geo_bypass_country_dialog"));
    setWindowTitle(l10n("settingsNetworkAdvanced.geoBypassCountry"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogTitle(windowTitle(), this));

    // The entries lie on the dialog's own surface, in the dark look as in the light one.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("geo_bypass_country_list"));
    list->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("#geo_bypass_country_list { background: transparent; }"));
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    const AppThemeData theme = AppTheme::installed();
    for (const Option& option : options()) {
        auto* radio = new QRadioButton(option.title, list);
        radio->setObjectName(countryEntryName(option.code));
        radio->setCursor(Qt::PointingHandCursor);
        radio->setChecked(option.code == stored);
        entries->addWidget(radio);
        if (!option.subtitle.isEmpty()) {
            auto* subtitle = new SpacedLabel(option.subtitle, AppTypography::textTheme().bodyMedium.lineHeight, list);
            subtitle->setWordWrap(true);
            subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Under the entry's text, past its indicator, at the reading start's side.
            if (layoutDirection() == Qt::RightToLeft)
                subtitle->setContentsMargins(0, 0, 26, 4);
            else
                subtitle->setContentsMargins(26, 0, 0, 4);
            subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
            entries->addWidget(subtitle);
        }
        // Choosing answers at once; pressing the entry already chosen answers it again.
        connect(radio, &QRadioButton::clicked, this, [this, code = option.code] {
            m_chosen = code;
            accept();
        });
    }
    entries->addStretch(1);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n("common.cancel"), this);
    cancel->setObjectName(QStringLiteral("geo_bypass_country_cancel"));
    buttons->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addLayout(buttons);
    resize(380, 520);
}

QRadioButton* GeoBypassCountryDialog::entry(const std::optional<QString>& code) const
{
    return findChild<QRadioButton*>(countryEntryName(code));
}

} // namespace tarvo
