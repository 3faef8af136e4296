#include "core/desktop/clipboard_service.h"

#include "core/logging/app_logger.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tarvo {

QCoro::Task<ClipboardReadResult> ClipboardService::readTextResult()
{
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw std::runtime_error("no clipboard");
        const QMimeData* data = clipboard->mimeData();
        if (!data || !data->hasFormat(QStringLiteral("text/plain")))
            co_return ClipboardReadResult{std::nullopt, ClipboardReadStatus::empty};
        const QString text = data->text();
        co_return ClipboardReadResult{text, text.isEmpty() ? ClipboardReadStatus::empty : ClipboardReadStatus::text};
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("ClipboardService.getText unexpected error: ") + QString::fromUtf8(e.what()));
        co_return ClipboardReadResult{std::nullopt, ClipboardReadStatus::failed};
    }
}

QCoro::Task<std::optional<QString>> ClipboardService::getText()
{
    QCoro::Task<ClipboardReadResult> read = readTextResult();
    const ClipboardReadResult result = co_await read;
    co_return result.text;
}

QCoro::Task<bool> ClipboardService::setText(QString text)
{
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw std::runtime_error("no clipboard");
        clipboard->setText(text);
        co_return true;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("ClipboardService.setText unexpected error: ") + QString::fromUtf8(e.what()) +
                            QStringLiteral(" (len=") + QString::number(text.size()) + QLatin1Char(')'));
        co_return false;
    }
}

} // namespace tarvo
