/*
 * Runs a local HTTP server that stands in for the back office a terminal talks to, with faults
 * that can be injected on demand. Bytes from a socket go to that connection's reader; serveNext()
 * takes one request at a time, records it, and either applies a queued fault or calls answer().
 * answer() leads through route(), which checks host, path, method, headers and token before a
 * handler reads or changes the tenant. respond() writes the result, and finishResponse() frees the
 * connection for its next request. Faults for a request must be queued before it is served.
 */
#include "backofficeemulator.h"

#include "services/kvapi/kvapi.h"
#include "shared/kktlogsarchive/gzip.h"
#include "shared/logmessage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr int ClientOrdersPerPage = 20;
// A long local run keeps only the latest requests.
constexpr qsizetype MaxRecordedRequests = 2000;
// Keep the trailing slash: updateManifestPath() appends a file name straight to it, and
// updateFile() cuts exactly this length off the request path.
constexpr const char *UpdateRepositoryPath = "/package/master/repository/";

// Whole seconds, the unit shared by token expiry and the sync-db timestamp.
qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString randomToken()
{
    // The buffer can start uninitialized because the next line fills all of it: 32 bytes are 8
    // words of 4 bytes, and the hex text is 64 characters long.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

bool wantsGzip(const HttpRequest &request)
{
    // A substring test, so a list such as "gzip, deflate" counts as well.
    return request.header("Accept-Encoding").contains("gzip");
}

QJsonDocument parseBody(const HttpRequest &request, bool *ok)
{
    // An empty body is a parse error too, so callers that need JSON refuse a request without a
    // body.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    *ok = !request.bodyDecodeFailed && error.error == QJsonParseError::NoError;
    return doc;
}

HttpResponse badRequest(const QString &message)
{
    return HttpResponse::apiError(400, 0, message);
}

// The value of one attribute (name="x") of a Content-Disposition or Content-Type text.
QString attribute(const QByteArray &header, const QString &name)
{
    // The quotes are optional and the value ends at a quote or semicolon, so both boundary=abc and
    // boundary="abc" give abc. When the attribute is absent the result is an empty string.
    const QRegularExpression pattern(name + QStringLiteral("=\"?([^\";]*)\"?"));
    return pattern.match(QString::fromUtf8(header)).captured(1);
}

// Header sets the terminal sends with a request, beside the identity headers.
enum Need : unsigned {
    // One bit for each set, so an endpoint can combine them: JsonType | Device is 1 | 2 = 3.
    JsonType = 1u << 0,    // Content-Type: application/json
    Device = 1u << 1,      // the operating system and processor
    Environment = 1u << 2, // screen, position and thread pool
    AcceptGzip = 1u << 3,  // Accept-Encoding: gzip
    Multipart = 1u << 4,   // Content-Type: multipart/form-data with a boundary
};

const QByteArrayList DeviceHeaders{"X-Os-Version", "X-Os-Model", "X-Architecture"};
const QByteArrayList EnvironmentHeaders{"X-Screen-Width", "X-Screen-Height", "X-Screen-Dpi", "X-Screen-Orientation",
                                        "X-Longitude",    "X-Latitude",      "X-Thread-Pool"};

// The REST collections under /v1 that the terminal reads and writes.
const QStringList KnownCollections{QStringLiteral("orders"), QStringLiteral("warehouse/writeoffs"),
                                   QStringLiteral("warehouse/invoices"), QStringLiteral("warehouse/inventories")};

// What a path under /terminal names, which methods it takes and what the terminal sends with it.
struct Endpoint
{
    enum class Api { Token, Registration, Ping, SyncDb, Logs, SyncOff, Upload, Rest };
    Api api;
    // Also sent back, joined with commas, in the Allow header when route() refuses a method.
    QByteArrayList methods;
    // A combination of Need bits that route() passes to missingHeader().
    unsigned needs = 0;
    // When true, route() runs refuseBearer() before the handler. The calls a terminal makes before
    // it has a token must have this off.
    bool bearer = true;
    QString argument; // the upload type, or the resource path under /v1
};

std::optional<Endpoint> endpointOf(const QString &path, const QStringList &collections)
{
    using Api = Endpoint::Api;
    // These paths match exactly. The token entry leaves out Environment because a refresh does not
    // need it; token() checks that set itself for the uuid grant.
    static const QHash<QString, Endpoint> fixed{
        {QStringLiteral("/v1/oauth/token"), {Api::Token, {"POST"}, JsonType | Device, false, {}}},
        {QStringLiteral("/v1/registration"),
         {Api::Registration, {"POST"}, JsonType | Device | Environment, false, {}}},
        {QStringLiteral("/v1/ping"), {Api::Ping, {"POST"}, 0, false, {}}},
        {QStringLiteral("/v2/sync-db"), {Api::SyncDb, {"POST"}, JsonType | AcceptGzip, true, {}}},
        {QStringLiteral("/v1/logs"), {Api::Logs, {"POST"}, JsonType | AcceptGzip, true, {}}},
        {QStringLiteral("/v1/sync-off"), {Api::SyncOff, {"POST"}, JsonType, true, {}}},
    };
    if (const auto it = fixed.constFind(path); it != fixed.constEnd())
        return *it;
    // Exactly one non-empty segment may follow the prefix; it becomes the upload type.
    const QString uploads = QStringLiteral("/v1/uploads/");
    if (path.startsWith(uploads) && path.size() > uploads.size() && !path.mid(uploads.size()).contains(QLatin1Char('/')))
        return Endpoint{Api::Upload, {"POST"}, Multipart, true, path.mid(uploads.size())};
    if (!path.startsWith(QLatin1String("/v1/")))
        return std::nullopt;
    // Drops the four characters of "/v1/", so "/v1/orders/u1" becomes "orders/u1".
    const QString resource = path.mid(4);
    // The whole name is tried before any splitting, because a collection name may itself hold a
    // slash, as "warehouse/invoices" does.
    if (collections.contains(resource))
        return Endpoint{Api::Rest, {"GET", "POST"}, JsonType | AcceptGzip, true, resource};
    // Splitting at the last slash keeps such names whole: "warehouse/invoices/u1" gives the
    // collection "warehouse/invoices" and the item "u1". The bounds refuse an empty collection or
    // an empty item, so "orders/" is not found.
    const qsizetype slash = resource.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && slash < resource.size() - 1 && collections.contains(resource.left(slash)))
        return Endpoint{Api::Rest, {"GET", "PATCH", "DELETE"}, JsonType | AcceptGzip, true, resource};
    return std::nullopt;
}

// The first header of the sets that the request lacks, or nothing.
QByteArray missingHeader(const HttpRequest &request, unsigned needs)
{
    // Compared by prefix, so parameters after the type, such as a charset, are accepted.
    const QByteArray type = request.header("Content-Type");
    if ((needs & JsonType) && !type.startsWith("application/json"))
        return "Content-Type: application/json";
    if ((needs & Multipart) && (!type.startsWith("multipart/form-data") || !type.contains("boundary=")))
        return "Content-Type: multipart/form-data";
    if ((needs & AcceptGzip) && !wantsGzip(request))
        return "Accept-Encoding: gzip";
    QByteArrayList names;
    if (needs & Device)
        names += DeviceHeaders;
    if (needs & Environment)
        names += EnvironmentHeaders;
    // A header that is present but empty counts as missing. The order of the lists decides which
    // name is reported when several are absent.
    for (const QByteArray &name : std::as_const(names)) {
        if (request.header(name).isEmpty())
            return name;
    }
    return {};
}

// Why a sync-db row cannot be taken, or nothing when it can: an object with
// the table's name, its fields as an object, the author as a number and a key.
QString rowFault(const QJsonValue &row)
{
    // The checks run from the outside in, and the first failure is the one reported. toString()
    // gives an empty string for a value that is not a string, so a numeric table name is refused
    // as well.
    if (!row.isObject())
        return QStringLiteral("a row is not an object");
    const QJsonObject object = row.toObject();
    if (object.value(QLatin1String("table")).toString().isEmpty())
        return QStringLiteral("a row names no table");
    if (!object.value(QLatin1String("fields")).isObject())
        return QStringLiteral("a row has no fields object");
    const QJsonObject fields = object.value(QLatin1String("fields")).toObject();
    if (!fields.value(QLatin1String("updated_by")).isDouble())
        return QStringLiteral("a row has no numeric updated_by");
    // Only the presence of one of the three keys is checked here, not its type or value.
    if (!fields.contains(QLatin1String("uuid")) && !fields.contains(QLatin1String("id"))
        && !fields.contains(QLatin1String("key")))
        return QStringLiteral("a row has no uuid, id or key");
    return {};
}

// One section of a multipart body: its Content-Disposition line, trimmed, and its bytes exactly as
// sent.
struct FormPart
{
    QByteArray disposition;
    QByteArray content;
};

// Splits the body at the boundary and stops at the closing delimiter or at the first part that is
// cut short; parts found before that are still returned.
QList<FormPart> formParts(const QByteArray &body, const QByteArray &boundary)
{
    QList<FormPart> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the end of the form.
        if (body.mid(pos, 2) == "--")
            break;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        // The line break before a delimiter belongs to the delimiter, not to the content, so it is
        // part of the search text.
        const qsizetype nextDelimiter = body.indexOf("\r\n" + delimiter, pos);
        if (headEnd < 0 || nextDelimiter < 0)
            break;
        FormPart part;
        // Header names are compared in lower case, while the stored line keeps its own case.
        // Trimming removes the carriage return that splitting at the line feed leaves behind.
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            if (line.trimmed().toLower().startsWith("content-disposition:"))
                part.disposition = line.trimmed();
        }
        // The 4 skips the blank line after the headers. With boundary "b" and body "--b\r\nA:
        // 1\r\n\r\nhi\r\n--b--", headEnd is 9 and nextDelimiter is 15, so the content is the 2
        // bytes from 13, "hi".
        part.content = body.mid(headEnd + 4, nextDelimiter - headEnd - 4);
        parts.append(part);
        // Steps over the line break onto the delimiter itself, where the loop expects to stand; in
        // the example above that is 17.
        pos = nextDelimiter + 2;
    }
    return parts;
}

} // namespace

// ---- faults ----------------------------------------------------------------------

BackOfficeEmulator::Fault BackOfficeEmulator::Fault::reply(int status, const QByteArray &body,
                                                           const QList<QPair<QByteArray, QByteArray>> &headers)
{
    HttpResponse response;
    response.status = status;
    response.headers = headers;
    response.body = body;
    return reply(response);
}

// The other overload builds its response and ends here, so the kind is set in one place.
BackOfficeEmulator::Fault BackOfficeEmulator::Fault::reply(const HttpResponse &response)
{
    Fault fault;
    fault.kind = Kind::Reply;
    fault.response = response;
    return fault;
}

// The full request path. It does not begin with /terminal, so serveNext() leaves it uncut and it
// can serve as a key for addFault() as it stands.
QString BackOfficeEmulator::updateManifestPath()
{
    return QLatin1String(UpdateRepositoryPath) + QStringLiteral("Updates.xml");
}

// The request is recorded but gets no answer, and its connection stays busy, so later requests on
// the same connection wait as well.
BackOfficeEmulator::Fault BackOfficeEmulator::Fault::hang()
{
    Fault fault;
    fault.kind = Kind::Hang;
    return fault;
}

// Parks the request in m_held until answerHeld() is called. The answer is worked out then, from
// the state the tenant has at that moment.
BackOfficeEmulator::Fault BackOfficeEmulator::Fault::held()
{
    Fault fault;
    fault.kind = Kind::Held;
    return fault;
}

BackOfficeEmulator::Fault BackOfficeEmulator::Fault::close()
{
    Fault fault;
    fault.kind = Kind::Close;
    // takeFirst() counts down only positive values, so this fault stays at the head of its list,
    // ahead of any queued after it, until clearFaults().
    fault.times = -1; // the client retries a request whose connection dropped
    return fault;
}

// The request is handled after the wait, so a change it makes to the tenant also comes late.
// Compare lateAnswer().
BackOfficeEmulator::Fault BackOfficeEmulator::Fault::delay(int ms)
{
    Fault fault;
    fault.kind = Kind::Delay;
    fault.delayMs = ms;
    return fault;
}

// The request is handled at once and only its answer waits. A client that gives up in the meantime
// has still had its change made, which is how a retry of completed work can be provoked.
BackOfficeEmulator::Fault BackOfficeEmulator::Fault::lateAnswer(int ms)
{
    Fault fault = delay(ms);
    fault.kind = Kind::LateAnswer;
    return fault;
}

// ---- server ----------------------------------------------------------------------

BackOfficeEmulator::BackOfficeEmulator(EmulatorTenant tenant, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_tenant(std::move(tenant)),
      m_apiHost(KVAPI::defaultHost())
{
    connect(m_server, &QTcpServer::newConnection, this, &BackOfficeEmulator::onNewConnection);
}

BackOfficeEmulator::~BackOfficeEmulator()
{
    m_server->close();
    // The keys are copied and the map cleared before any socket is aborted, so a callback that
    // still runs finds no connection to serve.
    const QList<QTcpSocket *> sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        // abort() emits disconnected, whose handler uses this object, so the handlers are detached
        // first.
        socket->disconnect(this);
        socket->abort();
    }
}

bool BackOfficeEmulator::listen(quint16 port)
{
    // Binds to the loopback address only. Port 0 lets the system pick a free port, which port()
    // then reports.
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 BackOfficeEmulator::port() const
{
    return m_server->serverPort();
}

QString BackOfficeEmulator::errorString() const
{
    return m_server->errorString();
}

void BackOfficeEmulator::expireTokens()
{
    // Zero is earlier than any current time, so refuseBearer() answers 401 from now on. Refresh
    // tokens are kept, so a client can still get a new access token.
    for (Token &token : m_accessTokens)
        token.expiresAt = 0;
}

void BackOfficeEmulator::addFault(const QString &path, const Fault &fault)
{
    // Faults for one path queue up and are used in the order they were added. Paths of API calls
    // are given without /terminal.
    m_faults[path].append(fault);
}

void BackOfficeEmulator::addCollectionFault(const QString &collection, const Fault &fault)
{
    // The collection is a path such as "/v1/orders". The fault also applies to its items, and its
    // count is shared among all of them.
    m_collectionFaults[collection].append(fault);
}

int BackOfficeEmulator::answerHeld()
{
    // The list is emptied before answering, because finishing one answer can serve the next
    // request on that connection and hold it anew. Such a request goes into the fresh list and not
    // the one being walked.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, request] : held) {
        // The pointer turns null when the socket is deleted, so a client that has gone is skipped,
        // though the returned number still includes it.
        if (socket)
            respond(socket, request, answer(request));
    }
    return int(held.size());
}

void BackOfficeEmulator::clearFaults()
{
    // Affects queued faults only: requests already held or hanging stay as they are, and a freeze
    // is not lifted.
    m_faults.clear();
    m_collectionFaults.clear();
}

// Takes the path without /terminal and returns copies, oldest first. Only recorded requests can be
// found, so old ones may have been dropped at the limit.
QList<HttpRequest> BackOfficeEmulator::requests(const QString &path) const
{
    QList<HttpRequest> matching;
    for (const HttpRequest &request : m_requests) {
        if (request.path == QStringLiteral("/terminal") + path)
            matching.append(request);
    }
    return matching;
}

bool BackOfficeEmulator::takeFault(const QString &path, Fault *fault)
{
    // A fault for the exact path wins over one for its collection. A list that has been used up
    // stays in the map, and takeFirst() then returns false so the search goes on.
    if (auto it = m_faults.find(path); it != m_faults.end() && takeFirst(*it, fault))
        return true;
    for (auto it = m_collectionFaults.begin(); it != m_collectionFaults.end(); ++it) {
        // The added slash keeps the match to whole segments: "/v1/orders" covers "/v1/orders/u1"
        // but not "/v1/orders2".
        if ((path == it.key() || path.startsWith(it.key() + QLatin1Char('/'))) && takeFirst(*it, fault))
            return true;
    }
    return false;
}

bool BackOfficeEmulator::takeFirst(QList<Fault> &faults, Fault *fault)
{
    if (faults.isEmpty())
        return false;
    // This refers into the list, so the copy for the caller must be made before the entry is
    // removed below.
    Fault &first = faults.first();
    *fault = first;
    // With times at 2, the first use leaves 1 and the second reaches 0 and removes the fault. The
    // copy given out keeps the count from before the decrement.
    if (first.times > 0 && --first.times == 0)
        faults.removeFirst();
    return true;
}

void BackOfficeEmulator::onNewConnection()
{
    // Several clients may be waiting when the signal comes, so the queue is drained until it gives
    // null.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The entry goes first, so later lookups by this socket find nothing. Deletion is deferred
        // because the socket is still emitting the signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void BackOfficeEmulator::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // Bytes are fed even while a request is being answered; they wait in the reader until
    // finishResponse() calls serveNext().
    it->reader.feed(socket->readAll());
    serveNext(socket);
}

void BackOfficeEmulator::serveNext(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    // One request per connection is in progress at a time, which keeps answers in the order of the
    // requests.
    if (it == m_connections.end() || it->busy)
        return;
    std::optional<HttpRequest> next = it->reader.next();
    if (!next) {
        // No request and no error means that more bytes are needed, so the connection is left
        // open. Malformed input cannot be resumed, so it gets a 400 and the connection is closed
        // after the write.
        if (it->reader.isBroken()) {
            socket->write(badRequest(QStringLiteral("Malformed request")).serialize());
            socket->disconnectFromHost();
        }
        return;
    }
    // Stays set until finishResponse(), through delays, holds and file streaming.
    it->busy = true;
    const HttpRequest request = *next;
    if (m_requests.size() >= MaxRecordedRequests)
        m_requests.removeFirst();
    m_requests.append(request);
    // Comes before the fault lookup, so a directly connected slot can still queue a fault for this
    // very request.
    Q_EMIT requestReceived(request.path);

    const QString terminalPrefix = QStringLiteral("/terminal");
    // Faults are keyed without the prefix; paths outside it, such as those of update files, are
    // looked up whole.
    const QString path =
        request.path.startsWith(terminalPrefix) ? request.path.mid(terminalPrefix.size()) : request.path;
    // Recording and the signal come before this check, so requests that arrive during a freeze can
    // still be observed.
    if (m_frozen)
        return; // like a hang: the client waits until it gives up
    Fault fault;
    if (!takeFault(path, &fault)) {
        respond(socket, request, answer(request));
        // Counts sync-db answers, refusals included, but only those not replaced by a fault. With
        // a limit of 2, the second answer still goes out and the requests after it get none.
        if (path == QLatin1String("/v2/sync-db") && m_freezeAfterSync > 0 && ++m_syncAnswered >= m_freezeAfterSync)
            m_frozen = true;
        return;
    }
    switch (fault.kind) {
    case Fault::Kind::Reply:
        // Sent as the fault gives it: the compression in answer() is not applied, so a compressed
        // body must be prepared by whoever adds the fault.
        respond(socket, request, fault.response);
        return;
    case Fault::Kind::Hang:
        return; // the connection stays busy until the client gives up
    case Fault::Kind::Held:
        m_held.append({QPointer<QTcpSocket>(socket), request});
        return;
    case Fault::Kind::Close:
        // Drops the connection without sending anything; the disconnected handler then removes its
        // entry.
        socket->abort();
        return;
    case Fault::Kind::Delay:
        // The socket is the timer's context, so if it is deleted during the wait the callback does
        // not run and the request is never handled.
        QTimer::singleShot(fault.delayMs, socket, [this, socket, request] { respond(socket, request, answer(request)); });
        return;
    case Fault::Kind::LateAnswer:
        // The capture calls answer() now, before the timer starts; the callback only sends the
        // stored result.
        QTimer::singleShot(fault.delayMs, socket, [this, socket, request, response = answer(request)] {
            respond(socket, request, response);
        });
        return;
    }
}

void BackOfficeEmulator::respond(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response)
{
    // Only the method, path and status are logged: headers carry bearer
    // tokens and bodies carry PINs and credentials.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return; // the client gave up while the answer was delayed
    KV_LOG(LogDebug, "BackOfficeEmulator::respond",
           "[EMULATOR] method=" << QString::fromLatin1(request.method) << " path=" << request.path
                                << " status=" << response.status);
    // A response that names a file is streamed instead of being loaded whole; streamFile() then
    // calls finishResponse() itself once the file has been sent.
    if (!response.bodyFile.isEmpty())
        return streamFile(socket, response);
    socket->write(response.serialize());
    finishResponse(socket);
}

void BackOfficeEmulator::finishResponse(QTcpSocket *socket)
{
    // The connection may have closed while the answer was on its way, so it is looked up again.
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->busy = false;
    // Serves a request that arrived meanwhile and already sits in the reader, for which no further
    // readyRead may come.
    serveNext(socket);
}

void BackOfficeEmulator::streamFile(QTcpSocket *socket, const HttpResponse &response)
{
    constexpr qint64 Chunk = 256 << 10;
    constexpr qint64 Queued = 1 << 20;
    // Owned by the socket, so a client that drops out halfway also frees the file.
    auto *file = new QFile(response.bodyFile, socket);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        socket->write(HttpResponse::apiError(404, 0, QStringLiteral("Not found")).serialize());
        return finishResponse(socket);
    }
    // The head carries the size, so the file must not change while it is being sent.
    socket->write(response.serializeHead(file->size()));
    if (m_fileRate > 0)
        return trickleFile(socket, file);
    // Tops up the socket's queue and stops once 1 MiB is waiting, so at most about 1.25 MiB is
    // held in memory whatever the file size. An empty file goes straight to the finish.
    const auto pump = [this, socket, file] {
        while (file->isOpen() && !file->atEnd() && socket->bytesToWrite() < Queued)
            socket->write(file->read(Chunk));
        if (file->isOpen() && file->atEnd()) {
            // Closing comes first because deletion is deferred: further bytesWritten signals may
            // still call this, and isOpen() keeps them from finishing the response twice.
            file->close();
            file->deleteLater();
            finishResponse(socket);
        }
    };
    // With the file as context, the connection ends when the file is deleted and does not carry
    // over to the next response on this socket.
    connect(socket, &QTcpSocket::bytesWritten, file, pump);
    pump();
}

void BackOfficeEmulator::trickleFile(QTcpSocket *socket, QFile *file)
{
    constexpr int TickMs = 100;
    // The rate is in bytes per second and there are 10 ticks a second, so 50000 gives 5000 bytes
    // per tick. Rates below 10 would round to 0 and never finish, hence the minimum of 1.
    const qint64 perTick = qMax(1, m_fileRate / (1000 / TickMs));
    // A child of the file, so it stops when the file is deleted, either at the end or together
    // with the socket.
    auto *tick = new QTimer(file);
    connect(tick, &QTimer::timeout, file, [this, socket, file, perTick] {
        socket->write(file->read(perTick));
        if (file->atEnd()) {
            file->close();
            file->deleteLater();
            finishResponse(socket);
        }
    });
    tick->start(TickMs);
}

// ---- the API -----------------------------------------------------------------------

HttpResponse BackOfficeEmulator::answer(const HttpRequest &request)
{
    // Update files go as they are stored, as a plain file server sends them.
    if (!m_updateRepository.isEmpty() && request.path.startsWith(QLatin1String(UpdateRepositoryPath)))
        return updateFile(request);
    HttpResponse response = route(request);
    // Whoever asks for gzip gets every reply body compressed, error replies included.
    if (wantsGzip(request) && !response.body.isEmpty() && response.header("Content-Encoding").isEmpty()) {
        response.body = gzipCompress(response.body, 6);
        response.setHeader("Content-Encoding", "gzip");
    }
    return response;
}

// The order of the checks decides which error a request with several faults gets: host, path,
// method, identity headers, the endpoint's header sets, body encoding, and the token last. An
// unknown path is therefore a 404 even without a token.
HttpResponse BackOfficeEmulator::route(const HttpRequest &request)
{
    if (request.host != (m_tenant.domain() + QLatin1Char('.') + m_apiHost).toLatin1())
        return HttpResponse::apiError(404, 0, QStringLiteral("Unknown tenant"));
    const QString prefix = QStringLiteral("/terminal/");
    if (!request.path.startsWith(prefix))
        return HttpResponse::apiError(404, 0, QStringLiteral("Not found"));
    // Keeps the slash that ends the prefix: "/terminal/v1/ping" becomes "/v1/ping".
    const QString path = request.path.mid(prefix.size() - 1);
    // The tenant's own resources are added to the built-in collections on each request, so a
    // change in the tenant's list takes effect at once.
    const std::optional<Endpoint> endpoint = endpointOf(path, KnownCollections + m_tenant.resourceNames());
    if (!endpoint)
        return HttpResponse::apiError(404, 0, QStringLiteral("Not found"));
    if (!endpoint->methods.contains(request.method)) {
        HttpResponse refused = HttpResponse::apiError(405, 0, QStringLiteral("Method not allowed"));
        refused.setHeader("Allow", endpoint->methods.join(", "));
        return refused;
    }
    if (!request.hasHeader("X-App"))
        return HttpResponse::apiError(422, 1004, QStringLiteral("X-App is required"));
    if (!request.hasHeader("X-Version-Name"))
        return HttpResponse::apiError(422, 1005, QStringLiteral("X-Version-Name is required"));
    if (!request.hasHeader("X-Version-Code"))
        return HttpResponse::apiError(422, 1006, QStringLiteral("X-Version-Code is required"));
    if (const QByteArray missing = missingHeader(request, endpoint->needs); !missing.isEmpty())
        return badRequest(QStringLiteral("%1 is required").arg(QString::fromLatin1(missing)));
    const QByteArray encoding = request.header("Content-Encoding");
    if (!encoding.isEmpty() && encoding != "gzip")
        return HttpResponse::apiError(415, 0, QStringLiteral("Unsupported Content-Encoding"));
    if (request.bodyDecodeFailed)
        return badRequest(QStringLiteral("Body is not gzip"));
    // Handlers past this point can count on a known, unexpired token of a registered terminal.
    if (endpoint->bearer) {
        if (const auto refusal = refuseBearer(request))
            return *refusal;
    }

    using Api = Endpoint::Api;
    switch (endpoint->api) {
    case Api::Token: return token(request);
    case Api::Registration: return registration(request);
    case Api::Ping: return HttpResponse::json(200, {});
    case Api::SyncDb: return syncDb(request);
    case Api::Logs: return logsBatch(request);
    case Api::SyncOff: return HttpResponse::json(200, {{QStringLiteral("sync"), false}});
    case Api::Upload: return upload(request, endpoint->argument);
    // REST calls leave the switch because, unlike the others, they are recorded below.
    case Api::Rest: break;
    }
    // Orders asked for by client come from the tenant's synced "order" rows, not from the "orders"
    // resource that rest() reads.
    const HttpResponse response = request.method == "GET" && endpoint->argument == QLatin1String("orders")
            && request.query.hasQueryItem(QStringLiteral("client_uuid"))
        ? clientOrders(request)
        : rest(request, endpoint->argument);
    // Refused calls are left out of the record.
    if (response.status < 300)
        recordRestCall(request, response);
    return response;
}

// Reached from answer() before route(), so neither the tenant host nor any header or token is
// checked for update files.
HttpResponse BackOfficeEmulator::updateFile(const HttpRequest &request) const
{
    if (request.method != "GET")
        return HttpResponse::apiError(405, 0, QStringLiteral("Method not allowed"));
    // Empty segments (the "//" after the base) are skipped; nothing leaves the folder.
    const QStringList segments =
        request.path.mid(int(qstrlen(UpdateRepositoryPath))).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty() || segments.contains(QStringLiteral("..")) || segments.contains(QStringLiteral(".")))
        return HttpResponse::apiError(404, 0, QStringLiteral("Not found"));
    // A request for "/package/master/repository//a/b.bin" is looked up as "a/b.bin" inside the
    // repository folder.
    const QFileInfo file(m_updateRepository + QLatin1Char('/') + segments.join(QLatin1Char('/')));
    if (!file.isFile())
        return HttpResponse::apiError(404, 0, QStringLiteral("Not found"));
    HttpResponse response;
    // Only the name is passed on. streamFile() opens the file later and sends a 404 if that fails.
    response.bodyFile = file.filePath();
    response.setHeader("Content-Type", "application/octet-stream");
    return response;
}

// Returns nothing when the terminal may go on. The point of sale is checked first, so an inactive
// one gives 1010 whatever the state of the terminal.
std::optional<HttpResponse> BackOfficeEmulator::refuseTerminal(const QString &terminal) const
{
    if (!m_tenant.isPointActive())
        return HttpResponse::apiError(403, 1010, QStringLiteral("Точка продаж неактивна"));
    switch (m_tenant.terminalState(terminal)) {
    case EmulatorTenant::TerminalState::Registered:
        return std::nullopt;
    case EmulatorTenant::TerminalState::Disabled:
        return HttpResponse::apiError(403, 1011, QStringLiteral("Терминал отключён"));
    // Covers terminals that never registered and those still waiting for approval.
    default:
        return HttpResponse::apiError(401, 0, QStringLiteral("Терминал не зарегистрирован"));
    }
}

// Finds the token but does not check its age; refuseBearer() does. The pointer leads into
// m_accessTokens, so use it before that container changes.
const BackOfficeEmulator::Token *BackOfficeEmulator::bearerToken(const HttpRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    const auto it = m_accessTokens.constFind(QString::fromLatin1(authorization.mid(int(qstrlen("Bearer ")))));
    return it == m_accessTokens.constEnd() ? nullptr : &*it;
}

std::optional<HttpResponse> BackOfficeEmulator::refuseBearer(const HttpRequest &request) const
{
    const Token *token = bearerToken(request);
    // A token is still good in the very second it expires: one that expires at 1060 passes at 1060
    // and is refused at 1061.
    if (!token || token->expiresAt < now())
        return HttpResponse::apiError(401, 0, QStringLiteral("Токен недействителен"));
    // Checked on each request, so disabling a terminal or the point also stops tokens issued
    // earlier.
    return refuseTerminal(token->terminal);
}

// Does not check the terminal, so callers must run refuseTerminal() first. Tokens issued before
// are not revoked.
HttpResponse BackOfficeEmulator::issueTokens(const QString &terminal)
{
    const QString access = randomToken();
    const QString refresh = randomToken();
    m_accessTokens.insert(access, Token{terminal, now() + m_tokenLifetime});
    m_refreshTokens.insert(refresh, terminal);
    return HttpResponse::json(200, {
                                       {QStringLiteral("access_token"), access},
                                       {QStringLiteral("refresh_token"), refresh},
                                       {QStringLiteral("expires_in"), m_tokenLifetime},
                                       {QStringLiteral("is_outdated"), m_outdated},
                                   });
}

HttpResponse BackOfficeEmulator::token(const HttpRequest &request)
{
    bool ok = false;
    const QJsonObject body = parseBody(request, &ok).object();
    if (!ok)
        return badRequest(QStringLiteral("Body is not JSON"));
    const QString grant = body.value(QLatin1String("grant_type")).toString();
    if (grant == QLatin1String("refresh_token")) {
        // A refresh token stays good: requests that refresh at the same time all get through.
        const QString terminal = m_refreshTokens.value(body.value(QLatin1String("refresh_token")).toString());
        // An unknown or absent refresh token looks up as an empty string, so both cases end here.
        if (terminal.isEmpty())
            return HttpResponse::apiError(401, 0, QStringLiteral("Токен обновления недействителен"));
        if (const auto refusal = refuseTerminal(terminal))
            return *refusal;
        return issueTokens(terminal);
    }
    if (grant != QLatin1String("uuid"))
        return badRequest(QStringLiteral("Unsupported grant_type"));
    // Needed for this grant only, which is why the endpoint table does not ask for it.
    if (const QByteArray missing = missingHeader(request, Environment); !missing.isEmpty())
        return badRequest(QStringLiteral("%1 is required").arg(QString::fromLatin1(missing)));
    const QString terminal = body.value(QLatin1String("uuid")).toString();
    if (terminal.isEmpty())
        return HttpResponse::apiError(422, 1001, QStringLiteral("uuid is required"));
    if (const auto refusal = refuseTerminal(terminal))
        return *refusal;
    return issueTokens(terminal);
}

HttpResponse BackOfficeEmulator::registration(const HttpRequest &request)
{
    bool ok = false;
    // After a parse failure this is empty too, so ok must be tested first; otherwise bad JSON
    // would be reported as a missing uuid.
    const QString terminal = parseBody(request, &ok).object().value(QLatin1String("uuid")).toString();
    if (!ok)
        return badRequest(QStringLiteral("Body is not JSON"));
    if (terminal.isEmpty())
        return HttpResponse::apiError(422, 1001, QStringLiteral("uuid is required"));
    // Only an unknown terminal can register. Repeating the call while approval is pending gives
    // 1002, and after that 1003, even for a disabled terminal.
    switch (m_tenant.terminalState(terminal)) {
    case EmulatorTenant::TerminalState::Pending:
        return HttpResponse::apiError(422, 1002, QStringLiteral("Запрос на регистрацию уже отправлен"));
    case EmulatorTenant::TerminalState::Registered:
    case EmulatorTenant::TerminalState::Disabled:
        return HttpResponse::apiError(422, 1003, QStringLiteral("Терминал уже зарегистрирован"));
    case EmulatorTenant::TerminalState::Unknown:
        break;
    }
    const auto state = m_autoApprove ? EmulatorTenant::TerminalState::Registered
                                     : EmulatorTenant::TerminalState::Pending;
    m_tenant.setTerminalState(terminal, state);
    return HttpResponse::json(200, {
                                       {QStringLiteral("uuid"), terminal},
                                       {QStringLiteral("status"), m_autoApprove ? QStringLiteral("registered")
                                                                                : QStringLiteral("pending")},
                                   });
}

HttpResponse BackOfficeEmulator::syncDb(const HttpRequest &request)
{
    bool ok = false;
    const QJsonDocument doc = parseBody(request, &ok);
    if (!ok || !doc.isArray())
        return badRequest(QStringLiteral("Body is not a JSON array"));
    bool afterOk = false;
    // A missing or non-numeric value fails the conversion and is refused, while an explicit 0 is
    // accepted.
    const qint64 updatedAfter = request.query.queryItemValue(QStringLiteral("updated_after")).toLongLong(&afterOk);
    if (!afterOk)
        return badRequest(QStringLiteral("updated_after is required"));
    const QJsonArray rows = doc.array();
    // A cap of zero or less is off, and a batch exactly at a cap passes. With a row cap of 100,
    // 100 rows are taken and 101 are refused.
    if ((m_syncRowCap > 0 && rows.size() > m_syncRowCap) || (m_syncByteCap > 0 && request.body.size() > m_syncByteCap)) {
        HttpResponse refused;
        refused.status = 413;
        refused.setHeader("Content-Type", "text/html");
        refused.body = "<html><body><h1>413 Request Entity Too Large</h1></body></html>";
        return refused;
    }
    // A batch with one malformed row is refused whole: nothing of it is stored.
    for (const QJsonValue &row : rows) {
        if (const QString fault = rowFault(row); !fault.isEmpty())
            return HttpResponse::apiError(422, 0, QStringLiteral("Malformed row: %1").arg(fault));
    }
    // One clock reading serves the whole batch and the reply, so the rows are stored with the same
    // time that the client gets back as timestamp.
    const qint64 at = now();
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        // A repeat of a row already stored changes nothing and is not recorded again.
        if (!m_tenant.upsertRow(object.value(QLatin1String("table")).toString(),
                                object.value(QLatin1String("fields")).toObject(), at))
            continue;
        record({{QStringLiteral("kind"), QStringLiteral("sync-db")},
                {QStringLiteral("table"), object.value(QLatin1String("table"))},
                {QStringLiteral("fields"), object.value(QLatin1String("fields"))}});
    }
    const QStringList tables = request.query.allQueryItemValues(QStringLiteral("return_only[]"));
    // The lookup needs no null check because route() has already accepted this token and nothing
    // here removes it. It runs after the rows are stored, so the tables reflect this batch.
    return HttpResponse::json(200,
                              {
                                  {QStringLiteral("timestamp"), at},
                                  {QStringLiteral("tables"),
                                   m_tenant.rowsChangedAfter(tables, updatedAfter, bearerToken(request)->terminal)},
                              });
}

HttpResponse BackOfficeEmulator::logsBatch(const HttpRequest &request)
{
    bool ok = false;
    const QJsonDocument doc = parseBody(request, &ok);
    if (!ok || !doc.isArray())
        return badRequest(QStringLiteral("Body is not a JSON array"));
    // Entries are kept as they come, whatever their type; only the outer array is required.
    for (const QJsonValue &record : doc.array())
        m_logs.append(record);
    return HttpResponse::json(200, {{QStringLiteral("count"), doc.array().size()}});
}

HttpResponse BackOfficeEmulator::upload(const HttpRequest &request, const QString &type)
{
    const QString boundary = attribute(request.header("Content-Type"), QStringLiteral("boundary"));
    QJsonArray files;
    // A body in which no complete part is found still gets a 200, with an empty list of files.
    for (const FormPart &part : formParts(request.body, boundary.toLatin1())) {
        const Upload received{type, attribute(part.disposition, QStringLiteral("name")),
                              attribute(part.disposition, QStringLiteral("filename")), part.content};
        m_uploads.append(received);
        files.append(QJsonObject{{QStringLiteral("field"), received.field},
                                 {QStringLiteral("filename"), received.fileName},
                                 {QStringLiteral("size"), received.content.size()}});
    }
    return HttpResponse::json(200, {{QStringLiteral("type"), type}, {QStringLiteral("files"), files}});
}

HttpResponse BackOfficeEmulator::clientOrders(const HttpRequest &request)
{
    // Decoded in full, because it is compared with the plain text stored in the rows.
    const QString client = request.query.queryItemValue(QStringLiteral("client_uuid"), QUrl::FullyDecoded);
    QList<QJsonObject> orders;
    for (const QJsonObject &order : m_tenant.rows(QStringLiteral("order"))) {
        if (order.value(QLatin1String("client_uuid")).toString() == client)
            orders.append(order);
    }
    // Newest first. An order without a numeric created_at counts as 0 and goes to the end; orders
    // with equal times have no fixed order.
    std::sort(orders.begin(), orders.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QLatin1String("created_at")).toInteger() > b.value(QLatin1String("created_at")).toInteger();
    });
    // Rounds up: 41 orders give (41 + 19) / 20 = 3 pages, and no orders give 0.
    const qsizetype pageCount = (orders.size() + ClientOrdersPerPage - 1) / ClientOrdersPerPage;
    // A missing or unreadable page converts to 0 and becomes 1, as do negative numbers.
    const int page = std::max(1, request.query.queryItemValue(QStringLiteral("page")).toInt());
    QJsonArray items;
    // Page 2 starts at index 20. A page past the end gives an empty list and not an error.
    for (const QJsonObject &order : orders.mid((page - 1) * ClientOrdersPerPage, ClientOrdersPerPage))
        items.append(order);
    return HttpResponse::json(200,
                              {
                                  {QStringLiteral("items"), items},
                                  {QStringLiteral("_meta"),
                                   QJsonObject{{QStringLiteral("totalCount"), orders.size()},
                                               {QStringLiteral("pageCount"), pageCount},
                                               {QStringLiteral("currentPage"), page},
                                               {QStringLiteral("perPage"), ClientOrdersPerPage}}},
                              });
}

HttpResponse BackOfficeEmulator::rest(const HttpRequest &request, const QString &resourcePath)
{
    // "orders/u1" splits into "orders" and "u1". A collection with a slash in its name is split
    // too, into parts that mean nothing, so code that serves a collection must use resourcePath
    // instead.
    const qsizetype slash = resourcePath.lastIndexOf(QLatin1Char('/'));
    const QString collection = slash > 0 ? resourcePath.left(slash) : QString();
    const QString uuid = slash > 0 ? resourcePath.mid(slash + 1) : QString();
    bool ok = false;
    const QJsonDocument document = parseBody(request, &ok);
    // Looked at for POST and PATCH only; GET and DELETE work without a body.
    ok = ok && document.isObject();
    const QJsonObject body = document.object();

    if (request.method == "GET") {
        // Decided by the full path and not by the slash, so "warehouse/invoices" is listed as a
        // collection and not looked up as an item.
        const bool item = !(KnownCollections + m_tenant.resourceNames()).contains(resourcePath);
        for (const QJsonObject &object : m_tenant.resource(collection)) {
            if (item && object.value(QLatin1String("uuid")).toString() == uuid)
                return HttpResponse::json(200, object);
        }
        if (item)
            return HttpResponse::apiError(404, 0, QStringLiteral("Not found"));
        QJsonArray items;
        for (const QJsonObject &object : m_tenant.resource(resourcePath))
            items.append(object);
        // Everything is returned as a single page, in the same shape that clientOrders() uses.
        return HttpResponse::json(200,
                                  {{QStringLiteral("items"), items},
                                   {QStringLiteral("_meta"),
                                    QJsonObject{{QStringLiteral("totalCount"), items.size()},
                                                {QStringLiteral("pageCount"), 1},
                                                {QStringLiteral("currentPage"), 1}}}});
    }
    if (request.method == "POST") {
        if (!ok)
            return badRequest(QStringLiteral("Body is not a JSON object"));
        return HttpResponse::json(201, m_tenant.createResource(resourcePath, body));
    }
    if (request.method == "PATCH") {
        if (!ok)
            return badRequest(QStringLiteral("Body is not a JSON object"));
        // An empty result is taken to mean that there is no such item.
        const QJsonObject patched = m_tenant.patchResource(collection, uuid, body);
        if (patched.isEmpty())
            return HttpResponse::apiError(404, 0, QStringLiteral("Not found"));
        return HttpResponse::json(200, patched);
    }
    if (request.method == "DELETE") {
        if (!m_tenant.deleteResource(collection, uuid))
            return HttpResponse::apiError(404, 0, QStringLiteral("Not found"));
        return HttpResponse::json(200, {});
    }
    return HttpResponse::apiError(405, 0, QStringLiteral("Method not allowed"));
}

// ---- the record --------------------------------------------------------------------

bool BackOfficeEmulator::setRecordFile(const QString &path)
{
    // QFile needs to be closed before its name is changed. Opening in append mode keeps lines from
    // earlier runs; if opening fails, record() does nothing.
    m_record.close();
    m_record.setFileName(path);
    return m_record.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

// Writes one compact JSON object per line and flushes it, so another process can follow the file
// while the emulator runs.
void BackOfficeEmulator::record(const QJsonObject &line)
{
    if (!m_record.isOpen())
        return;
    m_record.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_record.flush();
}

void BackOfficeEmulator::recordRestCall(const HttpRequest &request, const HttpResponse &response)
{
    QJsonObject line{{QStringLiteral("kind"), QStringLiteral("rest")},
                     {QStringLiteral("method"), QString::fromLatin1(request.method)},
                     {QStringLiteral("path"), request.path},
                     {QStringLiteral("status"), response.status}};
    // The query is stored decoded, for reading; it may not parse back to the same query if a value
    // holds a separator.
    if (!request.query.isEmpty())
        line.insert(QStringLiteral("query"), request.query.toString(QUrl::FullyDecoded));
    // A body that is absent or not an object is left out of the line, as with a plain GET.
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (body.isObject())
        line.insert(QStringLiteral("body"), body.object());
    record(line);
}
