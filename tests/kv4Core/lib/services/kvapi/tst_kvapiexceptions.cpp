/*
 * Checks how the exceptions of the back office client turn an error number, an HTTP status and a
 * JSON body into the texts, codes and yes/no answers that callers act on. The first two tests are
 * table-driven: Qt Test runs the slot ending in _data first, then the test once per row, on a
 * freshly built exception. The last test throws in a pool thread and catches through a future,
 * which is where an exception has to be copied and rethrown without losing its class. The tests
 * share no state and need no network.
 */
#include "services/kvapi/kvapiexception.h"
#include "testcaseregistry.h"

#include <QFuture>
#include <QJsonDocument>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Text that does not parse gives a null document and so an empty object: a typo in a literal shows
// up as a missing code, not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestKVAPIExceptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void networkTexts_data()
    {
        // The values in a row must follow the order of these columns, and QFETCH finds a column by
        // its name and exact type. The error is a plain int because rows such as 5001 and 12345
        // are not values of QNetworkReply::NetworkError.
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("transient");
        // The first letter of the two "Cервер" texts is a Latin C.
        QTest::newRow("refused") << 1 << 1 << QStringLiteral("\u0043\u0435рвер отказал в подключении") << false;
        QTest::newRow("closed") << 2 << 1 << QStringLiteral("\u0043\u0435рвер преждевременно разорвал соединение")
                                << true;
        QTest::newRow("host") << 3 << 1 << "Имя хоста не найдено" << false;
        QTest::newRow("timeout") << 4 << 1 << "Время ожидания подключения к серверу истекло" << true;
        QTest::newRow("canceled") << 5 << 1 << "Запрос был отменен" << true;
        QTest::newRow("temporary") << 7 << 1 << "Соединение было прервано из-за отключения от сети" << true;
        QTest::newRow("session") << 8 << 1 << "Соединение было прервано из-за отключения от сети" << true;
        // Texts are compared whole, so the trailing comma belongs to the expected value. Unlike
        // the server timeout (4), the proxy timeout (104) is not transient.
        QTest::newRow("proxy timeout") << 104 << 1 << "Время ожидания подключения к прокси-серверу истекло," << false;
        QTest::newRow("not found") << 203 << 1 << "Контент не был найден на сервере" << false;
        QTest::newRow("gone") << 207 << 1 << "запрошенный ресурс больше не доступен на сервере" << false;
        // The text ends with the HTTP status: status 1 gives "(1)", and 405 in the next row gives
        // "(405)".
        QTest::newRow("protocol status") << 302 << 1 << "Операция невалидна на уровне протокола (1)" << false;
        QTest::newRow("protocol 405") << 302 << 405 << "Операция невалидна на уровне протокола (405)" << false;
        QTest::newRow("internal") << 401 << 500 << "Внутрення ошибка сервера" << false;
        QTest::newRow("encoding") << 5001 << 1 << "Неизвестный тип данных от сервера" << false;
        QTest::newRow("parse") << 5002 << 1 << "Неудалось разобрать ответ от сервера" << false;
        // Errors 0, 99 and 12345 share one text, yet 99 alone is transient, so the answer cannot
        // be derived from the text.
        QTest::newRow("no error") << 0 << 1 << "Неизвестная ошибка сети" << false;
        QTest::newRow("unknown network") << 99 << 1 << "Неизвестная ошибка сети" << true;
        QTest::newRow("other number") << 12345 << 1 << "Неизвестная ошибка сети" << false;
    }
    void networkTexts()
    {
        QFETCH(int, error);
        QFETCH(int, httpStatus);
        QFETCH(QString, text);
        QFETCH(bool, transient);
        const NetworkException e(error, httpStatus, {});
        QCOMPARE(e.text(), text);
        QVERIFY(e.description().isEmpty());
        QCOMPARE(e.isTransient(), transient);
    }

    void apiCodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("hasApiCode");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<bool>("accessRejected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");

        // The text expected when access is refused and the code has no text of its own; 1012 gives
        // it too.
        const QString refused = QStringLiteral("Терминал отключён или не зарегистрирован");
        // A null code reads as 500. The next row shows that this is not the HTTP status: with 401
        // the code is still 500, while the status makes it a refusal.
        QTest::newRow("null code, 500") << QByteArray(R"({"code": null})") << 500 << 401 << 500 << false << false
                                        << false << "Внутрення ошибка сервера" << "";
        QTest::newRow("null code, 401") << QByteArray(R"({"code": null})") << 401 << 204 << 500 << false << true
                                        << true << refused << "";
        // Code missing, given as a string or as a fraction: in these three rows it reads as 0 and
        // the text falls back to that of the network error, 203.
        QTest::newRow("missing code") << QByteArray("{}") << 1 << 203 << 0 << false << false << false
                                      << "Контент не был найден на сервере" << "";
        QTest::newRow("string code") << QByteArray(R"({"code": "1011"})") << 1 << 203 << 0 << false << false
                                     << false << "Контент не был найден на сервере" << "";
        QTest::newRow("fraction") << QByteArray(R"({"code": 1010.5})") << 1 << 203 << 0 << false << false << false
                                  << "Контент не был найден на сервере" << "";
        // 1000 is returned by code() but does not count as an API code, so the text is again that
        // of the network error; 1001 in the next row does count.
        QTest::newRow("1000 is no api code") << QByteArray(R"({"code": 1000})") << 1 << 299 << 1000 << false
                                             << false << false << "Неизвестная ошибка запроса" << "";
        QTest::newRow("1001") << QByteArray(R"({"code": 1001, "message": "m"})") << 1 << 299 << 1001 << true
                              << true << false << "Требуется uuid" << "m";
        // A known code outweighs the status: 401 with a null code rejects the access, 401 with
        // 1007 rejects the request but not the access.
        QTest::newRow("1007 with 401") << QByteArray(R"({"code": 1007})") << 401 << 204 << 1007 << true << true
                                       << false << "Версия программы устарела, обновите программу" << "";
        // The text is chosen by the code; the message of the reply goes into the description,
        // unchanged.
        QTest::newRow("1010") << QByteArray(R"({"code": 1010, "message": "Точка закрыта"})") << 1 << 201 << 1010
                              << true << true << true << "Точка продаж неактивна" << "Точка закрыта";
        QTest::newRow("1011") << QByteArray(R"({"code": 1011})") << 403 << 201 << 1011 << true << true << true
                              << "Терминал отключён" << "";
        QTest::newRow("1012 with 403") << QByteArray(R"({"code": 1012})") << 403 << 201 << 1012 << true << true
                                       << false << refused << "";
        QTest::newRow("403 without code") << QByteArray("{}") << 403 << 201 << 0 << false << true << true
                                          << refused << "";
        // With no code to go by, 422 is taken as a refusal of access just like 403.
        QTest::newRow("422 without code") << QByteArray("{}") << 422 << 299 << 0 << false << true << true
                                          << refused << "";
        // A message that is not a string is dropped and leaves the description empty.
        QTest::newRow("numeric message") << QByteArray(R"({"message": 5})") << 1 << 299 << 0 << false << false
                                         << false << "Неизвестная ошибка запроса" << "";
        QTest::newRow("null message") << QByteArray(R"({"message": null})") << 1 << 299 << 0 << false << false
                                      << false << "Неизвестная ошибка запроса" << "";
    }
    void apiCodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        QFETCH(int, error);
        QFETCH(int, code);
        QFETCH(bool, hasApiCode);
        QFETCH(bool, rejected);
        QFETCH(bool, accessRejected);
        QFETCH(QString, text);
        QFETCH(QString, description);
        const KVAPIException e(QNetworkReply::NetworkError(error), QJsonDocument::fromJson(body).object(),
                               httpStatus);
        QCOMPARE(e.code(), code);
        QCOMPARE(e.hasApiCode(), hasApiCode);
        QCOMPARE(e.isRejected(), rejected);
        QCOMPARE(e.isAccessRejected(), accessRejected);
        QCOMPARE(e.text(), text);
        QCOMPARE(e.description(), description);
        QCOMPARE(e.httpStatus, httpStatus);
        QCOMPARE(e.body, e.apiBody);
    }

    // Caught as its base, through a future from another thread, the API error
    // keeps its class, fields and texts.
    void keepsClassThroughFuture()
    {
        // The return type is spelled out because a body that just throws would be deduced as void,
        // which does not fit QFuture<int>.
        QFuture<int> future = QtConcurrent::run([]() -> int {
            throw KVAPIException(QNetworkReply::ContentAccessDenied, json(R"({"code": 1011, "message": "m"})"), 403);
        });
        try {
            // Waiting rethrows what the thread threw. Qt carries the class across for QException
            // types alone; others arrive as QUnhandledException.
            future.waitForFinished();
            QFAIL("no exception");
        } catch (const NetworkException &e) {
            QCOMPARE(e.text(), QStringLiteral("Терминал отключён"));
            QCOMPARE(e.description(), QStringLiteral("m"));
            QCOMPARE(e.error, int(QNetworkReply::ContentAccessDenied));
            // Succeeds if both copying and rethrowing work on the derived class; a copy made as
            // the base would lose the code and the status.
            const auto *api = dynamic_cast<const KVAPIException *>(&e);
            QVERIFY(api);
            QCOMPARE(api->code(), 1011);
            QCOMPARE(api->httpStatus, 403);
        }
        // clone() hands over a raw pointer, so the caller must delete it. The cast fails if the
        // derived class inherits the clone() of its base.
        std::unique_ptr<QException> copy(KVAPIException(QNetworkReply::NoError, {}, 1).clone());
        QVERIFY(dynamic_cast<KVAPIException *>(copy.get()));
    }
};

KV_TEST_GUILESS_MAIN(TestKVAPIExceptions)
#include "tst_kvapiexceptions.moc"
