// Every text of the window in its frame, as drawn: the design's sizes are points
// of a 1x screen, that is logical pixels, and each label's longest text (all of
// its lines) must show whole inside the frame the layout gives it. Run at a
// device pixel ratio of 1 and again at 2 (QT_SCALE_FACTOR=2): the frames and
// the text grow together, so what fits at one ratio fits at the other.

#include "../support/harness.h"
#include "../support/test_main.h"
#include "common/texts.h"
#include "subtitles/overlay.h"
#include "ui/fonts.h"
#include "ui/menu_chip.h"
#include "ui/text_label.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

using namespace velmo;
using velmo::test::Harness;

namespace {

// Rows and columns of `label` where its text leaves ink, in device pixels: the
// label drawn with its text against the same label drawn without it.
struct Ink {
    QRect box; // empty when nothing was drawn
    QSize frame;
    double ratio = 1;
};

QImage drawn(TextLabel* label, double ratio) {
    QImage image((QSizeF(label->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

Ink inkOf(TextLabel* label) {
    const double ratio = label->devicePixelRatioF();
    const QString text = label->text();
    const QImage with = drawn(label, ratio);
    label->setText(QString());
    const QImage without = drawn(label, ratio);
    label->setText(text);
    Ink ink;
    ink.frame = with.size();
    ink.ratio = ratio;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            const int difference =
                std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                          std::abs(qGreen(a) - qGreen(b))});
            if (difference > 24)
                ink.box |= QRect(x, y, 1, 1);
        }
    return ink;
}

QString repeated(const QString& text, int times) {
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << text;
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void textsFitTheirFrames_data();
    void textsFitTheirFrames();
    void subtitleSizeIsLogicalPixels();
};

void TextFitTest::initTestCase() {
    QVERIFY2(registerFontsIn(QStringLiteral(VELMO_FONTS_DIR)).contains(QStringLiteral("Vazirmatn")),
             "no fonts in assets/Fonts (scripts/fetch-assets fetches them)");
}

// Each label with a text that fills all its lines: tall letters and marks
// above (آ ط ک, É), deep ones below (ی ج ع, g y).
void TextFitTest::textsFitTheirFrames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("size"); // the design's size, in logical pixels
    const QString persian =
        QStringLiteral("آموزش طراحی کتاب‌های جیبی عکس‌دار");
    const QString latin = QStringLiteral("Élan quay — gypsy jig");
    QTest::newRow("title") << "titleLabel" << persian + " " + latin << 1 << 13.0;
    QTest::newRow("second title") << "subtitleLabel" << latin + " " + persian << 1 << 11.0;
    QTest::newRow("current time") << "currentLabel"
                                  << "1:23:45" << 1 << 11.5;
    QTest::newRow("duration") << "durationLabel"
                              << "59:59" << 1 << 11.5;
    QTest::newRow("live badge") << "liveBadge" << text::kLiveBadge() << 1 << 10.5;
    QTest::newRow("loading") << "loadingLabel" << text::kLoading() << 1 << 12.0;
    QTest::newRow("quality chip") << "qualityChip" << text::kQualityTitle().arg("1080p جی") << 1
                                  << 11.5;
    QTest::newRow("speed chip") << "rateChip" << text::kRateTitle().arg("1.2×") << 1 << 11.5;
    QTest::newRow("toast, two lines") << "toastLabel" << repeated(persian, 4) << 2 << 12.5;
    QTest::newRow("error, four lines")
        << "errorLabel" << repeated(persian + " " + latin, 12) << 4 << 13.0;
}

void TextFitTest::textsFitTheirFrames() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(double, size);
    Harness h;
    h.window().showPlayback(PlaybackState()); // nothing hidden that would not lay out
    TextLabel* label = nullptr;
    if (name.endsWith(QLatin1String("Chip"))) {
        auto* chip = h.find<MenuChip>(qPrintable(name));
        QVERIFY(chip);
        chip->setTitle(text);
        label = static_cast<TextLabel*>(chip->label());
    } else {
        label = h.find<TextLabel>(qPrintable(name));
        QVERIFY(label);
        label->setText(text);
    }
    QCOMPARE(label->shownLines().size(), lines);
    // The size as drawn: logical pixels, the point size Qt turns into them.
    QVERIFY2(std::abs(label->font().pointSizeF() * label->logicalDpiY() / 72.0 - size) < 0.01,
             qPrintable(QString::number(label->font().pointSizeF())));

    const Ink ink = inkOf(label);
    QVERIFY2(!ink.box.isEmpty(), "nothing drawn");
    const QString figures = QStringLiteral("%1: ink %2 px high (logical) in a frame of %3, rows "
                                           "%4 to %5 of %6 device pixels")
                                .arg(name)
                                .arg(ink.box.height() / ink.ratio, 0, 'f', 1)
                                .arg(ink.frame.height() / ink.ratio)
                                .arg(ink.box.top())
                                .arg(ink.box.bottom())
                                .arg(ink.frame.height());
    qInfo("%s", qPrintable(figures));
    // Whole. Lines that share the frame: nothing at its top or bottom edge,
    // where it would be cut. One line: as much ink as in a frame with room to
    // spare.
    if (lines > 1) {
        QVERIFY2(ink.box.top() > 0 && ink.box.bottom() < ink.frame.height() - 1,
                 qPrintable(figures));
        return;
    }
    const QSize frame = label->size();
    label->resize(frame.width(), frame.height() + 40);
    const Ink free = inkOf(label);
    label->resize(frame);
    QVERIFY2(
        free.box.height() == ink.box.height(),
        qPrintable(figures +
                   QStringLiteral(", %1 device pixels with room to spare").arg(free.box.height())));
}

// A size-26 subtitle is drawn 26 logical pixels to the em: one line of the
// player's Vazirmatn is 1.5625 em high, 40.6 pixels, where 26 points would
// make it 54.2 on a 96-dpi screen.
void TextFitTest::subtitleSizeIsLogicalPixels() {
    Harness h;
    auto* overlay = h.find<SubtitleOverlayView>("subtitleOverlay");
    QVERIFY(overlay);
    overlay->setCue(
        std::make_shared<const SubtitleCue>(SubtitleCue{0, 10, QStringLiteral("سلام")}));
    overlay->refresh();
    const double ratio = overlay->devicePixelRatioF();
    QImage image((QSizeF(overlay->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    overlay->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The box: 9 above and below the line.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 2 - 2; x <= image.width() / 2 + 2; ++x)
            if (qAlpha(image.pixel(x, y)) > 100)
                box |= QRect(x, y, 1, 1);
    QVERIFY(!box.isEmpty());
    const double line = box.height() / ratio - 18;
    qInfo("subtitle size 26: a line %.1f logical pixels high", line);
    QVERIFY2(std::abs(line - std::ceil(26 * 1.5625)) <= 1, qPrintable(QString::number(line)));
}

VELMO_TEST_MAIN(TextFitTest)
#include "test_ui_text_fit.moc"
