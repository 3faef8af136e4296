// The code chips of a reply: code in Latin letters stands in equal cells, a run of Arabic
// letters keeps the reply's own face, and each chip is measured in the face its text is drawn in.
#include "core/theme/app_typography.h"
#include "features/assistant/presentation/ai_chat_view.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(AssistantCodeChip, ArabicCodeKeepsItsLettersJoinedAndEachChipFitsTheFaceItIsDrawnIn)
{
    struct Case {
        QString code;
        bool monospace;
    };
    const QList<Case> cases{{QString::fromUtf8("تحميل الملف"), false},
                            {QStringLiteral("yt-dlp -U"), true},
                            {QString::fromUtf8("مجلد downloads"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const QString reply = QString::fromUtf8("جرّب `") + c.code + QStringLiteral("` now");
        QTextDocument document;
        fillAssistantDocument(document, reply, QApplication::font(), Qt::black, Qt::black, Qt::lightGray);
        document.setTextWidth(2000);
        document.size(); // lays it out
        const QList<QRectF> chips = assistantChipRects(document);
        ASSERT_EQ(chips.size(), 1);

        const QString plain = document.toPlainText();
        const int start = int(plain.indexOf(c.code));
        ASSERT_GE(start, 0);
        QTextCursor inCode(&document);
        inCode.setPosition(start + 1);
        const QFont drawn = inCode.charFormat().font().resolve(document.defaultFont());
        QFont intended = QApplication::font();
        intended.setPointSizeF(10.5);
        intended = AppTypography::monospace(intended, c.code);
        EXPECT_EQ(QFontInfo(drawn).fixedPitch(), c.monospace);
        EXPECT_EQ(drawn.families(), intended.families());

        // The code is laid out at the width of the face meant for it, and the chip is that wide
        // with its inset on each side and as tall as that face's line with its inset.
        const QTextBlock block = document.begin();
        const QTextLine line = block.layout()->lineForTextPosition(start);
        const qreal width = std::abs(line.cursorToX(start + int(c.code.size())) - line.cursorToX(start));
        const QFontMetricsF metrics(intended);
        EXPECT_NEAR(width, metrics.horizontalAdvance(c.code), 1.0);
        if (!c.monospace) {
            QFont mono = intended;
            mono.setFamilies({QStringLiteral("monospace")});
            EXPECT_LT(width, QFontMetricsF(mono).horizontalAdvance(c.code)) << "no letter stands in a cell of its own";
        }
        EXPECT_NEAR(chips[0].width(), width + 16, 1.0);
        EXPECT_NEAR(chips[0].height(), metrics.ascent() + metrics.descent() + 4, 0.01);
    }
}

} // namespace
