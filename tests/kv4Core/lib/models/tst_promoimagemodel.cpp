/*
 * Checks PromoImageModel, which reads promotional pictures from the database and hands them on as
 * one JSON object through its updated signal. update() returns a future for the read, and the
 * signal may need the event loop to arrive, so the tests first wait for the future and then let
 * events run. They cover which rows are published, how odd column values are turned into JSON,
 * what a failed read does, and what happens when the model goes away before its read starts.
 */
#include "futurewait.h"
#include "heldpool.h"
#include "listmodelcase.h"
#include "models/promoimagemodel.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>
#include <QThreadPool>

// Each slot migrates a fresh database before it creates a model, since the read needs the table to
// exist.
class TestPromoImageModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every order-screen picture with a uuid, whatever its state, in one object per reload.
    void publishes()
    {
        TestDatabase db;
        db.migrate();
        // Of the four rows two qualify. p1 is inactive, deleted and full of unusable values but
        // still counts; the second has an empty uuid, and p3 is not for the order screen.
        QCOMPARE(execAll(db, {QStringLiteral("INSERT INTO promo_image (uuid, name, image, is_active, is_order_screen, "
                                             "start_at, schedule, created_by, timeout, deleted_at) VALUES "
                                             "('p1', 'Осень', 'a.png', 0, 1, '2026-09-01T10:00:00', 'not json', 'x', NULL, "
                                             "'2026-10-01T00:00:00')"),
                              QStringLiteral("INSERT INTO promo_image (uuid, image, is_order_screen) VALUES ('', 'b.png', 1)"),
                              QStringLiteral("INSERT INTO promo_image (uuid, image, is_order_screen) VALUES ('p3', 'c.png', 0)"),
                              QStringLiteral("INSERT INTO promo_image (uuid, image, is_order_screen, schedule) VALUES "
                                             "('p4', 'd.png', 1, '{\"monday\": []}')")}),
                 QString());
        PromoImageModel model;
        QSignalSpy updated(&model, &PromoImageModel::updated);
        awaitFuture(model.update());
        // Keeps the event loop running until the signal arrives, which may be later than the end
        // of the future.
        QTRY_COMPARE(updated.size(), 1);
        const QJsonArray images = updated.first().first().toJsonObject().value(QStringLiteral("promo_images")).toArray();
        QCOMPARE(images.size(), 2);
        // The order of the pictures is not fixed by this test, so the uuids are sorted and p1 is
        // looked up below.
        QStringList uuids{images.at(0)[QStringLiteral("uuid")].toString(), images.at(1)[QStringLiteral("uuid")].toString()};
        uuids.sort();
        QCOMPARE(uuids, (QStringList{QStringLiteral("p1"), QStringLiteral("p4")}));
        const QJsonObject first = images.at(0)[QStringLiteral("uuid")] == QStringLiteral("p1") ? images.at(0).toObject()
                                                                                                : images.at(1).toObject();
        QCOMPARE(first[QStringLiteral("is_active")].toBool(), false);
        // Values that cannot be read fall back instead of dropping the picture: "not json" gives
        // an empty object, the text 'x' gives 0, and a NULL timeout gives 0 too.
        QCOMPARE(first[QStringLiteral("schedule")].toObject(), QJsonObject());
        QCOMPARE(first[QStringLiteral("created_by")].toInt(), 0);
        QCOMPARE(first[QStringLiteral("timeout")].toInt(), 0);
        QCOMPARE(first[QStringLiteral("start_at")].toString(), QStringLiteral("2026-09-01T10:00:00"));
        // end_at was never set and reads as an empty string.
        QCOMPARE(first[QStringLiteral("end_at")].toString(), QString());
        QVERIFY(!first[QStringLiteral("deleted_at")].toString().isEmpty());

        // A second call publishes again; an empty set still publishes.
        db.scalar(QStringLiteral("DELETE FROM promo_image"));
        awaitFuture(model.update());
        QTRY_COMPARE(updated.size(), 2);
        QCOMPARE(updated.at(1).first().toJsonObject().value(QStringLiteral("promo_images")).toArray().size(), 0);

        // A failed read publishes nothing and fails.
        db.scalar(QStringLiteral("DROP TABLE promo_image"));
        QVERIFY(failsWith<DBException>(model.update()));
        // Gives a wrongly queued signal the chance to arrive; without this the count could still
        // be 2 just because nothing was delivered yet.
        QCoreApplication::processEvents();
        QCOMPARE(updated.size(), 2);
    }

    // The pictures are announced on the model's thread; a model destroyed while
    // its read waits for the pool is left alone when the read ends.
    void announcesOnItsOwnThreadAndNeverAfterItIsGone()
    {
        TestDatabase db;
        db.migrate();
        {
            PromoImageModel model;
            QThread *announcedOn = nullptr;
            // A direct connection runs the lambda on the thread that emits, so it records where
            // the signal was really sent. A queued one would move the call and hide the
            // difference.
            connect(&model, &PromoImageModel::updated, &model, [&] { announcedOn = QThread::currentThread(); },
                    Qt::DirectConnection);
            awaitFuture(model.update());
            QTRY_VERIFY(announcedOn);
            QCOMPARE(announcedOn, model.thread());
        }

        HeldPool held;
        // The counter and the future live outside the block, because both are used after the model
        // is destroyed.
        int announced = 0;
        VoidFuture read;
        {
            PromoImageModel gone;
            connect(&gone, &PromoImageModel::updated, this, [&] { ++announced; }, Qt::DirectConnection);
            // The pool is held, so the read cannot begin before the closing brace destroys the
            // model.
            read = gone.update();
        }
        held.release();
        QVERIFY(waitFor(read));
        // The future still ends, as cancelled, so code waiting on it is not left hanging.
        QVERIFY(read.isCanceled());
        // Waits for the pool to run empty and then for queued events, so that a late announcement
        // would be counted before the check.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(announced, 0);
    }
};

KV_TEST_GUILESS_MAIN(TestPromoImageModel)
#include "tst_promoimagemodel.moc"
