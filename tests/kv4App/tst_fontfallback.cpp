// Text asking for the interface font is drawn in a packaged font with
// Cyrillic when the interface font is not installed, and the log says so once.

#include "fontfallback.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

class TestFontFallback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFontDatabase::hasFamily(FontFallback::SubstituteFamily), "Liberation Sans is not installed");
        QVERIFY(!QFontDatabase::hasFamily(FontFallback::InterfaceFamily));
    }

    void missingFamilyIsSubstitutedOnce()
    {
        LogCapture log;
        QVERIFY(FontFallback::apply());
        QVERIFY(!FontFallback::apply());
        const auto records = log.matching(QStringLiteral("[FONT]"));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().message,
                 QStringLiteral("[FONT] op=load status=fallback family=\"Onest\" substitute=\"Liberation Sans\""));
        QCOMPARE(records.first().level, int(LogInfo));
        QCOMPARE(records.first().function, QStringLiteral("FontFallback::apply"));
    }

    // After the fallback, "Onest" resolves to the substitute and draws Cyrillic.
    void interfaceFamilyDrawsCyrillic_data()
    {
        QTest::addColumn<int>("weight");
        QTest::newRow("normal") << int(QFont::Normal);
        QTest::newRow("demibold") << int(QFont::DemiBold);
        QTest::newRow("bold") << int(QFont::Bold);
    }

    void interfaceFamilyDrawsCyrillic()
    {
        QFETCH(int, weight);
        FontFallback::apply();
        QFont font(FontFallback::InterfaceFamily);
        font.setWeight(QFont::Weight(weight));
        QCOMPARE(QFontInfo(font).family(), FontFallback::SubstituteFamily);
        const QFontMetrics metrics(font);
        for (const QChar c : QStringLiteral("Общая смена не открыта"))
            QVERIFY2(c.isSpace() || metrics.inFont(c), qPrintable(QString(c)));
    }

    // A family that exists is left alone and nothing is logged.
    void presentFamilyIsLeftAlone()
    {
        LogCapture log;
        QVERIFY(!FontFallback::apply(FontFallback::SubstituteFamily, QStringLiteral("DejaVu Serif")));
        QVERIFY(QFont::substitutes(FontFallback::SubstituteFamily).isEmpty());
        QVERIFY(log.matching(QStringLiteral("[FONT]")).isEmpty());
    }

    // Plain labels, which name no family, are drawn in the substitute too,
    // at the size the platform chose.
    void applicationFontIsTheSubstitute()
    {
        const qreal pointSize = QGuiApplication::font().pointSizeF();
        FontFallback::useInterfaceFonts();
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), FontFallback::SubstituteFamily);
        QCOMPARE(QGuiApplication::font().pointSizeF(), pointSize);
        QCOMPARE(QFontInfo(QFont(FontFallback::InterfaceFamily)).family(), FontFallback::SubstituteFamily);
    }

    // The product's name on its logos is drawn inside each logo's box in the
    // fallback font: drawn on a canvas 100 wider, it leaves no ink past the
    // box's right edge, and it is drawn (it reaches well into the box).
    void productLogoTextFitsItsBox_data()
    {
        QTest::addColumn<QString>("logo");
        for (const char *logo : {"kv-logo-package.svg", "kv-logo-text-dark.svg", "kv-logo-text-light.svg"})
            QTest::newRow(logo) << QString::fromLatin1(logo);
    }

    void productLogoTextFitsItsBox()
    {
        QFETCH(QString, logo);
        FontFallback::useInterfaceFonts();
        QFile file(QStringLiteral(KV_SOURCE_DIR "/src/kv4App/resources/icons/logo/") + logo);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray svg = file.readAll();
        const QRegularExpression box(QStringLiteral(R"re(width="(\d+)" height="(\d+)" viewBox="0 0 \1 \2")re"));
        const QRegularExpressionMatch size = box.match(QString::fromUtf8(svg));
        QVERIFY(size.hasMatch());
        const int width = size.captured(1).toInt();
        const int height = size.captured(2).toInt();
        svg.replace(size.captured(0).toUtf8(), QStringLiteral(R"re(width="%1" height="%2" viewBox="0 0 %1 %2")re")
                                                   .arg(width + 100)
                                                   .arg(height)
                                                   .toUtf8());
        const QImage image = QImage::fromData(svg, "SVG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(width + 100, height));
        int rightmost = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    rightmost = x;
        QVERIFY2(rightmost < width, qPrintable(QString::number(rightmost)));
        QVERIFY2(rightmost > width * 3 / 4, qPrintable(QString::number(rightmost)));
    }
};

KV_TEST_MAIN(TestFontFallback)

#include "tst_fontfallback.moc"
