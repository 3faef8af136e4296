#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QRadioButton;
class QListWidget;
class QVBoxLayout;

namespace tarvo {

// A minute of the day as the settings show it: 0 is "12:00 AM", 750 "12:30 PM".
QString formatMinuteOfDay(int minute);
// A proxy address with the password of its user part replaced by a fixed mask.
QString maskProxyPassword(const QString& url);

// Edits the rotating proxy list; the working list changes only the dialog until Save.
class ProxyListDialog : public QDialog {
    Q_OBJECT
public:
    ProxyListDialog(const QStringList& proxies, QWidget* parent = nullptr);
    QStringList workingList() const { return m_list; }
    QString errorText() const;
    // Takes the field's text as a new entry, as the add button does.
    void addFromField();
    void removeAt(int index);
    // Height of the list for the number of entries: 49 each, from 49 to 250.
    static int listHeight(int entries);
    int shownListHeight() const;
    QLineEdit* field() const { return m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshList();
    QStringList m_list;
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_view = nullptr;
};

// The single proxy: answers the text to store (none clears it) once accepted.
class ProxyDialog : public QDialog {
    Q_OBJECT
public:
    ProxyDialog(const std::optional<QString>& stored, QWidget* parent = nullptr);
    // Accepts the field as Save does; false (error shown) when the text is not a proxy address.
    bool save();
    void clear();
    std::optional<QString> result() const { return m_result; }
    QString errorText() const;
    QLineEdit* field() const { return m_field; }
    bool hasClearAction() const { return m_hasClear; }

private:
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    std::optional<QString> m_result;
    bool m_hasClear = false;
};

// The speed limit during quiet hours, 64 to 102,400 KB/s, or 0 for none.
class QuietHoursBandwidthDialog : public QDialog {
    Q_OBJECT
public:
    QuietHoursBandwidthDialog(int current, QWidget* parent = nullptr);
    // The limit a text stands for, or none when it is neither 0 nor a whole number in range.
    static std::optional<int> parseLimit(const QString& text);
    bool save();
    std::optional<int> value() const { return m_value; }
    bool showsError() const { return m_showsError; }
    QLineEdit* field() const { return m_field; }

private:
    void showError(bool error);
    QLineEdit* m_field = nullptr;
    QLabel* m_helper = nullptr;
    std::optional<int> m_value;
    bool m_showsError = false;
};

// The region-bypass country: automatic detection or one of ten countries, one radio entry each.
// Choosing an entry answers at once; Cancel leaves everything as it was.
class GeoBypassCountryDialog : public QDialog {
    Q_OBJECT
public:
    struct Option {
        std::optional<QString> code;  // none: automatic detection
        QString title;
        QString subtitle;
    };
    // The entries in the order shown, titled in the current language ("United States (US)").
    static QList<Option> options();

    GeoBypassCountryDialog(const std::optional<QString>& stored, QWidget* parent = nullptr);
    // The entry chosen; meaningful once the dialog was accepted.
    std::optional<QString> chosen() const { return m_chosen; }
    // The radio entry of a value, by its object name "geo_bypass_country_<code>" ("auto" for none).
    QRadioButton* entry(const std::optional<QString>& code) const;

private:
    std::optional<QString> m_chosen;
};

} // namespace tarvo
