// Text asking for the interface font is drawn in a packaged font with
// Cyrillic when the interface font is not installed, and the log says so once.

#include "fontfallback.h"
#include "logcapture.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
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
};

QTEST_MAIN(TestFontFallback)

#include "tst_fontfallback.moc"
