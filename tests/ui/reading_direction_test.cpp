// Arrows that mean a direction and runs of names and numbers inside right-to-left text: what a
// right-to-left reader sees after a live switch of the language.
#include "core/l10n/bidi_text.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"

#include "support/character_position.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QGlyphRun>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace tarvo;

namespace {

class ReadingDirection : public ::testing::Test {
protected:
    void TearDown() override
    {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        AppTheme::resetInstalled();
    }
};

QImage rdDrawn(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) { return icon.pixmap(QSize(24, 24), 1.0, mode).toImage(); }

} // namespace

// The icon a button holds turns when the language turns, with no new icon set on it; icons
// that mean no direction stay as they are drawn.
TEST_F(ReadingDirection, ArrowsThatMeanADirectionAreMirroredRightToLeftAndOthersStayUpright)
{
    const struct {
        const char* name;
        bool mirrored;
    } cases[] = {{"arrow_back", true},   {"arrow_forward", true}, {"chevron_left", true}, {"chevron_right", true},
                 {"arrow_back_rounded", true}, {"refresh", false},  {"play_arrow", false},  {"close_rounded", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QToolButton button;
        button.setIcon(AppIcon::icon(QString::fromLatin1(c.name), Qt::black, 24));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        const QImage upright = rdDrawn(button.icon());
        const QImage uprightDisabled = rdDrawn(button.icon(), QIcon::Disabled);
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        EXPECT_EQ(AppIcon::meansDirection(QString::fromLatin1(c.name)), c.mirrored);
        EXPECT_EQ(rdDrawn(button.icon()), c.mirrored ? upright.mirrored(true, false) : upright);
        EXPECT_EQ(rdDrawn(button.icon(), QIcon::Disabled), c.mirrored ? uprightDisabled.mirrored(true, false) : uprightDisabled);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        EXPECT_EQ(rdDrawn(button.icon()), upright) << "and back again";
    }
    // An arrow is not its own mirror image, or the cases above would prove nothing.
    const QImage back = rdDrawn(AppIcon::icon(QStringLiteral("arrow_back"), Qt::black, 24));
    EXPECT_NE(back, back.mirrored(true, false));
    // A style's icon wrapped to follow the direction turns the same way.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    const QIcon left = AppIcon::followingDirection(QApplication::style()->standardIcon(QStyle::SP_ArrowLeft));
    const QImage leftUpright = rdDrawn(left);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(rdDrawn(left), leftUpright.mirrored(true, false));
}

// A name, a size and a path keep their left-to-right order inside an Arabic sentence; the same
// texts go in unchanged where the language reads left to right.
TEST_F(ReadingDirection, NamesSizesAndPathsStayOneLeftToRightRunInsideArabic)
{
    const QString label = QStringLiteral("الحجم: ");
    const QString cases[] = {QStringLiteral("55.39 KB"), QStringLiteral("-dash start"), QStringLiteral("back`tick`"),
                             QStringLiteral("/home/me/Videos/clips/"), QStringLiteral("https://127.0.0.1:8080/a?b=c")};
    for (const QString& run : cases) {
        SCOPED_TRACE(run.toStdString());
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        EXPECT_EQ(leftToRightRun(run), run);
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        const QString isolated = leftToRightRun(run);
        EXPECT_EQ(leftToRightRun(isolated), isolated) << "isolated once";
        const QString shown = label + isolated;
        const qsizetype first = label.size() + 1;
        const qsizetype last = first + run.size() - 1;
        // Read left to right: the run's first character stands left of its last, and the whole
        // run left of the Arabic label that comes before it.
        EXPECT_LT(tarvo::test::drawnCharacterX(shown, first, Qt::RightToLeft), tarvo::test::drawnCharacterX(shown, last, Qt::RightToLeft));
        EXPECT_LT(tarvo::test::drawnCharacterX(shown, last + 1, Qt::RightToLeft), tarvo::test::drawnCharacterX(shown, 0, Qt::RightToLeft));
    }
    EXPECT_EQ(leftToRightRun(QString()), QString());
}

namespace {

// Whether any ink in the columns [from, to] of a drawn line reaches its upper half: a letter does,
// an ellipsis (three dots on the line) does not.
bool rdInkReachesUpperHalf(const QImage& image, int from, int to, int top, int bottom)
{
    const int middle = (top + bottom) / 2;
    for (int x = std::max(0, from); x <= std::min(image.width() - 1, to); ++x)
        for (int y = top; y < middle; ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

// A text cut by a spaced label ends with its ellipsis where the text's own direction ends it: at
// the right of a Latin title in either language, at the left of an Arabic one.
TEST_F(ReadingDirection, ACutTextEndsWithItsEllipsisWhereItsOwnDirectionEnds)
{
    const QString latin = QStringLiteral("HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH");
    const QString arabic = QString(44, QChar(0x0627));
    struct Case {
        const char* name;
        QString text;
        Qt::LayoutDirection screen;
        bool wraps;
        bool ellipsisAtRight;
    };
    const Case cases[] = {
        {"Latin on an Arabic screen", latin, Qt::RightToLeft, false, true},
        {"Latin on an Arabic screen, two lines", latin + QStringLiteral(" ") + latin + QStringLiteral(" ") + latin,
         Qt::RightToLeft, true, true},
        {"Latin on an English screen", latin, Qt::LeftToRight, false, true},
        {"Arabic on an Arabic screen", arabic, Qt::RightToLeft, false, false},
        {"Arabic on an English screen", arabic, Qt::LeftToRight, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::setLayoutDirection(c.screen);
        SpacedLabel label(c.text, 1.4);
        label.setWordWrap(c.wraps);
        if (c.wraps)
            label.setMaxLines(2);
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        QFont font = label.font();
        font.setPixelSize(20);
        label.setFont(font);
        label.resize(160, c.wraps ? label.heightForWidth(160) : label.sizeHint().height());
        ASSERT_TRUE(label.shownLines().last().endsWith(QChar(0x2026))) << "the text is cut";
        const QImage image = label.grab().toImage();
        // The last line's ink: its rows and its outer columns.
        const int lineTop = (static_cast<int>(label.shownLines().size()) - 1) * label.pitch();
        int top = image.height(), bottom = -1, left = image.width(), right = -1;
        for (int y = lineTop; y < std::min(image.height(), lineTop + label.pitch()); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_LT(top, bottom) << "the line is drawn";
        EXPECT_EQ(!rdInkReachesUpperHalf(image, right - 2, right, top, bottom), c.ellipsisAtRight) << "the right end";
        EXPECT_EQ(!rdInkReachesUpperHalf(image, left, left + 2, top, bottom), !c.ellipsisAtRight) << "the left end";
    }
}

// A paragraph of a spaced label reads in its own letters' direction, as the toolkit's label lays
// it out, while the screen places it: a Latin sentence on an Arabic screen ends with its full stop
// at its right, drawn as on an English screen; an Arabic one on an English screen as on an Arabic.
TEST_F(ReadingDirection, ASpacedParagraphKeepsItsOwnOrderOnAScreenOfTheOtherDirection)
{
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"a Latin sentence", QStringLiteral("Check your network first.\nThen try again.")},
        {"an Arabic sentence", QString::fromUtf8("تحقق من الشبكة أولاً.")},
    };
    const auto drawn = [](const QString& text, Qt::LayoutDirection screen) {
        QGuiApplication::setLayoutDirection(screen);
        SpacedLabel label(text, 1.5);
        label.setWordWrap(true);
        label.setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        QFont font = label.font();
        font.setPixelSize(16);
        label.setFont(font);
        label.resize(320, label.heightForWidth(320));
        return label.grab().toImage();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage english = drawn(c.text, Qt::LeftToRight);
        const QImage arabic = drawn(c.text, Qt::RightToLeft);
        ASSERT_EQ(english.size(), arabic.size());
        EXPECT_TRUE(english == arabic) << "the same letters in the same order on either screen";
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

namespace {

// Where a field would put the next letter typed: the middle of its cursor rectangle, as a share of
// the field's width (0 at its left edge, 1 at its right). A line field places its text when it
// paints.
double rdCursorAt(QWidget& field)
{
    field.grab();
    const QRect cursor = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return (cursor.center().x() + 0.5) / field.width();
}

} // namespace

// The cursor of a field, empty or holding Latin letters or password dots, stands where the
// screen's language starts its lines: at the right in Arabic, whether the field was first shown
// in Arabic or the language changed while it showed, and back at the left in English. A field
// centred on purpose stays centred.
TEST_F(ReadingDirection, AFieldsCursorStandsWhereTheLanguageStartsItsLines)
{
    AppTheme::install(*qApp, AppTheme::lightTheme());
    enum class Side { start, middle };
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        Side side;
    };
    const Case cases[] = {
        {"an empty field with a hint",
         [] {
             auto* field = new QLineEdit;
             field->setPlaceholderText(QStringLiteral("https://"));
             return field;
         },
         Side::start},
        {"a password field",
         [] {
             auto* field = new QLineEdit(QStringLiteral("abc"));
             field->setEchoMode(QLineEdit::Password);
             return field;
         },
         Side::start},
        {"a field holding a Latin link", [] { return new QLineEdit(QStringLiteral("x.io")); }, Side::start},
        {"an empty text box", [] { return new QPlainTextEdit; }, Side::start},
        {"a centred field",
         [] {
             auto* field = new QLineEdit;
             field->setAlignment(Qt::AlignCenter);
             return field;
         },
         Side::middle},
    };
    for (const Case& c : cases)
        for (const bool liveSwitch : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (liveSwitch ? ", after a live switch" : ", first shown in Arabic"));
            QGuiApplication::setLayoutDirection(liveSwitch ? Qt::LeftToRight : Qt::RightToLeft);
            std::unique_ptr<QWidget> field(c.make());
            field->resize(300, 60);
            field->show();
            if (auto* line = qobject_cast<QLineEdit*>(field.get()))
                line->end(false);
            QGuiApplication::setLayoutDirection(Qt::RightToLeft);
            const double arabic = rdCursorAt(*field);
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
            const double english = rdCursorAt(*field);
            if (c.side == Side::middle) {
                EXPECT_NEAR(arabic, 0.5, 0.1);
                EXPECT_NEAR(english, 0.5, 0.1);
            } else {
                EXPECT_GT(arabic, 0.9) << "at the right in Arabic";
                EXPECT_LT(english, 0.2) << "at the left in English";
            }
        }
}
