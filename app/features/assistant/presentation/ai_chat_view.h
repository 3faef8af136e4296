#pragma once

#include "core/config/brand_config.h"
#include "core/network/backend_records.h"
#include "core/providers/provider_container.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>

class QFrame;
class QLabel;
class QListView;
class QVariantAnimation;
class QPainter;
class QPlainTextEdit;
class QTextEdit;
class QPushButton;
class QStackedLayout;
class QTextDocument;

namespace tarvo {

class AssistantSessionsStore;
class BackendService;
class Clock;
class ScheduledCall;
template <class T> class RemoteValue;

// An assistant reply as a document: only the formatting runs, inserted as text with their formats,
// so nothing in the reply is read as markup. A code run becomes a chip: its text in monospace (a run
// with Arabic letters in the reply's own face) between two invisible spacers that make room for the
// chip's inset; the chip itself is painted under the text by paintAssistantChips.
void fillAssistantDocument(QTextDocument& document, const QString& text, const QFont& base, QColor textColour,
                           QColor strongColour, QColor codeBackground);
// Where the code chips of a laid-out reply lie, in document coordinates: one rectangle per chip
// and line it covers, inset room included.
QList<QRectF> assistantChipRects(const QTextDocument& document);
// Paints the chips of a laid-out reply, in its colour, with corners of the given radius.
void paintAssistantChips(QPainter& painter, const QTextDocument& document, qreal radius);
// The reply's text between two document positions, without the chips' spacers.
QString assistantDocumentText(const QTextDocument& document, int from, int to);

// The messages as rows; the view paints only the rows on screen.
class AssistantMessagesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setMessages(QList<ChatMessageResponse> messages);
    const QList<ChatMessageResponse>& messages() const { return m_messages; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ChatMessageResponse> m_messages;
};

class AssistantBubbleDelegate;

class AiChatView : public QWidget {
    Q_OBJECT
public:
    AiChatView(ProviderContainer& container, Brand brand, QString sessionId, QWidget* parent = nullptr);
    ~AiChatView() override;

    // "loading", "error", "empty" or "messages".
    QString shownState() const { return m_shown; }
    bool isSending() const { return m_sending; }
    QPlainTextEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }
    QListView* list() const { return m_list; }
    QWidget* thinkingIndicator() const { return m_thinking; }
    AssistantMessagesModel& model() { return *m_model; }
    QCoro::Task<> sendMessage();
    // A click on a reply's copy action.
    void copyMessage(const QString& messageId);
    bool isCopied(const QString& messageId) const;
    QString hoveredMessage() const { return m_hovered; }
    // How visible a reply's copy action is now: 1 while the pointer is over the reply, easing to 0
    // after it leaves.
    double copyActionOpacity(const QString& messageId) const;
    // Whether the pointer rests on that reply's copy action (its row takes a hover fill).
    bool isCopyHovered(const QString& messageId) const { return !messageId.isEmpty() && messageId == m_copyHoverId; }
    // How many times a message's text was laid out so far (each is laid out once per width).
    int bubbleLayouts() const;
    // The selectable copy of the text under the pointer, laid over its bubble; none yet.
    QTextEdit* selectableText() const { return m_selectable; }
    QString selectableMessage() const { return m_selectableId; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // Lays the selectable text over the message's bubble, so its text can be selected and copied.
    void placeSelectable(const QModelIndex& index);
    void dropSelectable();

    ProviderContainer& m_container;
    Brand m_brand;
    QString m_sessionId;
    std::shared_ptr<BackendService> m_backend;
    std::shared_ptr<AssistantSessionsStore> m_store;
    std::shared_ptr<Clock> m_clock;
    QPointer<RemoteValue<SessionResponse>> m_detail;
    AssistantMessagesModel* m_model = nullptr;
    AssistantBubbleDelegate* m_delegate = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_error = nullptr;
    QWidget* m_empty = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_thinking = nullptr;
    QFrame* m_fieldBox = nullptr;
    std::function<void(bool)> m_styleFieldBox;
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_send = nullptr;
    QString m_shown;
    QString m_hovered;
    std::map<QString, double> m_copyOpacity;
    std::map<QString, QPointer<QVariantAnimation>> m_copyFades;
    QTextEdit* m_selectable = nullptr;
    QString m_selectableId;
    QString m_copyHoverId;
    bool m_sending = false;
    bool m_firstScroll = false;
    std::map<QString, std::unique_ptr<ScheduledCall>> m_copied;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    void fadeCopyAction(const QString& messageId, bool shown);

    friend class AssistantBubbleDelegate;
};

} // namespace tarvo
